// A pool of worker threads that lives as long as the process, for short
// jobs of a few independent tasks (the stepped evaluations of the
// sensitivities, the two directions of the travel): starting and joining
// threads for each job would cost as much as the job itself.
//
// The threads start on first use, one fewer than the hardware threads (the
// caller is the other one).  After a job a thread stays awake for a moment
// (a caller that runs one job after another finds it at hand), then sleeps
// in a futex wait on the count of jobs offered.  At exit they are told to
// stop and joined; the pool's state is never freed, so a call made after
// that (from another thread, or by a task that runs while the process
// exits) still works, on the calling thread alone.
#pragma once

#include <cstddef>
#include <functional>

namespace quelvint::batch {

// Runs task(0) ... task(n-1), each exactly once, on the calling thread and
// up to workers-1 of the pool's threads, and returns when all have ended.
// The tasks may run in any order and at once, so they must be independent.
// workers 0 or 1 runs them on the calling thread, one after another.
// Several threads may call this at once; a task may call it again (the
// caller always works on its own job, so nothing waits for a busy pool).
// Every task runs even when some throw; then the exception of the first
// task in index order that threw leaves run_tasks, after all have ended.
void run_tasks(std::size_t n, unsigned workers, const std::function<void(std::size_t)>& task);

// The threads the pool has started (0 before its first use): for tests.
unsigned pool_threads();

}  // namespace quelvint::batch
