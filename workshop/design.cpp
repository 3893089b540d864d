// The design that holds the period, the weight and the strain margin.
#include "quelvint/units.hpp"
#include "workshop/calls.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quelvint::workshop {

using detail::num;

const char* to_string(Unknown u) { return name_in(names_of(u), u); }

const char* to_string(DesignOutcome o) { return name_in(names_of(o), o); }

double BandMargins::least() const {
    if (std::isnan(centre) || std::isnan(low) || std::isnan(high)) return std::numeric_limits<double>::quiet_NaN();
    return std::min({centre, low, high});
}

Suspension boom_turned_by(const Suspension& s, double angle) {
    Suspension t = s;
    const double ro = std::hypot(s.xo, s.yo);
    const double at = std::atan2(s.yo, s.xo) + angle;
    t.xo = ro * std::cos(at);
    t.yo = ro * std::sin(at);
    t.wo = s.wo + angle / (std::numbers::pi / 180.0);
    return t;
}

BandMargins detail::band_margins(Calls& c, const Suspension& s, const Evaluation& e, const SpringFigures& material) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    BandMargins b;
    b.centre = e.converged() ? strain_margin(e, s.th, material) : nan;
    const TravelBand band = travel_band(e);
    // The band's ends in mm at the mass, as boom angles.
    auto angle = [&](double mm, double sign) {
        const double a = units::mm_to_cm(mm) / s.mass_arm;
        return std::isfinite(a) ? a : sign * boom_angles[0];
    };
    b.low_angle = angle(band.low_mm, -1.0);
    b.high_angle = angle(band.high_mm, 1.0);
    auto at = [&](double a) {
        if (!e.converged() || std::isnan(a)) return nan;
        const Evaluation t = c.evaluate(boom_turned_by(s, a));
        return t.converged() ? t.rmin / strain_rlim(e, s.th, material) : nan;
    };
    b.low = at(b.low_angle);
    b.high = at(b.high_angle);
    return b;
}

namespace {

// One design attempt: s and e travel together, e being the evaluation that goes with s. The
// outcome starts as converged and the message stays empty unless a stage fails.
struct Step {
    DesignOutcome outcome = DesignOutcome::converged;
    Suspension s;
    Evaluation e;
    std::string message;
    bool ok() const { return outcome == DesignOutcome::converged; }
};

// The period search, then the section for the weight, at the geometry of
// `start`; again from there while the section moved the period (it should
// not: the period does not depend on the section).
Step design_once(detail::Calls& c, const Suspension& start, const DesignRequest& r) {
    Step st;
    st.s = start;
    for (int round = 0; round < design_rounds; ++round) {
        const SearchResult p = c.period_search(st.s, r.period_s, r.budget);
        // Stored before the success test, so a failed search still hands back where it stopped and
        // what the spring did there.
        st.s = p.end;
        st.e = p.final;
        if (!p.succeeded()) {
            st.outcome = DesignOutcome::period_unreachable;
            st.message = std::string("the period search stopped (") + to_string(p.stop) + ") at xu " +
                         num(p.end.xu, 9) + " cm, yu " + num(p.end.yu, 9) + " cm, with " +
                         (p.final.period() ? "a period of " + num(*p.final.period()) + " s" : "no period") +
                         " against the " + num(r.period_s) + " s asked";
            return st;
        }
        if (r.unknown == Unknown::thickness) {
            const ThicknessResult t = c.thickness(st.s, r.mass_kp);
            st.s = t.s;
            st.e = t.evaluation;
            if (!t.succeeded()) {
                st.outcome = DesignOutcome::mass_unreachable;
                st.message = std::string("no thickness holds ") + num(r.mass_kp) + " kp at this geometry (" +
                             to_string(t.stop) + ")";
                return st;
            }
        } else {
            // The section by its laws, checked by an evaluation; once the
            // thickness is set only the width is corrected.
            Unknown u = r.unknown;
            // The scaling works from the evaluation of the current section, so each pass corrects
            // what the last evaluation showed, at most four times. If solve_section returns false
            // the loop ends with held still false, and the step reports the weight as unreachable.
            bool held = false;
            for (int i = 0; i < 4 && !held; ++i) {
                if (!detail::solve_section(st.s, st.e, r.mass_kp, u, r.min_strain_margin, r.material)) break;
                // The weight is linear in the width: if 3 kp is asked and the evaluation gives
                // 2.94, the width grows by 3/2.94, about 1.02. Solving for the thickness again
                // would shift the margin the first pass set.
                u = Unknown::width;
                st.e = c.evaluate(st.s);
                held = st.e.converged() && std::fabs(st.e.mass - r.mass_kp) <= thickness_rtol * r.mass_kp;
            }
            if (!held) {
                st.outcome = DesignOutcome::mass_unreachable;
                st.message = std::string("no ") + to_string(r.unknown) + " holds " + num(r.mass_kp) +
                             " kp at this geometry (the spring holds " + num(st.e.mass) + " kp there)";
                return st;
            }
        }
        // The period is tested on the evaluation made after the section changed, not on the
        // search's own. If it no longer holds, the next round searches from this section and
        // geometry.
        if (period_mismatch(st.e, r.period_s, st.s.mass_arm).holds()) return st;
    }
    st.outcome = DesignOutcome::period_unreachable;
    st.message = "the period and the weight did not hold together after " + std::to_string(design_rounds) + " rounds";
    return st;
}

// The design's margin: the least over the travel band with hold_band, else
// the central one's.
double margin_of(detail::Calls& c, const Step& st, const DesignRequest& r) {
    const double centre = strain_margin(st.e, st.s.th, r.material);
    if (!r.hold_band) return centre;
    const double least = detail::band_margins(c, st.s, st.e, r.material).least();
    return std::isfinite(least) ? least : centre;
}

// The design at the request's margin over the band: with the section
// unknown, solved again while the least margin of the band is short of it
// (the margin goes as 1/th at every angle alike, so that the one asked at
// the centre is raised by centre/least).
Step design_held(detail::Calls& c, const Suspension& start, const DesignRequest& r, BandMargins& band) {
    Step st = design_once(c, start, r);
    if (!st.ok()) return st;
    band = detail::band_margins(c, st.s, st.e, r.material);
    if (!r.hold_band) return st;
    const double want = r.min_strain_margin;
    for (int i = 0; i < 3 && r.unknown == Unknown::section && band.least() < want * (1.0 - 1e-9); ++i) {
        DesignRequest again = r;
        again.min_strain_margin = want * (band.centre / band.least()) * (1.0 + 1e-9);
        Step next = design_once(c, st.s, again);
        if (!next.ok()) break;
        st = std::move(next);
        band = detail::band_margins(c, st.s, st.e, r.material);
    }
    return st;
}

// The length at which the design (the same unknown) holds the margin:
// designs in steps of 2.5 % of the length either way, each from its
// neighbour's, until the margin crosses the one asked; then regula falsi
// between the two lengths, ending on the side that holds it.
void mend_length(detail::Calls& c, const Step& base, double margin0, const DesignRequest& r, Mend& m) {
    const double want = r.min_strain_margin;
    const double fl0 = base.s.fl;
    double lowest = margin0, highest = margin0, fl_lo = fl0, fl_hi = fl0;
    std::optional<double> found;
    std::string stops;
    for (const int dir : {1, -1}) {
        Step prev = base;
        double prev_m = margin0;
        // Steps of 2.5 % of the length, halved (down to 0.3 %) where the
        // design from the neighbour fails, out to half the length either way.
        double step = 0.025 * fl0;
        while (std::fabs(prev.s.fl - fl0) < 0.5 * fl0) {
            Suspension t = prev.s;
            t.fl = prev.s.fl + dir * step;
            BandMargins band;
            Step st = design_held(c, t, r, band);
            if (!st.ok()) {
                if (step > 0.004 * fl0) {
                    step /= 2.0;
                    continue;
                }
                stops += (stops.empty() ? "" : "; ") + std::string("at ") + num(t.fl, 4) + " cm " + st.message;
                break;
            }
            const double mg = margin_of(c, st, r);
            if (mg < lowest) lowest = mg;
            if (mg > highest) highest = mg;
            if (t.fl < fl_lo) fl_lo = t.fl;
            if (t.fl > fl_hi) fl_hi = t.fl;
            if (mg >= want) {
                // Between prev (short of it) and st (holds it).
                Step held = st, short_of = prev;
                double m_held = mg, m_short = prev_m;
                for (int i = 0; i < 8 && m_held - want > 1e-4 * want; ++i) {
                    const double f =
                        short_of.s.fl + (held.s.fl - short_of.s.fl) * (want - m_short) / (m_held - m_short);
                    Suspension u = held.s;
                    u.fl = f;
                    BandMargins trial_band;
                    Step trial = design_held(c, u, r, trial_band);
                    if (!trial.ok()) break;
                    const double tm = margin_of(c, trial, r);
                    if (tm >= want) {
                        held = trial;
                        m_held = tm;
                    } else {
                        short_of = trial;
                        m_short = tm;
                    }
                }
                if (!found || std::fabs(held.s.fl - fl0) < std::fabs(*found - fl0)) {
                    found = held.s.fl;
                    m.at_length = held.s;
                }
                break;
            }
            prev = st;
            prev_m = mg;
        }
    }
    m.length = found;
    if (!found && fl_lo == fl_hi)
        m.length_note = "no design at another length could be made near " + num(fl0, 4) + " cm (" + stops + ")";
    else if (!found)
        m.length_note = "no length from " + num(fl_lo, 4) + " to " + num(fl_hi, 4) +
                        " cm holds it: the margin there runs from " + num(lowest, 4) + " to " + num(highest, 4) +
                        (stops.empty() ? "" : " (designs stopped " + stops + ")");
}

// How far the design's width is past sensible proportions: wi over the
// widest sensible width, less 1 (0 or less where it is within them).
double past_proportions(const Suspension& s) { return s.wi / (s.fl * sensible_width_to_length) - 1.0; }

// The value of the field f at which the design, the unknown solved as
// asked, comes within sensible proportions: designs stepped from the base,
// each from its neighbour's, first 5 % of the value either way to see which
// way the width falls, then on in steps half as large again each time (a
// third where a design fails), within [lo, hi]; then regula falsi on
// past_proportions, ending within.  `why` says why none was found.
std::optional<ProportionsFix> reach_proportions(detail::Calls& c, const Step& base, std::string_view f, double lo,
                                                double hi, const DesignRequest& r, std::string& why) {
    const double v0 = *field(base.s, f);
    const SuspensionParameter* q = find_parameter(f);
    const std::string unit = q ? " " + std::string(q->unit) : std::string();
    auto design_at = [&](const Step& from, double v) {
        Suspension s = from.s;
        *field(s, f) = v;
        return design_once(c, s, r);
    };
    auto value = [&](const Step& st) { return *field(st.s, f); };
    const double first = 0.05 * std::fabs(v0);
    Step cur = base;
    double dir = 0.0;
    for (const double d : {1.0, -1.0}) {
        if (v0 + d * first < lo || v0 + d * first > hi) continue;
        Step st = design_at(base, v0 + d * first);
        if (st.ok() && past_proportions(st.s) < past_proportions(cur.s)) {
            cur = std::move(st);
            dir = d;
        }
    }
    if (dir == 0.0) {
        why = "moves the width no nearer";
        return std::nullopt;
    }
    Step prev = base;
    double step = first;
    while (past_proportions(cur.s) > 0.0) {
        const double v = std::clamp(value(cur) + dir * step * 1.5, lo, hi);
        if (v == value(cur)) {
            why = "reaches no nearer than " + num(cur.s.wi, 4) + " cm of width at " + num(v, 4) + unit +
                  ", the end of its range";
            return std::nullopt;
        }
        Step next = design_at(cur, v);
        if (!next.ok()) {
            step /= 3.0;
            if (step < 0.005 * std::fabs(v0)) {
                why = "reaches no nearer than " + num(cur.s.wi, 4) + " cm of width at " + num(value(cur), 4) + unit +
                      " (beyond it: " + next.message + ")";
                return std::nullopt;
            }
            continue;
        }
        if (!(past_proportions(next.s) < past_proportions(cur.s))) {
            why = "reaches no nearer than " + num(cur.s.wi, 4) + " cm of width, at " + num(value(cur), 4) + unit;
            return std::nullopt;
        }
        step = std::fabs(v - value(cur));
        prev = std::move(cur);
        cur = std::move(next);
    }
    // Between prev (past them) and cur (within).
    for (int i = 0; i < 8 && past_proportions(cur.s) < -1e-3; ++i) {
        const double gp = past_proportions(prev.s), gc = past_proportions(cur.s);
        const double v = value(prev) + (value(cur) - value(prev)) * gp / (gp - gc);
        Step trial = design_at(cur, v);
        if (!trial.ok()) break;
        if (past_proportions(trial.s) <= 0.0)
            cur = std::move(trial);
        else
            prev = std::move(trial);
    }
    ProportionsFix fix;
    fix.field = std::string(f);
    fix.value = value(cur);
    fix.width = cur.s.wi;
    fix.strain_margin = margin_of(c, cur, r);
    fix.at = cur.s;
    return fix;
}

// The length, the curvature and the mass arm, each alone, that bring a
// solved width within sensible proportions.
Proportions mend_proportions(detail::Calls& c, const Step& base, const DesignRequest& r) {
    Proportions p;
    p.width_to_length = base.s.wi / base.s.fl;
    const long long before = c.evaluations;
    struct Field {
        std::string_view name, words;
        double lo, hi;
    };
    const double fl = base.s.fl, fk = base.s.fk, arm = base.s.mass_arm;
    const Field fields[] = {
        {"mass_arm", "the mass arm", 0.25 * arm, 4.0 * arm},
        {"fk", "the unloaded curvature", fk > 0.0 ? 0.25 * fk : -360.0, fk > 0.0 ? 360.0 : 0.25 * fk},
        {"fl", "the length", 0.5 * fl, 2.0 * fl},
    };
    for (const Field& f : fields) {
        if (*field(base.s, f.name) == 0.0) continue;
        std::string why;
        if (auto fix = reach_proportions(c, base, f.name, f.lo, f.hi, r, why))
            p.fixes.push_back(std::move(*fix));
        else
            p.note += (p.note.empty() ? "" : "; ") + std::string(f.words) + " " + why;
    }
    p.evaluations = static_cast<int>(c.evaluations - before);
    return p;
}

// The words of the proportions: how far past them, and each fix.
std::string proportions_text(const Suspension& s, const Proportions& p, const DesignRequest& r) {
    std::string t = "the spring is " + num(s.wi, 4) + " cm wide and " + num(s.fl, 4) + " cm long (" +
                    num(p.width_to_length, 3) + " times as wide as long): past sensible proportions, a leaf no wider " +
                    "than it is long";
    if (p.fixes.empty() && p.note.empty()) return t;
    t += std::string("; with the ") + (r.unknown == Unknown::width ? "thickness" : "margin") + " as asked it comes to";
    bool first = true;
    for (const ProportionsFix& f : p.fixes) {
        const SuspensionParameter* q = find_parameter(f.field);
        t += std::string(first ? " " : ", or ") + num(f.width, 4) + " cm wide with " +
             (f.field == "fl"   ? "a length"
              : f.field == "fk" ? "an unloaded curvature"
                                : "a mass arm") +
             " of " + num(f.value, 4) + " " + std::string(q ? q->unit : "") + " (now " + num(*field(s, f.field), 4) +
             ", strain margin " + num(f.strain_margin, 3) +
             (f.strain_margin < r.min_strain_margin ? ", short of the " + num(r.min_strain_margin, 3) + " asked" : "") +
             ")";
        first = false;
    }
    if (p.fixes.empty()) t += " no width within them by the mass arm, the curvature or the length alone";
    if (!p.note.empty()) t += " (" + p.note + ")";
    return t;
}

}  // namespace

BandMargins band_margins(const Suspension& s, const Evaluation& e, const SpringFigures& material,
                         const ModelCalls& model) {
    detail::Calls c(model);
    return detail::band_margins(c, s, e, material);
}

StrainDesign strain_design(const Suspension& start, const DesignRequest& r, const ModelCalls& model) {
    StrainDesign d;
    d.suspension = start;
    validate(r, start);
    detail::Calls c(model);
    const Step st = design_held(c, start, r, d.band);
    d.suspension = st.s;
    d.evaluation = st.e;
    d.outcome = st.outcome;
    d.strain_margin = st.e.converged() ? strain_margin(st.e, st.s.th, r.material) : 0.0;
    if (st.ok() && r.hold_band && std::isfinite(d.band.least())) d.strain_margin = d.band.least();
    if (!st.ok()) {
        d.message = "design: " + st.message;
        d.evaluations = c.evaluations;
        return d;
    }
    const double margin = d.strain_margin, want = r.min_strain_margin;
    // A part in 10^9 is the rounding of the section's solve, not a strain.
    if (margin < want * (1.0 - 1e-9)) {
        d.outcome = DesignOutcome::overstrained;
        Mend m;
        m.thickness = st.s.th * margin / want;
        const double t = want / margin;
        m.width = st.s.wi * ((t * t) * t);
        const long long before = c.evaluations;
        if (r.mend_length) mend_length(c, st, margin, r, m);
        m.evaluations = static_cast<int>(c.evaluations - before);
        d.message = "design: overstrained: the strain margin " + num(margin, 4) + " is short of the " + num(want, 4) +
                    " asked by " + num(want - margin, 4) + " (rmin " + num(st.e.rmin, 5) + " cm against " +
                    num(strain_rlim(st.e, st.s.th, r.material) * want, 5) + " cm). At the same period and weight it " +
                    "holds with a width of " + num(m.width, 5) + " cm at a thickness of " + num(m.thickness, 5) +
                    " cm (now " + num(st.s.wi, 5) + " and " + num(st.s.th, 5) + " cm)";
        if (m.length)
            d.message += ", or with a length of " + num(*m.length, 6) + " cm (now " + num(st.s.fl, 6) + ")";
        else if (r.mend_length)
            d.message += "; " + m.length_note;
        d.mend = std::move(m);
    }
    if (r.unknown != Unknown::thickness && past_proportions(st.s) > 0.0) {
        Proportions p;
        p.width_to_length = st.s.wi / st.s.fl;
        if (r.mend_proportions) p = mend_proportions(c, st, r);
        const std::string said = proportions_text(st.s, p, r);
        if (d.outcome == DesignOutcome::overstrained)
            d.message += "; " + said;
        else
            d.warning = "design: " + said;
        d.proportions = std::move(p);
    }
    d.evaluations = c.evaluations;
    return d;
}

}  // namespace quelvint::workshop
