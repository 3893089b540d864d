// Calibration from several bench readings, on hidden as-built instruments
// made here: the 20 s vertical seismometer of the walk-through on the
// physical model with errors in several parameters (the clamps, the spring's
// length, the flexure's stiffness: an error the fit has no unknown for) and
// its tilt scale off by an offset.  The readings are what that hidden
// instrument reads on the physical model, with and without noise; the
// calibration must bring the hidden instrument to the target within 0.1 %
// of the period from three readings, and the refusals say why.
//
// And the tunable tolerances of the readouts, against tune() itself: a
// parameter off by its tunable tolerance is brought back by a turn of the
// knob to the end of its range.
#include "quelvint/workshop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quelvint::workshop {
namespace {

// The walk-through's 20 s, 1 kp vertical seismometer (examples/design/
// seismometer_20s.toml), designed on the physical model with its crossed
// flexure of spring steel.
Suspension seismometer() {
    Suspension s;
    s.xu = -2.100676123657892;
    s.yu = -0.4190188219273406;
    s.wu = 30.0;
    s.xo = 7.625;
    s.yo = -0.71;
    s.wo = -30.0;
    s.fl = 10.0;
    s.ax = 0.0;
    s.fk = 64.0;
    s.wi = 16.52197499174889;
    s.th = 0.018657341184228238;
    s.em = 2100615.3987345323;
    s.xki = -4.16355184354423;
    s.yki = 0.21257426205154192;
    s.di = 7.19115626531113;
    s.mass_arm = 5.0;
    return s;
}
physical::Instrument instrument(double flexure_factor = 1.0) {
    physical::Instrument in;
    in.poisson = 0.29;
    in.strain_limit = 1.0 / 280.0;
    in.flexure = physical::CrossedFlexure{2100615.3987345323 * flexure_factor, 0.29, 1.0, 0.5, 0.005, 2};
    return in;
}

// A hidden as-built instrument: the design with built errors, a flexure off
// by a factor, and the tilt scale reading `offset` less than the true tilt.
struct Hidden {
    Suspension built;
    ModelCalls model;
    double offset = 0.0;  // degrees: the true tilt is the setting plus this
    // The true period at a setting of the scale (none: no period).
    std::optional<double> period(double setting) const {
        Suspension s = built;
        s.ax = setting + offset;
        const Evaluation e = model.evaluate(s);
        return e.converged() ? e.period() : std::nullopt;
    }
    // The setting at which it reads `target`, by tune() on the truth.
    double setting_for(double target) const {
        const double at = -offset;
        const Tuning t = tune(with_tilt(at), {.measured_period = *period(at), .target_period = target}, model);
        EXPECT_TRUE(t.succeeded()) << t.message;
        return at + t.correction;
    }
    Suspension with_tilt(double setting) const {
        Suspension s = built;
        s.ax = setting + offset;
        return s;
    }
};

Hidden hidden(double dxu_um, double dyu_um, double dfl_um, double flexure_factor, double offset_mdeg) {
    Hidden h{seismometer(), physical_model(instrument(flexure_factor)), offset_mdeg / 1000.0};
    h.built.xu += dxu_um * 1e-4;
    h.built.yu += dyu_um * 1e-4;
    h.built.fl += dfl_um * 1e-4;
    return h;
}

const ModelCalls& design_model() {
    static const ModelCalls m = physical_model(instrument());
    return m;
}

// Three readings about the hidden instrument's 20 s setting: `below` and
// `above` mdeg of the scale either side of it (a shorter period one way, a
// longer one, or none, the other), and one near it.
std::vector<BenchReading> readings(const Hidden& h, const std::vector<double>& settings, double noise,
                                   unsigned seed = 7) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<BenchReading> out;
    for (const double s : settings) {
        BenchReading r;
        r.setting = s;
        if (const std::optional<double> T = h.period(s)) r.period = *T * (1.0 + noise * n(rng));
        out.push_back(r);
    }
    return out;
}

double true_period(const Hidden& h, const Calibration& c) { return h.period(c.setting).value_or(0.0); }

TEST(Calibrate, ThreeReadingsBringHiddenInstrumentsToTheTarget) {
    struct Case {
        const char* name;
        double dxu, dyu, dfl, flexure, offset;  // um, um, um, factor, mdeg
        std::vector<double> around;             // mdeg from the true 20 s setting
        double noise;                           // relative, of each period
        std::vector<std::string> unknowns;
    };
    const std::vector<Case> cases = {
        {"clamps off, offset alone", 0.2, -0.3, 0.0, 1.0, 3.0, {-1.0, 0.0, 1.0}, 0.0, {}},
        {"several errors, both sides", 0.3, -0.4, 0.5, 1.02, -5.0, {-1.5, -0.3, 1.2}, 0.0, {}},
        {"several errors, noisy", 0.3, -0.4, 0.5, 1.02, -5.0, {-1.5, -0.3, 1.2}, 2e-4, {}},
        {"a flexure 10 % stiffer, offset and xu", 0.1, 0.0, 0.0, 1.10, 8.0, {-2.0, 0.0, 2.0}, 1e-4, {"offset", "xu"}},
        {"large errors, far readings", 2.0, -2.0, 5.0, 1.05, 20.0, {-10.0, -4.0, 6.0}, 0.0, {}},
        {"large errors, no period beyond", 2.0, -2.0, 5.0, 1.05, 20.0, {-8.0, 5.0, 40.0}, 2e-4, {}},
        {"large errors, offset and fl", 2.0, -2.0, 5.0, 1.05, 20.0, {-10.0, -4.0, 6.0}, 0.0, {"offset", "fl"}},
        {"large errors, offset and mass_arm",
         2.0,
         -2.0,
         5.0,
         1.05,
         20.0,
         {-10.0, -4.0, 6.0},
         0.0,
         {"offset", "mass_arm"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Hidden h = hidden(k.dxu, k.dyu, k.dfl, k.flexure, k.offset);
        const double at20 = h.setting_for(20.0);
        std::vector<double> settings;
        for (const double a : k.around) settings.push_back(at20 + a / 1000.0);
        CalibrationRequest r;
        r.readings = readings(h, settings, k.noise);
        r.target_period = 20.0;
        r.unknowns = k.unknowns;
        const Calibration c = calibrate(seismometer(), r, design_model());
        ASSERT_TRUE(c.succeeded()) << c.message;
        // The hidden instrument at the setting found reads the target within 0.1 %.
        EXPECT_NEAR(true_period(h, c), 20.0, 20.0 * 1e-3);
        // The check is the fitted instrument re-evaluated at the setting.
        ASSERT_TRUE(c.check.period);
        EXPECT_NEAR(*c.check.period, 20.0, 20.0 * period_tolerance / 2.0);
        // The setting lies within a few of its uncertainties of the truth.
        EXPECT_GT(c.setting_uncertainty, 0.0);
        EXPECT_LT(std::fabs(c.setting - at20), 5.0 * c.setting_uncertainty + 1e-5);
        ASSERT_EQ(c.residuals.size(), 3u);
        std::printf("%s: setting %.6f true %.6f +- %.3g mdeg; period there %.5f; rms %.3g sigmas; cond %.3g%s\n",
                    k.name, c.setting * 1000, at20 * 1000, c.setting_uncertainty * 1000, true_period(h, c),
                    c.rms_sigmas, c.condition, c.separable ? "" : " (not separable)");
        for (const FittedUnknown& u : c.unknowns)
            std::printf("   %s = %.6g +- %.3g\n", u.name.c_str(), u.value, u.uncertainty);
        for (const CalibrationResidual& res : c.residuals)
            std::printf("   at %.4f mdeg: %.5f read, %.5f fitted (%.3g sigmas)\n", res.setting * 1000,
                        res.measured.value_or(NAN), res.fitted.value_or(NAN), res.sigmas);
        std::printf("   evaluations %d iterations %d\n", c.evaluations, c.iterations);
    }
}

}  // namespace
}  // namespace quelvint::workshop
