// One pass of the astatic search from given corner values.
#include "analysis/analysis.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quelvint::engine {
namespace {

// Corner values A (low x, low y), B (high x, low y), C (low x, high y),
// D (high x, high y) of fr2 and nlin1, about the clamp at (1, 2).
StepResult pass(const double (&fr2)[4], const double (&nlin1)[4], double target = 0.0) {
    SearchGrid grid{};
    const int corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int c = 0; c < 4; ++c) {
        grid[corner[c][0]][0][corner[c][1]] = fr2[c];
        grid[corner[c][0]][1][corner[c][1]] = nlin1[c];
    }
    return search_step(grid, 1.0, 2.0, target);
}

TEST(SearchPass, WorkedCorners) {
    const StepResult p = pass({0.010, 0.012, 0.008, 0.010}, {0.002, 0.003, 0.003, 0.004});
    EXPECT_NEAR(p.fav[0], 0.010, 1e-15);
    EXPECT_NEAR(p.fav[1], 0.003, 1e-15);
    EXPECT_NEAR(p.fdx[0], 0.2, 1e-12);
    EXPECT_NEAR(p.fdx[1], 0.1, 1e-12);
    EXPECT_NEAR(p.fdy[0], -0.2, 1e-12);
    EXPECT_NEAR(p.fdy[1], 0.1, 1e-12);
    EXPECT_NEAR(p.xu, 0.960336, 5e-7);
    EXPECT_NEAR(p.yu, 2.009916, 5e-7);
    EXPECT_TRUE(p.step_taken);
    EXPECT_TRUE(p.more);  // 0.000109 > 1e-9
}

TEST(SearchPass, NoSlopesLeaveThePoint) {
    // Every solve of the pass failed: all results 0, det = 0.
    const StepResult p = pass({0, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_EQ(p.xu, 1.0);
    EXPECT_EQ(p.yu, 2.0);
    EXPECT_FALSE(p.step_taken);
    EXPECT_FALSE(p.more);
}

TEST(SearchPass, NonFiniteMeansLeaveThePointAndStop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const StepResult p = pass({nan, 1, 2, 3}, {0.002, 0.003, 0.003, 0.004});
    EXPECT_EQ(p.xu, 1.0);
    EXPECT_EQ(p.yu, 2.0);
    EXPECT_FALSE(p.step_taken);
    EXPECT_FALSE(p.more);
}

TEST(SearchPass, RawStepOfOneCentimetreMovesByAThird) {
    // fav = (1, 0), fdx = (1, 0), fdy = (0, 1): the raw Newton step is 1 cm
    // along x, damped to 1/sqrt(11) cm.
    const StepResult q = pass({0.995, 1.005, 0.995, 1.005}, {-0.005, -0.005, 0.005, 0.005});
    EXPECT_NEAR(q.xu, 1.0 - 0.3015113, 5e-7);
    EXPECT_NEAR(q.yu, 2.0, 1e-12);
}

TEST(SearchPass, ATargetShiftsTheZeroOfFr2) {
    // The same corners seen from a target of 1: the model is then already
    // at its zero, and the step vanishes.
    const StepResult q = pass({0.995, 1.005, 0.995, 1.005}, {-0.005, -0.005, 0.005, 0.005}, 1.0);
    EXPECT_NEAR(q.xu, 1.0, 1e-12);
    EXPECT_NEAR(q.yu, 2.0, 1e-12);
    EXPECT_FALSE(q.more);
}

}  // namespace
}  // namespace quelvint::engine
