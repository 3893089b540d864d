// The pool of threads on its own: every task run exactly once on any number
// of workers, several tasks really at once, faults carried back, callers on
// several threads at once and from inside a task, and a process that ends
// while the pool is at work.
#include "batch/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quelvint::batch {
namespace {

using namespace std::chrono_literals;

// Runs n tasks on `workers` and returns how often each ran.
std::vector<int> runs_of(std::size_t n, unsigned workers) {
    std::vector<std::atomic<int>> runs(n);
    run_tasks(n, workers, [&](std::size_t i) {
        if (i % 7 == 3) std::this_thread::sleep_for(100us);  // some end late
        runs[i].fetch_add(1, std::memory_order_relaxed);
    });
    std::vector<int> out;
    for (const std::atomic<int>& r : runs) out.push_back(r.load());
    return out;
}

TEST(Pool, RunsEveryTaskExactlyOnce) {
    struct Case {
        std::size_t n;
        unsigned workers;
    };
    const Case cases[] = {{1, 1}, {1, 8}, {5, 0}, {5, 1}, {25, 2}, {25, 13}, {25, 15}, {3, 100}, {1000, 0}, {1000, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(runs_of(c.n, c.workers), std::vector<int>(c.n, 1)) << c.n << " tasks on " << c.workers << " workers";
}

TEST(Pool, ZeroTasksCallNothing) {
    for (const unsigned workers : {0u, 1u, 8u}) {
        bool called = false;
        run_tasks(0, workers, [&](std::size_t) { called = true; });
        EXPECT_FALSE(called);
    }
}

// Two tasks that each wait for the other end only if they run at once.
// The wait is bounded, so a pool that ran them one after another fails the
// test instead of hanging it.
TEST(Pool, RunsTasksAtOnceAndOneWorkerOnTheCaller) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread: the pool has no threads";
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> met{0};
    std::set<std::thread::id> threads;
    run_tasks(2, 2, [&](std::size_t) {
        std::unique_lock lock(m);
        threads.insert(std::this_thread::get_id());
        ++arrived;
        cv.notify_all();
        if (cv.wait_for(lock, 20s, [&] { return arrived == 2; })) met.fetch_add(1);
    });
    EXPECT_EQ(met.load(), 2);
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "the caller works on its own job";
    EXPECT_GE(pool_threads(), 1u);

    threads.clear();
    run_tasks(10, 1, [&](std::size_t) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(Pool, TheFirstFaultInTaskOrderLeavesAfterEveryTaskRan) {
    for (const unsigned workers : {1u, 2u, 8u, 0u}) {
        std::vector<std::atomic<int>> runs(40);
        try {
            run_tasks(runs.size(), workers, [&](std::size_t i) {
                runs[i].fetch_add(1);
                // The later fault is thrown first in time.
                if (i == 31) throw std::runtime_error("task 31");
                if (i == 17) {
                    std::this_thread::sleep_for(2ms);
                    throw std::runtime_error("task 17");
                }
            });
            ADD_FAILURE() << "no exception on " << workers << " workers";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "task 17") << workers << " workers";
        }
        for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
    }
}

TEST(Pool, CallersOnSeveralThreadsAndInsideTasks) {
    constexpr int callers = 6, rounds = 30;
    std::vector<std::vector<int>> results(callers);
    {
        std::vector<std::jthread> threads;
        for (int c = 0; c < callers; ++c)
            threads.emplace_back([&, c] {
                std::vector<int>& r = results[static_cast<std::size_t>(c)];
                for (int k = 0; k < rounds; ++k) {
                    std::vector<int> squares(25);
                    run_tasks(squares.size(), static_cast<unsigned>(2 + c),
                              [&](std::size_t i) { squares[i] = static_cast<int>(i * i) + c; });
                    int sum = 0;
                    for (const int s : squares) sum += s;
                    r.push_back(sum);
                }
            });
    }
    for (int c = 0; c < callers; ++c)
        EXPECT_EQ(results[static_cast<std::size_t>(c)], std::vector<int>(rounds, 4900 + 25 * c)) << "caller " << c;

    // A task that runs a job of its own: the pool may be busy with the
    // outer one, and the inner caller does its tasks itself.
    std::vector<std::atomic<int>> inner(8 * 8);
    run_tasks(8, 0, [&](std::size_t i) { run_tasks(8, 0, [&](std::size_t j) { inner[8 * i + j].fetch_add(1); }); });
    for (const std::atomic<int>& r : inner) EXPECT_EQ(r.load(), 1);
}

// A process that ends through exit() while the pool's threads wait, or
// from inside a task while others run, ends instead of hanging.
TEST(PoolDeathTest, ExitEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            run_tasks(25, 0, [](std::size_t) {});
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(run_tasks(25, 0,
                          [](std::size_t i) {
                              if (i == 20) std::exit(4);
                              std::this_thread::sleep_for(1ms);
                          }),
                ::testing::ExitedWithCode(4), "");
}

}  // namespace
}  // namespace quelvint::batch
