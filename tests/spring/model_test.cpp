// The fixed values and the spring of a line.
#include "spring/model.hpp"

#include "support/spring_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quelvint::engine {
namespace {

TEST(Model, AngleConstantsAreTheRuntimeOnes) {
    // The constants are written as compile-time values; they must be the very
    // bits that atan2(1/2, 1/2) and its 45th part give at run time.
    EXPECT_EQ(model::pi4, std::atan2(0.5, 0.5));
    EXPECT_EQ(model::rad, std::atan2(0.5, 0.5) / 45.0);
    EXPECT_EQ(model::rad * 180.0, std::numbers::pi);
}

TEST(Model, SpringOfTheDesignExample) {
    SpringInput in = support::design_input();
    in.ax = 45.0;
    const Spring sp = make_spring(in);
    // 0.5 mm at a strain of 1/280: the radius th * 280 / 2.
    EXPECT_EQ(sp.rlim, 7.0);
    EXPECT_EQ(sp.ds, 10.0 / 64.0);
    // E*I/2 = 2.1e6 * 2.5 * 0.05^3 / 24; 0.05 is not exact in binary.
    EXPECT_NEAR(sp.eih, 27.34375, 1e-13);
    EXPECT_NEAR(sp.eir, 2.0 * 27.34375 * std::numbers::pi / 180.0, 1e-13);
    EXPECT_DOUBLE_EQ(sp.ax, std::numbers::pi / 4.0);
    EXPECT_DOUBLE_EQ(sp.fk, std::numbers::pi / 180.0);  // 64 degrees over 64 segments
    // The input itself stays in degrees.
    EXPECT_EQ(in.ax, 45.0);
    EXPECT_EQ(in.fk, 64.0);
}

TEST(Model, ScaledEstimateUndoesTheStiffness) {
    const SpringInput in = support::design_input();
    const Spring sp = make_spring(in);
    const Vec3 l = scaled_estimate(sp, in);
    EXPECT_NEAR(l[0] * sp.eir, 0.5, 1e-15);
    EXPECT_NEAR(l[1] * sp.eir, -1.25, 1e-15);
    EXPECT_NEAR(l[2] * 5.0 * sp.eir, 3.2, 1e-14);  // the moment is scaled by 5 eir
}

}  // namespace
}  // namespace quelvint::engine
