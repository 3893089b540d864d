/*
 * Solves the damped normal equations (J^T J + lam I) s = J^T v for KFIT's next load step; a larger
 * lam shortens the step.
 */
#include "spring/spring.hpp"

#include <limits>

namespace quelvint::engine {

void DSTEP(const Mat3& jac, const Vec3& v, double lam, Vec3& s) {
    auto J = [&jac](int i, int j) { return jac[static_cast<std::size_t>(i + 3 * j)]; };
    Mat3 m{};
    Vec3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] + J(j, i) * v[static_cast<std::size_t>(j)];
            // The damping goes in first, then the products one by one.
            double mij = (i == j) ? lam : 0.0;
            for (int k = 0; k < 3; ++k) mij = mij + J(k, i) * J(k, j);
            m[static_cast<std::size_t>(i + 3 * j)] = mij;
        }
    }
    // If LIN3 fails, the NaN step leads to a NaN mismatch, which KFIT never accepts.
    if (!LIN3(m, r, s)) s.fill(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace quelvint::engine
