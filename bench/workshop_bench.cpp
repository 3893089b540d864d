// The cost of the workshop walk-through, in frequency evaluations and
// seconds: a 20 s vertical seismometer holding 1 kp designed within its
// strain limit (the section solved), the same optimised for its building
// tolerances and travel, and the built instrument, measured at 19 s,
// tuned back by each knob.
#include "example_suspension.hpp"

#include <quelvint/workshop.hpp>

#include <benchmark/benchmark.h>

namespace {

using namespace quelvint;
using namespace quelvint::workshop;

// The example spring with a vertical axis: a vertical seismometer.
Suspension start() { return bench::example_suspension(0.0); }

const DesignRequest request{.mass_kp = 1.0, .period_s = 20.0, .unknown = Unknown::section};

const Suspension& designed() {
    static const Suspension s = strain_design(start(), request).suspension;
    return s;
}

void Design20s(benchmark::State& state) {
    long long evaluations = 0;
    for (auto _ : state) {
        const StrainDesign d = strain_design(start(), request);
        if (!d.succeeded()) state.SkipWithError(d.message.c_str());
        evaluations = d.evaluations;
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(Design20s)->Unit(benchmark::kMillisecond);

// Within its strain limit with the width free up to 20 cm, the length,
// both clamp angles free over +-6 degrees.
void Optimize20s(benchmark::State& state) {
    OptimizeRequest r;
    r.mass_kp = 1.0;
    r.period_s = 20.0;
    r.unknown = Unknown::thickness;
    r.bounds = {{"wi", {1.0, 20.0}}, {"fl", {9.8, 12.0}}, {"wo", {-36.0, -24.0}}, {"wu", {24.0, 36.0}}};
    long long evaluations = 0;
    int candidates = 0;
    for (auto _ : state) {
        const OptimizeResult o = optimize(start(), r);
        if (!o.succeeded()) state.SkipWithError(o.message.c_str());
        evaluations = o.evaluations;
        candidates = o.candidates;
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["candidates"] = candidates;
}
BENCHMARK(Optimize20s)->Unit(benchmark::kMillisecond);

void Tune19s(benchmark::State& state) {
    const Knob knob = knobs[static_cast<std::size_t>(state.range(0))];
    const bool centred = state.range(1) != 0;
    state.SetLabel(std::string(to_string(knob)) + (centred ? " centred" : " uncentred"));
    int evaluations = 0;
    for (auto _ : state) {
        const Tuning t = tune(designed(), {.measured_period = 19.0, .knob = knob, .centred = centred});
        if (!t.succeeded()) state.SkipWithError(t.message.c_str());
        evaluations = t.evaluations;
    }
    state.counters["evaluations"] = evaluations;
}
// ax, xu, yo centred; ax and trim uncentred.
BENCHMARK(Tune19s)->Args({0, 1})->Args({1, 1})->Args({4, 1})->Args({0, 0})->Args({6, 0})->Unit(benchmark::kMillisecond);

void Readouts20s(benchmark::State& state) {
    int evaluations = 0;
    for (auto _ : state) evaluations = readouts(designed()).evaluations;
    state.counters["evaluations"] = evaluations;
}
BENCHMARK(Readouts20s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
