// Whole runs on generated files, against the cost of the bending line alone.
// The run writes both outputs to /dev/null through real file streams, so that
// formatting and writing are counted; the number of BLF calls comes from the
// library's counter (the report's six columns overflow on long files).
#include "driver/run.hpp"
#include "example.hpp"
#include "leaf_gen.hpp"
#include "spring/spring.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using quelvint::bench::Mix;

const std::string& input(std::size_t lines, Mix mix) {
    static std::map<std::pair<std::size_t, Mix>, std::string> cache;
    auto& s = cache[{lines, mix}];
    if (s.empty()) s = quelvint::bench::make_leaf_in(lines, mix);
    return s;
}

void whole_run(benchmark::State& state, Mix mix) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const std::string& text = input(lines, mix);
    long long blf = 0;
    for (auto _ : state) {
        std::istringstream in(text);
        std::ofstream console("/dev/null"), file("/dev/null"), diag("/dev/null");
        const auto r = quelvint::legacy::run(in, console, file, diag);
        blf = r.blf_calls;
        if (r.lines_processed != lines) state.SkipWithError("not every line was processed");
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["BLF_calls"] = static_cast<double>(blf);
    state.counters["per_line"] = benchmark::Counter(
        static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_BLF"] = benchmark::Counter(
        static_cast<double>(blf), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void WholeRunOption1(benchmark::State& state) { whole_run(state, Mix::evaluate); }
void WholeRunMix(benchmark::State& state) { whole_run(state, Mix::all); }
BENCHMARK(WholeRunOption1)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeRunMix)->Arg(3000)->Unit(benchmark::kMillisecond);

// The floor: one BLF on the example spring, as in the spring benchmark.
void BLF(benchmark::State& state) {
    const quelvint::engine::SpringInput in = quelvint::bench::example_input();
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

}  // namespace

BENCHMARK_MAIN();
