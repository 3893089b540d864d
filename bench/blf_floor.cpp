// The bending line against the floor it cannot go below: one integration,
// and three and four integrated together, timed beside a bare loop of 65
// dependent sine-cosine pairs (the 64 segments and the start), at the
// example spring's solved load so that the angles are those of a real run.
// Prints microseconds per line and the ratio of each to the floor.  The
// kernels are timed in turn, round after round, and the best round of each
// is kept, so that a busy machine spoils few of them.
//   blf_floor [ROUNDS]   (40)
//
// One line costs the chain of its 65 pairs plus a few multiplies and adds
// a segment: about 1.22 times the floor where this was written; 1.4 with
// the stall described at the head of spring/blf.cpp.  Lines integrated
// together overlap their chains: each cost 0.65 of the floor there on a
// quiet machine, up to 0.8 beside other work.  Run it after touching
// spring/, with bench/blf_check.sh, which also reads the disassembly.
#include "example.hpp"
#include "spring/spring.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using quelvint::engine::BlfEnd;
using quelvint::engine::Spring;
using quelvint::engine::Vec3;

volatile double sink = 0.0;

// 65 dependent pairs: each angle waits for the sine and cosine of the one
// before.
[[gnu::noinline]] double sincos_chain(double phi) {
    for (int k = 0; k < 65; ++k) {
        const double cs = std::cos(phi), sn = std::sin(phi);
        phi = phi + 1e-3 * (cs + sn);
    }
    return phi;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int n = 12000;  // lines per kernel and round; a multiple of 3 and 4
    const quelvint::engine::SpringInput in = quelvint::bench::example_input();
    const Spring sp = quelvint::engine::make_spring(in);
    const double wus = in.wu / 10.0;
    // The example's load at its central boom angle, as a run solves it.
    const Vec3 l{3.769, 0.0289, 1.831};
    auto at = [&](int i) { return Vec3{l[0] + 1e-12 * i, l[1], l[2]}; };

    auto floor_kernel = [&] {
        double acc = 0.0;
        for (int i = 0; i < n; ++i) acc += sincos_chain(0.3 + 1e-12 * i);
        sink = acc;
    };
    auto one = [&] {
        double acc = 0.0;
        for (int i = 0; i < n; ++i) {
            const Vec3 v = at(i);
            acc += quelvint::engine::BLF(sp, wus, v[0], v[1], v[2]).xe;
        }
        sink = acc;
    };
    auto three = [&] {
        double acc = 0.0;
        for (int i = 0; i < n; i += 3)
            acc += quelvint::engine::BLF_together(sp, wus, std::array<Vec3, 3>{at(i), at(i + 1), at(i + 2)})[2].xe;
        sink = acc;
    };
    auto four = [&] {
        double acc = 0.0;
        for (int i = 0; i < n; i += 4)
            acc +=
                quelvint::engine::BLF_together(sp, wus, std::array<Vec3, 4>{at(i), at(i + 1), at(i + 2), at(i + 3)})[3]
                    .xe;
        sink = acc;
    };

    struct Kernel {
        const char* name;
        void (*run)(void*);
        void* self;
        double best = 1e300;
    };
    auto kernel = [](const char* name, auto& f) {
        return Kernel{name, [](void* p) { (*static_cast<decltype(&f)>(p))(); }, &f};
    };
    std::array<Kernel, 4> kernels{kernel("65 dependent sine-cosine pairs", floor_kernel), kernel("one line (BLF)", one),
                                  kernel("three together, per line", three), kernel("four together, per line", four)};
    for (int r = 0; r < rounds; ++r) {
        for (Kernel& k : kernels) {
            const auto t0 = std::chrono::steady_clock::now();
            k.run(k.self);
            k.best = std::min(k.best, seconds_since(t0));
        }
    }
    const double floor = kernels[0].best;
    std::printf("best of %d rounds of %d lines\n", rounds, n);
    for (const Kernel& k : kernels)
        std::printf("%-32s %8.3f us   %5.2f x floor\n", k.name, 1e6 * k.best / n, k.best / floor);
    return 0;
}
