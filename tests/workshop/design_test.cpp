// Strain-aware design: the section laws (the weight as wi*th^3, the margin
// as 1/th) checked between designs of different unknowns, the remedies of an
// overstrained spring checked by designing them, and the refusals.
#include "quelvint/workshop.hpp"

#include "designs.hpp"
#include "quelvint/physical.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace quelvint::workshop {
namespace {

using support::example_suspension;
using testing::vertical_start;

void expect_period(const Evaluation& e, double period) {
    ASSERT_TRUE(e.converged());
    EXPECT_TRUE(period_mismatch(e, period).holds()) << "period " << e.period().value_or(0);
}

TEST(StrainDesign, TheUnknownsObeyTheSectionLaws) {
    const Suspension start = vertical_start();
    const StrainDesign t = strain_design(start, {.mass_kp = 1.0, .period_s = 20.0, .unknown = Unknown::thickness});
    const StrainDesign w = strain_design(start, {.mass_kp = 1.0, .period_s = 20.0, .unknown = Unknown::width});
    const StrainDesign s = strain_design(start, {.mass_kp = 1.0, .period_s = 20.0, .unknown = Unknown::section});
    for (const StrainDesign* d : {&t, &w, &s}) {
        expect_period(d->evaluation, 20.0);
        EXPECT_NEAR(d->evaluation.mass, 1.0, 1e-9);
    }
    // The period search is the same for all three: one geometry.
    EXPECT_EQ(t.suspension.xu, w.suspension.xu);
    EXPECT_EQ(t.suspension.xu, s.suspension.xu);
    // thickness: the width given; width: the thickness given.
    EXPECT_EQ(t.suspension.wi, start.wi);
    EXPECT_EQ(w.suspension.th, start.th);
    // The same weight: wi * th^3 alike (the cube law); the margin as 1/th.
    auto section = [](const Suspension& x) { return x.wi * x.th * x.th * x.th; };
    EXPECT_NEAR(section(w.suspension) / section(t.suspension), 1.0, 1e-8);
    EXPECT_NEAR(section(s.suspension) / section(t.suspension), 1.0, 1e-8);
    EXPECT_NEAR(w.strain_margin / t.strain_margin, t.suspension.th / w.suspension.th, 1e-8);
    // The 20 s vertical spring is overstrained at either given dimension;
    // the section solve makes it just hold over the travel band: at the
    // centre as wi * mass / masslim says, with the thickness thinner by the
    // band's least margin against the centre's (a ratio of the geometry's).
    EXPECT_EQ(t.outcome, DesignOutcome::overstrained);
    EXPECT_EQ(w.outcome, DesignOutcome::overstrained);
    ASSERT_EQ(s.outcome, DesignOutcome::converged) << s.message;
    EXPECT_GE(s.strain_margin, 1.0);
    EXPECT_LT(s.strain_margin, 1.0 + 1e-6);
    EXPECT_EQ(s.strain_margin, s.band.least());
    const double band = t.band.centre / t.band.least();
    EXPECT_GT(band, 1.0);
    EXPECT_NEAR(s.band.centre / s.band.least(), band, 1e-6);
    EXPECT_NEAR(s.suspension.wi / (start.wi * 1.0 / t.evaluation.masslim * ((band * band) * band)), 1.0, 1e-4);
    // A required margin other than 1, and another material's strain limit.
    const StrainDesign half = strain_design(start, {.mass_kp = 1.0,
                                                    .period_s = 20.0,
                                                    .min_strain_margin = 0.5,
                                                    .unknown = Unknown::section,
                                                    .material = {.strain_reciprocal = 200.0}});
    ASSERT_TRUE(half.succeeded());
    EXPECT_NEAR(half.strain_margin, 0.5, 1e-6);
    EXPECT_NEAR(half.suspension.th / s.suspension.th, 2.0 * 280.0 / 200.0, 1e-6);
}

TEST(StrainDesign, OnThePhysicalModelTheStrainLimitIsTheInstruments) {
    // Without a limit of its own the design holds the one the physical
    // model's rlim is taken with: a spring allowed twice the strain may be
    // twice as thick (rlim = th / (2 strain_limit), and rmin stays with the
    // geometry).
    const Suspension start = vertical_start();
    physical::Instrument loose;
    loose.strain_limit = 2.0 / strain_reciprocal;
    const StrainDesign plain =
        strain_design(start, {.mass_kp = 1.0, .period_s = 20.0, .unknown = Unknown::section}, physical_model());
    const StrainDesign twice =
        strain_design(start, {.mass_kp = 1.0, .period_s = 20.0, .unknown = Unknown::section}, physical_model(loose));
    ASSERT_TRUE(plain.succeeded()) << plain.message;
    ASSERT_TRUE(twice.succeeded()) << twice.message;
    // Each holds its margin over the band, and at the centre as its own
    // evaluation states it: rmin / rlim.
    EXPECT_NEAR(plain.strain_margin, 1.0, 1e-6);
    EXPECT_NEAR(twice.strain_margin, 1.0, 1e-6);
    EXPECT_NEAR(twice.band.centre, twice.evaluation.strain_margin(), 1e-12);
    EXPECT_GT(plain.band.centre, 1.0);
    EXPECT_NEAR(twice.suspension.th / plain.suspension.th, 2.0, 1e-4);
    // A material's own limit still wins over the model's.
    EXPECT_NEAR(strain_margin(plain.evaluation, plain.suspension.th, {.strain_reciprocal = 140.0}),
                plain.band.centre * 2.0, 1e-9);
}

TEST(StrainDesign, TheWalkthroughIsOverstrainedAndTheMendHolds) {
    const Suspension start = example_suspension();
    const StrainDesign d = strain_design(start, {.mass_kp = 3.0, .period_s = 15.0, .mend_length = false});
    ASSERT_EQ(d.outcome, DesignOutcome::overstrained) << d.message;
    // 0.684 at the centre, 0.677 at the travel band's end.
    EXPECT_NEAR(d.band.centre, 0.684, 0.001);
    EXPECT_NEAR(d.strain_margin, 0.677, 0.001);
    const double band = d.band.centre / d.strain_margin;
    // The library's own design: the same clamp and thickness.
    EXPECT_EQ(d.suspension.xu, testing::walkthrough().design.xu);
    EXPECT_EQ(d.suspension.yu, testing::walkthrough().design.yu);
    EXPECT_NEAR(d.suspension.th, testing::walkthrough().design.th, 1e-15);
    ASSERT_TRUE(d.mend);
    // The width that holds the margin of 1 over the band: wi * mass /
    // masslim at the centre, by the cube of the band's ratio wider.
    EXPECT_NEAR(d.mend->width / (start.wi * 3.0 / d.evaluation.masslim * ((band * band) * band)), 1.0, 1e-4);
    EXPECT_NE(d.message.find("short of the 1 asked by 0.3229"), std::string::npos) << d.message;
    EXPECT_NE(d.message.find("width of 8.05"), std::string::npos) << d.message;
    // Designed at that width, the spring holds its margin with the thickness the mend names.
    Suspension wider = start;
    wider.wi = d.mend->width;
    const StrainDesign m = strain_design(wider, {.mass_kp = 3.0, .period_s = 15.0});
    ASSERT_TRUE(m.succeeded()) << m.message;
    EXPECT_NEAR(m.suspension.th, d.mend->thickness, 1e-9);
    EXPECT_NEAR(m.strain_margin, 1.0, 1e-8);
}

TEST(StrainDesign, TheLengthThatMendsIt) {
    // Between 13 and 15 cm the walk-through spring's margin passes 0.7.
    const StrainDesign d =
        strain_design(example_suspension(), {.mass_kp = 3.0, .period_s = 15.0, .min_strain_margin = 0.7});
    ASSERT_EQ(d.outcome, DesignOutcome::overstrained);
    ASSERT_TRUE(d.mend && d.mend->length) << d.message;
    EXPECT_GT(*d.mend->length, 12.0);
    EXPECT_LT(*d.mend->length, 15.0);
    EXPECT_GT(d.mend->evaluations, 0);
    // The design at that length, evaluated here: period, weight and margin hold.
    const Suspension& at = d.mend->at_length;
    EXPECT_EQ(at.fl, *d.mend->length);
    const Evaluation e = evaluate(at);
    expect_period(e, 15.0);
    EXPECT_NEAR(e.mass, 3.0, 1e-8);
    const BandMargins b = band_margins(at, e);
    EXPECT_GE(b.least(), 0.7 * (1.0 - 1e-9));
    EXPECT_LT(b.least(), 0.7 * 1.001);
    EXPECT_GE(e.rmin / (at.th * 280.0 / 2.0), b.least());
    // A margin no length gives: the note says over which lengths it looked.
    const StrainDesign none = strain_design(example_suspension(), {.mass_kp = 3.0, .period_s = 15.0});
    ASSERT_TRUE(none.mend);
    EXPECT_FALSE(none.mend->length);
    EXPECT_NE(none.mend->length_note.find("no length from"), std::string::npos) << none.mend->length_note;
}

TEST(StrainDesign, Refusals) {
    const Suspension start = example_suspension();
    struct Case {
        const char* what;
        DesignRequest r;
        Suspension s;
        DesignOutcome outcome;
        const char* says;
    };
    Suspension no_width = start;
    no_width.wi = 0.0;
    // A request outside its limits is refused as the library refuses one:
    // a Refusal naming the field.
    struct Refused {
        const char* what;
        DesignRequest r;
        Suspension s;
        const char* field;
        const char* says;
    };
    const Refused refused[] = {
        {"no weight", {.mass_kp = 0.0, .period_s = 15.0}, start, "mass_kp", "mass_kp = 0: the target mass"},
        {"no period", {.mass_kp = 3.0, .period_s = NAN}, start, "period_s", "period_s = nan"},
        {"astatic", {.mass_kp = 3.0, .period_s = INFINITY}, start, "period_s", "period_s = inf"},
        {"margin",
         {.mass_kp = 3.0, .period_s = 15.0, .min_strain_margin = -1.0},
         start,
         "min_strain_margin",
         "min_strain_margin = -1"},
        {"width", {.mass_kp = 3.0, .period_s = 15.0}, no_width, "wi", "width must be positive"},
        {"budget", {.mass_kp = 3.0, .period_s = 15.0, .budget = 0}, start, "budget", "budget = 0"},
    };
    for (const Refused& c : refused) {
        try {
            strain_design(c.s, c.r);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const Refusal& e) {
            EXPECT_EQ(e.field, c.field) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
    }
    const Case cases[] = {
        // The docs' unreachable period for the example.
        {"0.1 s",
         {.mass_kp = 3.0, .period_s = 0.1},
         start,
         DesignOutcome::period_unreachable,
         "against the 0.1 s asked"},
        {"20000 s",
         {.mass_kp = 3.0, .period_s = 2e4},
         start,
         DesignOutcome::period_unreachable,
         "period search stopped (unreachable)"},
    };
    for (const Case& c : cases) {
        const StrainDesign d = strain_design(c.s, c.r);
        EXPECT_EQ(d.outcome, c.outcome) << c.what;
        EXPECT_FALSE(d.succeeded());
        EXPECT_NE(d.message.find(c.says), std::string::npos) << c.what << ": " << d.message;
    }
    // A model whose spring holds no weight: no thickness and no width will.
    ModelCalls weightless = legacy_model();
    weightless.thickness_search = [](const Suspension& s, double) {
        ThicknessResult r;
        r.stop = ThicknessStop::no_weight;
        r.s = s;
        return r;
    };
    const StrainDesign d = strain_design(start, {.mass_kp = 3.0, .period_s = 15.0}, weightless);
    EXPECT_EQ(d.outcome, DesignOutcome::mass_unreachable);
    EXPECT_NE(d.message.find("no thickness holds 3 kp"), std::string::npos) << d.message;
}

}  // namespace
}  // namespace quelvint::workshop

namespace quelvint::workshop {
namespace {

TEST(StrainDesign, AWidthPastSensibleProportionsIsSaidWithWhatWouldMendIt) {
    const testing::BerylliumCopper c;
    const ModelCalls model = physical_model(c.instrument);
    const DesignRequest r{.mass_kp = 0.5, .period_s = 30.0, .unknown = Unknown::width};
    const StrainDesign d = strain_design(c.start, r, model);
    ASSERT_EQ(d.outcome, DesignOutcome::converged) << d.message;
    EXPECT_GT(d.suspension.wi, 2.0 * d.suspension.fl);
    ASSERT_TRUE(d.proportions);
    EXPECT_NEAR(d.proportions->width_to_length, d.suspension.wi / d.suspension.fl, 1e-12);
    EXPECT_NE(d.warning.find("past sensible proportions"), std::string::npos) << d.warning;
    // Each field it names, designed here at that value: the strip as thick,
    // period and weight held, the width come to the length.
    ASSERT_FALSE(d.proportions->fixes.empty()) << d.proportions->note;
    for (const ProportionsFix& f : d.proportions->fixes) {
        Suspension s = d.suspension;
        *field(s, f.field) = f.value;
        const StrainDesign at = strain_design(s, r, model);
        ASSERT_NE(at.outcome, DesignOutcome::period_unreachable) << f.field << ": " << at.message;
        EXPECT_EQ(at.suspension.th, 0.015) << f.field;
        EXPECT_NEAR(at.evaluation.mass, 0.5, 1e-6) << f.field;
        EXPECT_LE(at.suspension.wi, at.suspension.fl * (1.0 + 1e-9)) << f.field;
        EXPECT_GT(at.suspension.wi, 0.99 * at.suspension.fl) << f.field;
        EXPECT_NEAR(at.suspension.wi, f.width, 1e-6 * f.width) << f.field;
        char said[32];
        std::snprintf(said, sizeof said, "of %.4g", f.value);
        EXPECT_NE(d.warning.find(said), std::string::npos) << f.field << ": " << d.warning;
    }
    // A spring within them, and a given width, are not said.
    const StrainDesign section =
        strain_design(c.start, {.mass_kp = 0.5, .period_s = 30.0, .unknown = Unknown::section}, model);
    ASSERT_TRUE(section.succeeded()) << section.message;
    EXPECT_LT(section.suspension.wi, section.suspension.fl);
    EXPECT_FALSE(section.proportions);
    EXPECT_TRUE(section.warning.empty()) << section.warning;
}

}  // namespace
}  // namespace quelvint::workshop

namespace quelvint::workshop {
namespace {

// The peak strain of a bending line from its points alone: the curvature at
// each inner point from the circle through it and its neighbours (exact for
// a circle, second order in the spacing otherwise), extrapolated linearly to
// either end, less the unloaded curvature fk/fl; the strain is th/2 times it.
double peak_strain(const std::vector<Point>& p, double th, double fk_degrees, double fl) {
    const double k0 = fk_degrees * (std::numbers::pi / 180.0) / fl;
    std::vector<double> k;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const double ax = p[i].x - p[i - 1].x, ay = p[i].y - p[i - 1].y;
        const double bx = p[i + 1].x - p[i].x, by = p[i + 1].y - p[i].y;
        const double cx = p[i + 1].x - p[i - 1].x, cy = p[i + 1].y - p[i - 1].y;
        const double cross = ax * by - ay * bx;
        k.push_back(2.0 * cross / (std::hypot(ax, ay) * std::hypot(bx, by) * std::hypot(cx, cy)));
    }
    double peak = 0.0;
    for (const double v : k) peak = std::max(peak, std::fabs(v - k0));
    // The inner points lie a spacing from each end, the ends themselves one more.
    peak = std::max(peak, std::fabs(2.0 * k[0] - k[1] - k0));
    peak = std::max(peak, std::fabs(2.0 * k.back() - k[k.size() - 2] - k0));
    return th / 2.0 * peak;
}

TEST(StrainDesign, TheMarginHoldsOverTheTravelBandByTheLinesOwnCurvature) {
    // The 20 s, 1 kp vertical spring of spring steel, weighed, on a bare
    // hinge: designed for the margin at its centre alone the spring passes
    // its strain limit towards the ends of its own +-10 % travel band; held
    // over the band, it does not.
    const physical::Material& steel = physical::material("spring_steel");
    physical::Instrument in;
    Suspension start = testing::vertical_start();
    start.di = 0.0;
    physical::use_material(steel, start, in, true);
    const ModelCalls model = physical_model(in);
    DesignRequest r{.mass_kp = 1.0, .period_s = 20.0, .unknown = Unknown::section};
    auto least_by_curvature = [&](const StrainDesign& d, double& at_centre) {
        const Suspension& s = d.suspension;
        auto margin = [&](double angle) {
            const std::vector<Point> line = physical::bending_line(s, in, angle, 2001);
            EXPECT_EQ(line.size(), 2001u);
            return steel.strain_limit / peak_strain(line, s.th, s.fk, s.fl);
        };
        at_centre = margin(0.0);
        const TravelBand band = travel_band(d.evaluation);
        EXPECT_TRUE(std::isfinite(band.width_mm()));
        EXPECT_NEAR(d.band.low_angle, band.low_mm / 10.0 / s.mass_arm, 1e-15);
        EXPECT_NEAR(d.band.high_angle, band.high_mm / 10.0 / s.mass_arm, 1e-15);
        const double low = margin(d.band.low_angle), high = margin(d.band.high_angle);
        // The design's own figures at the band's ends, against the line's.
        EXPECT_NEAR(d.band.low / low, 1.0, 1e-5);
        EXPECT_NEAR(d.band.high / high, 1.0, 1e-5);
        return std::min(low, high);
    };
    r.hold_band = false;
    const StrainDesign centre = strain_design(start, r, model);
    ASSERT_TRUE(centre.succeeded()) << centre.message;
    double c0 = 0.0;
    const double c_least = least_by_curvature(centre, c0);
    EXPECT_NEAR(c0, 1.0, 1e-5);
    EXPECT_LT(c_least, 0.999) << "the centre's design passes the limit in its band";
    r.hold_band = true;
    const StrainDesign held = strain_design(start, r, model);
    ASSERT_TRUE(held.succeeded()) << held.message;
    double h0 = 0.0;
    const double h_least = least_by_curvature(held, h0);
    EXPECT_GE(h_least, 1.0 - 1e-5);
    EXPECT_LT(h_least, 1.0 + 1e-5);
    EXPECT_GT(h0, 1.001);
    EXPECT_NEAR(held.strain_margin, held.band.least(), 0.0);
    EXPECT_LT(held.suspension.th, centre.suspension.th);
}

}  // namespace
}  // namespace quelvint::workshop
