// The checks of the workshop's requests: each limit of workshop.hpp's
// ranges, and what a range cannot say (the optimiser's bounds, a custom
// objective without its function, a start that holds no section), each a
// quelvint::Refusal naming the field at fault.
#include "workshop/calls.hpp"

#include <cmath>
#include <string>

namespace quelvint::workshop {

using detail::num;

namespace {

// A section's dimension of the start, which a design scales from.
void check_section(const Suspension& start) {
    for (const char* f : {"th", "wi"}) {
        const double v = *field(start, f);
        if (!(v > 0.0 && std::isfinite(v)))
            throw Refusal(std::string(f) + " = " + num(v) + ": the start's thickness and width must be positive", f,
                          "finite and above 0 cm");
    }
}

// A period of a tuning: within tune_period_range, and its frequency finite.
void check_tune_period(double period, const char* name) {
    check(tune_period_range, period, name);
    if (!std::isfinite(1.0 / (period * period)))
        throw Refusal(std::string(name) + " = " + num(period) +
                          ": the period is so short that its frequency 1/T^2 is not a finite number",
                      name, tune_period_range.rule());
}

}  // namespace

bool may_free(std::string_view f, Unknown u) {
    for (const std::string_view g : {"wu", "xo", "yo", "wo", "fl", "fk", "ax", "mass_arm"})
        if (f == g) return true;
    return (f == "wi" && u == Unknown::thickness) || (f == "th" && u == Unknown::width);
}

bool is_result(std::string_view f, Unknown u) {
    return f == "xu" || f == "yu" || (f == "th" && u != Unknown::width) || (f == "wi" && u != Unknown::thickness);
}

void validate(const SpringFigures& material) {
    check(strain_reciprocal_range, material.strain_reciprocal, "strain_reciprocal");
}

void validate(const DesignRequest& r, const Suspension& start) {
    check(mass_range, r.mass_kp);
    check(workshop_period_range, r.period_s);
    check(strain_margin_range, r.min_strain_margin);
    validate(r.material);
    check(budget_range, r.budget);
    if (r.unknown != Unknown::thickness && r.unknown != Unknown::width && r.unknown != Unknown::section)
        throw Refusal("unknown = " + std::to_string(static_cast<int>(r.unknown)) + ": no such unknown", "unknown",
                      choices_text(unknowns));
    check_section(start);
}

void validate(const TuneRequest& r) {
    check_tune_period(r.measured_period, "measured_period");
    if (r.target_period) check_tune_period(*r.target_period, "target_period");
    if (!knob_from(to_string(r.knob)))
        throw Refusal("knob = " + std::to_string(static_cast<int>(r.knob)) + ": no such knob", "knob",
                      choices_text(knobs));
}

void validate(const OptimizeRequest& r, const Suspension& start) {
    check(mass_range, r.mass_kp);
    check(workshop_period_range, r.period_s);
    check(strain_margin_range, r.min_strain_margin);
    check(min_clearance_range, r.min_clearance);
    validate(r.material);
    if (r.objective == Objective::custom && !r.custom)
        throw Refusal("objective = \"custom\": Objective::custom needs a custom objective", "custom");
    if (r.objective == Objective::yield && !r.custom)
        throw Refusal("objective = \"yield\": the yield objective needs a yield study's tolerances (yield_objective())",
                      "yield");
    check(period_band_range, r.period_band);
    check(max_candidates_range, r.max_candidates);
    check(global_candidates_range, r.global_candidates);
    check(min_flexure_clearance_range, r.min_flexure_clearance);
    check(max_seconds_range, r.max_seconds);
    check(xtol_range, r.xtol);
    check(budget_range, r.budget);
    for (const auto& [name, g] : r.bounds) {
        const std::string at = "bounds." + name;
        const std::string range = "[" + num(g.lo) + ", " + num(g.hi) + "]";
        if (!may_free(name, r.unknown) && !is_result(name, r.unknown))
            throw Refusal("bounds: no range can be given for \"" + name +
                              "\" (free: wu xo yo wo fl fk ax mass_arm, wi or th as the unknown leaves them; "
                              "constraints on the result: xu yu and the solved section)",
                          at);
        if (!std::isfinite(g.lo) || !std::isfinite(g.hi) || !(g.lo <= g.hi))
            throw Refusal(
                "bounds: the range of " + name + " " + range + " is empty or not finite: give its least value first",
                at, "finite, the least value first");
        // Both ends finite is not enough: the candidates are lo + x * (hi - lo).
        if (!std::isfinite(g.hi - g.lo))
            throw Refusal(
                "bounds: the range of " + name + " " + range + " spans more than a double holds: give a narrower range",
                at, "a span a double holds");
        if (may_free(name, r.unknown)) {
            const double v = *field(start, name);
            if (v < g.lo || v > g.hi)
                throw Refusal("bounds: the start's " + name + " " + num(v) + " lies outside its range " + range, at,
                              range);
        }
    }
}

void validate(const SheetOptions& o) {
    check(screw_pitch_range, o.screw_pitch_mm);
    check(tilt_lever_range, o.tilt_lever_mm);
    check(clamp_grip_range, o.clamp_grip_mm);
    validate(o.material);
}

}  // namespace quelvint::workshop
