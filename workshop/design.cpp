// The design that holds the period, the weight and the strain margin.
#include "workshop/calls.hpp"

#include <cmath>

namespace quelvint::workshop {

using detail::num;

const char* to_string(Unknown u) { return name_in(names_of(u), u); }

const char* to_string(DesignOutcome o) { return name_in(names_of(o), o); }

namespace {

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
            bool held = false;
            for (int i = 0; i < 4 && !held; ++i) {
                if (!detail::solve_section(st.s, st.e, r.mass_kp, u, r.min_strain_margin, r.material)) break;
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
        if (period_mismatch(st.e, r.period_s, st.s.mass_arm).holds()) return st;
    }
    st.outcome = DesignOutcome::period_unreachable;
    st.message = "the period and the weight did not hold together after " + std::to_string(design_rounds) + " rounds";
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
            Step st = design_once(c, t, r);
            if (!st.ok()) {
                if (step > 0.004 * fl0) {
                    step /= 2.0;
                    continue;
                }
                stops += (stops.empty() ? "" : "; ") + std::string("at ") + num(t.fl, 4) + " cm " + st.message;
                break;
            }
            const double mg = strain_margin(st.e, st.s.th, r.material);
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
                    Step trial = design_once(c, u, r);
                    if (!trial.ok()) break;
                    const double tm = strain_margin(trial.e, trial.s.th, r.material);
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

}  // namespace

StrainDesign strain_design(const Suspension& start, const DesignRequest& r, const ModelCalls& model) {
    StrainDesign d;
    d.suspension = start;
    validate(r, start);
    detail::Calls c(model);
    const Step st = design_once(c, start, r);
    d.suspension = st.s;
    d.evaluation = st.e;
    d.outcome = st.outcome;
    d.strain_margin = st.e.converged() ? strain_margin(st.e, st.s.th, r.material) : 0.0;
    if (!st.ok()) {
        d.message = "design: " + st.message;
        d.evaluations = c.evaluations;
        return d;
    }
    const double margin = d.strain_margin, want = r.min_strain_margin;
    if (margin < want) {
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
    d.evaluations = c.evaluations;
    return d;
}

}  // namespace quelvint::workshop
