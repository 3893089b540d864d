#include "analysis/analysis.hpp"

#include <cmath>

namespace quelvint::engine {

StepResult search_step(const SearchGrid& grid, double xu, double yu, double target_fr2) {
    StepResult r;
    // Means and slopes of each result over the square of trial points.
    const double q = 1.0 / model::dxy;
    for (std::size_t k = 0; k < 3; ++k) {
        const double A = grid[0][k][0];  // low x, low y
        const double B = grid[1][k][0];  // high x, low y
        const double C = grid[0][k][1];  // low x, high y
        const double D = grid[1][k][1];  // high x, high y
        r.fav[k] = (A + B + C + D) * 0.25;
        r.fdx[k] = (D + B - A - C) * 0.5 * q;
        r.fdy[k] = (D + C - A - B) * 0.5 * q;
    }
    const Vec3& fdx = r.fdx;
    const Vec3& fdy = r.fdy;
    // The mismatch of the linear model: fr2 from its target, nlin1 from 0.
    const double f0 = r.fav[0] - target_fr2;
    const double f1 = r.fav[1];
    const double det = fdx[0] * fdy[1] - fdx[1] * fdy[0];

    // Newton step in the linear model, by Cramer's rule, shortened so that
    // it never exceeds sqrt(0.1) cm.
    const double dxu = (f0 * fdy[1] - f1 * fdy[0]) / det;
    const double dyu = (fdx[0] * f1 - fdx[1] * f0) / det;
    const double damp = std::sqrt(1.0 / (1.0 + (dxu * dxu + dyu * dyu) / 0.1));
    // Without slopes (det = 0, as when every solve of the pass failed) or
    // with a step that is not finite, the point stays where it is: a
    // non-finite clamp position would spoil every later evaluation.
    r.xu = xu;
    r.yu = yu;
    r.step_taken = det != 0.0 && std::isfinite(dxu) && std::isfinite(dyu);
    if (r.step_taken) {
        r.xu = xu - dxu * damp;
        r.yu = yu - dyu * damp;
    }
    // A sum that is not a number is not greater: it ends the search.
    r.more = f0 * f0 + f1 * f1 > 1e-9;
    return r;
}

SearchGrid search_grid(const Spring& sp, SpringInput& in, bool arc, double chord, double xu, double yu, Vec3& load,
                       double arm, long long& calls, fieldio::Printer* trace) {
    SearchGrid grid{};
    KfitContext ctx;  // the pass starts cold; its trials continue warm
    ctx.trace = trace;
    for (int i = 1; i <= 2; ++i) {
        const double xg = (i - 1.5) * model::dxy + xu;
        for (int j = 1; j <= 2; ++j) {
            const double yg = (j - 1.5) * model::dxy + yu;
            if (arc) {
                // The arc keeps its shape and moves with the first clamp.
                in.xo = xg + chord;
                in.yo = yg;
            }
            const double ro = std::sqrt(in.xo * in.xo + in.yo * in.yo);
            if (trace) trace_heading(*trace);
            const FrqResult r = FRQ(sp, ctx, {xg, yg, in.wu, in.xo, in.yo, in.wo}, ro, load, arm);
            grid[static_cast<std::size_t>(i - 1)][0][static_cast<std::size_t>(j - 1)] = r.fr2;
            grid[static_cast<std::size_t>(i - 1)][1][static_cast<std::size_t>(j - 1)] = r.nlin1;
            grid[static_cast<std::size_t>(i - 1)][2][static_cast<std::size_t>(j - 1)] = r.nlin2;
        }
    }
    calls += ctx.total;
    return grid;
}

}  // namespace quelvint::engine
