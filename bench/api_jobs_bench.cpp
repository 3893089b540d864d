// The sensitivities (25 independent evaluations) and the travel (its two
// directions) on 1, 2, 4, 8 jobs and one per hardware thread: the best of a
// few calls on each, and the speed-up over one job.  The figures are the
// same on every count (tests/api/parallel_test.cpp); only the time changes.
// The load average before the runs is printed: the speed-up with many jobs
// is only as good as the machine is free.
//   api_jobs_bench [REPEATS]   (5)
#include "example.hpp"
#include "quelvint/quelvint.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

double best_of(int repeats, const std::function<void()>& f) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const quelvint::engine::SpringInput in = quelvint::bench::example_input();
    quelvint::Suspension s;
    s.xu = in.xu, s.yu = in.yu, s.wu = in.wu, s.xo = in.xo, s.yo = in.yo, s.wo = in.wo;
    s.fl = in.fl, s.ax = in.ax, s.fk = in.fk, s.wi = in.wi, s.th = in.th, s.em = in.em;
    s.xki = in.xki, s.yki = in.yki, s.di = in.di;

    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> job_counts = {1, 2, 4, 8, threads};
    std::sort(job_counts.begin(), job_counts.end());
    job_counts.erase(std::unique(job_counts.begin(), job_counts.end()), job_counts.end());

    std::string load = "?";
    if (std::ifstream avg("/proc/loadavg"); avg) std::getline(avg, load);
    std::printf("%u hardware threads, best of %d calls; load average before: %s\n\n", threads, repeats, load.c_str());
    std::printf("%-30s %5s %10s %9s\n", "", "jobs", "ms", "speed-up");
    struct Task {
        const char* name;
        std::function<void(unsigned)> run;
    };
    const Task tasks[] = {
        {"sensitivities (25 evaluations)", [&](unsigned j) { (void)quelvint::sensitivities(s, 1.0, j); }},
        {"travel (9 points)", [&](unsigned j) { (void)quelvint::travel(s, 0.02, 9, j); }},
    };
    for (const Task& t : tasks) {
        double one = 0.0;
        for (const unsigned jobs : job_counts) {
            const double sec = best_of(repeats, [&] { t.run(jobs); });
            if (jobs == 1) one = sec;
            std::printf("%-30s %5u %10.2f %9.2f\n", t.name, jobs, 1e3 * sec, one / sec);
            std::fflush(stdout);
        }
    }
    return 0;
}
