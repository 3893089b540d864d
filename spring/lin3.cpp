#include "spring/spring.hpp"

#include <cmath>

namespace quelvint::engine {

bool LIN3(Mat3& a, Vec3& b, Vec3& x) {
    auto at = [&a](int i, int j) -> double& { return a[static_cast<std::size_t>(i + 3 * j)]; };
    int ipiv[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        // Pivot search along row k: strictly greater, so of equal magnitudes
        // the lowest column wins.
        double row[4];
        double amax = 0.0;
        int p = -1;
        for (int i = 0; i < 3; ++i) {
            row[i] = at(k, i);
            if (std::fabs(at(k, i)) > amax) {
                amax = std::fabs(at(k, i));
                p = i;
            }
        }
        row[3] = b[static_cast<std::size_t>(k)];
        if (p < 0) return false;  // nothing in this row beats zero

        // Remove column p from every row (row k included, restored below);
        // each row's factor is formed before the row changes.
        for (int j = 0; j < 3; ++j) {
            const double f = at(j, p) / row[p];
            for (int i = 0; i < 3; ++i) at(j, i) = at(j, i) - row[i] * f;
            b[static_cast<std::size_t>(j)] = b[static_cast<std::size_t>(j)] - f * row[3];
        }
        for (int i = 0; i < 3; ++i) at(k, i) = row[i];
        b[static_cast<std::size_t>(k)] = row[3];
        ipiv[k] = p;
    }
    for (int k = 0; k < 3; ++k) x[static_cast<std::size_t>(ipiv[k])] = b[static_cast<std::size_t>(k)] / at(k, ipiv[k]);
    return true;
}

}  // namespace quelvint::engine
