#include "spring/spring.hpp"

#include "format/printer.hpp"

namespace quelvint::engine {
namespace {

// Squared length of the mismatch, position in cm and angle in ten degrees
// taken alike.
double mismatch(const Vec3& v) { return (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]; }

}  // namespace

KfitOutcome KFIT(const Spring& sp, KfitContext& ctx, double wus, Vec3& load, const Clamp& target, BlfEnd& last) {
    static const fieldio::Format trace_line("(1x,i5,3x,f6.0,2(3x,d10.3),3(3x,f8.2))");

    const double eps2 = model::eps * model::eps;
    const double h = model::delt;
    const double xt = target.x, yt = target.y, wt = target.w;
    double& xk = load[0];
    double& yk = load[1];
    double& d = load[2];
    ctx.calls = 0;
    double fak = 1.0;
    bool warm = ctx.warm;

    Mat3& J = ctx.jac;
    Vec3 v{};
    Vec3 s{};
    double abneu = 0.0;
    double abalt = 0.0;
    double xk0 = 0.0, yk0 = 0.0, d0 = 0.0;  // the base point of the current step
    Vec3 e0{};                              // and its end point

    auto count = [&](int lines) {
        ctx.calls += lines;
        ctx.total += lines;
    };
    auto compare = [&] {
        v = {xt - ctx.xe, yt - ctx.ye, wt - ctx.we};
        abneu = mismatch(v);
    };
    auto take = [&](const BlfEnd& e) {
        last = e;
        ctx.xe = last.xe;
        ctx.ye = last.ye;
        ctx.we = last.we;
        compare();
    };
    auto evaluate = [&] {
        count(1);
        take(BLF(sp, wus, xk, yk, d));
    };
    // The Jacobian's three lines, one per element of the load stepped by
    // h, use none of each other's results: they are integrated together.
    const auto stepped = [&] { return std::array<Vec3, 3>{{{xk + h, yk, d}, {xk, yk + h, d}, {xk, yk, d + h}}}; };
    auto differences = [&](const BlfEnd& a, const BlfEnd& b, const BlfEnd& c) {
        J = {a.xe, a.ye, a.we, b.xe, b.ye, b.we, c.xe, c.ye, c.we};
        const double e[3] = {ctx.xe, ctx.ye, ctx.we};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                J[static_cast<std::size_t>(i + 3 * j)] = (J[static_cast<std::size_t>(i + 3 * j)] - e[i]) / h;
    };
    auto jacobian = [&] {
        const std::array<BlfEnd, 3> r = BLF_together(sp, wus, stepped());
        count(3);
        differences(r[0], r[1], r[2]);
    };
    // A cold base point: its own line and the Jacobian's, all four at once.
    auto evaluate_and_jacobian = [&] {
        const std::array<Vec3, 3> j = stepped();
        const std::array<BlfEnd, 4> r = BLF_together(sp, wus, std::array<Vec3, 4>{Vec3{xk, yk, d}, j[0], j[1], j[2]});
        count(4);
        take(r[0]);
        differences(r[1], r[2], r[3]);
    };

    // Base point: evaluated when cold; a warm start takes the kept end point
    // and Jacobian and makes no call before its first step.
    bool base_needed = true;
    for (;;) {
        if (base_needed) {
            if (!warm) {
                evaluate_and_jacobian();
            } else {
                compare();
            }
            base_needed = false;
        }

        xk0 = xk;
        yk0 = yk;
        d0 = d;
        abalt = abneu;
        e0 = {ctx.xe, ctx.ye, ctx.we};

        // Steps from this base point until one is accepted.
        for (;;) {
            // On a retry abneu is still the rejected trial's mismatch.
            const double lam = abneu * fak;
            DSTEP(J, v, lam, s);
            xk = xk0 + s[0];
            yk = yk0 + s[1];
            d = d0 + s[2];
            warm = true;

            evaluate();
            if (ctx.trace) ctx.trace->console(trace_line, {ctx.calls, fak, abalt, abneu, xk, yk, d});

            // The limit comes first: a fit on or after the last allowed call
            // still counts as a failure.
            if (ctx.calls >= model::maxblf) {
                ctx.warm = false;
                return KfitOutcome::gave_up;
            }
            if (abneu <= eps2) {  // NaN never passes
                ctx.warm = true;
                return KfitOutcome::converged;
            }
            if (abneu < abalt) break;  // accepted: new base point

            if (ctx.calls <= 2) {
                // The first step of a warm start failed: drop the kept
                // Jacobian and start cold from the rejected trial point.
                warm = false;
                base_needed = true;
                break;
            }
            fak = fak * 32.0;
            v = {xt - e0[0], yt - e0[1], wt - e0[2]};
        }
        if (!base_needed) jacobian();  // at the accepted point, whose end point was just evaluated
    }
}

}  // namespace quelvint::engine
