// Temperature compensation on the physical model: the frame-inclusive drift
// of a design and its window (both views: the boom free under the weight of
// the design temperature, and the boom re-centred by re-trimming the
// weight), the spring's modulus coefficient and the frame's expansion that
// null the period's drift, how closely the coefficient must be held for a
// window asked, and the period's sensitivity to the clamps' compliance.
#include "workshop/temperature.hpp"

#include "quelvint/units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace quelvint::workshop {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The step of a coefficient, 1/K, over which the slope of a drift is taken.
// Each drift is linear in each coefficient at the design temperature (a
// derivative in T at T0 of a model whose lengths and modulus go as
// 1 + c dT), so the step's size does not matter beyond rounding.
constexpr double coefficient_step = 1e-5;

bool converged(const physical::TemperatureWindow& w) { return w.status == physical::Status::converged; }

// The value of a coefficient at which a drift linear in it vanishes: from
// the drift v0 at c0 and v1 at c0 + coefficient_step; NaN past
// +-max_coefficient (a drift that hardly depends on it).
double null_of(double c0, double v0, double v1) {
    const double slope = (v1 - v0) / coefficient_step;
    const double c = c0 - v0 / slope;
    return std::isfinite(c) && std::fabs(c) <= max_coefficient ? c : nan;
}

std::string g(double v, int digits = 4) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

// The spring as the readouts evaluate it: its material with the modulus
// coefficient the readouts' alpha.
physical::Material spring_of(const SpringFigures& m) {
    physical::Material spring = *m.spring_material;
    spring.modulus_tc = m.alpha;
    return spring;
}

// The period of the physical model with the clamps' compliance `clamp`.
double period_at(const Suspension& s, physical::Instrument in, double clamp) {
    in.clamp_length = clamp;
    const physical::Result r = physical::evaluate(s, in);
    const std::optional<double> t = r.converged() ? r.period() : std::nullopt;
    return t.value_or(nan);
}

}  // namespace

TemperatureReadouts temperature_readouts(const Suspension& s, const physical::Material& spring,
                                         const physical::Material& frame, const physical::Instrument& in,
                                         double travel_cm) {
    TemperatureReadouts t;
    t.spring = spring;
    t.frame = frame;
    t.travel_cm = travel_cm;
    const physical::Thermal th = physical::thermal(spring, frame);
    t.window = physical::temperature_window(s, th, travel_cm, in);
    if (!converged(t.window)) return t;
    physical::Thermal modulus = th, expansion = th;
    modulus.modulus_tc += coefficient_step;
    expansion.frame_expansion += coefficient_step;
    const physical::TemperatureWindow dm = physical::temperature_drift(s, modulus, in);
    if (converged(dm))
        t.compensating_modulus_tc = null_of(th.modulus_tc, t.window.drift_per_kelvin, dm.drift_per_kelvin);
    const physical::TemperatureWindow df = physical::temperature_drift(s, expansion, in);
    if (converged(df)) {
        t.compensating_frame_expansion = null_of(th.frame_expansion, t.window.drift_per_kelvin, df.drift_per_kelvin);
        t.recentred_compensating_frame_expansion =
            null_of(th.frame_expansion, t.window.recentred_period_per_kelvin, df.recentred_period_per_kelvin);
    }
    return t;
}

ModulusHold modulus_hold(const Suspension& s, const physical::Material& spring, const physical::Material& frame,
                         double window_kelvin, const physical::Instrument& in, double travel_cm,
                         const HoldProgress& progress) {
    if (!(std::isfinite(window_kelvin) && window_kelvin > 0.0 && window_kelvin <= max_hold_window_kelvin))
        throw std::invalid_argument("the temperature window asked for must lie in (0, " + g(max_hold_window_kelvin) +
                                    "] K, not " + g(window_kelvin));
    if (!(std::isfinite(travel_cm) && travel_cm > 0.0))
        throw std::invalid_argument("the travel of the window must be positive and finite, not " + g(travel_cm));
    ModulusHold h;
    h.window_kelvin = window_kelvin;
    h.travel_cm = travel_cm;
    const physical::Thermal th = physical::thermal(spring, frame);
    physical::Thermal shifted = th;
    shifted.modulus_tc += coefficient_step;
    const physical::TemperatureWindow d0 = physical::temperature_drift(s, th, in);
    const physical::TemperatureWindow d1 = physical::temperature_drift(s, shifted, in);
    if (!converged(d0) || !converged(d1)) {
        h.message = std::string("the design has no temperature drift: ") +
                    physical::to_string(converged(d0) ? d1.status : d0.status);
        return h;
    }
    h.compensating = null_of(th.modulus_tc, d0.drift_per_kelvin, d1.drift_per_kelvin);
    if (!std::isfinite(h.compensating)) {
        h.message = "no modulus coefficient within +-" + g(max_coefficient) + "/K nulls the boom's drift";
        return h;
    }
    struct Stopped {};
    // Whether the window at the coefficient c reaches +-window_kelvin.
    auto holds = [&](double c, physical::TemperatureWindow* out = nullptr) {
        physical::Thermal t = th;
        t.modulus_tc = c;
        const physical::TemperatureWindow w = physical::temperature_window(s, t, travel_cm, in, {}, window_kelvin);
        ++h.windows;
        if (out) *out = w;
        if (progress && !progress(h.windows)) throw Stopped{};
        return converged(w) && w.low_limit == physical::WindowLimit::none &&
               w.high_limit == physical::WindowLimit::none;
    };
    try {
        physical::TemperatureWindow at;
        const bool centre = holds(h.compensating, &at);
        h.window_low = at.low;
        h.window_high = at.high;
        if (!centre) {
            const auto ended = [](physical::WindowLimit l) {
                return std::string(l == physical::WindowLimit::none ? "nothing" : physical::to_string(l));
            };
            if (!converged(at)) {
                h.message =
                    std::string("the window at the compensating coefficient: ") + physical::to_string(at.status);
                return h;
            }
            h.message = "even at the compensating coefficient " + g(h.compensating) + "/K the window reaches only " +
                        g(at.low, 3) + " K to +" + g(at.high, 3) + " K (ended by " + ended(at.low_limit) + ", " +
                        ended(at.high_limit) + "), not +-" + g(window_kelvin, 3) + " K: the period drifts " +
                        g(at.period_per_kelvin, 3) + " s/K there";
            // What is left is the expansions' (the re-centred view's, which
            // no modulus coefficient moves): the frame that nulls it.
            physical::Thermal held = th, framed = th;
            held.modulus_tc = framed.modulus_tc = h.compensating;
            framed.frame_expansion += coefficient_step;
            const physical::TemperatureWindow a = physical::temperature_drift(s, held, in);
            const physical::TemperatureWindow b = physical::temperature_drift(s, framed, in);
            if (converged(a) && converged(b)) {
                const double matched =
                    null_of(th.frame_expansion, a.recentred_period_per_kelvin, b.recentred_period_per_kelvin);
                if (std::isfinite(matched))
                    h.message += ", the expansions' drift: a frame expanding " + g(matched) + "/K (this one " +
                                 g(th.frame_expansion, 3) + "/K) would null it";
            }
            return h;
        }
        // The linear estimate of each edge: the coefficient's offset whose
        // drift takes the period 10 % or the boom the travel in the window.
        const double slope_period = (d1.period_per_kelvin - d0.period_per_kelvin) / coefficient_step;
        const double slope_drift = (d1.drift_per_kelvin - d0.drift_per_kelvin) / coefficient_step;
        const physical::Result base = physical::evaluate(s, in);
        const double period = base.period().value_or(nan);
        double guess = std::min(0.1 * period / std::fabs(slope_period * window_kelvin),
                                travel_cm / std::fabs(slope_drift * window_kelvin));
        if (!(std::isfinite(guess) && guess > 0.0)) guess = 1e-6;
        guess = std::min(guess, max_coefficient);
        for (const double sign : {-1.0, 1.0}) {
            double good = 0.0, bad = guess;
            // Bracket the edge: out while the window holds, in while not.
            if (holds(h.compensating + sign * bad)) {
                good = bad;
                // No further than max_coefficient from it: past that no
                // material is to be had.
                while ((bad = 2.0 * good) <= max_coefficient && holds(h.compensating + sign * bad)) good = bad;
                if (bad > max_coefficient) bad = max_coefficient;
            } else {
                for (int i = 0; i < 60; ++i) {
                    const double in_half = 0.5 * bad;
                    if (holds(h.compensating + sign * in_half)) {
                        good = in_half;
                        break;
                    }
                    bad = in_half;
                }
            }
            // 12 halvings: the edge to some 2e-4 of its offset, past the digits a
            // coefficient is ordered to.
            for (int i = 0; i < 12; ++i) {
                const double mid = 0.5 * (good + bad);
                (holds(h.compensating + sign * mid) ? good : bad) = mid;
            }
            (sign < 0 ? h.low : h.high) = h.compensating + sign * good;
        }
        h.found = true;
    } catch (const Stopped&) {
        h.found = false;
        h.low = h.high = nan;
        h.message = "stopped after " + std::to_string(h.windows) + " temperature windows";
    }
    return h;
}

namespace detail {

void temperature_part(const Suspension& s, const SpringFigures& material, const ModelCalls& model, Readouts& r) {
    // The frame-inclusive figures come from the physical model, on its
    // instrument (the legacy suspension's continuum limit on the legacy
    // model, which has no expansions).
    const physical::Instrument in = model.instrument.value_or(physical::Instrument{});
    if (material.spring_material && material.frame_material) {
        r.temperature = temperature_readouts(s, spring_of(material), *material.frame_material, in);
        const physical::TemperatureWindow& w = r.temperature->window;
        r.drift_mm_per_K = converged(w) ? units::cm_to_mm(w.drift_per_kelvin) : nan;
        r.mass_trim_g_per_K = converged(w) ? units::kp_to_g(w.recentred_mass_per_kelvin) : nan;
    }
    if (!model.instrument || !r.evaluation.converged()) return;
    // The period against the clamps' compliance about the instrument's:
    // central differences where it reaches back a step, else the one-sided
    // difference of second order from 0.  The step is 1e-4 of the
    // thickness: the period moves by some per cent per hundredth of it, and
    // its slope by 0.07 % over a step of 1e-3 at the 15 s design.
    const double step = 1e-4 * s.th, at = in.clamp_length;
    double slope = nan;
    if (at >= step) {
        slope = (period_at(s, in, at + step) - period_at(s, in, at - step)) / (2.0 * step);
    } else {
        const double p0 = period_at(s, in, at), p1 = period_at(s, in, at + step), p2 = period_at(s, in, at + 2 * step);
        slope = (-3.0 * p0 + 4.0 * p1 - p2) / (2.0 * step);
    }
    r.clamp_period_per_cm = slope;
    r.clamp_period_per_thickness = slope * s.th;
}

std::vector<std::string> temperature_lines(const Readouts& r, const SpringFigures& material) {
    // Each line short enough for the page's width at its 3 mm type.
    std::vector<std::string> out;
    if (!r.temperature) {
        out.push_back("Drift " + g(r.drift_mm_per_K) + " mm/K at the mass, the modulus's alone (alpha " +
                      g(material.alpha, 3) + "/K); re-trim " + g(r.mass_trim_g_per_K) + " g/K");
    } else {
        const TemperatureReadouts& t = *r.temperature;
        const physical::TemperatureWindow& w = t.window;
        const std::string what = "Drift in " + std::string(t.frame.name) + " (" + std::string(t.spring.name) +
                                 ", dE/E/dT " + g(t.spring.modulus_tc, 3) + "/K)";
        if (!converged(w)) {
            out.push_back(what + ": none (" + physical::to_string(w.status) + ")");
        } else {
            const auto ended = [](physical::WindowLimit l) {
                return std::string(l == physical::WindowLimit::none ? "-" : physical::to_string(l));
            };
            out.push_back(what + ", boom free: " + g(units::cm_to_mm(w.drift_per_kelvin)) + " mm/K at the mass, " +
                          g(w.period_per_kelvin) + " s/K");
            out.push_back("Window, boom free: " + g(w.low, 3) + " K to +" + g(w.high, 3) + " K (boom within +-" +
                          g(units::cm_to_mm(t.travel_cm), 3) + " mm, period within 10 %; ended by " +
                          ended(w.low_limit) + ", " + ended(w.high_limit) + ")");
            out.push_back("Boom re-centred: the period " + g(w.recentred_period_per_kelvin) + " s/K, re-trim " +
                          g(units::kp_to_g(w.recentred_mass_per_kelvin)) + " g/K");
            out.push_back("Compensation: dE/E/dT " + g(t.compensating_modulus_tc) +
                          "/K holds the boom, or a frame of " + g(t.compensating_frame_expansion) +
                          "/K; re-centred: a frame of " + g(t.recentred_compensating_frame_expansion) + "/K");
        }
    }
    if (std::isfinite(r.clamp_period_per_cm))
        out.push_back("Clamps: " + g(r.clamp_period_per_thickness, 3) +
                      " s per thickness of extra free length at each clamp (" + g(r.clamp_period_per_cm, 3) + " s/cm)");
    return out;
}

}  // namespace detail

}  // namespace quelvint::workshop
