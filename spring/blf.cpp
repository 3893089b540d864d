#include "spring/blf.hpp"

#include "spring/spring.hpp"

namespace quelvint::engine {

BlfEnd BLF(const Spring& sp, double wus, double xk, double yk, double d) {
    return BLF_with(sp, wus, xk, yk, d, [](double, double) {});
}

}  // namespace quelvint::engine
