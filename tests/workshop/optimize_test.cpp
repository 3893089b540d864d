// The design optimiser: its result against a brute-force grid of the same
// assessment, its slacks against the figures of its candidate, the
// refusals, the progress callback and a custom objective.
#include "quelvint/workshop.hpp"

#include "designs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace quelvint::workshop {
namespace {

using support::example_suspension;

bool feasible_at(const OptimizeResult& o) {
    for (const Slack& s : o.slacks)
        if (!s.holds()) return false;
    return true;
}

// The walk-through's period and weight with two free fields over small
// ranges, the section solved for the margin.
OptimizeRequest small_case() {
    OptimizeRequest r;
    r.mass_kp = 3.0;
    r.period_s = 15.0;
    r.unknown = Unknown::section;
    r.min_clearance = 0.1;
    r.bounds = {{"wo", {-32.0, -28.0}}, {"fl", {9.9, 10.3}}};
    return r;
}

TEST(Optimize, NoWorseThanABruteForceGrid) {
    const OptimizeRequest r = small_case();
    const Suspension start = testing::walkthrough().design;
    const OptimizeResult o = optimize(start, r);
    ASSERT_TRUE(o.succeeded()) << o.message;
    // The grid: 9 x 9 candidates, each from the start's clamp, as the
    // optimiser assesses them.
    double grid_best = -INFINITY;
    Suspension s = start;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            s.wo = -32.0 + 0.5 * i;
            s.fl = 9.9 + 0.05 * j;
            const Candidate k = assess(s, r);
            if (k.period_held && k.strain_margin >= r.min_strain_margin && k.clearance >= r.min_clearance &&
                k.objective > grid_best)
                grid_best = k.objective;
        }
    ASSERT_TRUE(std::isfinite(grid_best));
    EXPECT_GE(o.best.objective, grid_best - 0.01) << "grid " << grid_best;
    EXPECT_GT(o.best.objective, o.start.objective);
    // Its own figures, evaluated here.
    const Evaluation e = evaluate(o.suspension);
    EXPECT_TRUE(period_mismatch(e, 15.0).holds());
    EXPECT_NEAR(e.mass, 3.0, 1e-8);
    EXPECT_GE(e.rmin / (o.suspension.th * 140.0), 1.0);
    EXPECT_GE(hinge_clearance(o.suspension, e).distance, 0.1);
    for (const Slack& sl : o.slacks) EXPECT_TRUE(sl.holds()) << sl.name << " " << sl.slack;
    EXPECT_GT(o.candidates, 1);
    EXPECT_GT(o.evaluations, o.candidates);
    // Moved: the free fields, the searched clamp and the section, from the start.
    bool saw_fl = false;
    for (const Move& m : o.moved)
        if (m.name == "fl") {
            saw_fl = true;
            EXPECT_EQ(m.from, start.fl);
            EXPECT_EQ(m.to, o.suspension.fl);
        }
    EXPECT_TRUE(saw_fl);
}

TEST(Optimize, MakesTheWalkthroughBuildable) {
    // The README's 15 s design is overstrained and passes 1.16 mm from the
    // hinge; with the section solved for the margin (the width up to 12
    // cm) and the clamps, length and curvature free, it can be built.
    OptimizeRequest r;
    r.mass_kp = 3.0;
    r.period_s = 15.0;
    r.unknown = Unknown::section;
    r.bounds = {{"wi", {1.0, 12.0}},  {"wo", {-40.0, -20.0}}, {"wu", {20.0, 40.0}}, {"yo", {-1.5, 0.0}},
                {"fk", {40.0, 90.0}}, {"fl", {9.8, 12.0}},    {"xo", {7.0, 8.5}}};
    const OptimizeResult o = optimize(testing::walkthrough().design, r);
    ASSERT_TRUE(o.succeeded()) << o.message;
    const Evaluation e = evaluate(o.suspension);
    EXPECT_TRUE(period_mismatch(e, 15.0).holds());
    EXPECT_NEAR(e.mass, 3.0, 1e-8);
    EXPECT_GE(e.rmin / (o.suspension.th * 140.0), 1.0);
    EXPECT_GE(hinge_clearance(o.suspension, e).distance, default_min_clearance);
    EXPECT_LE(o.suspension.wi, 12.0);
    // Wider tolerances and a longer travel than the start's.
    EXPECT_GT(o.best.least_tolerance, o.start.least_tolerance);
    EXPECT_GT(o.best.travel_mm, o.start.travel_mm);
    EXPECT_LT(o.start.clearance, default_min_clearance);
}

TEST(Optimize, WithAHingeStiffnessTheResultHoldsItsPeriodOnReEvaluation) {
    // A hinge's stiffness does not scale with the spring's E*I: the section
    // solved for the weight moves the period, which must be searched again.
    physical::Instrument in;
    in.hinge_stiffness = 0.005;  // kp*cm/rad, twice the net stiffness of a 20 s suspension
    OptimizeRequest r;
    r.mass_kp = 1.0;
    r.period_s = 20.0;
    r.unknown = Unknown::section;
    r.bounds = {{"wu", {28.0, 32.0}}, {"wo", {-32.0, -28.0}}};
    r.max_candidates = 12;
    const OptimizeResult o = optimize(testing::vertical_start(), r, physical_model(in));
    ASSERT_TRUE(o.succeeded()) << o.message;
    ModelOptions m;
    m.model = quelvint::Model::physical;
    m.instrument = in;
    const Evaluation e = evaluate(o.suspension, m);
    EXPECT_TRUE(period_mismatch(e, 20.0).holds()) << e.period().value_or(0.0);
    EXPECT_NEAR(e.mass, 1.0, 1e-6);
    EXPECT_GE(e.strain_margin(), 1.0 - 1e-9);
}

TEST(Optimize, SlacksAreTheCandidatesFigures) {
    OptimizeRequest r = small_case();
    r.bounds["yu"] = {-0.8, -0.6};  // a constraint on the searched clamp
    const OptimizeResult o = optimize(testing::walkthrough().design, r);
    ASSERT_TRUE(o.succeeded()) << o.message;
    for (const Slack& s : o.slacks) {
        if (s.name == "strain_margin") {
            EXPECT_DOUBLE_EQ(s.slack, o.best.strain_margin - 1.0);
        }
        if (s.name == "clearance") {
            EXPECT_DOUBLE_EQ(s.slack, o.best.clearance - 0.1);
        }
        if (s.name == "yu") {
            EXPECT_DOUBLE_EQ(s.slack, std::min(o.suspension.yu + 0.8, -0.6 - o.suspension.yu));
        }
    }
}

TEST(Optimize, UnreachableRequirementsSayWhichAndByHowMuch) {
    OptimizeRequest r = small_case();
    r.min_clearance = 5.0;  // the spring passes within 1.3 mm of the hinge
    r.max_candidates = 30;
    const OptimizeResult o = optimize(testing::walkthrough().design, r);
    EXPECT_EQ(o.outcome, OptimizeOutcome::infeasible);
    EXPECT_NE(o.message.find("clearance"), std::string::npos) << o.message;
    EXPECT_NE(o.message.find("short by"), std::string::npos) << o.message;
    bool saw = false;
    for (const Slack& s : o.slacks)
        if (s.name == "clearance") {
            saw = true;
            EXPECT_LT(s.slack, -4.0);
        }
    EXPECT_TRUE(saw);
    // A period no candidate holds.
    r = small_case();
    r.period_s = 2e4;  // beyond longest_period
    r.max_candidates = 5;
    const OptimizeResult p = optimize(testing::walkthrough().design, r);
    EXPECT_EQ(p.outcome, OptimizeOutcome::infeasible);
    // Every one of the candidates asked for is assessed, the start among them.
    EXPECT_EQ(p.stop, OptimizeStop::max_candidates);
    EXPECT_EQ(p.candidates, 5);
    EXPECT_NE(p.message.find("no candidate held the period of 20000 s"), std::string::npos) << p.message;
}

TEST(Optimize, WithNoFieldFreeTheStartIsTheResult) {
    // No range at all, only a constraint on the result, and a range with
    // lo = hi: nothing for the optimiser to move, and the start, assessed,
    // is the answer with its slacks.
    const Suspension start = testing::walkthrough().design;
    const std::map<std::string, Range, std::less<>> cases[] = {{}, {{"yu", {-5.0, 5.0}}}, {{"fl", {10.0, 10.0}}}};
    for (const auto& bounds : cases) {
        OptimizeRequest r = small_case();
        r.bounds = bounds;
        const OptimizeResult o = optimize(start, r);
        const std::string what = bounds.empty() ? "none" : bounds.begin()->first;
        EXPECT_EQ(o.stop, OptimizeStop::nothing_free) << what;
        EXPECT_EQ(o.candidates, 1) << what;
        EXPECT_GT(o.evaluations, 0) << what;
        ASSERT_TRUE(o.start.period_held) << what << ": " << o.start.message;
        // The same figures as one assessment of the start.
        const Candidate k = assess(start, r);
        EXPECT_EQ(o.suspension.xu, k.suspension.xu) << what;
        EXPECT_EQ(o.suspension.th, k.suspension.th) << what;
        EXPECT_EQ(o.best.objective, k.objective) << what;
        EXPECT_NEAR(o.suspension.xu, start.xu, 0.5) << what;
        EXPECT_GT(o.suspension.th, 0.0) << what;
        EXPECT_EQ(o.suspension.em, start.em) << what;
        EXPECT_TRUE(period_mismatch(evaluate(o.suspension), 15.0).holds()) << what;
        ASSERT_FALSE(o.slacks.empty()) << what;
        for (const Slack& sl : o.slacks) EXPECT_TRUE(std::isfinite(sl.slack)) << what << " " << sl.name;
        EXPECT_EQ(o.outcome, feasible_at(o) ? OptimizeOutcome::optimised : OptimizeOutcome::infeasible) << what;
        for (const Move& m : o.moved) {
            if (m.name == "xu") {
                EXPECT_EQ(m.to, k.suspension.xu) << what;
            }
        }
    }
}

TEST(Optimize, WhatTheModelThrowsStopsTheOptimiser) {
    // A caller's cancellation thrown from a model's call: at the start it
    // leaves optimize() as thrown; amid the candidates the run stops there
    // with the best so far (NLopt would otherwise take it for a failure of
    // its own and the run go on or end without a word of why).
    struct Cancelled {};
    const OptimizeResult whole = optimize(testing::walkthrough().design, small_case());
    ASSERT_GT(whole.candidates, 4);
    // The legacy model's evaluate() is called once a candidate.
    for (const int after : {1, whole.candidates / 2}) {
        ModelCalls m = legacy_model();
        int calls = 0;
        m.evaluate = [&calls, after, f = m.evaluate](const Suspension& s) {
            if (++calls >= after) throw Cancelled{};
            return f(s);
        };
        if (after == 1) {
            EXPECT_THROW((void)optimize(testing::walkthrough().design, small_case(), m), Cancelled);
            continue;
        }
        const OptimizeResult o = optimize(testing::walkthrough().design, small_case(), m);
        EXPECT_EQ(calls, after) << "no model's call after the one that threw";
        EXPECT_LT(o.candidates, whole.candidates);
        EXPECT_GE(o.candidates, 1);
        EXPECT_EQ(o.stop, OptimizeStop::gave_up) << to_string(o.stop);
        EXPECT_NE(o.message.find("a model's call threw"), std::string::npos) << o.message;
        EXPECT_TRUE(o.start.period_held);
    }
}

TEST(Optimize, BadRequests) {
    const Suspension start = testing::walkthrough().design;
    struct Case {
        const char* what;
        std::map<std::string, Range, std::less<>> bounds;
        Unknown unknown;
        const char* says;
    };
    const Case cases[] = {
        {"unknown field", {{"zz", {0.0, 1.0}}}, Unknown::section, "no range can be given for \"zz\""},
        {"stock gauge outside", {{"th", {0.1, 0.2}}}, Unknown::width, "start's th 0.0482044 lies outside"},
        {"outside", {{"fl", {11.0, 12.0}}}, Unknown::section, "start's fl 10 lies outside its range [11, 12]"},
        {"empty", {{"fl", {12.0, 11.0}}}, Unknown::section, "range of fl [12, 11] is empty"},
        {"span past a double", {{"fl", {-1e308, 1e308}}}, Unknown::section, "range of fl [-1e+308, 1e+308] spans"},
        {"em", {{"em", {1e6, 3e6}}}, Unknown::section, "no range can be given for \"em\""},
    };
    // Each refused before any evaluation, as the library refuses: a
    // Refusal naming the member of the bounds at fault.
    for (const Case& c : cases) {
        OptimizeRequest r = small_case();
        r.bounds = c.bounds;
        r.unknown = c.unknown;
        int evaluations = 0;
        ModelCalls counted = legacy_model();
        counted.evaluate = [&](const Suspension& s) {
            ++evaluations;
            return legacy_model().evaluate(s);
        };
        try {
            optimize(start, r, counted);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const quelvint::Refusal& e) {
            EXPECT_EQ(e.field, "bounds." + c.bounds.begin()->first) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_EQ(evaluations, 0) << c.what;
    }
    // The limits of the request's numbers, each the workshop's range.
    struct Limit {
        const char* field;
        std::function<void(OptimizeRequest&)> set;
    };
    const Limit limits[] = {
        {"custom", [](OptimizeRequest& r) { r.objective = Objective::custom; }},
        {"min_strain_margin", [](OptimizeRequest& r) { r.min_strain_margin = 0.0; }},
        {"min_clearance", [](OptimizeRequest& r) { r.min_clearance = -0.1; }},
        {"period_band", [](OptimizeRequest& r) { r.period_band = 1.0; }},
        {"max_candidates", [](OptimizeRequest& r) { r.max_candidates = 0; }},
        {"max_seconds", [](OptimizeRequest& r) { r.max_seconds = NAN; }},
        {"xtol", [](OptimizeRequest& r) { r.xtol = 0.0; }},
        {"budget", [](OptimizeRequest& r) { r.budget = 0; }},
        {"global_candidates", [](OptimizeRequest& r) { r.global_candidates = -1; }},
        {"period_s", [](OptimizeRequest& r) { r.period_s = INFINITY; }},
        {"strain_reciprocal", [](OptimizeRequest& r) { r.material.strain_reciprocal = -1.0; }},
    };
    for (const Limit& l : limits) {
        OptimizeRequest r = small_case();
        l.set(r);
        try {
            optimize(start, r);
            ADD_FAILURE() << l.field << ": not refused";
        } catch (const quelvint::Refusal& e) {
            EXPECT_EQ(e.field, l.field) << e.what();
        }
    }
}

TEST(Optimize, ProgressAndACustomObjective) {
    OptimizeRequest r = small_case();
    int calls = 0;
    long long last_evaluations = 0;
    r.progress = [&](const OptimizeProgress& p) {
        ++calls;
        EXPECT_EQ(p.candidates, calls);
        EXPECT_GT(p.evaluations, last_evaluations);
        last_evaluations = p.evaluations;
        EXPECT_NE(p.last, nullptr);
        return calls < 3;  // stop at the third candidate
    };
    const OptimizeResult o = optimize(testing::walkthrough().design, r);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(o.candidates, 3);
    EXPECT_EQ(o.stop, OptimizeStop::progress);
    EXPECT_EQ(o.evaluations, last_evaluations);

    // The widest clearance instead.
    r = small_case();
    r.objective = Objective::custom;
    r.custom = [](const Candidate& k) { return k.clearance; };
    const OptimizeResult c = optimize(testing::walkthrough().design, r);
    ASSERT_TRUE(c.succeeded()) << c.message;
    EXPECT_GT(c.best.clearance, c.start.clearance);
    EXPECT_EQ(c.best.objective, c.best.clearance);
}

}  // namespace
}  // namespace quelvint::workshop

namespace quelvint::workshop {
namespace {

// The 30 s beryllium-copper seismometer (testing::BerylliumCopper) asked
// for a spring no wider than 6 cm with seven fields free: the local search
// alone ends far from it; the global phase finds the region where a
// strongly curved spring on a short arm holds the weight.
struct ThirtySeconds : testing::BerylliumCopper {
    OptimizeRequest request;
    ThirtySeconds() {
        request.mass_kp = 0.5;
        request.period_s = 30.0;
        request.unknown = Unknown::width;
        request.max_candidates = 200;  // the global phase's 80, the rest local
        request.min_flexure_clearance = default_min_flexure_clearance;
        request.bounds = {{"wi", {1.0, 6.0}},  {"wu", {20.0, 40.0}}, {"wo", {-40.0, -20.0}}, {"xo", {6.0, 9.0}},
                          {"yo", {-1.5, 0.0}}, {"fl", {8.0, 14.0}},  {"fk", {40.0, 240.0}},  {"mass_arm", {1.5, 8.0}}};
    }
};

TEST(OptimizeGlobal, FindsTheThirtySecondBerylliumCopperSpring) {
    const ThirtySeconds c;
    const ModelCalls model = model_of(c.options());
    OptimizeRequest local = c.request;
    local.global = GlobalPhase::off;
    const OptimizeResult alone = optimize(c.start, local, model);
    EXPECT_EQ(alone.outcome, OptimizeOutcome::infeasible) << "the local search alone: wi " << alone.suspension.wi;
    EXPECT_EQ(alone.screened, 0);

    const OptimizeResult o = optimize(c.start, c.request, model);
    ASSERT_TRUE(o.succeeded()) << o.message;
    EXPECT_GT(o.screened, 0);
    EXPECT_EQ(o.screened, c.request.global_candidates);
    EXPECT_LE(o.candidates, c.request.max_candidates);
    // Re-evaluated here: the period, the weight, the strain (the instrument's
    // limit is beryllium copper's), the hinge clearance and the proportions.
    const Suspension& s = o.suspension;
    const Evaluation e = evaluate(s, c.options());
    EXPECT_TRUE(period_mismatch(e, 30.0, s.mass_arm).holds()) << e.period().value_or(0.0);
    EXPECT_NEAR(e.mass, 0.5, 1e-6);
    EXPECT_EQ(s.th, 0.015);
    EXPECT_GE(e.rmin / (s.th / (2.0 * physical::material("beryllium_copper").strain_limit)), 1.0 - 1e-9);
    EXPECT_GE(band_margins(s, e, {}, model).least(), 1.0 - 1e-9);
    EXPECT_GE(hinge_clearance(s, e, model).distance, default_min_clearance);
    const FlexureClearance strips = flexure_clearance(s, e, model);
    ASSERT_TRUE(strips.found);
    EXPECT_GE(strips.distance, default_min_flexure_clearance);
    ASSERT_TRUE(o.best.flexure);
    EXPECT_EQ(o.best.flexure_clearance, strips.distance);
    bool said = false;
    for (const Slack& sl : o.slacks) said = said || sl.name == "flexure_clearance";
    EXPECT_TRUE(said) << "the strips' clearance is a constraint";
    EXPECT_LE(s.wi, 6.0);
    EXPECT_LE(s.wi, s.fl);
}

TEST(OptimizeGlobal, IsReproducibleAndStopsThroughTheProgressHook) {
    const ThirtySeconds c;
    const ModelCalls model = model_of(c.options());
    OptimizeRequest r = c.request;
    r.max_candidates = 24;  // twelve screened, the rest local
    const OptimizeResult a = optimize(c.start, r, model);
    const OptimizeResult b = optimize(c.start, r, model);
    EXPECT_EQ(a.screened, 12);
    EXPECT_EQ(a.candidates, b.candidates);
    EXPECT_EQ(a.evaluations, b.evaluations);
    for (const Move& m : a.moved) EXPECT_EQ(*field(b.suspension, m.name), m.to) << m.name;

    // Stopped amid the global phase: the start stands, the stop says why.
    r = c.request;
    r.max_candidates = 400;
    int calls = 0;
    r.progress = [&](const OptimizeProgress& p) {
        ++calls;
        EXPECT_EQ(p.candidates, calls);
        EXPECT_EQ(p.screened, calls - 1);
        return calls < 6;
    };
    const OptimizeResult stopped = optimize(c.start, r, model);
    EXPECT_EQ(stopped.stop, OptimizeStop::progress);
    EXPECT_EQ(stopped.candidates, 6);
    EXPECT_EQ(stopped.screened, 5);
}

}  // namespace
}  // namespace quelvint::workshop
