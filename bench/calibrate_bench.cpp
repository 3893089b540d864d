// The cost of a calibration on the physical model: the README's 20 s
// vertical seismometer with its crossed flexure, built with its clamps and
// spring off by some micrometres, a flexure 2 % stiffer and its tilt scale
// off by 10 mdeg, read at 3 and at 10 tilts either side of 20 s; the offset
// alone fitted, and the offset with the mass arm.  Also the readouts, whose
// tunable tolerances re-evaluate.
#include "example_suspension.hpp"

#include <quelvint/workshop.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using namespace quelvint;
using namespace quelvint::workshop;

Suspension seismometer() { return bench::seismometer_20s(); }
physical::Instrument instrument(double stiffer = 1.0) { return bench::seismometer_20s_instrument(stiffer); }

// The readings of the hidden instrument at `count` tilts from 0.150 to
// 0.200 degrees of its scale (13.6 s to 30.7 s), read to 0.01 s.
std::vector<BenchReading> readings(int count) {
    const ModelCalls hidden = physical_model(instrument(1.02));
    std::vector<BenchReading> out;
    for (int i = 0; i < count; ++i) {
        Suspension s = seismometer();
        s.xu += 1e-4, s.yu -= 1e-4, s.fl += 2e-4;
        const double setting = 0.150 + 0.050 * i / (count - 1);
        s.ax = setting + 0.010;
        const std::optional<double> T = hidden.evaluate(s).period();
        out.push_back({setting, T ? std::optional<double>(std::round(*T * 100.0) / 100.0) : std::nullopt, {}});
    }
    return out;
}

void Calibrate(benchmark::State& state) {
    const ModelCalls model = physical_model(instrument());
    CalibrationRequest r;
    r.readings = readings(static_cast<int>(state.range(0)));
    r.target_period = 20.0;
    r.period_precision = 5e-4;
    if (state.range(1) == 1) r.unknowns = {"offset", "mass_arm"};
    int evaluations = 0, iterations = 0;
    for (auto _ : state) {
        const Calibration c = calibrate(seismometer(), r, model);
        if (!c.succeeded()) state.SkipWithError(c.message.c_str());
        evaluations = c.evaluations;
        iterations = c.iterations;
    }
    state.counters["evaluations"] = evaluations;
    state.counters["iterations"] = iterations;
}
BENCHMARK(Calibrate)->ArgsProduct({{3, 10}, {0, 1}})->ArgNames({"readings", "mass_arm"})->Unit(benchmark::kMillisecond);

void ReadoutsWithTunableTolerances(benchmark::State& state) {
    const ModelCalls model = physical_model(instrument());
    int evaluations = 0;
    for (auto _ : state) evaluations = readouts(seismometer(), {}, model).evaluations;
    state.counters["evaluations"] = evaluations;
}
BENCHMARK(ReadoutsWithTunableTolerances)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
