// The readouts' warnings and the clearance to a crossed flexure's strips:
// the strips' geometry against lines of known distance, the workshop's
// figure against the picture's, and each warning's remedy evaluated to
// see that it brings the figure back into range.
#include "quelvint/physical.hpp"
#include "quelvint/workshop.hpp"

#include "designs.hpp"
#include "plot/panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace quelvint::workshop {
namespace {

using testing::walkthrough;

// The walk-through's instrument: strips of 10 mm x 5 mm x 0.05 mm steel.
physical::Instrument with_flexure() {
    physical::Instrument in;
    in.flexure = physical::CrossedFlexure{.modulus = 2.1e6, .width = 1.0, .length = 0.5, .thickness = 0.005};
    return in;
}

std::string g3(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3g", v);
    return b;
}

const std::string* warning_of(const Readouts& r, const std::string& figure) {
    for (const std::string& w : r.warnings)
        if (w.rfind(figure, 0) == 0) return &w;
    return nullptr;
}

TEST(FlexureClearance, TheStripsWhereTheFlexureCrossesAndPoints) {
    const double q = std::sqrt(0.5);  // cos 45 degrees
    struct Case {
        const char* what;
        physical::CrossedFlexure f;
        std::vector<Point> line;
        std::size_t strips;
        double distance;
        Point on_strip;
    };
    const Case cases[] = {
        // Crossing at their middles, along the boom: the ends at (+-L/2 q, +-L/2 q).
        {"above the strips' ends", {.length = 1.0}, {{-2.0, 0.5}, {2.0, 0.5}}, 2, 0.5 - 0.5 * q, {0.5 * q, 0.5 * q}},
        {"through the axis", {.length = 1.0}, {{-2.0, 0.0}, {2.0, 0.0}}, 2, 0.0, {0.0, 0.0}},
        // One strip, a quarter of its length behind the axis, its boom end at
        // 90 + 45 degrees: the frame's end at 0.25 (q, -q), nearest x = 1.
        {"one strip turned, crossing at a quarter",
         {.length = 1.0, .strips = 1, .crossing = 0.25, .orientation = 90.0},
         {{1.0, -2.0}, {1.0, 2.0}},
         1,
         1.0 - 0.25 * q,
         {0.25 * q, -0.25 * q}},
        {"no free length", {.length = 0.0}, {{-2.0, 0.5}, {2.0, 0.5}}, 0, 0.0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Segment> strips = flexure_strip_segments(c.f);
        ASSERT_EQ(strips.size(), c.strips) << c.what;
        for (const Segment& s : strips)
            EXPECT_NEAR(std::hypot(s.b.x - s.a.x, s.b.y - s.a.y), c.f.length, 1e-15) << c.what;
        const BoomLine lines[] = {{0.0, c.line}};
        const FlexureClearance got = nearest_to_strips(lines, strips);
        EXPECT_EQ(got.found, c.strips > 0) << c.what;
        if (!got.found) continue;
        EXPECT_NEAR(got.distance, c.distance, 1e-15) << c.what;
        EXPECT_NEAR(std::hypot(got.on_strip.x - c.on_strip.x, got.on_strip.y - c.on_strip.y), 0.0, 1e-15) << c.what;
    }
}

TEST(FlexureClearance, TheReadoutsGiveThePicturesFigureBesideTheHinges) {
    const physical::Instrument in = with_flexure();
    const ModelCalls model = physical_model(in);
    const Suspension& s = walkthrough().design;
    const Readouts r = readouts(s, {}, model);
    ASSERT_TRUE(r.flexure_clearance.found);
    // The picture of the same lines with the same flexure.
    plot::Panel p;
    p.solved = true;
    p.instrument = in;
    p.spring_up = model.bending_line(s, r.evaluation, 0);
    p.spring = model.bending_line(s, r.evaluation, 2);
    p.spring_down = model.bending_line(s, r.evaluation, 4);
    const plot::Clearance pic = plot::hinge_clearance(p);
    ASSERT_TRUE(pic.to_flexure);
    EXPECT_EQ(r.flexure_clearance.distance, pic.distance);
    EXPECT_EQ(r.clearance.distance, plot::axis_clearance(p).distance);
    EXPECT_EQ(flexure_clearance(s, r.evaluation, model).distance, r.flexure_clearance.distance);
    // The strips reach out from the axis: the spring is nearer them than the axis.
    EXPECT_LT(r.flexure_clearance.distance, r.clearance.distance);
    // Without a flexure there is none.
    EXPECT_FALSE(readouts(s).flexure_clearance.found);
}

TEST(Warnings, TheFlexuresLoadPastItsRangeAndItsRemedies) {
    const Suspension& s = walkthrough().design;
    physical::Instrument in = with_flexure();
    const Readouts r = readouts(s, {}, physical_model(in));
    const double load = r.evaluation.physical->flexure_load;
    ASSERT_GT(load, 10.0 * max_flexure_load);
    const std::string* w = warning_of(r, "flexure_load");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->find(g3(load)), std::string::npos) << *w;
    // The load goes as L^2 / (w t^3): each remedy alone, evaluated, is at the
    // range's edge, and the text names it.
    const double over = load / max_flexure_load;
    const physical::CrossedFlexure f = *in.flexure;
    struct Remedy {
        const char* what;
        double physical::CrossedFlexure::*member;
        double value;
    };
    for (const Remedy& m : {Remedy{"length", &physical::CrossedFlexure::length, f.length / std::sqrt(over)},
                            Remedy{"thickness", &physical::CrossedFlexure::thickness, f.thickness * std::cbrt(over)},
                            Remedy{"width", &physical::CrossedFlexure::width, f.width * over}}) {
        EXPECT_NE(w->find(g3(m.value * 10.0) + " mm"), std::string::npos) << m.what << ": " << *w;
        physical::Instrument mended = in;
        mended.flexure.value().*m.member = m.value;
        const Evaluation e = physical_model(mended).evaluate(s);
        ASSERT_TRUE(e.converged()) << m.what;
        EXPECT_NEAR(e.physical->flexure_load, max_flexure_load, 1e-6) << m.what;
        EXPECT_EQ(warning_of(readouts(s, {}, physical_model(mended)), "flexure_load"), nullptr) << m.what;
    }
    // The loaded flexure takes the load into its stiffness: no warning.
    in.flexure->loaded = true;
    in.flexure->orientation = 45.0;  // where the walk-through's loaded strips are stable
    EXPECT_EQ(warning_of(readouts(s, {}, physical_model(in)), "flexure_load"), nullptr);
}

TEST(Warnings, ASpringWiderThanItIsLongAndTheThicknessThatHoldsAtItsLength) {
    Suspension s = walkthrough().design;
    const Evaluation e0 = quelvint::evaluate(s);
    s.wi = 1.5 * s.fl;
    s.th *= std::cbrt(2.5 / s.wi);  // the walk-through's weight at this width
    const Readouts r = readouts(s);
    const std::string* w = warning_of(r, "width");
    ASSERT_NE(w, nullptr);
    // At the width of the length, the thickness the text names holds the
    // same weight, at the margin it names.
    const double th = s.th * std::cbrt(s.wi / s.fl);
    EXPECT_NE(w->find(g3(th * 10.0) + " mm"), std::string::npos) << *w;
    Suspension at_length = s;
    at_length.wi = s.fl;
    at_length.th = th;
    const Evaluation e = quelvint::evaluate(at_length);
    ASSERT_TRUE(e.converged());
    EXPECT_NEAR(e.mass, r.evaluation.mass, 1e-6 * e0.mass);
    EXPECT_NE(w->find("strain margin " + g3(strain_margin(e, th))), std::string::npos) << *w;
    EXPECT_EQ(warning_of(readouts(at_length), "width"), nullptr);
}

TEST(Warnings, ThePlateSwitchForcedAgainstTheProportionsIsThePhysicalModels) {
    // The walk-through's strip taken as a plate, and a flexure's straight
    // strips with it: the physical model's own texts, after the others.
    physical::Instrument in = with_flexure();
    in.plate = true;
    const Suspension& s = walkthrough().design;
    const std::vector<std::string> said = physical::plate_warnings(s, in);
    ASSERT_FALSE(said.empty());
    const Readouts r = readouts(s, {}, physical_model(in));
    ASSERT_GE(r.warnings.size(), said.size());
    EXPECT_TRUE(std::equal(said.begin(), said.end(), r.warnings.end() - static_cast<std::ptrdiff_t>(said.size())));
    // By their proportions there is nothing to say.
    in.plate_by_proportions = true;
    for (const std::string& w : readouts(s, {}, physical_model(in)).warnings)
        EXPECT_EQ(w.find("plate = "), std::string::npos) << w;
}

TEST(Warnings, ClearancesBelowTheirLeast) {
    // The walk-through passes 1.16 mm from the hinge: less than 2 mm.
    const Readouts legacy = readouts(walkthrough().design);
    ASSERT_LT(legacy.clearance.distance, default_min_clearance);
    const std::string* w = warning_of(legacy, "hinge clearance");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->find(g3(legacy.clearance.distance * 10.0) + " mm"), std::string::npos) << *w;
    // With a crossed flexure the clearance that counts is to its strips.
    physical::Instrument in = with_flexure();
    in.flexure->length = 2.0;  // long strips reach the spring
    const Readouts r = readouts(walkthrough().design, {}, physical_model(in));
    ASSERT_TRUE(r.flexure_clearance.found);
    EXPECT_EQ(warning_of(r, "hinge clearance"), nullptr);
    EXPECT_EQ(warning_of(r, "flexure_clearance") != nullptr,
              r.flexure_clearance.distance < default_min_flexure_clearance)
        << r.flexure_clearance.distance;
    // A design in range says nothing.
    const Readouts vertical = readouts(testing::vertical().design);
    if (vertical.clearance.distance >= default_min_clearance) {
        EXPECT_TRUE(vertical.warnings.empty());
    }
}

}  // namespace
}  // namespace quelvint::workshop
