// The clamp-force solve: outcomes, and the BLF call counts that the report
// prints and that therefore bind.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include "format/printer.hpp"

#include <cmath>
#include <sstream>

namespace quelvint::engine {
namespace {

// A straight spring of 10 cm leaving its clamp at 30 degrees.
const double wus = 3.0;
Spring spring() {
    SpringInput in;
    in.fl = 10.0;
    return make_spring(in);
}

// Where the line ends under a load.
Clamp end_of(const Vec3& l) {
    const BlfEnd e = BLF(spring(), wus, l[0], l[1], l[2]);
    return {e.xe, e.ye, e.we};
}

double misfit(const Vec3& l, const Clamp& t) {
    const Clamp e = end_of(l);
    return (t.x - e.x) * (t.x - e.x) + (t.y - e.y) * (t.y - e.y) + (t.w - e.w) * (t.w - e.w);
}

KfitOutcome kfit(KfitContext& ctx, Vec3& l, const Clamp& t) {
    BlfEnd last;
    return KFIT(spring(), ctx, wus, l, t, last);
}

const Vec3 some_load{0.2, -0.1, 0.4};

TEST(ClampForceSolve, ColdFromAnExactStartTakesFiveCalls) {
    KfitContext ctx;
    Vec3 l = some_load;
    EXPECT_EQ(kfit(ctx, l, end_of(some_load)), KfitOutcome::converged);
    EXPECT_EQ(ctx.calls, 5);  // base, three for the Jacobian, one trial
    EXPECT_TRUE(ctx.warm);
    EXPECT_EQ(l[0], some_load[0]);
}

TEST(ClampForceSolve, WarmSolveWhoseFirstTrialFitsTakesOneCall) {
    KfitContext ctx;
    const Clamp t = end_of(some_load);
    Vec3 l = some_load;
    kfit(ctx, l, t);
    EXPECT_EQ(kfit(ctx, l, t), KfitOutcome::converged);
    EXPECT_EQ(ctx.calls, 1);
    EXPECT_EQ(ctx.total, 6);  // both solves
}

TEST(ClampForceSolve, ClearedPermissionStartsCold) {
    KfitContext ctx;
    const Clamp t = end_of(some_load);
    Vec3 l = some_load;
    kfit(ctx, l, t);
    ctx.warm = false;
    kfit(ctx, l, t);
    EXPECT_EQ(ctx.calls, 5);
}

TEST(ClampForceSolve, ReachesTheCircularArc) {
    // An arc of 10 cm turning from +30 to -30 degrees: its chord is level.
    const double warc = 30.0 * model::rad;
    const Clamp t{(std::sin(warc) * 10.0) / warc, 0.0, -3.0};
    KfitContext ctx;
    Vec3 l{0.05, -0.05, 1.0};  // some way off the pure moment of the arc, d = 1.2
    EXPECT_EQ(kfit(ctx, l, t), KfitOutcome::converged);
    EXPECT_LE(misfit(l, t), model::eps * model::eps);
    EXPECT_NEAR(l[2], 1.2, 1e-2);
    EXPECT_LT(std::fabs(l[0]) + std::fabs(l[1]), 1e-2);
    EXPECT_GT(ctx.calls, 5);
}

TEST(ClampForceSolve, RejectedWarmStepRestartsColdAndCountsTheTrial) {
    const Clamp t = end_of(some_load);
    const Vec3 start{0.3, 0.0, 0.2};

    // A warm start whose kept end point claims a perfect fit: its first step
    // is zero, and the trial at the same load shows the real, larger
    // mismatch.  The solver drops what it kept and solves cold from there.
    KfitContext ctx;
    ctx.xe = t.x;
    ctx.ye = t.y;
    ctx.we = t.w;
    ctx.jac = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ctx.warm = true;
    Vec3 l = start;
    const KfitOutcome warm = kfit(ctx, l, t);

    KfitContext fresh;
    Vec3 c = start;
    const KfitOutcome cold = kfit(fresh, c, t);

    EXPECT_EQ(warm, KfitOutcome::converged);
    EXPECT_EQ(cold, KfitOutcome::converged);
    EXPECT_EQ(ctx.calls, fresh.calls + 1);
    EXPECT_EQ(l, c);
}

TEST(ClampForceSolve, UnreachableTargetEndsAtTheLimitAndForbidsAWarmStart) {
    KfitContext ctx;
    ctx.warm = true;
    ctx.jac = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3 l = some_load;
    EXPECT_EQ(kfit(ctx, l, Clamp{25.0, 0.0, 0.0}), KfitOutcome::gave_up);  // farther than the spring is long
    EXPECT_FALSE(ctx.warm);
    EXPECT_GE(ctx.calls, model::maxblf);
    EXPECT_LE(ctx.calls, model::maxblf + 3);
}

TEST(ClampForceSolve, NonFiniteLoadIsRejectedNotTrapped) {
    KfitContext ctx;
    Vec3 l{std::nan(""), 0.0, 0.0};
    EXPECT_EQ(kfit(ctx, l, end_of(some_load)), KfitOutcome::gave_up);
    EXPECT_GE(ctx.calls, model::maxblf);
}

TEST(ClampForceSolve, TraceLineGoesToTheConsoleOnly) {
    std::ostringstream console, file;
    fieldio::Printer out(console, file);
    KfitContext ctx;
    ctx.trace = &out;
    Vec3 l = some_load;
    kfit(ctx, l, end_of(some_load));
    // itera = nblf, fak, abalt, abneu, then the load.
    EXPECT_EQ(console.str(), "     5       1.    0.000D+00    0.000D+00       0.20      -0.10       0.40\n");
    EXPECT_EQ(file.str(), "");
}

}  // namespace
}  // namespace quelvint::engine
