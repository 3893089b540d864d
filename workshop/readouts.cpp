// The readouts in workshop units: hinge clearance, travel band, tolerances, drift.
#include "quelvint/parameters.hpp"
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

Readouts readouts(const Suspension& s, const SpringFigures& material, const ModelCalls& model) {
    return readouts(s, model.sensitivities(s), material, model);
}

Readouts readouts(const Suspension& s, const Sensitivities& sens, const SpringFigures& material,
                  const ModelCalls& model) {
    Readouts r;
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
    r.evaluations = sens.evaluations;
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

using Check = std::optional<std::string> (*)(const Suspension&, const Readouts&, const ModelCalls&);
constexpr Check checks[] = {
    flexure_load_warning,
    width_warning,
    clearance_warning,
    flexure_clearance_warning,
};

}  // namespace

std::vector<std::string> readout_warnings(const Suspension& s, const Readouts& r, const ModelCalls& model) {
    std::vector<std::string> out;
    for (const Check check : checks)
        if (std::optional<std::string> w = check(s, r, model)) out.push_back(std::move(*w));
    return out;
}

}  // namespace quelvint::workshop
