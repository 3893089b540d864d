// The bending line, alone and several at once.
//
// This file is built without the straight-line (SLP) vectoriser, see
// CMakeLists.txt: at -O2 it would pack x and y into one register right after
// the sine and cosine of each segment come back through two 8-byte stack
// slots, and the 16-byte load of those slots then waits for both stores
// (a failed store-to-load forwarding) on the critical path of every segment.
// The scalar code computes the same IEEE operations; bench/blf_check.sh
// looks at the disassembly and times the loop against its sine-cosine floor.
#include "spring/blf.hpp"

#include "spring/spring.hpp"

namespace quelvint::engine {

namespace {

// Each line walks exactly as BLF_with walks one; only the loop is shared.
// The start is the same for every line of one spring and start angle.
template <std::size_t N>
std::array<BlfEnd, N> together(const Spring& sp, double wus, const std::array<Vec3, N>& loads) {
    const double ds = sp.ds;
    const double fk = sp.fk;
    const double c = BlfLine::c_of(ds);
    const BlfLine first = BlfLine::start(ds, wus);
    std::array<BlfLine, N> l;
    for (std::size_t k = 0; k < N; ++k) {
        l[k] = first;
        l[k].load(loads[k][0], loads[k][1], loads[k][2]);
    }
    for (int i = 1; i <= model::nseg1; ++i) {
        for (BlfLine& line : l) {
            line.turn(c, fk);
            line.advance(ds);
        }
    }
    std::array<BlfEnd, N> ends;
    for (std::size_t k = 0; k < N; ++k) {
        l[k].turn(c, fk);
        ends[k] = l[k].end(c, ds);
    }
    return ends;
}

}  // namespace

BlfEnd BLF(const Spring& sp, double wus, double xk, double yk, double d) {
    return BLF_with(sp, wus, xk, yk, d, [](double, double) {});
}

std::array<BlfEnd, 3> BLF_together(const Spring& sp, double wus, const std::array<Vec3, 3>& loads) {
    return together(sp, wus, loads);
}

std::array<BlfEnd, 4> BLF_together(const Spring& sp, double wus, const std::array<Vec3, 4>& loads) {
    return together(sp, wus, loads);
}

}  // namespace quelvint::engine
