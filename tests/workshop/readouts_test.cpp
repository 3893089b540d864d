// The readouts: the hinge clearance (against a line of known geometry
// given through the model's seam, and against the picture's own
// computation), the travel band (against its closed form and against the
// boom turned by travel()), and the workshop units.
#include "quelvint/workshop.hpp"

#include "designs.hpp"
#include "plot/svg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quelvint::workshop {
namespace {

using testing::walkthrough;
constexpr double inf = std::numeric_limits<double>::infinity();

// A model whose bending lines are given: every other call as today's.
ModelCalls with_lines(std::vector<std::vector<Point>> lines) {
    ModelCalls m = legacy_model();
    m.travel_lines.clear();
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) m.travel_lines.push_back(i);
    m.bending_line = [lines](const Suspension&, const Evaluation&, int i) {
        return lines[static_cast<std::size_t>(i)];
    };
    return m;
}

TEST(HingeClearance, IsTheLeastDistanceOfTheSegmentsToTheHinge) {
    const Evaluation converged;  // status converged by default
    struct Case {
        const char* what;
        std::vector<std::vector<Point>> lines;
        double distance;
        Point nearest;
        double angle;
    };
    const Case cases[] = {
        // Across the hinge at y = 0.3: the foot of the perpendicular, mid-segment.
        {"crossing", {{{-2.0, 0.3}, {4.0, 0.3}}}, 0.3, {0.0, 0.3}, boom_angles[0]},
        // A line ending short of the hinge: its end point.
        {"ending", {{{3.0, 4.0}, {6.0, 8.0}}}, 5.0, {3.0, 4.0}, boom_angles[0]},
        // Two lines: the nearer one counts, with its boom angle; a point
        // that is not finite breaks a line but does not end the search.
        {"two lines",
         {{{-1.0, 1.0}, {1.0, 1.0}}, {{-1.0, -0.5}, {NAN, 0.0}, {0.2, 0.2}, {0.2, -0.2}}},
         0.2,
         {0.2, 0.0},
         boom_angles[1]},
    };
    for (const Case& c : cases) {
        const HingeClearance h = hinge_clearance(Suspension{}, converged, with_lines(c.lines));
        ASSERT_TRUE(h.found) << c.what;
        EXPECT_NEAR(h.distance, c.distance, 1e-15) << c.what;
        EXPECT_NEAR(h.nearest.x, c.nearest.x, 1e-15) << c.what;
        EXPECT_NEAR(h.nearest.y, c.nearest.y, 1e-15) << c.what;
        EXPECT_EQ(h.boom_angle, c.angle) << c.what;
    }
    // A failed evaluation draws no line.
    Evaluation failed;
    failed.status = EvalStatus::solve_failed;
    EXPECT_FALSE(hinge_clearance(Suspension{}, failed).found);
    EXPECT_FALSE(hinge_clearance(Suspension{}, converged, with_lines({{}})).found);
}

TEST(HingeClearance, TheWalkthroughPassesTheHingeAsThePictureDrawsIt) {
    const DesignResult& d = walkthrough();
    const HingeClearance h = hinge_clearance(d.design, d.evaluation);
    plot::Panel p;
    p.solved = true;
    p.spring_up = bending_line(d.design, d.evaluation, 0);
    p.spring = bending_line(d.design, d.evaluation, 2);
    p.spring_down = bending_line(d.design, d.evaluation, 4);
    const plot::Clearance pic = plot::hinge_clearance(p);
    ASSERT_TRUE(h.found);
    EXPECT_EQ(h.distance, pic.distance);
    EXPECT_EQ(h.boom_angle, pic.boom_angle);
    // 1.16 mm: nearer than the 2 mm a hinge needs.
    EXPECT_NEAR(h.distance, 0.116, 0.0005);
    EXPECT_LT(h.distance, default_min_clearance);
}

TEST(TravelBand, ClosedFormOfTheExpansion) {
    Evaluation e;
    e.fr2 = 1.0 / 225.0;
    e.nlin1 = 0.0;
    e.nlin2 = 1.6;
    // fr2 rises either way: the period leaves the band at -10 %, where
    // fr2 = fr2/0.81, at x^2 = 2 fr2 (1/0.81 - 1) / nlin2.
    const double x = std::sqrt(2.0 * e.fr2 * (1.0 / 0.81 - 1.0) / e.nlin2) * 10.0;
    TravelBand t = travel_band(e);
    EXPECT_NEAR(t.high_mm, x, 1e-12);
    EXPECT_NEAR(t.low_mm, -x, 1e-12);
    // Linear: fr2 (1 + k x) leaves at +10 % of the period on the falling
    // side and -10 % on the rising one.
    e.nlin2 = 0.0;
    e.nlin1 = 0.01;
    t = travel_band(e);
    EXPECT_NEAR(t.high_mm, (1.0 / 0.81 - 1.0) * e.fr2 / e.nlin1 * 10.0, 1e-12);
    EXPECT_NEAR(t.low_mm, (1.0 / 1.21 - 1.0) * e.fr2 / e.nlin1 * 10.0, 1e-12);
    // Flat: no edge.
    e.nlin1 = 0.0;
    t = travel_band(e);
    EXPECT_EQ(t.high_mm, inf);
    EXPECT_EQ(t.low_mm, -inf);
    // No period: no band.
    e.fr2 = -1e-3;
    EXPECT_TRUE(std::isnan(travel_band(e).high_mm));
}

TEST(TravelBand, AgreesWithTheBoomTurnedToItsEdges) {
    const DesignResult& d = walkthrough();
    const TravelBand t = travel_band(d.evaluation);
    ASSERT_GT(t.high_mm, 0.3);
    ASSERT_LT(t.high_mm, 0.4);  // the README: +-0.36 mm
    const double arm_mm = d.design.mass_arm * 10.0;
    for (const double edge : {t.low_mm, t.high_mm}) {
        // Within 5 % inside the edge the period is within 10 %, 5 % beyond it is not.
        for (const auto& [f, inside] : {std::pair{0.95, true}, std::pair{1.05, false}}) {
            const double angle = edge * f / arm_mm;
            const std::vector<TravelPoint> p = travel(d.design, std::fabs(angle), 2);
            const TravelPoint& q = angle > 0.0 ? p[1] : p[0];
            ASSERT_TRUE(q.period);
            EXPECT_EQ(std::fabs(*q.period / *d.evaluation.period() - 1.0) <= 0.1, inside) << edge << " x " << f;
        }
    }
}

TEST(Readouts, WorkshopUnitsOfTheWalkthrough) {
    const DesignResult& d = walkthrough();
    const Readouts r = readouts(d.design);
    const Sensitivities s = sensitivities(d.design);
    struct Case {
        const char* name;
        const char* unit;
        double factor;
    } cases[] = {{"xu", "um", 1e4},       {"fl", "um", 1e4},   {"wu", "mdeg", 1e3},   {"ax", "mdeg", 1e3},
                 {"mass_arm", "um", 1e4}, {"fk", "mdeg", 1e3}, {"em", "kp/cm^2", 1.0}};
    for (const Case& c : cases) {
        const Tolerance* t = r.find(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->unit(), c.unit);
        EXPECT_DOUBLE_EQ(t->value, s.find(c.name)->tolerance.value() * c.factor) << c.name;
        EXPECT_DOUBLE_EQ(t->dmass_g * c.factor, s.find(c.name)->dmass * 1e3) << c.name;
    }
    // The units are those of the parameter table's column; a name that is not a parameter has none.
    EXPECT_THROW(workshop_unit("xki_typo"), std::invalid_argument);
    // A tolerance's unit is its parameter's, however it was made (a blank
    // record's row names the parameter alone).
    for (const SuspensionParameter* q : sensitivity_parameters) {
        Tolerance blank;
        blank.name = q->name;
        EXPECT_EQ(blank.unit(), r.find(q->name)->unit()) << q->name;
        EXPECT_EQ(blank.unit(), workshop_unit(q->name).unit) << q->name;
    }
    EXPECT_EQ(Tolerance{.name = "xki_typo"}.unit(), "");
    // The figures the README's walk-through quotes: xu +-0.56 um, wu +-0.0035 degrees.
    EXPECT_NEAR(r.find("xu")->value, 0.556, 0.005);
    EXPECT_NEAR(r.find("wu")->value, 3.49, 0.02);
    // th does not enter fr2 at the balanced weight: no tolerance.
    EXPECT_EQ(r.find("th")->value, inf);
    // 9.5 mm per kelvin for steel, down where the spring softens.
    EXPECT_NEAR(r.drift_mm_per_K, -9.488, 0.005);
    const Evaluation e = evaluate(d.design);
    EXPECT_NEAR(r.drift_mm_per_K, 10.0 * e.drift_per_kelvin(steel_alpha).value(), 1e-12);
    EXPECT_NEAR(r.strain_margin, e.strain_margin(), 1e-12);
    EXPECT_EQ(r.clearance.distance, hinge_clearance(d.design, e).distance);
    // The sensitivities' evaluations and those that find the tunable tolerances.
    EXPECT_GT(r.evaluations, s.evaluations);
    EXPECT_EQ(readouts(d.design, s, {}, legacy_model()).evaluations, r.evaluations);
    // Another material's strain limit moves the margin in proportion.
    EXPECT_NEAR(readouts(d.design, SpringFigures{.strain_reciprocal = 140.0}).strain_margin, 2.0 * r.strain_margin,
                1e-12);
}

}  // namespace
}  // namespace quelvint::workshop
