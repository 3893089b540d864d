// The cost of the bending line, the innermost loop of every run, against a
// floor of the sine-cosine pairs it cannot avoid.
#include "spring/spring.hpp"
#include "support/example_spring.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using quelvint::SpringState;
using quelvint::support::example_state;

// 65 dependent sine-cosine pairs along angles like a bending line's: each
// angle depends on the point the previous pair reached.
void SinCosFloor(benchmark::State& state) {
    const SpringState st = example_state();
    double phi0 = 30.0 * st.rad;
    for (auto _ : state) {
        double phi = phi0, x = 0.0, y = 0.0;
        for (int i = 0; i < 65; ++i) {
            x = x + std::cos(phi) * st.ds;
            y = y + std::sin(phi) * st.ds;
            phi = (phi + (0.3 * x - 0.2 * y) * 1e-3) + st.in.fk;
        }
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
        phi0 = phi0 + 1e-9;
    }
}
BENCHMARK(SinCosFloor);

void BLF(benchmark::State& state) {
    SpringState st = example_state();
    double xk = st.xks, yk = st.yks, d = st.dks;
    for (auto _ : state) {
        double xe, ye, we, cint;
        quelvint::BLF(st, xk, yk, d, xe, ye, we, cint);
        benchmark::DoNotOptimize(xe);
        benchmark::DoNotOptimize(ye);
        benchmark::DoNotOptimize(we);
        benchmark::DoNotOptimize(cint);
        d = d + 1e-12;
    }
    st.nblf = 0;
}
BENCHMARK(BLF);

// One cold clamp-force solve at the central boom position of the example.
void KfitCold(benchmark::State& state) {
    SpringState base = example_state();
    const double ro = std::sqrt(base.in.xo * base.in.xo + base.in.yo * base.in.yo);
    double xr, yr, wr;
    quelvint::ROT(base, base.in.xo, base.in.yo, base.in.wo / 10.0, 0.0, xr, yr, wr, ro);
    long calls = 0;
    for (auto _ : state) {
        SpringState st = base;
        double xk = st.xks, yk = st.yks, d = st.dks, cint;
        quelvint::KFIT(st, xk, yk, d, xr - st.in.xu, yr - st.in.yu, wr, cint);
        benchmark::DoNotOptimize(cint);
        calls += st.nblf;
    }
    state.counters["BLF_per_solve"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}
BENCHMARK(KfitCold);

}  // namespace

BENCHMARK_MAIN();
