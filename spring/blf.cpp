#include "spring/blf.hpp"

#include "spring/spring.hpp"

namespace quelvint {

void BLF(SpringState& st, double xk, double yk, double d, double& xe, double& ye, double& we, double& cint) {
    BLF_with(st, xk, yk, d, xe, ye, we, cint, [](double, double) {});
}

}  // namespace quelvint
