// The ordered pipeline on its own: the order of the jobs, the window, the
// threads each stage runs on, and faults in each stage.
#include "batch/pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quelvint::batch {
namespace {

using namespace std::chrono_literals;

// Runs small numbered jobs through run_ordered and checks what its three stages saw. Produce fills
// a job and returns false when there are no more, work runs on the workers, and consume takes the
// jobs in the order they were made. squares() is the common run that records order and threads,
// while the tests of overlap, window and faults bring their own stages. Data touched by work is
// guarded by a mutex or atomic; the consumed lists are plain vectors because consume stays on one
// thread.
struct Job {
    // Stays -1 until produce numbers the job, so a job handed over with an earlier number still in
    // it shows up in squares().
    int n = -1;
    long long square = 0;
    std::thread::id worker;
};

// A job's work: its square, after a pause for some jobs, so that jobs end
// out of the order they were made in.
void slow_square(Job& job) {
    // Delays one job in 17 by an uneven time: job 3 sleeps 350 microseconds, job 20 sleeps 200.
    // Jobs made after them can then finish first, and the pipeline has to restore the order.
    if (job.n % 17 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200 + 50 * (job.n % 5)));
    job.square = static_cast<long long>(job.n) * job.n;
    job.worker = std::this_thread::get_id();
}

struct Counted {
    std::vector<int> consumed;
    std::set<std::thread::id> workers;
    std::set<std::thread::id> consumers;
};

Counted squares(const Limits& limits, int count) {
    Counted c;
    int next = 0;
    run_ordered<Job>(
        limits,
        [&](Job& job) {
            EXPECT_EQ(job.n, -1) << "a job reaches produce as Job{}";
            // The job in hand when produce returns false is dropped: with count = 0 the first call
            // ends the run and nothing is consumed.
            if (next == count) return false;
            job.n = next++;
            return true;
        },
        slow_square,
        [&](Job& job) {
            EXPECT_EQ(job.square, static_cast<long long>(job.n) * job.n);
            c.consumed.push_back(job.n);
            c.workers.insert(job.worker);
            c.consumers.insert(std::this_thread::get_id());
        });
    return c;
}

TEST(Pipeline, ConsumesEveryJobOnceInTheOrderMade) {
    // The pairs cover zero workers, windows smaller than the number of workers ({2, 1}, {7, 5})
    // and windows that hold all 700 jobs at once ({3, 1000}).
    const Limits cases[] = {{1, 2048}, {0, 16}, {2, 1}, {2, 3}, {7, 64}, {7, 5}, {16, 2048}, {3, 1000}};
    for (const Limits& limits : cases) {
        for (const int count : {0, 1, 2, 700}) {
            const Counted c = squares(limits, count);
            std::vector<int> expected(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) expected[static_cast<std::size_t>(i)] = i;
            EXPECT_EQ(c.consumed, expected) << limits.workers << " workers, window " << limits.window;
            // Without jobs both thread sets stay empty, so the checks below would fail for no
            // reason.
            if (count == 0) continue;
            // The consumer is the calling thread; the work is not, unless
            // there is a single worker.
            EXPECT_EQ(c.consumers, std::set<std::thread::id>{std::this_thread::get_id()});
            // Zero workers behave as one: the work is done on the calling thread.
            if (limits.workers <= 1)
                EXPECT_EQ(c.workers, std::set<std::thread::id>{std::this_thread::get_id()});
            else
                EXPECT_EQ(c.workers.count(std::this_thread::get_id()), 0u);
        }
    }
}

TEST(Pipeline, WorkersRunAtOnce) {
    // Each job waits until four are in work together: only four threads
    // working at once get past it (a sequential run would wait out the
    // time limit at the first job).
    std::mutex m;
    std::condition_variable cv;
    int working = 0;
    int most = 0;
    int next = 0;
    run_ordered<Job>(
        {4, 16},
        [&](Job& job) {
            if (next == 8) return false;
            job.n = next++;
            return true;
        },
        [&](Job& job) {
            std::unique_lock lock(m);
            ++working;
            most = std::max(most, working);
            cv.notify_all();
            // Waits on most, which never falls, and not on working, which drops as soon as the
            // first job leaves and could strand the others. The wait releases the mutex, so the
            // other jobs can enter and be counted.
            if (job.n < 4) cv.wait_for(lock, 10s, [&] { return most >= 4; });
            --working;
        },
        [](Job&) {});
    EXPECT_EQ(most, 4);
}

TEST(Pipeline, NeverMoreThanTheWindowInFlight) {
    for (const Limits limits : {Limits{7, 5}, Limits{3, 64}, Limits{16, 1}}) {
        std::atomic<std::size_t> in_flight{0};
        std::size_t most = 0;
        int next = 0;
        run_ordered<Job>(
            limits,
            [&](Job& job) {
                if (next == 2000) return false;
                job.n = next++;
                // A job counts from the moment it is made until it is consumed, so finished jobs
                // waiting for their turn take up the window too.
                most = std::max(most, ++in_flight);
                return true;
            },
            slow_square, [&](Job&) { --in_flight; });
        EXPECT_LE(most, limits.window) << limits.workers << " workers";
        // Keeps the upper bound from passing on a run that goes one job at a time: at least two
        // must be in flight, or one where the window is 1.
        EXPECT_GE(most, std::min<std::size_t>(limits.window, 2)) << "the window was never used";
    }
}

TEST(Pipeline, MoreWorkersThanSlotsStillRunEveryJob) {
    const Counted c = squares({100'000, 4}, 50);
    EXPECT_EQ(c.consumed.size(), 50u);
    // Distinct thread ids are counted: 100,000 workers asked for, yet four slots let at most four
    // threads do work.
    EXPECT_LE(c.workers.size(), 4u);
}

enum class Stage { produce, work, consume };

TEST(Pipeline, FaultsLeaveInOrderAndStopEveryStage) {
    struct {
        Stage stage;
        int at;
    } faults[] = {{Stage::produce, 0}, {Stage::produce, 250}, {Stage::work, 0},      {Stage::work, 1},
                  {Stage::work, 250},  {Stage::consume, 0},   {Stage::consume, 250}, {Stage::consume, 999}};
    for (const Limits limits : {Limits{1, 1}, Limits{7, 8}, Limits{7, 2048}}) {
        for (const auto& f : faults) {
            std::vector<int> consumed;
            // Counts calls of produce and work; atomic because work runs on several threads.
            std::atomic<int> calls{0};
            int next = 0;
            const auto fail_at = [&](Stage stage, int n) {
                if (stage == f.stage && n == f.at) throw std::runtime_error("job " + std::to_string(n));
            };
            std::string what;
            try {
                run_ordered<Job>(
                    limits,
                    [&](Job& job) {
                        ++calls;
                        if (next == 1000) return false;
                        // Thrown before next is raised, so the job numbered f.at is never made.
                        fail_at(Stage::produce, next);
                        job.n = next++;
                        return true;
                    },
                    [&](Job& job) {
                        ++calls;
                        fail_at(Stage::work, job.n);
                        slow_square(job);
                    },
                    [&](Job& job) {
                        fail_at(Stage::consume, job.n);
                        consumed.push_back(job.n);
                    });
            } catch (const std::runtime_error& e) {
                what = e.what();
            }
            const std::string label = std::to_string(limits.workers) + " workers, window " +
                                      std::to_string(limits.window) + ", stage " +
                                      std::to_string(static_cast<int>(f.stage)) + " at " + std::to_string(f.at);
            // The message names the job, which shows that the right fault came out. Had nothing
            // been thrown, what would still be empty and this would fail.
            EXPECT_EQ(what, "job " + std::to_string(f.at)) << label;
            // Exactly the jobs before the fault were consumed ...
            ASSERT_EQ(consumed.size(), static_cast<std::size_t>(f.at)) << label;
            for (int i = 0; i < f.at; ++i) EXPECT_EQ(consumed[static_cast<std::size_t>(i)], i) << label;
            // ... and no stage runs any more once the fault has left.
            const int after = calls;
            // Far longer than the 400 microseconds slow_square sleeps at most, so a worker still
            // running would raise calls in this time.
            std::this_thread::sleep_for(20ms);
            EXPECT_EQ(calls, after) << label;
        }
    }
}

TEST(Pipeline, WorkersForZeroIsEveryHardwareThread) {
    // The standard lets hardware_concurrency return 0 when the number is unknown, hence the floor
    // of one.
    EXPECT_EQ(workers_for(0), std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(workers_for(1), 1u);
    EXPECT_EQ(workers_for(7), 7u);
}

}  // namespace
}  // namespace quelvint::batch
