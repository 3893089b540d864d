// The readouts in workshop units: hinge clearance, travel band, tolerances, drift.
#include "quelvint/parameters.hpp"
#include "quelvint/physical.hpp"
#include "quelvint/units.hpp"
#include "workshop/calls.hpp"
#include "workshop/temperature.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace quelvint::workshop {

namespace {

// Turns an evaluation and its sensitivities into figures a builder can use. readouts() gathers
// them: the strain margin, the least distance of the bending lines from the hinge, the travel
// within a period band, and tolerances converted by workshop_unit. Lengths come in as cm and
// angles as degrees. An infinite value means no limit was found, nan that there is no value.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The roots of (b/2) x^2 + a x + c = 0, by the form that loses no digits.
std::vector<double> roots(double half_b, double a, double c) {
    std::vector<double> r;
    if (half_b == 0.0) {
        if (a != 0.0) r.push_back(-c / a);
        return r;
    }
    const double disc = a * a - 4.0 * half_b * c;
    if (disc < 0.0) return r;
    // Giving the root the sign of a avoids subtracting nearly equal numbers; the second root then
    // follows from the product. For x^2 - 3x + 2, q is 2 and the roots are 2 and 1.
    const double q = -0.5 * (a + std::copysign(std::sqrt(disc), a));
    r.push_back(q / half_b);
    if (q != 0.0) r.push_back(c / q);
    return r;
}

}  // namespace

namespace {

// The bending lines at the model's travel lines' boom angles.
std::vector<BoomLine> travel_lines(const Suspension& s, const Evaluation& e, const ModelCalls& model) {
    detail::Calls calls(model);
    std::vector<BoomLine> lines;
    for (const int index : model.travel_lines)
        lines.push_back({boom_angles[static_cast<std::size_t>(index)], calls.line(s, e, index)});
    return lines;
}

// The strips of the model's crossed flexure; none without one.
std::vector<Segment> model_strips(const ModelCalls& model) {
    if (!model.instrument || !model.instrument->flexure) return {};
    return flexure_strip_segments(*model.instrument->flexure);
}

}  // namespace

HingeClearance hinge_clearance(const Suspension& s, const Evaluation& e, const ModelCalls& model) {
    if (!e.converged()) return {};
    return nearest_to_hinge(travel_lines(s, e, model));
}

FlexureClearance flexure_clearance(const Suspension& s, const Evaluation& e, const ModelCalls& model) {
    const std::vector<Segment> strips = model_strips(model);
    if (!e.converged() || strips.empty()) return {};
    return nearest_to_strips(travel_lines(s, e, model), strips);
}

TravelBand travel_band(const Evaluation& e, double band) {
    if (!e.converged() || !(e.fr2 > 0.0) || !(band > 0.0 && band < 1.0)) return {nan, nan, band};
    TravelBand t{-inf, inf, band};
    // fr2 leaves [fr2/(1+band)^2, fr2/(1-band)^2]: both edges, each side.
    for (const double edge : {1.0 / ((1.0 + band) * (1.0 + band)), 1.0 / ((1.0 - band) * (1.0 - band))})
        for (const double x : roots(e.nlin2 / 2.0, e.nlin1, e.fr2 - edge * e.fr2)) {
            if (x > 0.0) t.high_mm = std::min(t.high_mm, units::cm_to_mm(x));
            if (x < 0.0) t.low_mm = std::max(t.low_mm, units::cm_to_mm(x));
        }
    return t;
}

WorkshopUnit workshop_unit_of(std::string_view unit) {
    if (unit == "cm") return {"um", units::cm_to_um(1.0)};
    if (unit == "degrees") return {"mdeg", units::degrees_to_mdeg(1.0)};
    return {unit, 1.0};
}

WorkshopUnit workshop_unit(std::string_view parameter) {
    const SuspensionParameter* p = find_parameter(parameter);
    if (!p) throw std::invalid_argument("workshop_unit: no parameter is named '" + std::string(parameter) + "'");
    return workshop_unit_of(p->unit);
}

std::string_view Tolerance::unit() const {
    const SuspensionParameter* p = find_parameter(name);
    return p ? workshop_unit_of(p->unit).unit : std::string_view{};
}

WorkshopUnit workshop_unit(Knob knob) {
    if (knob == Knob::trim) return {"g", units::kp_to_g(1.0)};
    return workshop_unit(to_string(knob));
}

const Tolerance* Readouts::find(std::string_view name) const {
    for (const Tolerance& t : tolerances)
        if (t.name == name) return &t;
    return nullptr;
}

void TuningKnob::validate() const {
    if (knob == Knob::trim || !find_parameter(to_string(knob)) || find_parameter(to_string(knob))->sensitivity < 0)
        throw std::invalid_argument(std::string("the tuning knob must be a field the sensitivities differentiate (") +
                                    "ax, xu, yu, xo, yo, mass_arm), not " + to_string(knob));
    if (!(std::isfinite(low) && std::isfinite(high) && low <= 0.0 && high >= 0.0))
        throw std::invalid_argument("the tuning knob's range " + detail::num(low) + " to " + detail::num(high) +
                                    " must be finite and hold the design's setting (low <= 0 <= high)");
}

Readouts readouts(const Suspension& s, const SpringFigures& material, const ModelCalls& model,
                  const TuningKnob& tuning) {
    tuning.validate();
    return readouts(s, model.sensitivities(s), material, model, tuning);
}

namespace {

// The least error of parameter p, on the side of `linear`, that needs the
// knob turned by `turn` from its setting to bring s back to its period: the
// first root of h(error) = fr2(p + error, knob + turn) - fr2(s) out from 0
// (h(0) = h0, the knob's turn alone), bracketed by steps of the linear error
// (out to 8 of them: fr2 need not be monotonic in p over such errors) and
// closed by regula falsi (Illinois) to 1e-4 of fr2 (5e-5 of the period), each
// point re-evaluated.  Where no error within 8 linear ones needs that turn,
// or a solve gives up further out, the largest error known to need less (a
// bound the tolerance is at least); NaN when a solve gives up in the bracket.
double error_brought_back(detail::Calls& c, const Suspension& s, double fr2, const SuspensionParameter& p,
                          const SuspensionParameter& knob, double turn, double h0, double linear) {
    auto h = [&](double error) {
        Suspension t = s;
        p.ref(t) += error;
        knob.ref(t) += turn;
        const Evaluation e = c.evaluate(t);
        return e.converged() ? e.fr2 - fr2 : nan;
    };
    const double tol = 1e-4 * std::fabs(fr2);
    double a = 0.0, ha = h0, b = 0.0, hb = ha;
    bool bracketed = false;
    for (const double m : {1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0}) {
        b = m * linear;
        hb = h(b);
        if (!std::isfinite(hb)) {
            // A solve gives up at b: halve the way towards it from a, the
            // last error known to need less, six times at most.
            double bad = b;
            for (int k = 0; k < 6 && !bracketed; ++k) {
                b = (a + bad) / 2.0;
                hb = h(b);
                if (!std::isfinite(hb)) {
                    bad = b;
                    continue;
                }
                if (std::fabs(hb) <= tol) return b;
                if (ha * hb <= 0.0)
                    bracketed = true;
                else
                    a = b, ha = hb;
            }
            if (!bracketed) return a;  // as far as it is known
            break;
        }
        if (std::fabs(hb) <= tol) return b;
        if (ha * hb <= 0.0) {
            bracketed = true;
            break;
        }
        a = b, ha = hb;
    }
    if (!bracketed) return a;
    int side = 0;
    for (int i = 0; i < 60; ++i) {
        const double x = b - hb * (b - a) / (hb - ha);
        const double hx = h(x);
        if (!std::isfinite(hx)) return nan;
        if (std::fabs(hx) <= tol) return x;
        if (hx * hb < 0.0) {
            a = b, ha = hb, side = 0;
        } else if (side == 1) {
            ha /= 2.0;
        } else {
            side = 1;
        }
        b = x, hb = hx;
    }
    return b;
}

// The tunable tolerance of each parameter with the knob of `tuning`: the
// knob's change that brings back an error of the parameter is the tuning's
// linear correction, -(d fr2/dp)/(d fr2/d knob) per unit; the error that each
// end of the range brings back is found from it by re-evaluation (fr2 is not
// linear in every parameter over such changes), and the tolerance is the
// smaller of the two.
void tunable_tolerances(Readouts& r, const Suspension& s, const Sensitivities& sens, detail::Calls& c) {
    const Sensitivity* k = sens.find(to_string(r.tuning.knob));
    const SuspensionParameter& knob = *find_parameter(to_string(r.tuning.knob));
    const WorkshopUnit uk = workshop_unit(r.tuning.knob);
    const bool knob_moves = k && k->resolved && std::isfinite(k->dfr2) && k->dfr2 != 0.0;
    // fr2 with the knob alone at each end of its range, less the design's.
    double h0[2] = {nan, nan};
    if (knob_moves && r.evaluation.converged())
        for (std::size_t side = 0; side < 2; ++side) {
            Suspension t = s;
            knob.ref(t) += side == 0 ? r.tuning.low : r.tuning.high;
            const Evaluation e = c.evaluate(t);
            h0[side] = e.converged() ? e.fr2 - r.evaluation.fr2 : nan;
        }
    for (std::size_t i = 0; i < r.tolerances.size(); ++i) {
        Tolerance& t = r.tolerances[i];
        const Sensitivity& d = sens.parameters[i];
        const double factor = workshop_unit(d.name).factor;
        if (!d.resolved || d.dfr2 == 0.0) {
            t.knob_per_unit = 0.0;
            t.tunable = inf;
            continue;
        }
        if (!knob_moves || !r.evaluation.converged()) {
            t.knob_per_unit = nan;
            t.tunable = 0.0;
            continue;
        }
        const double per = -(d.dfr2 / k->dfr2);  // knob's unit per the parameter's
        t.knob_per_unit = per * uk.factor / factor;
        t.tunable = inf;
        for (std::size_t side = 0; side < 2; ++side) {
            const double end = side == 0 ? r.tuning.low : r.tuning.high;
            if (end == 0.0) {
                t.tunable = 0.0;
                continue;
            }
            const SuspensionParameter& f = *find_parameter(d.name);
            // The knob's own error: the turn undoes it.
            const double e = f.member == knob.member
                                 ? -end
                                 : error_brought_back(c, s, r.evaluation.fr2, f, knob, end, h0[side], end / per);
            t.tunable = std::isnan(e) ? nan : std::min(t.tunable, std::fabs(e) * factor);
            if (std::isnan(t.tunable)) break;
        }
    }
}

}  // namespace

std::vector<std::string> tunable_lines(const Readouts& r, std::size_t width) {
    const WorkshopUnit uk = workshop_unit(r.tuning.knob);
    const std::string knob = to_string(r.tuning.knob);
    auto signed_num = [](double v) { return (v > 0.0 ? "+" : "") + detail::num(v, 3); };
    std::vector<std::string> lines = {
        "with the " + std::string(r.tuning.knob == Knob::ax ? "tilt (ax)" : "knob " + knob) + " within " +
        signed_num(r.tuning.low * uk.factor) + " to " + signed_num(r.tuning.high * uk.factor) + " " +
        std::string(uk.unit) + " of its setting, it brings back:"};
    for (const Tolerance& t : r.tolerances) {
        if (t.name == knob || !std::isfinite(t.tunable) || t.tunable == 0.0) continue;
        const std::string item = " " + std::string(t.name) + " +-" + detail::num(t.tunable, 3) + " " +
                                 std::string(t.unit()) + " (" + detail::num(std::fabs(t.knob_per_unit), 3) + " " +
                                 std::string(uk.unit) + "/" + std::string(t.unit()) + ")";
        if (lines.back().size() + item.size() > width) lines.emplace_back(" ");
        lines.back() += item;
    }
    return lines;
}

Readouts readouts(const Suspension& s, const Sensitivities& sens, const SpringFigures& material,
                  const ModelCalls& model, const TuningKnob& tuning) {
    tuning.validate();
    Readouts r;
    r.tuning = tuning;
    r.evaluation = sens.base;
    const Evaluation& e = r.evaluation;
    r.strain_margin = strain_margin(e, s.th, material);
    if (e.converged()) {
        const std::vector<BoomLine> lines = travel_lines(s, e, model);
        r.clearance = nearest_to_hinge(lines);
        if (const std::vector<Segment> strips = model_strips(model); !strips.empty())
            r.flexure_clearance = nearest_to_strips(lines, strips);
    }
    r.travel = travel_band(e);
    for (const Sensitivity& p : sens.parameters) {
        const WorkshopUnit u = workshop_unit(p.name);
        Tolerance t;
        t.name = p.name;
        t.value = p.resolved ? p.tolerance.value_or(nan) * u.factor : inf;
        t.per_unit = p.dperiod.value_or(nan) / u.factor;
        t.dmass_g = units::kp_to_g(p.dmass) / u.factor;
        r.tolerances.push_back(t);
    }
    r.drift_mm_per_K = units::cm_to_mm(e.drift_per_kelvin(material.alpha).value_or(nan));
    r.mass_trim_g_per_K = units::kp_to_g(e.mass_trim_per_kelvin(material.alpha));
    detail::Calls calls(model);
    tunable_tolerances(r, s, sens, calls);
    r.evaluations = sens.evaluations + static_cast<int>(calls.evaluations);
    detail::temperature_part(s, material, model, r);
    r.warnings = readout_warnings(s, r, model);
    return r;
}

// ---------------------------------------------------------------------------
// The warnings: each check a function of the readouts' own figures, giving
// its text (the figure, its range, what would bring the design back) or
// nothing.  A new check is a function here and a row of `checks`.

namespace {

using detail::num;

// The flexure's strips loaded past the figure at which their unloaded
// stiffness holds.  The figure goes as F L^2/(E w t^3): each remedy alone
// brings it to the limit.
std::optional<std::string> flexure_load_warning(const Suspension&, const Readouts& r, const ModelCalls& model) {
    const Evaluation& e = r.evaluation;
    if (!e.converged() || !e.physical || !model.instrument || !model.instrument->flexure) return std::nullopt;
    const physical::CrossedFlexure& f = *model.instrument->flexure;
    const double load = e.physical->flexure_load;
    if (f.loaded || !(load > max_flexure_load)) return std::nullopt;
    const double over = load / max_flexure_load;
    return "flexure_load " + num(load, 3) + " is past " + num(max_flexure_load, 3) +
           ", where the crossed flexure's unloaded stiffness holds (the strips' stiffness moves with their load by a "
           "fraction of that order): strips of " +
           num(units::cm_to_mm(f.length / std::sqrt(over)), 3) + " mm free length (instead of " +
           num(units::cm_to_mm(f.length), 3) + " mm), or " + num(units::cm_to_mm(f.thickness * std::cbrt(over)), 3) +
           " mm thick (instead of " + num(units::cm_to_mm(f.thickness), 3) + " mm), or " +
           num(units::cm_to_mm(f.width * over), 3) + " mm wide (instead of " + num(units::cm_to_mm(f.width), 3) +
           " mm) would bring it back, or the loaded flexure (loaded), whose stiffness takes the load";
}

// A spring wider than it is long: a plate rather than a strip.  At the same
// geometry the weight goes as wi th^3 and the margin as 1/th: the thickness
// at which a width of the length holds the same weight, and its margin.
std::optional<std::string> width_warning(const Suspension& s, const Readouts& r, const ModelCalls&) {
    if (!(s.wi > s.fl) || !(s.fl > 0.0)) return std::nullopt;
    const double th = s.th * std::cbrt(s.wi / s.fl);
    return "width " + num(s.wi, 4) + " cm is more than the spring's length fl " + num(s.fl, 4) +
           " cm: a plate rather than a strip, bent across its width as well as along it; at a width of " +
           num(s.fl, 4) + " cm a thickness of " + num(units::cm_to_mm(th), 3) +
           " mm holds the same weight at this geometry (strain margin " + num(r.strain_margin * s.th / th, 3) +
           "), or another length fl, curvature fk or mass arm, would bring it back";
}

// The spring nearer the hinge axis (without a flexure), or the flexure's
// strips, than a hinge can be built with.
std::optional<std::string> clearance_warning(const Suspension&, const Readouts& r, const ModelCalls&) {
    // With a crossed flexure, the clearance that counts is to its strips.
    if (r.flexure_clearance.found || !r.clearance.found || !(r.clearance.distance < default_min_clearance))
        return std::nullopt;
    return "hinge clearance " + num(units::cm_to_mm(r.clearance.distance), 3) + " mm is less than " +
           num(units::cm_to_mm(default_min_clearance), 3) +
           " mm: the spring would run into the hinge's parts; the first clamp or the spring's curvature moved to take "
           "the spring farther from the hinge (the optimiser's min_clearance) would bring it back";
}

std::optional<std::string> flexure_clearance_warning(const Suspension&, const Readouts& r, const ModelCalls&) {
    const FlexureClearance& c = r.flexure_clearance;
    if (!c.found || !(c.distance < default_min_flexure_clearance)) return std::nullopt;
    return "flexure_clearance " + num(units::cm_to_mm(c.distance), 3) + " mm is less than " +
           num(units::cm_to_mm(default_min_flexure_clearance), 3) +
           (c.distance > 0.0 ? std::string(" mm: the spring passes that near the crossed flexure's strips, leaving no "
                                           "room for its half thickness and the play of assembly")
                             : std::string(" mm: the spring's line crosses the crossed flexure's strips")) +
           "; shorter strips, or the spring farther from the hinge, would bring it back";
}

// The plate switch forced against the spring's or the strips' proportions:
// the physical model's own words (physical::plate_warnings).
std::vector<std::string> plate_regime_warnings(const Suspension& s, const Readouts& r, const ModelCalls& model) {
    if (!r.evaluation.converged() || !r.evaluation.physical || !model.instrument) return {};
    return physical::plate_warnings(s, *model.instrument);
}

using Check = std::optional<std::string> (*)(const Suspension&, const Readouts&, const ModelCalls&);
constexpr Check checks[] = {
    flexure_load_warning,
    width_warning,
    clearance_warning,
    flexure_clearance_warning,
};
// Checks that may say more than one thing, after those above.
using Checks = std::vector<std::string> (*)(const Suspension&, const Readouts&, const ModelCalls&);
constexpr Checks more_checks[] = {
    plate_regime_warnings,
};

}  // namespace

std::vector<std::string> readout_warnings(const Suspension& s, const Readouts& r, const ModelCalls& model) {
    std::vector<std::string> out;
    for (const Check check : checks)
        if (std::optional<std::string> w = check(s, r, model)) out.push_back(std::move(*w));
    for (const Checks check : more_checks)
        for (std::string& w : check(s, r, model)) out.push_back(std::move(w));
    return out;
}

}  // namespace quelvint::workshop
