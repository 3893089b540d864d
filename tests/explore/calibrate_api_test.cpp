// The explorer's calibration in-process: the reply is workshop::calibrate
// called directly (every figure exactly after the JSON round trip), its
// curve the fitted instrument re-evaluated at each setting, the readings'
// refusals name the member at fault, and a fit that runs past the request's
// deadline is given up.
#include "explore/api.hpp"

#include "quelvint/workshop.hpp"
#include "support/suspension_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <string>

namespace quelvint::explore {
namespace {

using nlohmann::json;
using support::suspension_json;

// The 20 s seismometer of examples/design/calibrate_20s.toml and its flexure.
Suspension seismometer() {
    Suspension s;
    s.xu = -2.100676123657892;
    s.yu = -0.4190188219273406;
    s.wu = 30.0;
    s.xo = 7.625;
    s.yo = -0.71;
    s.wo = -30.0;
    s.fl = 10.0;
    s.fk = 64.0;
    s.wi = 16.52197499174889;
    s.th = 0.018657341184228238;
    s.em = 2100615.3987345323;
    s.xki = -4.16355184354423;
    s.yki = 0.21257426205154192;
    s.di = 7.19115626531113;
    return s;
}
const json flexure = {{"flexure_modulus", 2100615.3987345323},
                      {"flexure_poisson", 0.29},
                      {"flexure_width", 1.0},
                      {"flexure_length", 0.5},
                      {"flexure_thickness", 0.005}};
workshop::ModelCalls model() {
    physical::Instrument in;
    in.flexure = physical::CrossedFlexure{2100615.3987345323, 0.29, 1.0, 0.5, 0.005, 2};
    return workshop::physical_model(in);
}

json request() {
    return {{"suspension", suspension_json(seismometer())},
            {"readings",
             {{{"setting", 0.150}, {"period", 13.61}},
              {{"setting", 0.185}, {"period", 20.58}},
              {{"setting", 0.200}, {"period", 30.71}},
              {{"setting", 0.250}, {"period", nullptr}}}},
            {"target_period", 20.0},
            {"period_precision", 5e-4},
            {"model", "physical"},
            {"instrument", flexure}};
}

TEST(ExploreCalibrate, TheReplyIsTheLibrarysCalibrationWithItsFittedCurve) {
    const Reply r = handle("/api/calibrate", request().dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json j = json::parse(r.body);
    workshop::CalibrationRequest q;
    q.readings = {{0.150, 13.61, std::nullopt},
                  {0.185, 20.58, std::nullopt},
                  {0.200, 30.71, std::nullopt},
                  {0.250, std::nullopt, std::nullopt}};
    q.target_period = 20.0;
    q.period_precision = 5e-4;
    const workshop::Calibration c = workshop::calibrate(seismometer(), q, model());
    ASSERT_TRUE(c.succeeded()) << c.message;
    EXPECT_EQ(j.at("outcome"), "calibrated");
    EXPECT_EQ(j.at("model"), "physical");
    EXPECT_EQ(j.at("setting").get<double>(), c.setting);
    EXPECT_EQ(j.at("setting_uncertainty").get<double>(), c.setting_uncertainty);
    ASSERT_EQ(j.at("residuals").size(), 4u);
    EXPECT_EQ(j.at("residuals").at(0).at("measured_fr2").get<double>(), 1.0 / (13.61 * 13.61));
    EXPECT_TRUE(j.at("residuals").at(3).at("measured").is_null());
    // The curve spans the readings and is the fitted instrument re-evaluated:
    // at each point the design with the tilt there plus the offset.
    const json& curve = j.at("curve");
    ASSERT_EQ(curve.size(), static_cast<std::size_t>(workshop::default_calibration_curve_points));
    EXPECT_LT(curve.front().at("setting").get<double>(), 0.150);
    EXPECT_GT(curve.back().at("setting").get<double>(), 0.250);
    for (const std::size_t i : {std::size_t{0}, std::size_t{20}, std::size_t{40}}) {
        Suspension s = seismometer();
        s.ax = curve.at(i).at("setting").get<double>() + c.unknowns.at(0).value;
        const Evaluation e = model().evaluate(s);
        if (curve.at(i).at("fr2").is_null()) continue;
        EXPECT_EQ(curve.at(i).at("fr2").get<double>(), e.fr2) << i;
    }
}

TEST(ExploreCalibrate, RefusesReadingsThatAreNoReadings) {
    const struct {
        const char* name;
        json readings;
        const char* says;
    } cases[] = {
        {"not a list", 3, "\"readings\" must be a list"},
        {"not an object", {{0.1, 20.0}}, "\"readings[0]\" must be an object"},
        {"a string period", {{{"setting", 0.1}, {"period", "20"}}}, "\"period\" must be a number"},
        {"a member of its own", {{{"setting", 0.1}, {"periods", 20.0}}}, "unknown member \"periods\""},
        {"no setting", {{{"period", 20.0}}}, "\"setting\" is missing"},
        {"too few", json::array(), "1 unknown needs at least 1 reading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json q = request();
        q["readings"] = c.readings;
        const Reply r = handle("/api/calibrate", q.dump());
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_NE(json::parse(r.body).at("error").get<std::string>().find(c.says), std::string::npos) << r.body;
        EXPECT_EQ(json::parse(r.body).at("field"), "readings") << r.body;
    }
    json q = request();
    q["unknowns"] = {"offset", "wi"};
    EXPECT_EQ(handle("/api/calibrate", q.dump()).status, 400);
}

TEST(ExploreCalibrate, OneThatRunsPastTheDeadlineIsGivenUp) {
    Limits quick;
    quick.deadline = std::chrono::milliseconds(0);
    const Reply r = handle("/api/calibrate", request().dump(), quick);
    EXPECT_EQ(r.status, 503) << r.body;
    EXPECT_NE(r.body.find("the calibration"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace quelvint::explore
