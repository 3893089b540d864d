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

#include "designs.hpp"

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
Suspension seismometer() { return testing::seismometer_20s(); }
physical::Instrument instrument(double flexure_factor = 1.0) {
    return testing::seismometer_20s_instrument(flexure_factor);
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
        // The readings tell the offset from the mass arm (which changes the
        // tilt's slope), not from a clamp or the spring's length (which shift
        // fr2 as the offset does): said so, with the setting still found.
        const bool apart = k.unknowns.size() < 2 || k.unknowns[1] == "mass_arm";
        EXPECT_EQ(c.separable, apart) << c.condition;
        EXPECT_EQ(c.message.find("the readings cannot tell") != std::string::npos, !apart) << c.message;
    }
}

// The refusals of what cannot be fitted, each saying why.
TEST(Calibrate, RefusesWhatCannotBeFitted) {
    const Hidden h = hidden(0.3, -0.4, 0.5, 1.02, -5.0);
    const double at20 = h.setting_for(20.0);
    const std::vector<BenchReading> three = readings(h, {at20 - 1.5e-3, at20, at20 + 1.2e-3}, 0.0);
    struct Case {
        const char* name;
        std::vector<BenchReading> readings;
        Knob knob;
        std::vector<std::string> unknowns;
        const char* says;
        const char* field = "readings";
    };
    const BenchReading none{at20 + 0.05, std::nullopt, std::nullopt};
    const std::vector<Case> cases = {
        {"no reading", {}, Knob::ax, {}, "1 unknown needs at least 1 reading of a period or a re-trim; 0 given"},
        {"two unknowns, one period and one no period",
         {three[0], none},
         Knob::ax,
         {"offset", "xu"},
         "2 unknowns need at least 2 readings of a period or a re-trim; 1 given (a reading of no period only bounds "
         "the fit)"},
        {"four unknowns from three readings", three, Knob::ax, {"offset", "xu", "yu", "fl"}, "4 unknowns need"},
        {"the trim weight", three, Knob::trim, {}, "the knob must be a field of the suspension", "knob"},
        {"the width, which has no tolerance", three, Knob::ax, {"offset", "wi"}, "not \"wi\"", "unknowns"},
        {"the knob's own field", three, Knob::ax, {"ax"}, "is its offset", "unknowns"},
        {"twice", three, Knob::ax, {"offset", "offset"}, "named twice", "unknowns"},
        {"a negative period",
         {{at20, -20.0, std::nullopt}},
         Knob::ax,
         {},
         "reading 1: period = -20: the period must be above 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CalibrationRequest r;
        r.readings = k.readings;
        r.knob = k.knob;
        r.unknowns = k.unknowns;
        EXPECT_NE(r.refusal().find(k.says), std::string::npos) << r.refusal();
        // Refused before any evaluation, naming the member at fault.
        int evaluations = 0;
        ModelCalls counted = design_model();
        counted.evaluate = [&](const Suspension& s) {
            ++evaluations;
            return design_model().evaluate(s);
        };
        try {
            calibrate(seismometer(), r, counted);
            ADD_FAILURE() << "not refused";
        } catch (const Refusal& e) {
            EXPECT_EQ(e.what(), r.refusal());
            EXPECT_EQ(e.field, k.field);
        }
        EXPECT_EQ(evaluations, 0);
    }
}

// Readings no instrument near the design explains: the message names the
// reading missed and by how much, in % of its period and in its precision,
// figures the residuals hold as well.
TEST(Calibrate, SaysWhichReadingNoInstrumentExplainsAndByHowMuch) {
    const Hidden h = hidden(0.3, -0.4, 0.5, 1.02, -5.0);
    const double at20 = h.setting_for(20.0);
    std::vector<BenchReading> r3 = readings(h, {at20 - 1.5e-3, at20, at20 + 1.2e-3}, 0.0);
    // The middle one read 2 % short: no offset explains all three.
    r3[1].period = *r3[1].period * 0.98;
    CalibrationRequest r;
    r.readings = r3;
    const Calibration c = calibrate(seismometer(), r, design_model());
    ASSERT_EQ(c.outcome, CalibrationOutcome::unexplained) << c.message;
    EXPECT_NE(c.message.find("no instrument near the design explains the readings"), std::string::npos) << c.message;
    ASSERT_EQ(c.residuals.size(), 3u);
    // The residual in precisions from the periods alone: fr2 against 1/T^2.
    double worst = 0.0;
    for (const CalibrationResidual& res : c.residuals) {
        ASSERT_TRUE(res.measured && res.fitted);
        const double fitted = 1.0 / (*res.fitted * *res.fitted), read = 1.0 / (*res.measured * *res.measured);
        EXPECT_NEAR(res.sigmas, (fitted - read) / (2.0 * r.period_precision * read),
                    1e-6 * std::fabs(res.sigmas) + 1e-6);
        EXPECT_NEAR(res.residual, *res.fitted - *res.measured, 1e-12);
        worst = std::max(worst, std::fabs(res.sigmas));
    }
    EXPECT_GT(worst, unexplained_sigmas);
    char times[32];
    std::snprintf(times, sizeof times, "%.3g times its precision", worst);
    EXPECT_NE(c.message.find(times), std::string::npos) << c.message << " / " << times;

    // A reading of no period where every fit of the others still swings.
    std::vector<BenchReading> swing = readings(h, {at20 - 1.5e-3, at20 + 1.2e-3}, 0.0);
    swing.push_back({at20, std::nullopt, std::nullopt});
    r.readings = swing;
    const Calibration s = calibrate(seismometer(), r, design_model());
    ASSERT_EQ(s.outcome, CalibrationOutcome::unexplained) << s.message;
    EXPECT_NE(s.message.find("which has no period: the fitted instrument swings there with a period of"),
              std::string::npos)
        << s.message;
}

// More readings make the setting surer: ten noisy readings against three.
TEST(Calibrate, MoreReadingsNarrowTheSetting) {
    const Hidden h = hidden(2.0, -2.0, 5.0, 1.05, 20.0);
    const double at20 = h.setting_for(20.0);
    std::vector<double> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(at20 + (-8.0 + 1.6 * i) / 1000.0);
    CalibrationRequest r;
    r.target_period = 20.0;
    r.readings = readings(h, {ten[0], ten[5], ten[9]}, 2e-4, 3);
    const Calibration c3 = calibrate(seismometer(), r, design_model());
    r.readings = readings(h, ten, 2e-4, 3);
    const Calibration c10 = calibrate(seismometer(), r, design_model());
    ASSERT_TRUE(c3.succeeded()) << c3.message;
    ASSERT_TRUE(c10.succeeded()) << c10.message;
    EXPECT_LT(c10.setting_uncertainty, c3.setting_uncertainty);
    EXPECT_NEAR(true_period(h, c10), 20.0, 20.0 * 1e-3);
    EXPECT_LT(std::fabs(c10.setting - at20), 4.0 * c10.setting_uncertainty);
}

// The tunable tolerance against an independent root: the design with a
// parameter off by its tunable tolerance, either way, is brought back to its
// period by a turn of the tilt within +-0.2 degrees, found here by bisection,
// and one of the two turns is the end of the range; where the error leaves a
// period to read, tune() from that reading turns the same.
TEST(TunableTolerances, AnErrorOfTheTunableToleranceTakesTheTiltToTheEndOfItsRange) {
    const Readouts r = readouts(seismometer(), {}, design_model());
    EXPECT_EQ(r.tuning.knob, Knob::ax);
    EXPECT_EQ(r.tuning.high, default_tilt_range);
    const double fr2 = r.evaluation.fr2, T = *r.evaluation.period();
    for (const char* name : {"xu", "yu", "xo", "yo", "fl", "wu", "wo", "ax"}) {
        SCOPED_TRACE(name);
        const Tolerance& t = *r.find(name);
        ASSERT_TRUE(std::isfinite(t.tunable));
        // Many times the +-10 % tolerance: the tilt's range is 40 of its own.
        EXPECT_GT(t.tunable, 10.0 * t.value);
        double widest = 0.0;
        for (const int side : {1, -1}) {
            Suspension s = seismometer();
            const double error = side * t.tunable / workshop_unit(name).factor;
            *field(s, name) += error;
            auto g = [&](double turn) {
                Suspension u = s;
                u.ax += turn;
                return design_model().evaluate(u).fr2 - fr2;
            };
            // fr2 falls as the tilt grows: bisect over 1.5 times the range.
            double lo = -1.5 * default_tilt_range, hi = 1.5 * default_tilt_range;
            ASSERT_GT(g(lo) * g(hi), -1.0);
            ASSERT_LT(g(lo) * g(hi), 0.0);
            for (int i = 0; i < 60; ++i) ((g(lo) > 0) == (g((lo + hi) / 2) > 0) ? lo : hi) = (lo + hi) / 2;
            const double turn = (lo + hi) / 2;
            EXPECT_LE(std::fabs(turn), default_tilt_range * (1.0 + 1e-4));
            widest = std::max(widest, std::fabs(turn));
            if (side == 1) {
                EXPECT_NEAR(turn / error, t.knob_per_unit * workshop_unit(name).factor / workshop_unit(Knob::ax).factor,
                            0.5 * std::fabs(turn / error));
            }
            const Evaluation e = design_model().evaluate(s);
            if (!e.period()) continue;
            const Tuning tuned = tune(s, {.measured_period = *e.period(), .target_period = T}, design_model());
            ASSERT_TRUE(tuned.succeeded()) << tuned.message;
            EXPECT_NEAR(tuned.correction, turn, 1e-5);
        }
        EXPECT_NEAR(widest, default_tilt_range, 1e-4 * default_tilt_range);
    }
    // In words, for the build sheet: every parameter the tilt brings back, with its figures.
    std::string words;
    for (const std::string& line : tunable_lines(r)) {
        EXPECT_LE(line.size(), 130u) << line;
        words += line;
    }
    EXPECT_EQ(words.rfind("with the tilt (ax) within -200 to +200 mdeg of its setting, it brings back:", 0), 0u);
    char xu[64];
    std::snprintf(xu, sizeof xu, " xu +-%.3g um (%.3g mdeg/um)", r.find("xu")->tunable, r.find("xu")->knob_per_unit);
    EXPECT_NE(words.find(xu), std::string::npos) << words;
    EXPECT_NE(build_sheet(seismometer(), {}, design_model()).svg.find(xu), std::string::npos);
    // The knob's own: its range, one for one.
    EXPECT_NEAR(r.find("ax")->knob_per_unit, -1.0, 1e-12);
    // Another knob and range.
    const Readouts x = readouts(seismometer(), {}, design_model(), {Knob::xo, -0.001, 0.002});
    EXPECT_NEAR(x.find("xo")->tunable, 10.0, 1e-9);  // um: the nearer end, 0.001 cm
    EXPECT_THROW(readouts(seismometer(), {}, design_model(), {Knob::trim, -1, 1}), std::invalid_argument);
    EXPECT_THROW(readouts(seismometer(), {}, design_model(), {Knob::ax, 0.1, 0.2}), std::invalid_argument);
}

}  // namespace
}  // namespace quelvint::workshop
