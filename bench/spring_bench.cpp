// The cost of the bending line, the innermost loop of every run, against a
// floor of the sine-cosine pairs it cannot avoid.
#include "example.hpp"
#include "spring/spring.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using quelvint::bench::example_input;
namespace model = quelvint::engine::model;

// 65 dependent sine-cosine pairs along angles like a bending line's: each
// angle depends on the point the previous pair reached.
void SinCosFloor(benchmark::State& state) {
    const quelvint::engine::Spring st = quelvint::engine::make_spring(example_input());
    double phi0 = 30.0 * model::rad;
    for (auto _ : state) {
        double phi = phi0, x = 0.0, y = 0.0;
        for (int i = 0; i < 65; ++i) {
            x = x + std::cos(phi) * st.ds;
            y = y + std::sin(phi) * st.ds;
            phi = (phi + (0.3 * x - 0.2 * y) * 1e-3) + st.fk;
        }
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
        phi0 = phi0 + 1e-9;
    }
}
BENCHMARK(SinCosFloor);

void BLF(benchmark::State& state) {
    const quelvint::engine::SpringInput in = example_input();
    const quelvint::engine::Spring st = quelvint::engine::make_spring(in);
    const quelvint::engine::Vec3 l = quelvint::engine::scaled_estimate(st, in);
    double d = l[2];
    for (auto _ : state) {
        const quelvint::engine::BlfEnd e = quelvint::engine::BLF(st, in.wu / 10.0, l[0], l[1], d);
        benchmark::DoNotOptimize(e);
        d = d + 1e-12;
    }
}
BENCHMARK(BLF);

// One cold clamp-force solve at the central boom position of the example.
void KfitCold(benchmark::State& state) {
    const quelvint::engine::SpringInput in = example_input();
    const quelvint::engine::Spring sp = quelvint::engine::make_spring(in);
    const double ro = std::sqrt(in.xo * in.xo + in.yo * in.yo);
    const quelvint::engine::Clamp r = quelvint::engine::ROT(in.xo, in.yo, in.wo / 10.0, 0.0, ro);
    long calls = 0;
    for (auto _ : state) {
        quelvint::engine::KfitContext ctx;
        quelvint::engine::Vec3 load = quelvint::engine::scaled_estimate(sp, in);
        quelvint::engine::BlfEnd last;
        quelvint::engine::KFIT(sp, ctx, in.wu / 10.0, load, {r.x - in.xu, r.y - in.yu, r.w}, last);
        benchmark::DoNotOptimize(last);
        calls += ctx.calls;
    }
    state.counters["BLF_per_solve"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}
BENCHMARK(KfitCold);

}  // namespace

BENCHMARK_MAIN();
