#include "spring/spring.hpp"

#include <cmath>

namespace quelvint::engine {

Clamp ROT(double xo, double yo, double wos, double del, double ro) {
    // The polar angle of the clamp seen from the hinge, turned; only its
    // sine and cosine are used, so the range of atan2 does not matter.
    const double theta = std::atan2(yo, xo) + del;
    return {std::cos(theta) * ro, std::sin(theta) * ro, (del / model::rad) / 10.0 + wos};
}

}  // namespace quelvint::engine
