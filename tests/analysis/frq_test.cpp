// The frequency evaluation: the worked energies, a failed solve, and the two
// ways of weighing the mass on a real spring.
#include "analysis/analysis.hpp"

#include "support/spring_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quelvint::engine {
namespace {

TEST(Frequency, FromFiveEnergies) {
    // 500 d^2 - 100 d at d = +0.02 ... -0.02: stiffness 1000, torque 100.
    double ep[5] = {-1.8, -0.95, 0.0, 1.05, 2.2};
    const EnergyResult r = frq_from_energies(0.0, 5.0, ep);
    EXPECT_NEAR(r.mass_energy, 20.0, 1e-12);
    EXPECT_NEAR(r.fr2, 49.698041, 5e-7);
    EXPECT_NEAR(r.fr2, 1000.0 * 981.0 / (5.0 * 100.0 * (4.0 * std::numbers::pi * std::numbers::pi)), 1e-9);
    EXPECT_NEAR(r.nlin1, 0.993936, 5e-7);
    EXPECT_LT(std::fabs(r.nlin2), 1e-9);
    EXPECT_EQ(ep[2], 0.0);  // the potential is shifted to zero at the centre
}

TEST(Frequency, LongerArmWeighsLessAndSwingsSlower) {
    // The same energies with the mass twice as far out: the torque asks for
    // half the weight, and the stiffness over weight times arm squared
    // halves fr2.
    double near[5] = {-1.8, -0.95, 0.0, 1.05, 2.2};
    double far[5] = {-1.8, -0.95, 0.0, 1.05, 2.2};
    const EnergyResult a = frq_from_energies(0.0, 5.0, near);
    const EnergyResult b = frq_from_energies(0.0, 10.0, far);
    EXPECT_NEAR(b.mass_energy / a.mass_energy, 0.5, 1e-14);
    EXPECT_NEAR(b.fr2 / a.fr2, 0.5, 1e-14);
}

struct Evaluated {
    FrqResult r;
    KfitContext ctx;
};

Evaluated frq(const SpringInput& in) {
    const Spring sp = make_spring(in);
    Vec3 load = scaled_estimate(sp, in);
    Evaluated e;
    const double ro = std::sqrt(in.xo * in.xo + in.yo * in.yo);
    e.r = FRQ(sp, e.ctx, {in.xu, in.yu, in.wu, in.xo, in.yo, in.wo}, ro, load, 5.0);
    return e;
}

TEST(Frequency, TheTwoMassesAgreeOnAConvergedSpring) {
    const Evaluated e = frq(support::example_input());
    ASSERT_TRUE(e.r.converged());
    EXPECT_GT(e.r.mass, 1.0);
    EXPECT_NEAR(e.r.mass, e.r.mass_energy, 1e-2 * e.r.mass_energy);
    EXPECT_GT(e.r.fr2, 0.0);
    EXPECT_TRUE(e.ctx.warm);
}

TEST(Frequency, FailedSolveGivesZerosAndNamesTheAngle) {
    // The second clamp lies farther from the first than the spring is long:
    // the very first solve, at +0.02 rad, gives up.
    SpringInput in = support::example_input();
    in.xo = 20.0;
    const Evaluated e = frq(in);
    EXPECT_EQ(e.r.failed, 0);
    EXPECT_EQ(e.r.fr2, 0.0);
    EXPECT_EQ(e.r.nlin1, 0.0);
    EXPECT_EQ(e.r.nlin2, 0.0);
    EXPECT_EQ(e.r.mass, 0.0);
    EXPECT_EQ(e.r.mass_energy, 0.0);
    EXPECT_EQ(e.r.frc, (Vec3{}));
    EXPECT_GE(e.ctx.total, model::maxblf);  // the first solve gave up, and no other ran
    EXPECT_LE(e.ctx.total, model::maxblf + 3);
}

}  // namespace
}  // namespace quelvint::engine
