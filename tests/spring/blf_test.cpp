// The bending line against its closed forms and the worked values.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quelvint {
namespace {

struct End {
    double xe, ye, we, cint;
};

// A spring of length fl with the start angle wus (ten degrees) and the
// unloaded end-to-end turning fk_degrees.
SpringState spring(double fl, double wus, double fk_degrees) {
    SpringState st;
    st.in.fl = fl;
    st.in.fk = fk_degrees;
    derive_first(st);
    derive_second(st);
    st.wus = wus;
    return st;
}

End blf(SpringState& st, double xk, double yk, double d) {
    End e{};
    BLF(st, xk, yk, d, e.xe, e.ye, e.we, e.cint);
    return e;
}

const double inf = std::numeric_limits<double>::infinity();

TEST(BendingLine, UnloadedStraightSpring) {
    SpringState st = spring(10.0, 3.0, 0.0);
    const End e = blf(st, 0.0, 0.0, 0.0);
    const double phi0 = 30.0 * st.rad;
    EXPECT_NEAR(e.xe, 10.0 * std::cos(phi0), 1e-13);
    EXPECT_NEAR(e.ye, 10.0 * std::sin(phi0), 1e-13);
    EXPECT_NEAR(e.we, 3.0, 1e-14);
    EXPECT_EQ(e.cint, 0.0);
    EXPECT_EQ(st.rmax, inf);
    EXPECT_EQ(st.rmin, inf);
    EXPECT_EQ(st.nblf, 1);
}

TEST(BendingLine, UnloadedCurvedSpringEndsTurnedByItsCurvature) {
    SpringState st = spring(10.0, 1.0, 20.0);
    const End e = blf(st, 0.0, 0.0, 0.0);
    EXPECT_NEAR(e.we, 1.0 + 2.0, 1e-13);  // start plus 20 degrees, in ten degrees
    EXPECT_EQ(e.cint, 0.0);
    // The polygon of 64 equal turns approximates the circular arc of the
    // same length and turning.
    const double arc_chord = 10.0 * std::sin(10.0 * st.rad) / (10.0 * st.rad);
    const double chord = std::hypot(e.xe, e.ye);
    EXPECT_LT(chord, 10.0);
    EXPECT_NEAR(chord, arc_chord, 1e-4);
}

TEST(BendingLine, PureMomentBendsEvenly) {
    SpringState st = spring(10.0, 0.0, 0.0);
    const End e = blf(st, 0.0, 0.0, 0.1);
    EXPECT_NEAR(e.xe, 9.987311, 5e-7);
    EXPECT_NEAR(e.ye, -0.436055, 5e-7);
    EXPECT_NEAR(e.we, -0.5, 1e-14);  // a positive moment turns the line clockwise
    EXPECT_NEAR(e.cint, 0.000761544, 5e-10);
    EXPECT_NEAR(st.rmax, 114.5916, 5e-5);
    EXPECT_NEAR(st.rmin, 114.5916, 5e-5);
    // Every corner turns by -5 d c: radius 1/(5 |d| rad), cint = 64 t^2 / ds.
    const double t = -5.0 * 0.1 * (st.rad * st.ds);
    EXPECT_NEAR(st.rmax, 1.0 / (5.0 * 0.1 * st.rad), 1e-9);
    EXPECT_NEAR(e.cint, 64.0 * t * t / st.ds, 1e-16);
}

TEST(BendingLine, GeneralLoadOnACurvedSpring) {
    SpringState st = spring(10.0, 3.0, 20.0);
    const End e = blf(st, 0.5, -0.3, 0.2);
    EXPECT_NEAR(e.xe, 8.916591, 5e-7);
    EXPECT_NEAR(e.ye, 4.448795, 5e-7);
    EXPECT_NEAR(e.we, 1.477215, 5e-7);
    EXPECT_NEAR(e.cint, 0.0440278, 5e-8);
    EXPECT_NEAR(st.rmax, 55.1012, 5e-5);
    EXPECT_NEAR(st.rmin, 9.76618, 5e-6);
}

TEST(BendingLine, CountsEveryCall) {
    SpringState st = spring(10.0, 0.0, 0.0);
    for (int n = 0; n < 3; ++n) blf(st, 1.0, 2.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(st.nblf, 3);
}

}  // namespace
}  // namespace quelvint
