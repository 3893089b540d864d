#include "batch/pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace quelvint::batch {

namespace {

// A pause in a spin, which lets the other thread of the core run.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// One call of run_tasks.  Tasks are taken by counting `next` up and
// counted done on `done`, without a lock; the caller waits for `done` to
// reach n.  The pool's threads hold the job by a shared pointer, so one
// that comes late (to find every task taken) may still look at it after
// the caller returned; `task`, on the caller's stack, is called only for a
// task taken, before it is counted done.  Fault i is written by the thread
// that ran task i before it counts the task done, and read by the caller
// after it saw all done.
struct Job {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t n = 0;
    std::atomic<std::size_t> next{0};  // the first task not yet taken
    std::atomic<unsigned> done{0};     // tasks ended
    unsigned helpers_wanted = 0;       // pool threads that may join (under the pool's mutex)
    unsigned helpers = 0;              // pool threads that joined (under the pool's mutex)
    std::vector<std::exception_ptr> faults;
};

// Takes tasks of `job` until none is left (or, for a pool thread, until
// the pool stops: the caller takes every task left before it waits).
void take_tasks(Job& job, const std::atomic<bool>* stopping) {
    for (;;) {
        if (stopping && stopping->load(std::memory_order_relaxed)) return;
        const std::size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.n) return;
        try {
            (*job.task)(i);
        } catch (...) {
            job.faults[i] = std::current_exception();
        }
        if (job.done.fetch_add(1, std::memory_order_acq_rel) + 1 == job.n) job.done.notify_all();
    }
}

// Waits until every task of `job` has ended: a short spin first, since
// the last tasks usually end within microseconds of the caller's own.
void wait_done(Job& job) {
    const auto n = static_cast<unsigned>(job.n);
    for (int i = 0; i < 4000; ++i) {
        if (job.done.load(std::memory_order_acquire) == n) return;
        relax();
    }
    for (unsigned d; (d = job.done.load(std::memory_order_acquire)) != n;) job.done.wait(d, std::memory_order_acquire);
}

// Locks `lock` spinning a little first: the pool holds its mutex only for
// a few instructions at a time, and a dozen threads woken at once would
// otherwise queue up asleep for it, each woken in turn by the kernel.
void lock_soon(std::unique_lock<std::mutex>& lock) {
    for (int i = 0; i < 4000; ++i) {
        if (lock.try_lock()) return;
        relax();
    }
    lock.lock();
}

class Pool {
public:
    // Starts the threads at most once; after stop() none are started again.
    void start() {
        std::lock_guard lock(m_);
        if (started_ || stopping_) return;
        started_ = true;
        const unsigned want = std::max(1u, std::thread::hardware_concurrency()) - 1;
        threads_.reserve(want);
        for (unsigned i = 0; i < want; ++i) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;  // fewer threads: the callers do the rest
            }
        }
    }

    unsigned size() {
        std::lock_guard lock(m_);
        return static_cast<unsigned>(threads_.size());
    }

    // Offers the job to the threads, takes its tasks as well, and waits for
    // the last.  The job stays on the open list until a thread (or the next
    // caller) finds every task of it taken, so the caller need not come
    // back for the mutex, which the threads it woke are passing.
    void run(const std::shared_ptr<Job>& job) {
        {
            std::unique_lock lock(m_);
            prune();
            job->helpers_wanted =
                stopping_ ? 0 : std::min<unsigned>(job->helpers_wanted, static_cast<unsigned>(threads_.size()));
            if (job->helpers_wanted > 0) open_.push_back(job);
        }
        if (job->helpers_wanted > 0) {
            posted_.fetch_add(1, std::memory_order_release);
            // Only as many sleepers woken as the job may want: each costs.
            if (job->helpers_wanted >= sleepers_.load(std::memory_order_acquire))
                posted_.notify_all();
            else
                for (unsigned i = 0; i < job->helpers_wanted; ++i) posted_.notify_one();
        }
        take_tasks(*job, nullptr);
        wait_done(*job);
    }

    // Tells the threads to stop once they end the task they are on, and
    // joins them (all but the calling thread, when a task ends the process).
    void stop() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_);
            stopping_ = true;
            threads.swap(threads_);
        }
        posted_.fetch_add(1, std::memory_order_release);
        posted_.notify_all();
        for (std::thread& t : threads) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
    }

private:
    // Drops the jobs whose every task is taken (under m_).
    void prune() {
        open_.remove_if([](const std::shared_ptr<Job>& j) { return j->next.load(std::memory_order_relaxed) >= j->n; });
    }

    // A job that wants another thread, or none (under m_).
    std::shared_ptr<Job> pick() {
        prune();
        for (const std::shared_ptr<Job>& j : open_)
            if (j->helpers < j->helpers_wanted) {
                ++j->helpers;
                return j;
            }
        return nullptr;
    }

    // Waits for a job to be offered after `seen`: for a while awake, so
    // that a caller that runs jobs one after another (the sensitivities of
    // many designs) finds its threads at hand, then asleep.
    void await(unsigned seen) {
        const auto until = std::chrono::steady_clock::now() + linger_time;
        for (unsigned spin = 1; posted_.load(std::memory_order_acquire) == seen; ++spin) {
            if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) {
                sleep(seen);
                return;
            }
            relax();
        }
    }

    void sleep(unsigned seen) {
        sleepers_.fetch_add(1, std::memory_order_acq_rel);
        posted_.wait(seen, std::memory_order_acquire);
        sleepers_.fetch_sub(1, std::memory_order_acq_rel);
    }

    void serve() {
        for (bool worked = false;;) {
            const unsigned seen = posted_.load(std::memory_order_acquire);
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(m_, std::defer_lock);
                lock_soon(lock);
                if (stopping_) return;
                job = pick();
            }
            if (job) {
                take_tasks(*job, &stopping_);
                job.reset();
                worked = true;
                continue;
            }
            // Awake a while only straight after a job: a thread that
            // found nothing to do sleeps, and leaves the core to others.
            if (worked)
                await(seen);
            else
                sleep(seen);
            worked = false;
        }
    }

    static constexpr std::chrono::microseconds linger_time{200};

    std::mutex m_;
    std::list<std::shared_ptr<Job>> open_;  // jobs offered whose tasks may not all be taken, oldest first
    std::vector<std::thread> threads_;
    std::atomic<unsigned> posted_{0};    // jobs offered so far (and one for the stop)
    std::atomic<unsigned> sleepers_{0};  // threads asleep, or about to be
    std::atomic<bool> stopping_{false};
    bool started_ = false;
};

// Never freed: a thread that still calls in after exit began finds the pool
// stopped, not destroyed.
Pool& pool() {
    static Pool* const p = [] {
        auto* q = new Pool;
        std::atexit([] { pool().stop(); });
        return q;
    }();
    return *p;
}

}  // namespace

void run_tasks(std::size_t n, unsigned workers, const std::function<void(std::size_t)>& task) {
    if (n == 0) return;
    if (n > std::numeric_limits<unsigned>::max()) throw std::length_error("run_tasks: too many tasks");
    const auto job = std::make_shared<Job>();
    job->task = &task;
    job->n = n;
    job->faults.resize(n);
    job->helpers_wanted = workers <= 1 ? 0 : static_cast<unsigned>(std::min<std::size_t>(workers, n)) - 1;
    if (job->helpers_wanted == 0) {
        take_tasks(*job, nullptr);
    } else {
        pool().start();
        pool().run(job);
    }
    for (const std::exception_ptr& f : job->faults)
        if (f) std::rethrow_exception(f);
}

unsigned pool_threads() { return pool().size(); }

}  // namespace quelvint::batch
