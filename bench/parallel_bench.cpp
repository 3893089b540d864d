// The whole run on several jobs: a generated file of option-1 lines and one
// of options 1, 2 and 3 in turn, each run with 1, 2, 4, 8 jobs and one job
// per hardware thread.  Both outputs go to /dev/null through real file
// streams, as the program writes them; the time of a run is the best of a
// few.  Prints the seconds, the speed-up over one job and the speed-up per
// job, and how many search lines were analysed again.  The speed-up with many
// jobs is only as good as the machine is free: the load average before the
// runs is printed with the table.
//   parallel_bench [OPTION1_LINES [MIXED_LINES [REPEATS]]]   (20000 6000 3)
#include "batch/pipeline.hpp"
#include "driver/run.hpp"
#include "leaf_gen.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Timing {
    double seconds = 0.0;
    quelvint::legacy::RunResult result;
};

Timing best_of(const std::string& text, unsigned jobs, int repeats) {
    Timing best;
    for (int i = 0; i < repeats; ++i) {
        std::istringstream in(text);
        std::ofstream console("/dev/null"), leaf_out("/dev/null"), diag("/dev/null");
        const auto start = std::chrono::steady_clock::now();
        const quelvint::legacy::RunResult r =
            quelvint::legacy::run(in, console, leaf_out, diag, quelvint::legacy::RunOptions{jobs});
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i == 0 || s < best.seconds) best = {s, r};
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const auto count = [&](int i, unsigned long fallback) {
        return argc > i ? std::strtoul(argv[i], nullptr, 10) : fallback;
    };
    const std::size_t option1_lines = count(1, 20000);
    const std::size_t mixed_lines = count(2, 6000);
    const int repeats = static_cast<int>(std::max(1ul, count(3, 3)));

    const unsigned threads = quelvint::batch::workers_for(0);
    std::vector<unsigned> job_counts = {1, 2, 4, 8, threads};
    std::sort(job_counts.begin(), job_counts.end());
    job_counts.erase(std::unique(job_counts.begin(), job_counts.end()), job_counts.end());

    struct File {
        const char* name;
        std::size_t lines;
        quelvint::bench::Mix mix;
    };
    const File files[] = {{"option 1", option1_lines, quelvint::bench::Mix::evaluate},
                          {"options 1-3", mixed_lines, quelvint::bench::Mix::all}};

    std::string load = "?";
    if (std::ifstream avg("/proc/loadavg"); avg) std::getline(avg, load);
    std::printf("%u hardware threads, best of %d runs; load average before: %s\n\n", threads, repeats, load.c_str());
    std::printf("%-12s %7s %5s %9s %9s %9s %12s\n", "file", "lines", "jobs", "seconds", "speed-up", "per job",
                "re-analysed");
    for (const File& f : files) {
        const std::string text = quelvint::bench::make_leaf_in(f.lines, f.mix);
        double one = 0.0;
        for (const unsigned jobs : job_counts) {
            const Timing t = best_of(text, jobs, repeats);
            if (t.result.lines_processed != f.lines) {
                std::fprintf(stderr, "parallel_bench: %s on %u jobs processed %zu of %zu lines\n", f.name, jobs,
                             t.result.lines_processed, f.lines);
                return 1;
            }
            if (jobs == 1) one = t.seconds;
            const double speed_up = one / t.seconds;
            std::printf("%-12s %7zu %5u %9.3f %9.2f %9.2f %12zu\n", f.name, f.lines, jobs, t.seconds, speed_up,
                        speed_up / jobs, t.result.reanalysed);
            std::fflush(stdout);
        }
    }
    return 0;
}
