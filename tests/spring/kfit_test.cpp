// The clamp-force solve: outcomes, and the BLF call counts that the report
// prints and that therefore bind.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include "format/printer.hpp"

#include <cmath>
#include <sstream>

namespace quelvint {
namespace {

// A straight spring of 10 cm leaving its clamp at 30 degrees.
SpringState spring() {
    SpringState st;
    st.in.fl = 10.0;
    derive_first(st);
    derive_second(st);
    st.wus = 3.0;
    return st;
}

struct Load {
    double xk, yk, d;
};

struct Target {
    double xt, yt, wt;
};

// Where the line ends under a load, in a state of its own.
Target end_of(const Load& l) {
    SpringState st = spring();
    Target t{};
    double cint = 0.0;
    BLF(st, l.xk, l.yk, l.d, t.xt, t.yt, t.wt, cint);
    return t;
}

double misfit(SpringState& st, const Load& l, const Target& t) {
    double xe = 0, ye = 0, we = 0, cint = 0;
    const int calls = st.nblf;
    BLF(st, l.xk, l.yk, l.d, xe, ye, we, cint);
    st.nblf = calls;
    return (t.xt - xe) * (t.xt - xe) + (t.yt - ye) * (t.yt - ye) + (t.wt - we) * (t.wt - we);
}

void kfit(SpringState& st, Load& l, const Target& t) {
    double cint = 0.0;
    KFIT(st, l.xk, l.yk, l.d, t.xt, t.yt, t.wt, cint);
}

const Load some_load{0.2, -0.1, 0.4};

TEST(ClampForceSolve, ColdFromAnExactStartTakesFiveCalls) {
    SpringState st = spring();
    const Target t = end_of(some_load);
    Load l = some_load;
    kfit(st, l, t);
    EXPECT_EQ(st.nblf, 5);  // base, three for the Jacobian, one trial
    EXPECT_EQ(st.iok, 1);
    EXPECT_EQ(l.xk, some_load.xk);
}

TEST(ClampForceSolve, WarmSolveWhoseFirstTrialFitsTakesOneCall) {
    SpringState st = spring();
    const Target t = end_of(some_load);
    Load l = some_load;
    kfit(st, l, t);
    kfit(st, l, t);
    EXPECT_EQ(st.nblf, 1);
    EXPECT_EQ(st.iok, 1);
    EXPECT_EQ(st.nbtot, 5);  // the first solve's calls, added when the second began
}

TEST(ClampForceSolve, ReachesTheCircularArc) {
    // An arc of 10 cm turning from +30 to -30 degrees: its chord is level.
    SpringState st = spring();
    const double warc = 30.0 * st.rad;
    const Target t{(std::sin(warc) * 10.0) / warc, 0.0, -3.0};
    Load l{0.05, -0.05, 1.0};  // some way off the pure moment of the arc, d = 1.2
    kfit(st, l, t);
    EXPECT_EQ(st.iok, 1);
    EXPECT_LE(misfit(st, l, t), st.eps * st.eps);
    EXPECT_NEAR(l.d, 1.2, 1e-2);
    EXPECT_LT(std::fabs(l.xk) + std::fabs(l.yk), 1e-2);
    EXPECT_GT(st.nblf, 5);
}

TEST(ClampForceSolve, RejectedWarmStepRestartsColdAndCountsTheTrial) {
    const Target t = end_of(some_load);
    const Load start{0.3, 0.0, 0.2};

    // A warm start whose kept end point claims a perfect fit: its first step
    // is zero, and the trial at the same load shows the real, larger
    // mismatch.  The solver drops what it kept and solves cold from there.
    SpringState st = spring();
    st.kfit.xe = t.xt;
    st.kfit.ye = t.yt;
    st.kfit.we = t.wt;
    st.kfit.jac = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    st.iok = 1;
    Load l = start;
    kfit(st, l, t);

    SpringState fresh = spring();
    Load c = start;
    kfit(fresh, c, t);

    EXPECT_EQ(st.iok, 1);
    EXPECT_EQ(fresh.iok, 1);
    EXPECT_EQ(st.nblf, fresh.nblf + 1);
    EXPECT_EQ(l.xk, c.xk);
    EXPECT_EQ(l.yk, c.yk);
    EXPECT_EQ(l.d, c.d);
}

TEST(ClampForceSolve, UnreachableTargetEndsAtTheLimit) {
    SpringState st = spring();
    Load l = some_load;
    kfit(st, l, Target{25.0, 0.0, 0.0});  // farther than the spring is long
    EXPECT_EQ(st.iok, 0);
    EXPECT_GE(st.nblf, st.maxblf);
    EXPECT_LE(st.nblf, st.maxblf + 3);
}

TEST(ClampForceSolve, NonFiniteLoadIsRejectedNotTrapped) {
    SpringState st = spring();
    const Target t = end_of(some_load);
    Load l{std::nan(""), 0.0, 0.0};
    kfit(st, l, t);
    EXPECT_EQ(st.iok, 0);
    EXPECT_GE(st.nblf, st.maxblf);
}

TEST(ClampForceSolve, TraceLineGoesToTheConsoleOnly) {
    SpringState st = spring();
    std::ostringstream console, file;
    fmt::Printer out(console, file);
    st.trace = &out;
    st.itrace = 1;
    const Target t = end_of(some_load);
    Load l = some_load;
    kfit(st, l, t);
    // itera = nblf, fak, abalt, abneu, then the load.
    EXPECT_EQ(console.str(), "     5       1.    0.000D+00    0.000D+00       0.20      -0.10       0.40\n");
    EXPECT_EQ(file.str(), "");
}

}  // namespace
}  // namespace quelvint
