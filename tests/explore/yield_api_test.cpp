// /api/yield: the workshop's yield study on the request's tolerances, every
// build's figures as the library gives them, and its refusals in the
// library's words; the optimiser's objective "yield" on the same request.
#include "explore/api.hpp"
#include "quelvint/workshop.hpp"
#include "serial/json.hpp"
#include "support/example_spring.hpp"
#include "support/suspension_json.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvint::explore {
namespace {

using nlohmann::json;

const Suspension& vertical20() {
    static const Suspension s = [] {
        Suspension v = support::example_suspension();
        v.ax = 0.0;
        return design(v, 1.0, 20.0).design;
    }();
    return s;
}

json request() {
    return {{"suspension", support::suspension_json(vertical20())},
            {"tolerances", {{"xu", 4e-5}, {"wo", {"normal", 1e-3}}}},
            {"builds", 120},
            {"seed", 3},
            {"knob_range", {-0.03, 0.03}}};
}

workshop::YieldRequest library_request() {
    workshop::YieldRequest r;
    r.tolerances = {{"xu", workshop::Scatter::uniform, 4e-5}, {"wo", workshop::Scatter::normal, 1e-3}};
    r.builds = 120;
    r.seed = 3;
    r.knob_range = {-0.03, 0.03};
    return r;
}

TEST(ExploreYield, IsTheWorkshopsStudyBuildForBuild) {
    const Reply r = handle("/api/yield", request().dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json j = json::parse(r.body);
    const workshop::YieldStudy y = workshop::yield_study(vertical20(), library_request());
    EXPECT_EQ(j["fraction_tunable"].get<double>(), y.fraction_tunable);
    EXPECT_EQ(j["fraction_unstable"].get<double>(), y.fraction_unstable);
    ASSERT_EQ(j["settings"].size(), y.settings.size());
    for (std::size_t i = 0; i < y.settings.size(); ++i) {
        if (std::isnan(y.settings[i]))
            EXPECT_TRUE(j["settings"][i].is_null()) << i;
        else
            EXPECT_EQ(j["settings"][i].get<double>(), y.settings[i]) << i;
    }
    EXPECT_EQ(j["model"], "legacy");
    EXPECT_EQ(j["shares"][0]["field"], y.shares[0].field);
}

TEST(ExploreYield, RefusalsAreTheLibrarys) {
    const std::pair<json, std::string> cases[] = {
        {{{"tolerances", {{"xx", 1e-3}}}}, "no built field is named 'xx'"},
        {{{"tolerances", {{"xu", {"gauss", 1e-3}}}}}, "the scatter must be"},
        {{{"knob", "trim"}}, "the trim weight cannot be the knob"},
        {{{"builds", 0}}, "builds"},
        {{{"builds", 200000}}, "at most 100000 are built in one request"},
    };
    for (const auto& [change, says] : cases) {
        json q = request();
        q.update(change);
        const Reply r = handle("/api/yield", q.dump());
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_NE(r.body.find(says), std::string::npos) << r.body;
    }
}

TEST(ExploreYield, TheOptimisersObjectiveIsTheFractionTunable) {
    json q = {{"suspension", support::suspension_json(vertical20())},
              {"mass", 1.0},
              {"period", 20.0},
              {"min_strain_margin", 0.1},
              {"bounds", {{"wo", {-31.0, -29.0}}}},
              {"max_candidates", 4},
              {"objective", "yield"}};
    json study = request();
    study.erase("suspension");
    q["yield"] = study;
    const Reply r = handle("/api/optimize", q.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json j = json::parse(r.body);
    const Suspension best = j["best"]["suspension"].get<Suspension>();
    EXPECT_EQ(j["best"]["objective"].get<double>(), workshop::yield_study(best, library_request()).fraction_tunable);
    q.erase("yield");
    const Reply refused = handle("/api/optimize", q.dump());
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_NE(refused.body.find("the yield objective needs"), std::string::npos) << refused.body;
}

}  // namespace
}  // namespace quelvint::explore
