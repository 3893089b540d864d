// The damped least-squares step.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvint::engine {
namespace {

// DSTEP solves for s in (J'J + lam I) s = J'v; with the identity as J this is (1 + lam) s = v,
// which the next test can check exactly.
const Mat3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(DampedStep, GaussNewtonHalvedAndNone) {
    const Vec3 v{0.5, -2.0, 3.0};
    Vec3 s{};
    DSTEP(identity, v, 0.0, s);
    EXPECT_EQ(s, v);
    DSTEP(identity, v, 1.0, s);
    EXPECT_EQ(s, (Vec3{0.25, -1.0, 1.5}));
    DSTEP(Mat3{}, v, 2.0, s);
    EXPECT_EQ(s, (Vec3{0.0, 0.0, 0.0}));
}

// For a large lam the term J'J hardly counts, so s approaches J'v / lam. The relative error is
// about 1e-7 here, inside the 1e-6 allowed.
TEST(DampedStep, LargeDampingTurnsToTheGradient) {
    const Mat3 j{1, 2, 0, -1, 0.5, 3, 0.25, -2, 1};  // by columns
    const Vec3 v{0.1, -0.2, 0.3};
    const double lam = 1e8;
    Vec3 s{};
    DSTEP(j, v, lam, s);
    for (int i = 0; i < 3; ++i) {
        double g = 0.0;
        for (int k = 0; k < 3; ++k) g += j[static_cast<std::size_t>(k + 3 * i)] * v[static_cast<std::size_t>(k)];
        EXPECT_NEAR(s[static_cast<std::size_t>(i)], g / lam, 1e-6 * std::fabs(g / lam));
    }
}

// A zero matrix without damping leaves no pivot, and every component of s must show it.
TEST(DampedStep, SingularSystemGivesNaN) {
    Vec3 s{};
    DSTEP(Mat3{}, Vec3{1, 2, 3}, 0.0, s);
    for (double x : s) EXPECT_TRUE(std::isnan(x));
}

}  // namespace
}  // namespace quelvint::engine
