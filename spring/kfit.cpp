#include "spring/spring.hpp"

#include "format/printer.hpp"

namespace quelvint {
namespace {

// Squared length of the mismatch, position in cm and angle in ten degrees
// taken alike.
double mismatch(const Vec3& v) { return (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]; }

}  // namespace

void KFIT(SpringState& st, double& xk, double& yk, double& d, double xt, double yt, double wt, double& cint) {
    static const fmt::Format trace_line("(1x,i5,3x,f6.0,2(3x,d10.3),3(3x,f8.2))");

    const double eps2 = st.eps * st.eps;
    const double h = st.delt;
    st.nbtot += st.nblf;
    st.nblf = 0;
    double fak = 1.0;

    // The end point of the latest evaluation and the Jacobian are kept in
    // the state, so that the next solve can start warm from them.
    KfitMemory& mem = st.kfit;
    Mat3& J = mem.jac;
    Vec3 v{};
    Vec3 s{};
    double abneu = 0.0;
    double abalt = 0.0;
    double xk0 = 0.0, yk0 = 0.0, d0 = 0.0;  // the base point of the current step
    Vec3 e0{};                              // and its end point

    auto compare = [&] {
        v = {xt - mem.xe, yt - mem.ye, wt - mem.we};
        abneu = mismatch(v);
    };
    auto evaluate = [&] {
        BLF(st, xk, yk, d, mem.xe, mem.ye, mem.we, cint);
        compare();
    };
    auto jacobian = [&] {
        BLF(st, xk + h, yk, d, J[0], J[1], J[2], cint);
        BLF(st, xk, yk + h, d, J[3], J[4], J[5], cint);
        BLF(st, xk, yk, d + h, J[6], J[7], J[8], cint);
        const double e[3] = {mem.xe, mem.ye, mem.we};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                J[static_cast<std::size_t>(i + 3 * j)] = (J[static_cast<std::size_t>(i + 3 * j)] - e[i]) / h;
    };

    // Base point: evaluated when cold; a warm start takes the kept end point
    // and Jacobian and makes no call before its first step.
    bool base_needed = true;
    for (;;) {
        if (base_needed) {
            if (st.iok == 0) {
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
        e0 = {mem.xe, mem.ye, mem.we};

        // Steps from this base point until one is accepted.
        for (;;) {
            // On a retry abneu is still the rejected trial's mismatch.
            const double lam = abneu * fak;
            DSTEP(J, v, lam, s);
            xk = xk0 + s[0];
            yk = yk0 + s[1];
            d = d0 + s[2];
            st.iok = 1;

            evaluate();
            if (st.itrace == 1 && st.trace != nullptr)
                st.trace->console(trace_line, {st.nblf, fak, abalt, abneu, xk, yk, d});

            // The limit comes first: a fit on or after the last allowed call
            // still counts as a failure.
            if (st.nblf >= st.maxblf) {
                st.iok = 0;
                return;
            }
            if (abneu <= eps2) return;  // NaN never passes
            if (abneu < abalt) break;   // accepted: new base point

            if (st.nblf <= 2) {
                // The first step of a warm start failed: drop the kept
                // Jacobian and start cold from the rejected trial point.
                st.iok = 0;
                base_needed = true;
                break;
            }
            fak = fak * 32.0;
            v = {xt - e0[0], yt - e0[1], wt - e0[2]};
        }
        if (!base_needed) jacobian();  // at the accepted point, whose end point was just evaluated
    }
}

}  // namespace quelvint
