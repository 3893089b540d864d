// The yield study of the README's 20 s design on the physical model with a
// shop's tolerances: 10,000 builds on one thread and on every thread, against
// evaluate_all of the same 10,000 built suspensions on as many threads (the
// study reads each build once and tunes it by a few more evaluations).
// Prints the study's figures and the ratios.
//
//   build/bench/bench/yield_bench [BUILDS]
#include "example_suspension.hpp"

#include <quelvint/workshop.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace quelvint;
using namespace quelvint::workshop;

// examples/design/seismometer_20s.toml's design, found by its strain_design.
Suspension design() { return bench::seismometer_20s(); }
ModelOptions model() {
    ModelOptions m;
    m.model = Model::physical;
    m.instrument = bench::seismometer_20s_instrument();
    return m;
}

// A shop's tolerances: clamp positions +-10 um, angles +-0.01 degrees, the
// spring's length +-20 um, its thickness and the strips' +-1 %.
std::vector<FieldTolerance> shop() {
    const Suspension s = design();
    return {{"xu", Scatter::uniform, 1e-3},
            {"yu", Scatter::uniform, 1e-3},
            {"xo", Scatter::uniform, 1e-3},
            {"yo", Scatter::uniform, 1e-3},
            {"wu", Scatter::uniform, 0.01},
            {"wo", Scatter::uniform, 0.01},
            {"fl", Scatter::uniform, 2e-3},
            {"th", Scatter::uniform, 0.01 * s.th},
            {"flexure.thickness", Scatter::uniform, 0.01 * 0.005}};
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int builds = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    YieldRequest r;
    r.tolerances = shop();
    r.builds = builds;
    r.knob_range = {-0.2, 0.2};
    std::printf("yield study of the 20 s design, %d builds, tilt within +-0.2 degrees\n", builds);
    for (const unsigned jobs : {1u, all}) {
        r.jobs = jobs;
        auto t = std::chrono::steady_clock::now();
        const YieldStudy st = yield_study(design(), r, model());
        const double study = since(t);
        // evaluate_all of the same builds' suspensions (on the design's instrument).
        std::vector<Suspension> built(st.builds_done, design());
        for (std::size_t i = 0; i < built.size(); ++i) {
            physical::Instrument in = model().instrument;
            yield_build(built[i], in, st.tolerances, st.deviations[i]);
        }
        t = std::chrono::steady_clock::now();
        const std::vector<Evaluation> e = evaluate_all(built, BatchOptions{jobs, {}, {}, model()});
        const double batch = since(t);
        // And one evaluate() after another, the floor of any batch on one thread.
        if (jobs == 1) {
            t = std::chrono::steady_clock::now();
            for (const Suspension& s : built) (void)evaluate(s, model());
            const double loop = since(t);
            std::printf("  evaluate() one after another: %.3f s: the study %.2f x\n", loop, study / loop);
        }
        std::printf("%3u threads: study %.3f s (%lld evaluations, %.2f a build), evaluate_all %.3f s: %.2f x\n", jobs,
                    study, st.evaluations, double(st.evaluations) / builds, batch, study / batch);
        // The same on any count of threads.
        std::printf("  unstable %.4f, tunable %.4f\n", st.fraction_unstable, st.fraction_tunable);
        if (jobs == 1 || all == 1) {
            std::printf("design %.4f s, target %.4f s, failed %.4f\n", st.design_period, st.target_period,
                        st.fraction_failed);
            for (const YieldShare& s : st.shares)
                std::printf("  %-18s share %.4f  tilt %+.4f deg  period %+.3f s\n", s.field.c_str(), s.share, s.setting,
                            s.period_change);
        }
        (void)e;
    }
}
