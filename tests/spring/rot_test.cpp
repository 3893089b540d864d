// The turn of the second clamp about the hinge.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvint {
namespace {

struct Turned {
    double xr, yr, wr;
};

Turned rot(double xo, double yo, double wos, double del, double ro) {
    const SpringState st;
    Turned t{};
    ROT(st, xo, yo, wos, del, t.xr, t.yr, t.wr, ro);
    return t;
}

TEST(ClampTurn, WorkedValues) {
    const Turned t = rot(3.0, 4.0, 1.5, 0.01, 5.0);
    EXPECT_NEAR(t.xr, 2.959851, 5e-7);
    EXPECT_NEAR(t.yr, 4.029800, 5e-7);
    EXPECT_NEAR(t.wr, 1.5572958, 5e-8);
    EXPECT_NEAR(rot(3.0, 4.0, 1.5, -0.02, 5.0).wr, 1.5 - 0.1145916, 5e-8);
}

TEST(ClampTurn, NoTurnKeepsThePoint) {
    const Turned t = rot(-1.25, 7.5, -3.0, 0.0, std::sqrt(-1.25 * -1.25 + 7.5 * 7.5));
    EXPECT_NEAR(t.xr, -1.25, 1e-14);
    EXPECT_NEAR(t.yr, 7.5, 1e-14);
    EXPECT_EQ(t.wr, -3.0);
}

TEST(ClampTurn, TurnsAboutTheHingeNotTheClamp) {
    const Turned t = rot(10.0, 0.0, 0.0, 0.01, 10.0);
    EXPECT_EQ(t.xr, 10.0 * std::cos(0.01));
    EXPECT_EQ(t.yr, 10.0 * std::sin(0.01));
    const Turned h = rot(0.0, 0.0, 2.0, 0.02, 0.0);
    EXPECT_EQ(h.xr, 0.0);
    EXPECT_EQ(h.yr, 0.0);
}

}  // namespace
}  // namespace quelvint
