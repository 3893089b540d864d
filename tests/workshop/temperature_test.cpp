// Temperature compensation against what can be derived by hand.
//
// The similarity: with the spring and the frame expanding alike (alpha) and
// the modulus falling by 2 alpha per kelvin, every length of the instrument
// grows by lambda = 1 + alpha dT and the modulus goes as lambda^-2, so to
// first order the spring's torque (E I / L, as E lambda^3) grows as lambda,
// exactly as the weight's (W arm) does: the suspension at T0 + dT is the
// one at T0 scaled.  The boom does not move, no re-trim is needed, and the
// period grows as a pendulum's, T ~ sqrt(I / V'') with I ~ lambda^2 and
// V'' ~ lambda: dT/dK = T alpha / 2 in both views.  So the coefficient
// that holds the boom in a frame of the spring's expansion is -2 alpha, and
// the frame expansion that holds it for a spring of -2 alpha is alpha.
//
// The re-centred view with the modulus alone: the re-trimmed weight scales
// with the modulus as the stiffness does, and the inertia of a point mass
// with the weight, so fr2 at the centre does not move at all.
#include "quelvint/workshop.hpp"
#include "support/example_spring.hpp"
#include "workshop/designs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace quelvint::workshop {
namespace {

namespace ph = quelvint::physical;

struct Similar {
    ph::Material spring = ph::material("spring_steel"), frame = ph::material("steel");
    Similar() {
        frame.expansion = spring.expansion;
        spring.modulus_tc = -2.0 * spring.expansion;
    }
};

TEST(Temperature, ScaledInstrumentNeitherDriftsNorNeedsARetrim) {
    const Suspension& s = testing::walkthrough().design;
    const ph::Result r = ph::evaluate(s);
    ASSERT_TRUE(r.converged());
    // A massless spring; one of steel's density; one in clamps of some
    // compliance (its length the spring's own, expanding with it).
    for (const auto& [spring_density, clamp] : {std::pair{0.0, 0.0}, {7.85, 0.0}, {0.0, 0.002}}) {
        SCOPED_TRACE(spring_density + clamp);
        ph::Instrument in;
        in.spring_density = spring_density;
        in.clamp_length = clamp;
        const Similar m;
        const TemperatureReadouts t = temperature_readouts(s, m.spring, m.frame, in);
        const ph::TemperatureWindow& w = t.window;
        ASSERT_EQ(w.status, ph::Status::converged);
        const double alpha = m.spring.expansion;
        // Against the modulus's own drift (some 0.08 cm/K), none at all.
        EXPECT_LT(std::fabs(w.drift_per_kelvin), 1e-9 * std::fabs(w.modulus_drift_per_kelvin));
        EXPECT_LT(std::fabs(w.recentred_mass_per_kelvin), 1e-12 * r.mass);
        const double Tp = ph::evaluate(s, in).period().value_or(NAN);
        EXPECT_NEAR(w.period_per_kelvin, Tp * alpha / 2.0, 1e-5 * Tp * alpha);
        EXPECT_NEAR(w.recentred_period_per_kelvin, Tp * alpha / 2.0, 1e-5 * Tp * alpha);
        EXPECT_NEAR(t.compensating_modulus_tc, -2.0 * alpha, 1e-8 * alpha);
        EXPECT_NEAR(t.compensating_frame_expansion, alpha, 1e-8 * alpha);
        // The re-centred period's null lies where the frame expands as the
        // spring does, less the pendulum's own T alpha / 2.
        EXPECT_NEAR(t.recentred_compensating_frame_expansion, alpha, 1e-3 * alpha);
    }
}

TEST(Temperature, RecentredPeriodIgnoresTheModulus) {
    const Suspension& s = testing::walkthrough().design;
    const ph::TemperatureWindow w = ph::temperature_drift(s, ph::Thermal{-2.4e-4, 0.0, 0.0});
    ASSERT_EQ(w.status, ph::Status::converged);
    // The boom free drifts (the period by some s/K); re-centred nothing moves
    // but the weight, by mass * alpha.
    EXPECT_GT(std::fabs(w.period_per_kelvin), 0.1);
    EXPECT_LT(std::fabs(w.recentred_period_per_kelvin), 1e-8 * std::fabs(w.period_per_kelvin));
    const ph::Result r = ph::evaluate(s);
    EXPECT_NEAR(w.recentred_mass_per_kelvin, r.mass * -2.4e-4, 1e-8 * r.mass * 2.4e-4);
}

// A coefficient of the builder's own: the compensating one holds the boom,
// and the window asked for is held between the edges the hold finds and
// lost just past them.
TEST(Temperature, CompensatingCoefficientHoldsTheWindowAsked) {
    const Suspension& s = testing::walkthrough().design;
    const ph::Material steel = ph::material("spring_steel"), aluminium = ph::material("aluminium");
    const TemperatureReadouts t = temperature_readouts(s, steel, aluminium);
    ASSERT_TRUE(std::isfinite(t.compensating_modulus_tc));
    ph::Material own = steel;
    own.modulus_tc = t.compensating_modulus_tc;
    const TemperatureReadouts held = temperature_readouts(s, own, aluminium);
    EXPECT_LT(std::fabs(held.window.drift_per_kelvin), 1e-8 * std::fabs(t.window.drift_per_kelvin));
    EXPECT_GT(held.window.high - held.window.low, 5.0 * (t.window.high - t.window.low));

    const double W = 0.3;
    const ModulusHold h = modulus_hold(s, steel, aluminium, W);
    ASSERT_TRUE(h.found) << h.message;
    EXPECT_DOUBLE_EQ(h.compensating, t.compensating_modulus_tc);
    ASSERT_LT(h.low, h.compensating);
    ASSERT_GT(h.high, h.compensating);
    auto window = [&](double c) {
        ph::Material m = steel;
        m.modulus_tc = c;
        return ph::temperature_window(s, ph::thermal(m, aluminium), default_temperature_travel_cm, {}, {}, 1.0);
    };
    for (const double edge : {h.low, h.high}) {
        const double out = h.compensating + 1.01 * (edge - h.compensating);
        const double in = h.compensating + 0.99 * (edge - h.compensating);
        const ph::TemperatureWindow a = window(in), b = window(out);
        EXPECT_TRUE(a.low <= -W && a.high >= W) << a.low << " .. " << a.high;
        EXPECT_FALSE(b.low <= -W && b.high >= W) << b.low << " .. " << b.high;
    }
    // A window no coefficient holds is said, with what the best one reaches.
    const ModulusHold none = modulus_hold(s, steel, aluminium, 5.0);
    EXPECT_FALSE(none.found);
    EXPECT_NE(none.message.find("the window reaches only"), std::string::npos) << none.message;
    // What is left is the expansions' mismatch: the frame that nulls it
    // expands about as the spring does (the similarity's, less T alpha/2).
    EXPECT_NE(none.message.find("a frame expanding 1.15e-05/K (this one 2.34e-05/K)"), std::string::npos)
        << none.message;
    EXPECT_THROW(modulus_hold(s, steel, aluminium, 0.0), std::invalid_argument);
    EXPECT_THROW(modulus_hold(s, steel, aluminium, 11.0), std::invalid_argument);
}

// The readouts: a frame named makes the drift the frame-inclusive one (and
// the re-trim the re-centred view's); the clamps' sensitivity is the slope
// of the period against the extra free length.
TEST(Temperature, ReadoutsTakeTheFrameAndTheClamps) {
    const Suspension& s = testing::walkthrough().design;
    const ModelCalls physical = physical_model();
    SpringFigures f;
    const Readouts alone = readouts(s, f, physical);
    EXPECT_FALSE(alone.temperature);
    f.spring_material = ph::material("spring_steel");
    f.frame_material = ph::material("aluminium");
    f.alpha = -2.4e-4;
    const Readouts framed = readouts(s, f, physical);
    ASSERT_TRUE(framed.temperature);
    const ph::TemperatureWindow w =
        ph::temperature_window(s, ph::thermal(*f.spring_material, *f.frame_material), default_temperature_travel_cm);
    EXPECT_EQ(framed.drift_mm_per_K, w.drift_per_kelvin * 10.0);
    EXPECT_EQ(framed.mass_trim_g_per_K, w.recentred_mass_per_kelvin * 1e3);
    EXPECT_EQ(framed.temperature->window.recentred_period_per_kelvin, w.recentred_period_per_kelvin);
    EXPECT_EQ(alone.drift_mm_per_K, *alone.evaluation.drift_per_kelvin(f.alpha) * 10.0);

    // The clamps: the slope at 0 against the secants 1e-5 and 2e-5 of a
    // thickness out (the slope falls by a quarter over a fiftieth of it).
    ASSERT_TRUE(std::isfinite(alone.clamp_period_per_cm));
    EXPECT_NEAR(alone.clamp_period_per_thickness, alone.clamp_period_per_cm * s.th, 1e-12);
    auto period = [&](double l) {
        ph::Instrument in;
        in.clamp_length = l;
        return *ph::evaluate(s, in).period();
    };
    const double h = 1e-5 * s.th, p0 = period(0.0);
    const double slope = 2.0 * (period(h) - p0) / h - (period(2.0 * h) - p0) / (2.0 * h);
    EXPECT_NEAR(alone.clamp_period_per_cm, slope, 1e-4 * std::fabs(slope));
    EXPECT_LT(alone.clamp_period_per_cm, 0.0);                    // a softer clamp, a longer spring, a shorter period
    EXPECT_TRUE(std::isnan(readouts(s, f).clamp_period_per_cm));  // the legacy model has no clamps' compliance
}

}  // namespace
}  // namespace quelvint::workshop
