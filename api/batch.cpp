// Many suspensions at once, on the ordered pipeline that the whole run uses:
// the suspensions are handed out in order, evaluated on the workers, and
// counted back in order on the calling thread, which also calls `progress`.
#include "batch/pipeline.hpp"
#include "quelvint/quelvint.hpp"

#include <algorithm>

namespace quelvint {

std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, unsigned jobs, const Progress& progress) {
    const std::size_t total = suspensions.size();
    // Each worker writes only the element of its own suspension; the
    // pipeline has joined every worker before the vector is returned.
    std::vector<Evaluation> out(total);
    struct Job {
        std::size_t index = 0;
    };
    std::size_t next = 0;
    std::size_t done = 0;
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(batch::workers_for(jobs), total));
    batch::run_ordered<Job>(
        {workers, batch::Limits{}.window},
        [&](Job& job) {
            if (next == total) return false;
            job.index = next++;
            return true;
        },
        [&](Job& job) { out[job.index] = evaluate(suspensions[job.index]); },
        [&](Job&) {
            ++done;
            if (progress) progress(done, total);
        });
    return out;
}

}  // namespace quelvint
