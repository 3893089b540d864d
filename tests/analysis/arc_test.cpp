// The circular-arc set-up of option 3.
#include "analysis/analysis.hpp"

#include "support/spring_input.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvint::engine {
namespace {

struct Arc {
    SpringInput in;
    Spring sp;
    double chord;

    explicit Arc(double wu, double fl = 10.0) {
        SpringInput given = support::design_input(3);
        given.wu = wu;
        given.fl = fl;
        sp = make_spring(given);
        in = arc_setup(sp, given);
        chord = arc_chord(given);
    }
};

TEST(CircularArc, ReplacesTheSecondClampAndTheLoad) {
    Arc a(30.0);
    // 10 cm turning through 60 degrees: radius 30/pi, chord 2 r sin(30 deg).
    EXPECT_NEAR(a.chord, 30.0 / std::acos(-1.0), 2e-15);
    EXPECT_EQ(a.in.xo, 1.5 + a.chord);
    EXPECT_EQ(a.in.yo, -2.0);
    EXPECT_EQ(a.in.wo, -30.0);
    EXPECT_EQ(a.in.xki, 0.0);
    EXPECT_EQ(a.in.yki, 0.0);
    // The pure moment E*I/r: 2 eih * pi/3 / 10.
    EXPECT_NEAR(a.in.di, 2.0 * a.sp.eih * std::acos(-1.0) / 3.0 / 10.0, 1e-13);
    const Vec3 l = scaled_estimate(a.sp, a.in);
    EXPECT_NEAR(l[2], (2.0 * 30.0 / 10.0) / 5.0, 1e-15);
}

TEST(CircularArc, NegativeSmallAndZeroAngles) {
    Arc neg(-30.0);
    EXPECT_EQ(neg.chord, Arc(30.0).chord);
    EXPECT_EQ(neg.in.wo, 30.0);
    EXPECT_LT(neg.in.di, 0.0);

    Arc small(0.001);
    EXPECT_NEAR(small.chord, 10.0, 1e-9);

    // A straight spring: the limit of the arc, not 0/0.
    Arc straight(0.0);
    EXPECT_EQ(straight.chord, 10.0);
    EXPECT_EQ(straight.in.xo, 11.5);
    EXPECT_EQ(straight.in.di, 0.0);
}

}  // namespace
}  // namespace quelvint::engine
