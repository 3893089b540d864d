// One physical evaluation against one legacy evaluation of the same
// suspension (the goal: at most ten times the legacy cost), with and
// without the error estimate, cold and warm (from a neighbour's load), a
// map's point on one thread, and the parts that cost more: the period
// against amplitude and the temperature window; and both models through
// the library's model switch, one evaluation and one period search each.
#include "example_suspension.hpp"

#include <quelvint/physical.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using namespace quelvint;
namespace ph = quelvint::physical;

Suspension design15() { return bench::fifteen_second_design(); }

void Legacy(benchmark::State& state) {
    const Suspension s = design15();
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(s));
}
BENCHMARK(Legacy)->Unit(benchmark::kMicrosecond);

void Physical(benchmark::State& state) {
    const Suspension s = design15();
    for (auto _ : state) benchmark::DoNotOptimize(ph::evaluate(s));
}
BENCHMARK(Physical)->Unit(benchmark::kMicrosecond);

void PhysicalNoErrorEstimate(benchmark::State& state) {
    const Suspension s = design15();
    ph::Options o;
    o.error_estimate = false;
    for (auto _ : state) benchmark::DoNotOptimize(ph::evaluate(s, {}, o));
}
BENCHMARK(PhysicalNoErrorEstimate)->Unit(benchmark::kMicrosecond);

// Warm: the 15 s design solved from the load of a neighbour 25 um along
// xu (a sweep's next point), and the same cold, from its load estimate.
void PhysicalWarm(benchmark::State& state) {
    const Suspension s = design15();
    Suspension near = s;
    near.xu += 25e-4;
    const ph::Result n = ph::evaluate(near);
    const std::array<double, 3> load{n.xfrc, n.yfrc, n.torq};
    int integrations = 0;
    for (auto _ : state) {
        const ph::Result r = ph::evaluate_from(s, load);
        integrations = r.integrations;
        benchmark::DoNotOptimize(r);
    }
    state.counters["integrations"] = integrations;
}
BENCHMARK(PhysicalWarm)->Unit(benchmark::kMicrosecond);

// A map of 12 x 12 points about the 15 s design (xu and the tilt) on one
// thread (items per second: points): each run of consecutive points solved
// from the one before it.
void PhysicalMapPoint(benchmark::State& state) {
    std::vector<Suspension> map;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            Suspension s = design15();
            s.xu += 5e-4 * (i - 6);
            s.ax += 0.1 * (j - 6);
            map.push_back(s);
        }
    BatchOptions o;
    o.jobs = 1;
    o.model.model = Model::physical;
    for (auto _ : state) benchmark::DoNotOptimize(evaluate_all(map, o));
    state.SetItemsProcessed(static_cast<long long>(state.iterations() * map.size()));
}
BENCHMARK(PhysicalMapPoint)->Unit(benchmark::kMillisecond);

void PhysicalAllParts(benchmark::State& state) {
    const Suspension s = design15();
    ph::Instrument in;
    in.hinge_stiffness = 0.01;
    in.spring_density = 7.85;
    in.mass_shape = ph::MassShape::cylinder;
    in.mass_diameter = 6.0;
    in.boom_mass = 100.0, in.boom_cg_x = 3.8, in.boom_cg_y = -0.35;
    in.plate = true;
    for (auto _ : state) benchmark::DoNotOptimize(ph::evaluate(s, in));
}
BENCHMARK(PhysicalAllParts)->Unit(benchmark::kMicrosecond);

// Through the library's model switch: evaluate(s, ModelOptions) on either
// model, and the period search from the example line to 15 s on each.
ModelOptions on(Model m) {
    ModelOptions o;
    o.model = m;
    return o;
}

void SwitchEvaluate(benchmark::State& state) {
    const Suspension s = design15();
    const ModelOptions o = on(static_cast<Model>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(s, o));
    state.SetLabel(to_string(o.model));
}
BENCHMARK(SwitchEvaluate)
    ->Arg(static_cast<int>(Model::legacy))
    ->Arg(static_cast<int>(Model::physical))
    ->Unit(benchmark::kMicrosecond);

void SwitchPeriodSearch(benchmark::State& state) {
    const Suspension s = design15();
    SearchOptions o;
    o.model = on(static_cast<Model>(state.range(0)));
    Suspension start = s;
    start.xu = -1.8;
    start.yu = -0.6;
    int evaluations = 0;
    for (auto _ : state) {
        const SearchResult r = period_search(start, 15.0, o);
        evaluations = r.evaluations;
        benchmark::DoNotOptimize(r);
    }
    state.counters["evaluations"] = evaluations;
    state.SetLabel(to_string(o.model.model));
}
BENCHMARK(SwitchPeriodSearch)
    ->Arg(static_cast<int>(Model::legacy))
    ->Arg(static_cast<int>(Model::physical))
    ->Unit(benchmark::kMillisecond);

void PeriodVsAmplitude(benchmark::State& state) {
    const Suspension s = design15();
    const double amps[] = {0.001, 0.01, 0.03, 0.1};
    for (auto _ : state) benchmark::DoNotOptimize(ph::period_vs_amplitude(s, amps));
}
BENCHMARK(PeriodVsAmplitude)->Unit(benchmark::kMillisecond);

void TemperatureWindow(benchmark::State& state) {
    const Suspension s = design15();
    const ph::Thermal t = ph::thermal(ph::material("spring_steel"), ph::material("aluminium"));
    for (auto _ : state) benchmark::DoNotOptimize(ph::temperature_window(s, t, 0.1));
}
BENCHMARK(TemperatureWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
