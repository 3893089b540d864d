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

    auto blf = [&](double x, double y, double m) {
        ++ctx.calls;
        ++ctx.total;
        return BLF(sp, wus, x, y, m);
    };
    auto compare = [&] {
        v = {xt - ctx.xe, yt - ctx.ye, wt - ctx.we};
        abneu = mismatch(v);
    };
    auto evaluate = [&] {
        last = blf(xk, yk, d);
        ctx.xe = last.xe;
        ctx.ye = last.ye;
        ctx.we = last.we;
        compare();
    };
    auto jacobian = [&] {
        const BlfEnd a = blf(xk + h, yk, d);
        const BlfEnd b = blf(xk, yk + h, d);
        const BlfEnd c = blf(xk, yk, d + h);
        J = {a.xe, a.ye, a.we, b.xe, b.ye, b.we, c.xe, c.ye, c.we};
        const double e[3] = {ctx.xe, ctx.ye, ctx.we};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                J[static_cast<std::size_t>(i + 3 * j)] = (J[static_cast<std::size_t>(i + 3 * j)] - e[i]) / h;
    };

    // Base point: evaluated when cold; a warm start takes the kept end point
    // and Jacobian and makes no call before its first step.
    bool base_needed = true;
    for (;;) {
        if (base_needed) {
            if (!warm) {
                evaluate();
                jacobian();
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
