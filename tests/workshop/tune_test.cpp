// Tuning: the correction of one knob computed on fr2, checked by
// evaluations made here (the as-built instrument reads the measured period,
// the tuned one the target); the re-trim against the balanced weight; the
// untrimmed boom's rest against the boom turned by travel(); the reverse
// question; the refusals.
#include "quelvint/workshop.hpp"

#include "designs.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvint::workshop {
namespace {

using testing::period_of;
using testing::walkthrough;

// Every field but the knob's is as built.
void expect_only(const Suspension& a, const Suspension& b, Knob k) {
    for (const std::string_view f : field_names) {
        if (f == to_string(k) || f == "xki" || f == "yki" || f == "di") continue;
        EXPECT_EQ(*field(a, f), *field(b, f)) << f;
    }
    if (k != Knob::mass_arm) {
        EXPECT_EQ(a.mass_arm, b.mass_arm);
    }
}

TEST(Tune, FourteenSecondsBackToFifteenWithTheTilt) {
    const Suspension& built = walkthrough().design;
    const Tuning t = tune(built, {.measured_period = 14.0, .target_period = 15.0, .knob = Knob::ax});
    ASSERT_TRUE(t.succeeded()) << t.message;
    // The linear correction on fr2 with the slope of sensitivities():
    // (1/15^2 - 1/14^2) / (d fr2 / d ax) = +0.005357 degrees.
    const Sensitivities s = sensitivities(built);
    const Sensitivity& ax = *s.find("ax");
    const double dfr2 = 1.0 / 225.0 - 1.0 / 196.0;
    EXPECT_NEAR(t.linear_correction / (dfr2 / ax.dfr2), 1.0, 1e-3);
    EXPECT_NEAR(t.correction, 0.005357, 5e-6);
    // The same read off the period column is some 7 % short: the period is
    // not linear over the change, fr2 is.
    EXPECT_GT(std::fabs((15.0 - 14.0) / ax.dperiod.value() / t.correction - 1.0), 0.05);
    // Checked by evaluation: the as-built instrument reads 14 s, the tuned 15 s.
    EXPECT_NEAR(period_of(t.as_built), 14.0, 14.0 * period_tolerance / 2.0);
    EXPECT_NEAR(period_of(t.suspension), 15.0, 15.0 * period_tolerance / 2.0);
    EXPECT_EQ(t.suspension.ax, t.as_built.ax + t.correction);
    expect_only(t.suspension, built, Knob::ax);
    // The re-trim: 0.28 g, the balanced weight of the tuned suspension less that of the as-built one.
    EXPECT_NEAR(t.retrim, evaluate(t.suspension).mass - evaluate(t.as_built).mass, 1e-12);
    EXPECT_NEAR(t.retrim * 1e3, 0.28, 0.005);
    EXPECT_NEAR(t.retrim / (ax.dmass * t.correction), 1.0, 0.02);
    // Untrimmed, the boom rises to where the spring holds the weight left
    // on it; turned there by travel(), it holds that weight.
    ASSERT_TRUE(t.untrimmed.found) << t.untrimmed.message;
    EXPECT_GT(t.untrimmed.offset_mm, 0.0);
    const double angle = t.untrimmed.offset_mm / (built.mass_arm * 10.0);
    const TravelPoint p = travel(t.suspension, angle, 2)[1];
    EXPECT_NEAR(p.mass, evaluate(t.as_built).mass, 1e-9);
    EXPECT_NEAR(*p.period, *t.untrimmed.period, 1e-6);
    EXPECT_LT(*t.untrimmed.period, 14.0);  // it reads less than before the turn
}

TEST(Tune, EachKnobCheckedByEvaluation) {
    const Suspension& built = walkthrough().design;
    for (const Knob k : {Knob::ax, Knob::xu, Knob::yu, Knob::xo, Knob::yo, Knob::mass_arm})
        for (const double measured : {14.0, 16.0}) {
            const Tuning t = tune(built, {.measured_period = measured, .knob = k});
            ASSERT_TRUE(t.succeeded()) << to_string(k) << " " << t.message;
            EXPECT_NEAR(t.target_period, *walkthrough().evaluation.period(), 1e-6);  // the solves' scatter
            EXPECT_NEAR(period_of(t.as_built) / measured, 1.0, period_tolerance / 2.0) << to_string(k);
            EXPECT_NEAR(period_of(t.suspension) / t.target_period, 1.0, period_tolerance / 2.0) << to_string(k);
            expect_only(t.suspension, built, k);
            expect_only(t.as_built, built, k);
            // Back to the target with nothing else changed: the correction
            // undoes the error (to the precision of the fr2 root).
            EXPECT_NEAR(t.correction / -t.error, 1.0, 1e-3) << to_string(k);
            EXPECT_NEAR(t.check.period.value_or(0), period_of(t.suspension), 1e-9);
        }
}

TEST(Tune, AnUncentredBoomAndTheTrimWeight) {
    const Suspension& built = walkthrough().design;
    const double w0 = walkthrough().evaluation.mass;
    // Uncentred: the weight as built, the boom off centre; 14 s is a much
    // smaller error of the tilt than with the boom centred.
    const Tuning u = tune(built, {.measured_period = 14.0, .knob = Knob::ax, .centred = false});
    const Tuning c = tune(built, {.measured_period = 14.0, .knob = Knob::ax, .centred = true});
    ASSERT_TRUE(u.succeeded()) << u.message;
    EXPECT_LT(std::fabs(u.error), 0.2 * std::fabs(c.error));
    const Reading r = reading(built, Knob::ax, u.error, false);
    ASSERT_TRUE(r.found) << r.message;
    EXPECT_NEAR(*r.period, 14.0, 1e-3);
    EXPECT_NE(r.offset_mm, 0.0);
    // The boom at that offset holds the weight as built.
    const double angle = r.offset_mm / (built.mass_arm * 10.0);
    const std::vector<TravelPoint> p = travel(u.as_built, std::fabs(angle), 2);
    EXPECT_NEAR((angle > 0 ? p[1] : p[0]).mass, w0, 1e-9);
    // Tuned, the weight as built balances the boom at its centre again.
    EXPECT_NEAR(u.retrim, 0.0, 1e-6);
    EXPECT_NEAR(u.untrimmed.offset_mm, 0.0, 1e-3);

    // A trim weight: 14 s is a weight off the balance that puts the boom
    // off centre; taking it off again is the correction.
    const Tuning t = tune(built, {.measured_period = 14.0, .knob = Knob::trim, .centred = false});
    ASSERT_TRUE(t.succeeded()) << t.message;
    EXPECT_NEAR(t.correction / -t.error, 1.0, 1e-3);
    EXPECT_EQ(t.suspension, built);
    EXPECT_NEAR(*t.check.period / t.target_period, 1.0, period_tolerance / 2.0);
    const Reading off = reading(built, Knob::trim, t.error, false);
    EXPECT_NEAR(*off.period, 14.0, 1e-3);
}

TEST(Tune, AsBuiltErrorsAnswerTheReverseQuestion) {
    const Suspension& built = walkthrough().design;
    for (const bool centred : {true, false}) {
        const std::vector<AsBuiltError> errors = as_built_errors(built, 14.5, centred);
        ASSERT_EQ(errors.size(), knobs.size());
        for (const AsBuiltError& a : errors) {
            if (a.knob == Knob::trim && centred) {
                EXPECT_FALSE(a.found);  // a centred boom: no weight explains it
                continue;
            }
            ASSERT_TRUE(a.found) << to_string(a.knob) << " " << a.message;
            const Reading r = reading(built, a.knob, a.error, centred);
            EXPECT_NEAR(*r.period, 14.5, 1e-3) << to_string(a.knob);
        }
    }
}

TEST(Tune, Refusals) {
    const Suspension& built = walkthrough().design;
    // A request outside its limits is refused, as the library refuses one:
    // a Refusal naming the field and what it may be.
    struct Refused {
        const char* what;
        TuneRequest r;
        const char* field;
        const char* says;
    };
    const Refused refused[] = {
        {"no period", {.measured_period = 0.0}, "measured_period", "measured_period = 0: the period must be above 0"},
        {"no target", {.measured_period = 14.0, .target_period = -1.0}, "target_period", "target_period = -1"},
        {"beyond resolution", {.measured_period = 2000.0}, "measured_period", "at most 1000 s"},
        // 1/T^2 overflows: no frequency to explain or to reach.
        {"measured past 1/T^2", {.measured_period = 1e-300}, "measured_period", "1/T^2 is not a finite"},
        {"just past 1/T^2", {.measured_period = 1e-160}, "measured_period", "1/T^2 is not a finite"},
        {"target past 1/T^2",
         {.measured_period = 14.0, .target_period = 1e-300},
         "target_period",
         "target_period = 1e-300: the period is so short"},
    };
    for (const Refused& c : refused) {
        try {
            tune(built, c.r);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const Refusal& e) {
            EXPECT_EQ(e.field, c.field) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
            EXPECT_FALSE(e.allowed.empty()) << c.what;
        }
    }
    struct Case {
        const char* what;
        TuneRequest r;
        TuneOutcome outcome;
        const char* says;
    };
    const Case cases[] = {
        {"trim centred",
         {.measured_period = 14.0, .knob = Knob::trim},
         TuneOutcome::unexplained,
         "no trim weight explains"},
        {"trim longer",
         {.measured_period = 14.0, .target_period = 16.0, .knob = Knob::trim, .centred = false},
         TuneOutcome::unreachable,
         "cannot reach 16 s"},
        // Off centre the boom reads shorter: 30 s is no error of the tilt with the weight as built.
        {"uncentred longer",
         {.measured_period = 30.0, .knob = Knob::ax, .centred = false},
         TuneOutcome::unexplained,
         "centre it and measure again"},
    };
    for (const Case& c : cases) {
        const Tuning t = tune(built, c.r);
        EXPECT_EQ(t.outcome, c.outcome) << c.what;
        EXPECT_NE(t.message.find(c.says), std::string::npos) << c.what << ": " << t.message;
    }
    // A suspension without a period has nothing to tune.
    Suspension broken = built;
    broken.fl = 1.0;
    EXPECT_THROW(tune(broken, {.measured_period = 14.0}), Refusal);
    // The reverse question refuses it for every knob, with the same words.
    for (const AsBuiltError& a : as_built_errors(built, 1e-300, true)) {
        EXPECT_FALSE(a.found) << to_string(a.knob);
        EXPECT_NE(a.message.find("1/T^2 is not a finite"), std::string::npos) << a.message;
    }
    EXPECT_EQ(knob_from("yo"), Knob::yo);
    EXPECT_FALSE(knob_from("wi"));
}

// ---------------------------------------------------------------------------
// A hinge with a stiffness, on the physical model: the boom turned away from
// its centre is held by the hinge's torque -k a as well.

// The physical model with a crossed flexure of two steel strips 10 mm wide,
// 5 mm free and 0.05 mm thick (0.0875 kp*cm/rad), and the 15 s, 3 kp design
// made on it from the example spring.
ModelOptions flexure_model() {
    ModelOptions m;
    m.model = quelvint::Model::physical;
    const physical::Material& steel = physical::material("spring_steel");
    m.instrument.flexure = physical::CrossedFlexure{steel.modulus, steel.poisson, 1.0, 0.5, 0.005, 2};
    return m;
}
const DesignResult& flexure_design() {
    static const DesignResult d = quelvint::design(support::example_suspension(), 3.0, 15.0,
                                                   SearchOptions{search_budget, Shape::given, flexure_model()});
    return d;
}
double physical_period(const Suspension& s) { return evaluate(s, flexure_model()).period().value_or(0.0); }

TEST(TuneWithAHinge, TheTiltTunesTheFlexureInstrumentOnThePhysicalModel) {
    ASSERT_TRUE(flexure_design().succeeded()) << to_string(flexure_design().stop);
    const Suspension& built = flexure_design().design;
    const ModelCalls model = model_of(flexure_model());
    ASSERT_NEAR(physical_period(built), 15.0, 15.0 * period_tolerance);
    for (const bool centred : {true, false}) {
        SCOPED_TRACE(centred ? "centred" : "uncentred");
        const Tuning t =
            tune(built, {.measured_period = 14.0, .target_period = 15.0, .knob = Knob::ax, .centred = centred}, model);
        ASSERT_TRUE(t.succeeded()) << t.message;
        expect_only(t.suspension, built, Knob::ax);
        // Checked by evaluation here: the tuned instrument reads 15 s centred.
        EXPECT_NEAR(physical_period(t.suspension), 15.0, 15.0 * period_tolerance / 2.0);
        // The re-trim: the weight that centres the tuned boom less the weight left on it, the
        // as-built instrument's balance (centred) or the weight as built.
        const double left = evaluate(centred ? t.as_built : built, flexure_model()).mass;
        EXPECT_NEAR(t.retrim, evaluate(t.suspension, flexure_model()).mass - left, 1e-12);
        if (centred) {
            EXPECT_NEAR(physical_period(t.as_built), 14.0, 14.0 * period_tolerance / 2.0);
        } else {
            // The as-built boom at rest under the weight as built, where the
            // spring and the hinge's torque hold it, reads 14 s; re-evaluated
            // turned there, it holds that weight.
            const Reading r = reading(built, Knob::ax, t.error, false, model);
            ASSERT_TRUE(r.found) << r.message;
            EXPECT_NEAR(*r.period, 14.0, 1e-3);
            const double angle = r.offset_mm / (built.mass_arm * 10.0);
            EXPECT_NE(angle, 0.0);
            const std::vector<TravelPoint> p = travel(t.as_built, std::fabs(angle), 2, 1, {}, flexure_model());
            const TravelPoint& q = angle > 0 ? p[1] : p[0];
            EXPECT_NEAR(q.mass, evaluate(built, flexure_model()).mass, 1e-9);
            EXPECT_NEAR(*q.period, *r.period, 1e-6);
        }
        // Untrimmed, the tuned boom rests where the spring and the hinge hold the weight left on it.
        ASSERT_TRUE(t.untrimmed.found) << t.untrimmed.message;
        const double angle = t.untrimmed.offset_mm / (built.mass_arm * 10.0);
        const TravelPoint u = travel(t.suspension, std::fabs(angle), 2, 1, {}, flexure_model())[angle > 0 ? 1 : 0];
        EXPECT_NEAR(t.untrimmed.weight_kp, left, 1e-10 * left);
        EXPECT_NEAR(u.mass, left, 1e-9);
        EXPECT_NEAR(*u.period, *t.untrimmed.period, 1e-6);
    }
}

TEST(TuneWithAHinge, TheTrimWeightAndTheReverseQuestionOnThePhysicalModel) {
    ASSERT_TRUE(flexure_design().succeeded());
    const Suspension& built = flexure_design().design;
    const ModelCalls model = model_of(flexure_model());
    const Tuning t = tune(built, {.measured_period = 14.0, .knob = Knob::trim, .centred = false}, model);
    ASSERT_TRUE(t.succeeded()) << t.message;
    EXPECT_NEAR(t.correction / -t.error, 1.0, 1e-3);
    EXPECT_NEAR(*t.check.period / t.target_period, 1.0, period_tolerance / 2.0);
    // The boom at rest under the weight off by the error: the hinge's
    // torque holds its share there, the spring the rest.
    const Reading off = reading(built, Knob::trim, t.error, false, model);
    ASSERT_TRUE(off.found) << off.message;
    EXPECT_NEAR(*off.period, 14.0, 1e-3);
    const double angle = off.offset_mm / (built.mass_arm * 10.0);
    const std::vector<TravelPoint> p = travel(built, std::fabs(angle), 2, 1, {}, flexure_model());
    EXPECT_NEAR(p[angle > 0 ? 1 : 0].mass, off.weight_kp, 1e-9);
    for (const bool centred : {true, false}) {
        const std::vector<AsBuiltError> errors = as_built_errors(built, 14.5, centred, model);
        ASSERT_EQ(errors.size(), knobs.size());
        for (const AsBuiltError& a : errors) {
            if (a.knob == Knob::trim && centred) continue;
            ASSERT_TRUE(a.found) << to_string(a.knob) << " " << a.message;
            EXPECT_NEAR(*reading(built, a.knob, a.error, centred, model).period, 14.5, 1e-3) << to_string(a.knob);
        }
    }
}

}  // namespace
}  // namespace quelvint::workshop
