// The frequency evaluation: the worked energies, a failed solve, and the two
// ways of weighing the mass on a real spring.
#include "analysis/analysis.hpp"

#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quelvint {
namespace {

TEST(Frequency, FromFiveEnergies) {
    // 500 d^2 - 100 d at d = +0.02 ... -0.02: stiffness 1000, torque 100.
    SpringState st;
    st.in.ax = 0.0;
    double ep[5] = {-1.8, -0.95, 0.0, 1.05, 2.2};
    double fr2 = 0, nlin1 = 0, nlin2 = 0;
    Vec6 res{};
    frq_from_energies(st, ep, fr2, nlin1, nlin2, res);
    EXPECT_NEAR(res[4], 20.0, 1e-12);
    EXPECT_NEAR(fr2, 49.698041, 5e-7);
    EXPECT_NEAR(fr2, 1000.0 * 981.0 / (5.0 * 100.0 * (4.0 * std::numbers::pi * std::numbers::pi)), 1e-9);
    EXPECT_NEAR(nlin1, 0.993936, 5e-7);
    EXPECT_LT(std::fabs(nlin2), 1e-9);
    EXPECT_EQ(ep[2], 0.0);  // the potential is shifted to zero at the centre
}

using support::example_state;

void evaluate(SpringState& st, double& fr2, double& nlin1, double& nlin2) {
    SpringInput& in = st.in;
    const double ro = std::sqrt(in.xo * in.xo + in.yo * in.yo);
    FRQ(st, in.xu, in.yu, in.wu, in.xo, in.yo, in.wo, fr2, nlin1, st.frc, st.res, nlin2, st.xks, st.yks, st.dks, ro);
}

TEST(Frequency, TheTwoMassesAgreeOnAConvergedSpring) {
    SpringState st = example_state();
    st.res[2] = 7.0;
    st.res[5] = 1.0;
    double fr2 = 0, nlin1 = 0, nlin2 = 0;
    evaluate(st, fr2, nlin1, nlin2);
    ASSERT_EQ(st.iok, 1);
    EXPECT_GT(st.res[3], 1.0);
    EXPECT_NEAR(st.res[3], st.res[4], 1e-2 * st.res[4]);
    EXPECT_EQ(st.res[2], 7.0);  // rlim and masslim are the caller's
    EXPECT_EQ(st.res[5], 1.0);
    EXPECT_GT(fr2, 0.0);
}

TEST(Frequency, FailedSolveGivesZeros) {
    // The second clamp lies farther from the first than the spring is long.
    SpringState st = example_state();
    st.in.xo = 20.0;
    st.res = {1, 2, 3, 4, 5, 6};
    st.frc = {1, 2, 3};
    double fr2 = 1, nlin1 = 1, nlin2 = 1;
    evaluate(st, fr2, nlin1, nlin2);
    EXPECT_EQ(st.iok, 0);
    EXPECT_EQ(fr2, 0.0);
    EXPECT_EQ(nlin1, 0.0);
    EXPECT_EQ(nlin2, 0.0);
    EXPECT_EQ(st.res, (Vec6{}));
    EXPECT_EQ(st.frc, (Vec3{}));
    EXPECT_GE(st.nblf, st.maxblf);  // the first solve gave up, and no other ran
    EXPECT_EQ(st.nbtot, 0);
}

}  // namespace
}  // namespace quelvint
