// The workshop's tasks on the physical model, in frequency evaluations and
// seconds: the 20 s vertical seismometer of examples/design/seismometer_20s.toml
// (1 kp, the section solved within the strain limit of spring steel, on two
// crossed strips), its readouts, its optimisation over the clamp angles and
// its tuning back from 19 s by the tilt.
#include "example_suspension.hpp"

#include <quelvint/physical.hpp>
#include <quelvint/workshop.hpp>

#include <benchmark/benchmark.h>

namespace {

using namespace quelvint;
using namespace quelvint::workshop;
namespace ph = quelvint::physical;

// The strips of the design file: spring steel, 1 cm wide, 5 mm long, 50 um thick.
ph::Instrument hinge() {
    ph::Instrument in;
    const ph::Material& steel = ph::material("spring_steel");
    in.poisson = steel.poisson;
    in.strain_limit = steel.strain_limit;
    ph::CrossedFlexure f;
    f.modulus = steel.modulus;
    f.poisson = steel.poisson;
    f.width = 1.0;
    f.length = 0.5;
    f.thickness = 0.005;
    f.strips = 2;
    in.flexure = f;
    return in;
}

// The file's designed spring (its "20 s readouts" design).
Suspension designed() { return bench::seismometer_20s(); }

const ModelCalls& model() {
    static const ModelCalls m = physical_model(hinge());
    return m;
}

// The strain limit the instrument carries, the file's alpha.
SpringFigures steel() { return {0.0, -0.00024}; }

void Design20sPhysical(benchmark::State& state) {
    DesignRequest r{.mass_kp = 1.0, .period_s = 20.0, .unknown = Unknown::section};
    r.material = steel();
    long long evaluations = 0;
    for (auto _ : state) {
        const StrainDesign d = strain_design(bench::example_suspension(0.0), r, model());
        if (!d.succeeded()) state.SkipWithError(d.message.c_str());
        evaluations = d.evaluations;
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(Design20sPhysical)->Unit(benchmark::kMillisecond);

void Readouts20sPhysical(benchmark::State& state) {
    int evaluations = 0;
    for (auto _ : state) evaluations = readouts(designed(), steel(), model()).evaluations;
    state.counters["evaluations"] = evaluations;
}
BENCHMARK(Readouts20sPhysical)->Unit(benchmark::kMillisecond);

// The file's "20 s optimised": both clamp angles within 2 degrees, 40
// candidates at most.
void Optimize20sPhysical(benchmark::State& state) {
    OptimizeRequest r;
    r.mass_kp = 1.0;
    r.period_s = 20.0;
    r.unknown = Unknown::section;
    r.material = steel();
    r.max_candidates = 40;
    r.bounds = {{"wu", {28.0, 32.0}}, {"wo", {-32.0, -28.0}}};
    long long evaluations = 0;
    int candidates = 0;
    for (auto _ : state) {
        const OptimizeResult o = optimize(designed(), r, model());
        if (!o.succeeded()) state.SkipWithError(o.message.c_str());
        evaluations = o.evaluations;
        candidates = o.candidates;
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["candidates"] = candidates;
}
BENCHMARK(Optimize20sPhysical)->Unit(benchmark::kMillisecond);

void Tune19sPhysical(benchmark::State& state) {
    int evaluations = 0;
    for (auto _ : state) {
        const Tuning t = tune(designed(), {.measured_period = 19.0, .knob = Knob::ax, .centred = true}, model());
        if (!t.succeeded()) state.SkipWithError(t.message.c_str());
        evaluations = t.evaluations;
    }
    state.counters["evaluations"] = evaluations;
}
BENCHMARK(Tune19sPhysical)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
