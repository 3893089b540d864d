// An ordered parallel pipeline: one producer makes jobs one after another,
// workers run them on threads of their own in whatever order they finish,
// and one consumer takes them back in the order they were made.  At most a
// window of jobs lives between the producer and the consumer, so a stream of
// any length costs a bounded amount of memory.
//
// Where each stage runs:
//   produce  on a thread of its own, sequentially: job n+1 is begun only
//            after job n was made;
//   work     on the workers, several jobs at once;
//   consume  on the calling thread, sequentially and in the order made.
// With one worker (or none) everything runs on the calling thread, job by
// job: produce, work, consume, and the next.
//
// Faults come out in order as well.  When work on job n throws, jobs before
// n are consumed and the exception then leaves run_ordered; job n and those
// after it are not consumed.  When produce throws while making job n, the
// jobs before n are consumed and the exception leaves.  When consume
// throws, nothing more is consumed.  Either way every thread has stopped
// before run_ordered returns or throws.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace quelvint::batch {

struct Limits {
    unsigned workers = 1;       // threads that run the work (at most one per slot); 0 or 1: all on the calling thread
    std::size_t window = 2048;  // jobs made and not yet consumed, at most (at least 1)
};

// The default for a count of jobs: 0 means every hardware thread (at least 1).
unsigned workers_for(unsigned jobs);

namespace detail {

// The machinery behind run_ordered, on slot numbers 0 ... slots-1 of the
// caller's window: produce(slot) fills the slot and returns false at the end
// (the slot is then unused); work(slot) and consume(slot) take a filled one.
using ProduceAt = std::function<bool(std::size_t)>;
using StepAt = std::function<void(std::size_t)>;
void run_slots(unsigned workers, std::size_t slots, const ProduceAt& produce, const StepAt& work,
               const StepAt& consume);

// Slots the window needs for these limits: one when everything runs on the
// calling thread.
std::size_t slots_for(const Limits& limits);

}  // namespace detail

// Runs the three stages over jobs of type Job (default-constructible and
// assignable): produce(Job&) -> bool fills a fresh job and returns false
// when there are no more; work(Job&) computes on it; consume(Job&) takes it
// in order.  A job is reset to Job{} before produce sees it.
template <class Job, class Produce, class Work, class Consume>
void run_ordered(const Limits& limits, Produce&& produce, Work&& work, Consume&& consume) {
    std::vector<Job> jobs(detail::slots_for(limits));
    detail::run_slots(
        limits.workers, jobs.size(),
        [&](std::size_t i) {
            jobs[i] = Job{};
            return static_cast<bool>(produce(jobs[i]));
        },
        [&](std::size_t i) { work(jobs[i]); }, [&](std::size_t i) { consume(jobs[i]); });
}

}  // namespace quelvint::batch
