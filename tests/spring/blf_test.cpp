// The bending line against its closed forms and the worked values.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quelvint::engine {
namespace {

// A spring of length fl with the unloaded end-to-end turning fk_degrees.
Spring spring(double fl, double fk_degrees) {
    SpringInput in;
    in.fl = fl;
    in.fk = fk_degrees;
    return make_spring(in);
}

const double inf = std::numeric_limits<double>::infinity();

TEST(BendingLine, UnloadedStraightSpring) {
    const BlfEnd e = BLF(spring(10.0, 0.0), 3.0, 0.0, 0.0, 0.0);
    const double phi0 = 30.0 * model::rad;
    EXPECT_NEAR(e.xe, 10.0 * std::cos(phi0), 1e-13);
    EXPECT_NEAR(e.ye, 10.0 * std::sin(phi0), 1e-13);
    EXPECT_NEAR(e.we, 3.0, 1e-14);
    EXPECT_EQ(e.cint, 0.0);
    EXPECT_EQ(e.rmax, inf);
    EXPECT_EQ(e.rmin, inf);
}

TEST(BendingLine, UnloadedCurvedSpringEndsTurnedByItsCurvature) {
    const BlfEnd e = BLF(spring(10.0, 20.0), 1.0, 0.0, 0.0, 0.0);
    EXPECT_NEAR(e.we, 1.0 + 2.0, 1e-13);  // start plus 20 degrees, in ten degrees
    EXPECT_EQ(e.cint, 0.0);
    // The polygon of 64 equal turns approximates the circular arc of the
    // same length and turning.
    const double arc_chord = 10.0 * std::sin(10.0 * model::rad) / (10.0 * model::rad);
    const double chord = std::hypot(e.xe, e.ye);
    EXPECT_LT(chord, 10.0);
    EXPECT_NEAR(chord, arc_chord, 1e-4);
}

TEST(BendingLine, PureMomentBendsEvenly) {
    const Spring sp = spring(10.0, 0.0);
    const BlfEnd e = BLF(sp, 0.0, 0.0, 0.0, 0.1);
    EXPECT_NEAR(e.xe, 9.987311, 5e-7);
    EXPECT_NEAR(e.ye, -0.436055, 5e-7);
    EXPECT_NEAR(e.we, -0.5, 1e-14);  // a positive moment turns the line clockwise
    EXPECT_NEAR(e.cint, 0.000761544, 5e-10);
    EXPECT_NEAR(e.rmax, 114.5916, 5e-5);
    EXPECT_NEAR(e.rmin, 114.5916, 5e-5);
    // Every corner turns by -5 d c: radius 1/(5 |d| rad), cint = 64 t^2 / ds.
    const double t = -5.0 * 0.1 * (model::rad * sp.ds);
    EXPECT_NEAR(e.rmax, 1.0 / (5.0 * 0.1 * model::rad), 1e-9);
    EXPECT_NEAR(e.cint, 64.0 * t * t / sp.ds, 1e-16);
}

TEST(BendingLine, GeneralLoadOnACurvedSpring) {
    const BlfEnd e = BLF(spring(10.0, 20.0), 3.0, 0.5, -0.3, 0.2);
    EXPECT_NEAR(e.xe, 8.916591, 5e-7);
    EXPECT_NEAR(e.ye, 4.448795, 5e-7);
    EXPECT_NEAR(e.we, 1.477215, 5e-7);
    EXPECT_NEAR(e.cint, 0.0440278, 5e-8);
    EXPECT_NEAR(e.rmax, 55.1012, 5e-5);
    EXPECT_NEAR(e.rmin, 9.76618, 5e-6);
}

TEST(BendingLine, NotANumberRunsThroughWithoutExtremes) {
    const BlfEnd e = BLF(spring(10.0, 0.0), 0.0, 1.0, 2.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(e.xe));
    // No q compares, so the extremes keep their starting values.
    EXPECT_EQ(e.rmax, (10.0 / 64.0) / std::sqrt(1e12));
    EXPECT_EQ(e.rmin, inf);
}

}  // namespace
}  // namespace quelvint::engine
