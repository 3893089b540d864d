#include "analysis/analysis.hpp"

#include "analysis/trace.hpp"
#include "format/printer.hpp"

#include <cmath>

namespace quelvint {
bool search_step(SpringState& st, fmt::Printer& out) {
    static const fmt::Format line("(' xu=',f7.3,'    yu=',f7.3,'    fr^2=',f10.6,'    nlin=',f10.6)");
    SpringInput& in = st.in;

    // Means and slopes of each result over the square of trial points.
    const double q = 1.0 / st.dxy;
    for (int k = 0; k < 3; ++k) {
        const double A = st.grid[0][k][0];  // low x, low y
        const double B = st.grid[1][k][0];  // high x, low y
        const double C = st.grid[0][k][1];  // low x, high y
        const double D = st.grid[1][k][1];  // high x, high y
        st.fav[k] = (A + B + C + D) * 0.25;
        st.fdx[k] = (D + B - A - C) * 0.5 * q;
        st.fdy[k] = (D + C - A - B) * 0.5 * q;
    }
    const Vec3& fav = st.fav;
    const Vec3& fdx = st.fdx;
    const Vec3& fdy = st.fdy;
    const double det = fdx[0] * fdy[1] - fdx[1] * fdy[0];

    out.both(line, {in.xu, in.yu, fav[0], fav[1]});

    // Newton step for fr2 = 0 and nlin1 = 0 in the linear model, by Cramer's
    // rule, shortened so that it never exceeds sqrt(0.1) cm.
    const double dxu = (fav[0] * fdy[1] - fav[1] * fdy[0]) / det;
    const double dyu = (fdx[0] * fav[1] - fdx[1] * fav[0]) / det;
    const double damp = std::sqrt(1.0 / (1.0 + (dxu * dxu + dyu * dyu) / 0.1));
    // Without slopes (det = 0, as when every solve of the pass failed) or
    // with a step that is not finite, the point stays where it is: a
    // non-finite clamp position would spoil every later evaluation.
    if (det != 0.0 && std::isfinite(dxu) && std::isfinite(dyu)) {
        in.xu = in.xu - dxu * damp;
        in.yu = in.yu - dyu * damp;
    }
    st.nsrch = st.nsrch - 1;
    // A sum that is not a number is not greater: it ends the search.
    return fav[0] * fav[0] + fav[1] * fav[1] > 1e-9;
}

void astatic_search(SpringState& st, fmt::Printer& out) {
    SpringInput& in = st.in;
    out.both_text("Iterative search:");
    for (;;) {
        st.iok = 0;
        for (int i = 1; i <= 2; ++i) {
            const double xg = (i - 1.5) * st.dxy + in.xu;
            for (int j = 1; j <= 2; ++j) {
                const double yg = (j - 1.5) * st.dxy + in.yu;
                if (in.iopt == 3) {
                    // The arc keeps its shape and moves with the first clamp.
                    in.xo = xg + st.chord;
                    in.yo = yg;
                }
                const double ro = std::sqrt(in.xo * in.xo + in.yo * in.yo);
                if (st.itrace == 1 && st.trace != nullptr) st.trace->console(trace_heading());
                double fr2 = 0.0, nlin1 = 0.0, nlin2 = 0.0;
                FRQ(st, xg, yg, in.wu, in.xo, in.yo, in.wo, fr2, nlin1, st.frc, st.res, nlin2, st.xks, st.yks, st.dks,
                    ro);
                st.grid[i - 1][0][j - 1] = fr2;
                st.grid[i - 1][1][j - 1] = nlin1;
                st.grid[i - 1][2][j - 1] = nlin2;
            }
        }
        const bool more = search_step(st, out);
        if (!(more && st.nsrch > 0)) return;
    }
}

}  // namespace quelvint
