// Many suspensions at once, on the ordered pipeline that the whole run uses:
// the suspensions are handed out in order, evaluated on the workers, and
// counted back in order on the calling thread, which also calls `progress`
// and asks `cancelled`.
#include "batch/pipeline.hpp"
#include "quelvint/quelvint.hpp"

#include <algorithm>

namespace quelvint {

std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, unsigned jobs, const Progress& progress,
                                     const Cancelled& cancelled) {
    return evaluate_all(suspensions, BatchOptions{jobs, progress, cancelled, {}});
}

std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, unsigned jobs, const Progress& progress,
                                     const Cancelled& cancelled, const ModelOptions& model) {
    return evaluate_all(suspensions, BatchOptions{jobs, progress, cancelled, model});
}

std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, const BatchOptions& options) {
    options.validate();
    const unsigned jobs = options.jobs;
    const Progress& progress = options.progress;
    const Cancelled& cancelled = options.cancelled;
    const ModelOptions& model = options.model;
    const std::size_t total = suspensions.size();
    if (total == 0 || (cancelled && cancelled())) return {};
    // Each worker writes only the element of its own suspension; the
    // pipeline has joined every worker before the vector is returned.
    std::vector<Evaluation> out(total);
    // The suspensions go out in fixed runs of consecutive ones, each solved
    // from the one before it in its run (evaluate_near): which start each
    // takes follows from the input alone, whatever the threads.
    constexpr std::size_t run = warm_run;
    struct Job {
        std::size_t index = 0, count = 0;
    };
    // Leaves the pipeline from the consumer, the one stage on the calling
    // thread: the pipeline then begins no further job and joins its threads.
    struct Stop {};
    std::size_t next = 0;
    std::size_t done = 0;
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(batch::workers_for(jobs), (total + run - 1) / run));
    try {
        batch::run_ordered<Job>(
            {workers, batch::Limits{}.window},
            [&](Job& job) {
                if (next == total) return false;
                job.index = next;
                job.count = std::min(run, total - next);
                next += job.count;
                return true;
            },
            [&](Job& job) {
                for (std::size_t i = job.index; i < job.index + job.count; ++i)
                    out[i] = i == job.index ? evaluate(suspensions[i], model)
                                            : evaluate_near(suspensions[i], out[i - 1], model);
            },
            [&](Job& job) {
                for (std::size_t k = 0; k < job.count; ++k) {
                    ++done;
                    if (progress) progress(done, total);
                    if (done < total && cancelled && cancelled()) throw Stop{};
                }
            });
    } catch (const Stop&) {
        out.resize(done);
    }
    return out;
}

}  // namespace quelvint
