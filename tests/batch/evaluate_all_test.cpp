// evaluate_all against evaluate one by one, bit for bit, for every job count,
// its progress reports on the calling thread, and a batch cancelled on the
// way: the evaluations done so far, in order.
#include "quelvint/quelvint.hpp"

#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quelvint {
namespace {

// Holds evaluate_all to two references: evaluate called on one spring at a time, and a batch run
// on one job. sweep() builds the same list of springs for the tests, and expect_identical compares
// two results figure by figure through the bit patterns taken here. Bits are stricter than == on
// doubles: 0.0 and -0.0 differ, while a NaN matches itself when its bits agree. The later tests
// record what the progress and cancel hooks see in plain local variables, which works because both
// hooks must run on the calling thread.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every figure of the two evaluations has the same bits.
void expect_identical(const Evaluation& a, const Evaluation& b, std::size_t i) {
    EXPECT_EQ(a.status, b.status) << i;
    EXPECT_EQ(a.failed_index, b.failed_index) << i;
    EXPECT_EQ(a.blf_calls, b.blf_calls) << i;
    // Pointers to members let one loop compare all sixteen figures. A double added to Evaluation
    // goes unchecked until it is listed here.
    const double Evaluation::*const figures[] = {
        &Evaluation::failed_angle, &Evaluation::fr2,  &Evaluation::nlin1,       &Evaluation::nlin2,
        &Evaluation::xo,           &Evaluation::yo,   &Evaluation::wo,          &Evaluation::xfrc,
        &Evaluation::yfrc,         &Evaluation::torq, &Evaluation::rmax,        &Evaluation::rmin,
        &Evaluation::rlim,         &Evaluation::mass, &Evaluation::mass_energy, &Evaluation::masslim};
    for (const auto f : figures) EXPECT_EQ(bits(a.*f), bits(b.*f)) << i;
    for (std::size_t k = 0; k < a.loads.size(); ++k) {
        EXPECT_EQ(bits(a.loads[k].xk), bits(b.loads[k].xk)) << i;
        EXPECT_EQ(bits(a.loads[k].yk), bits(b.loads[k].yk)) << i;
        EXPECT_EQ(bits(a.loads[k].d), bits(b.loads[k].d)) << i;
    }
}

// A sweep of the first clamp about the example spring, with the design's
// spring (whose solves fail) among them.
std::vector<Suspension> sweep() {
    std::vector<Suspension> all;
    for (int i = 0; i < 40; ++i) {
        all.push_back(support::example_suspension(-1.9 + 0.005 * i, -0.65 + 0.0025 * i));
        // True for i = 5, 18 and 31, so the list has 43 springs, with the design's spring at
        // indices 6, 20 and 34, amid the others.
        if (i % 13 == 5) all.push_back(support::design_suspension());
    }
    return all;
}

TEST(EvaluateAll, IsEvaluateOneByOneForEveryJobCount) {
    const std::vector<Suspension> all = sweep();
    std::vector<Evaluation> one_by_one;
    for (const Suspension& s : all) one_by_one.push_back(evaluate(s));
    ASSERT_TRUE(std::any_of(one_by_one.begin(), one_by_one.end(), [](const Evaluation& e) { return !e.converged(); }))
        << "the sweep holds a spring whose solves fail";
    // 64 jobs are more than the 43 springs, so some jobs have nothing to do.
    for (const unsigned jobs : {0u, 1u, 3u, 7u, 64u}) {
        const std::vector<Evaluation> batch = evaluate_all(all, jobs);
        // Fatal on a mismatch, because the loop below indexes batch by the positions of all.
        ASSERT_EQ(batch.size(), all.size()) << jobs;
        for (std::size_t i = 0; i < all.size(); ++i) expect_identical(batch[i], one_by_one[i], i);
    }
}

TEST(EvaluateAll, ProgressCountsUpOnTheCallingThread) {
    const std::vector<Suspension> all = sweep();
    for (const unsigned jobs : {1u, 7u}) {
        std::vector<std::size_t> seen;
        bool elsewhere = false;
        const auto caller = std::this_thread::get_id();
        evaluate_all(all, jobs, [&](std::size_t done, std::size_t total) {
            seen.push_back(done);
            EXPECT_EQ(total, all.size());
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        });
        std::vector<std::size_t> expected(all.size());
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i + 1;
        // Equality with 1, 2, ..., 43 catches a count that is skipped, repeated or out of order.
        EXPECT_EQ(seen, expected) << jobs;
        EXPECT_FALSE(elsewhere) << jobs;
    }
}

TEST(EvaluateAll, CancelledOnTheWayReturnsTheEvaluationsDoneSoFar) {
    const std::vector<Suspension> all = sweep();
    const std::vector<Evaluation> whole = evaluate_all(all, 1);
    for (const unsigned jobs : {1u, 7u}) {
        // The last value, 42, leaves a single spring undone, the closest a cancelled batch comes
        // to a whole one.
        for (const std::size_t stop_after : {std::size_t{1}, std::size_t{17}, all.size() - 1}) {
            std::size_t asked = 0, progressed = 0;
            bool elsewhere = false;
            const auto caller = std::this_thread::get_id();
            const std::vector<Evaluation> part = evaluate_all(
                all, jobs, [&](std::size_t done, std::size_t) { progressed = done; },
                [&] {
                    elsewhere = elsewhere || std::this_thread::get_id() != caller;
                    ++asked;
                    // Relies on progress being reported before the hook is asked again. With
                    // stop_after = 17 it sees 0, 1, ..., 17 and says stop on the 18th call, with
                    // 17 results out.
                    return progressed >= stop_after;
                });
            // Exact for seven jobs too: evaluations that other threads have begun or ended past
            // the stop must not appear.
            ASSERT_EQ(part.size(), stop_after) << jobs;
            EXPECT_EQ(asked, stop_after + 1) << jobs;  // before the first, then after each result
            EXPECT_FALSE(elsewhere) << jobs;
            for (std::size_t i = 0; i < part.size(); ++i) expect_identical(part[i], whole[i], i);
        }
        // Cancelled before it began: nothing is evaluated.
        bool progressed = false;
        EXPECT_TRUE(evaluate_all(
                        all, jobs, [&](std::size_t, std::size_t) { progressed = true; }, [] { return true; })
                        .empty());
        EXPECT_FALSE(progressed);
        // Never cancelled: the whole batch; what the hook throws leaves evaluate_all.
        EXPECT_EQ(evaluate_all(all, jobs, {}, [] { return false; }).size(), all.size());
        std::size_t calls = 0;
        EXPECT_THROW(evaluate_all(all, jobs, {},
                                  [&]() -> bool {
                                      // The first call comes before any result, so the fifth comes
                                      // after four of them, in the middle of the batch.
                                      if (++calls == 5) throw std::runtime_error("interrupted");
                                      return false;
                                  }),
                     std::runtime_error);
    }
}

TEST(EvaluateAll, NothingToEvaluate) {
    bool called = false;
    // No progress report is made for an empty list, not even one of 0 out of 0.
    EXPECT_TRUE(evaluate_all({}, 4, [&](std::size_t, std::size_t) { called = true; }).empty());
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quelvint
