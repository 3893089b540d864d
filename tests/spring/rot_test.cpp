// The turn of the second clamp about the hinge.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvint::engine {
namespace {

Clamp rot(double xo, double yo, double wos, double del, double ro) { return ROT(xo, yo, wos, del, ro); }

// The turn del is in radians while w counts tens of degrees, so 0.01 adds 0.0572958 to w. For x: 3
// cos 0.01 - 4 sin 0.01 = 2.959851.
TEST(ClampTurn, WorkedValues) {
    const Clamp t = rot(3.0, 4.0, 1.5, 0.01, 5.0);
    EXPECT_NEAR(t.x, 2.959851, 5e-7);
    EXPECT_NEAR(t.y, 4.029800, 5e-7);
    EXPECT_NEAR(t.w, 1.5572958, 5e-8);
    EXPECT_NEAR(rot(3.0, 4.0, 1.5, -0.02, 5.0).w, 1.5 - 0.1145916, 5e-8);
}

TEST(ClampTurn, NoTurnKeepsThePoint) {
    const Clamp t = rot(-1.25, 7.5, -3.0, 0.0, std::sqrt(-1.25 * -1.25 + 7.5 * 7.5));
    EXPECT_NEAR(t.x, -1.25, 1e-14);
    EXPECT_NEAR(t.y, 7.5, 1e-14);
    EXPECT_EQ(t.w, -3.0);
}

// The hinge is the origin. A clamp on the x axis starts at angle zero, so its place is exactly ro
// times cosine and sine; one on the hinge stays there.
TEST(ClampTurn, TurnsAboutTheHingeNotTheClamp) {
    const Clamp t = rot(10.0, 0.0, 0.0, 0.01, 10.0);
    EXPECT_EQ(t.x, 10.0 * std::cos(0.01));
    EXPECT_EQ(t.y, 10.0 * std::sin(0.01));
    const Clamp h = rot(0.0, 0.0, 2.0, 0.02, 0.0);
    EXPECT_EQ(h.x, 0.0);
    EXPECT_EQ(h.y, 0.0);
}

}  // namespace
}  // namespace quelvint::engine
