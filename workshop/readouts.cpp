// The readouts in workshop units: hinge clearance, travel band, tolerances, drift.
#include "quelvint/parameters.hpp"
#include "quelvint/units.hpp"
#include "workshop/calls.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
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

HingeClearance hinge_clearance(const Suspension& s, const Evaluation& e, const ModelCalls& model) {
    if (!e.converged()) return {};
    detail::Calls calls(model);
    std::vector<BoomLine> lines;
    for (const int index : model.travel_lines)
        lines.push_back({boom_angles[static_cast<std::size_t>(index)], calls.line(s, e, index)});
    return nearest_to_hinge(lines);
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
    r.clearance = hinge_clearance(s, e, model);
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
    return r;
}

}  // namespace quelvint::workshop
