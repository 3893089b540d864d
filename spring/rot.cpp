#include "spring/spring.hpp"

#include <cmath>

namespace quelvint {

void ROT(const SpringState& st, double xo, double yo, double wos, double del, double& xr, double& yr, double& wr,
         double ro) {
    // The polar angle of the clamp seen from the hinge, turned; only its
    // sine and cosine are used, so the range of atan2 does not matter.
    const double theta = std::atan2(yo, xo) + del;
    xr = std::cos(theta) * ro;
    yr = std::sin(theta) * ro;
    wr = (del / st.rad) / 10.0 + wos;
}

}  // namespace quelvint
