// The astatic search through the API: its passes, why it stops, and the
// budget it hands back.
#include "quelvint/quelvint.hpp"

#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvint {
namespace {

using support::example_suspension;

TEST(AstaticSearch, ExampleConvergesInFivePasses) {
    const SearchResult r = astatic_search(example_suspension());
    EXPECT_EQ(r.stop, SearchStop::converged);
    EXPECT_TRUE(r.succeeded());
    ASSERT_EQ(r.passes.size(), 5u);
    EXPECT_EQ(r.budget_left, 12);
    // The first pass starts where the suspension is; each later pass where
    // the previous step left the clamp; the end is past the last step.
    EXPECT_EQ(r.passes[0].xu, -1.8);
    EXPECT_EQ(r.passes[0].yu, -0.6);
    const SearchPass& last = r.passes.back();
    EXPECT_LE(last.fr2 * last.fr2 + last.nlin * last.nlin, 1e-9);
    EXPECT_NEAR(r.end.xu, last.xu, 1e-5);
    // At the end fr2 and nlin1 are (nearly) zero: a period of many seconds.
    EXPECT_LT(std::fabs(r.final.fr2), 1e-4);
    EXPECT_LT(std::fabs(r.final.nlin1), 1e-3);
    // The end carries the clamp load found there as its estimate.
    EXPECT_EQ(r.end.xki, r.final.xfrc);
    EXPECT_EQ(r.end.di, r.final.torq);
    // Its bending-line count covers the passes and the final evaluation.
    EXPECT_GT(r.blf_calls, r.final.blf_calls);
}

TEST(AstaticSearch, AlwaysMakesOnePass) {
    // With the run's budget spent (0, or below it) and with one pass left
    // alike, the search makes its one pass, takes its step and stops there.
    for (const int budget : {1, 0, -3}) {
        const SearchResult r = astatic_search(example_suspension(), budget);
        ASSERT_EQ(r.passes.size(), 1u) << budget;
        EXPECT_EQ(r.stop, SearchStop::budget_spent) << budget;
        EXPECT_EQ(r.budget_left, budget - 1);
        EXPECT_TRUE(r.passes[0].step_taken);
        EXPECT_NE(r.end.xu, -1.8);
    }
}

TEST(AstaticSearch, NoStepWhenEverySolveFails) {
    // The design example's spring cannot reach its clamp at any trial point:
    // no slopes, the clamp stays, and that is not a convergence.
    const SearchResult r = astatic_search(support::design_suspension());
    ASSERT_EQ(r.passes.size(), 1u);
    EXPECT_FALSE(r.passes[0].step_taken);
    EXPECT_EQ(r.stop, SearchStop::no_step);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.end.xu, 1.5);
    EXPECT_EQ(r.final.status, EvalStatus::solve_failed);
}

TEST(AstaticSearch, ArcMovesTheSecondClampWithTheFirst) {
    Suspension s = example_suspension(-2.5, -0.9);
    const SearchResult r = astatic_search(s, search_budget, Shape::circular_arc);
    EXPECT_EQ(r.stop, SearchStop::converged);
    const Suspension arc = circular_arc(s);
    EXPECT_NEAR(r.end.xo - r.end.xu, arc.xo - arc.xu, 1e-14);
    EXPECT_EQ(r.end.yo, r.end.yu);
    EXPECT_EQ(r.final.xo, r.end.xo);
}

}  // namespace
}  // namespace quelvint
