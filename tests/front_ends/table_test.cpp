// The same inputs through every front end: the library's calls, the HTTP
// API's request handling, a design file through its reader (and Python,
// tests/python/test_design.py, from the same table, tests/data/front_ends.json).
// Each must accept what the others accept and refuse what they refuse, and
// refuse with the library's message: the rule after "<key> = <value>: ",
// which the table holds and which is checked here against refusal().
#include "designfile/design_file.hpp"
#include "explore/api.hpp"
#include "quelvint/workshop.hpp"
#include "serial/json.hpp"

#include "support/example_spring.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelvint {
namespace {

using nlohmann::json;

struct Case {
    std::string name;
    std::string call;                     // mass, design, astatic, period, travel
    std::map<std::string, double> given;  // the request's keys (mass, period, budget, max_angle, points)
    std::string refused;                  // empty: accepted; a range's name; "missing"
    std::string value, message, missing;  // of a refusal
    std::optional<int> points;            // of an accepted travel
    std::optional<double> max_angle;      // likewise
    bool finite() const {
        for (const auto& [key, v] : given)
            if (!std::isfinite(v)) return false;
        return true;
    }
};

// What a front end made of a case: refused with this message, or accepted
// (with the travel's points and widest angle where it made one).
struct Outcome {
    bool refused = false;
    std::string message;
    std::optional<int> points;
    std::optional<double> max_angle;
};

double number_of(const json& v) {
    if (v.is_number()) return v.get<double>();
    const std::string t = v.get<std::string>();
    if (t == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (t == "inf") return std::numeric_limits<double>::infinity();
    if (t == "-inf") return -std::numeric_limits<double>::infinity();
    throw std::runtime_error("front_ends.json: not a number: " + t);
}

std::vector<Case> cases() {
    const std::filesystem::path file =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "front_ends.json";
    std::ifstream in(file);
    const json table = json::parse(in);
    std::vector<Case> out;
    for (const json& c : table.at("cases")) {
        Case k;
        k.name = c.at("name");
        k.call = c.at("call");
        for (const auto& [key, v] : c.at("given").items()) k.given[key] = number_of(v);
        k.refused = c.value("refused", "");
        k.value = c.value("value", "");
        k.message = c.value("message", "");
        k.missing = c.value("missing", "");
        if (c.contains("points")) k.points = c.at("points").get<int>();
        if (c.contains("max_angle")) k.max_angle = c.at("max_angle").get<double>();
        out.push_back(k);
    }
    return out;
}

const Range* range_named(const std::string& name) {
    for (const Range* r : {&budget_range, &mass_range, &period_range, &travel_angle_range, &travel_points_range})
        if (r->name == name) return r;
    return nullptr;
}

std::optional<double> given(const Case& c, const char* key) {
    const auto i = c.given.find(key);
    if (i == c.given.end()) return std::nullopt;
    return i->second;
}

// The library's calls, on their options' defaults where the case gives
// nothing.
Outcome library(const Case& c) {
    const Suspension s = support::example_suspension();
    SearchOptions o;
    if (const auto b = given(c, "budget")) o.budget = static_cast<int>(*b);
    Outcome out;
    try {
        if (c.call == "mass") {
            thickness_search(s, *given(c, "mass"));
        } else if (c.call == "design") {
            design(s, *given(c, "mass"), *given(c, "period"), o);
        } else if (c.call == "astatic") {
            astatic_search(s, o);
        } else if (c.call == "period") {
            period_search(s, *given(c, "period"), o);
        } else {
            TravelOptions t;
            if (const auto a = given(c, "max_angle")) t.max_angle = *a;
            if (const auto n = given(c, "points")) t.points = static_cast<int>(*n);
            const std::vector<TravelPoint> p = travel(s, t);
            out.points = static_cast<int>(p.size());
            out.max_angle = p.back().angle;
        }
    } catch (const std::invalid_argument& e) {
        out.refused = true;
        out.message = e.what();
    }
    return out;
}

const char* path_of(const std::string& call) {
    if (call == "mass") return "/api/mass";
    if (call == "design") return "/api/design";
    if (call == "astatic") return "/api/astatic";
    if (call == "period") return "/api/period";
    return "/api/travel";
}

// The HTTP API's request handling: a 400 is a refusal.
Outcome http(const Case& c) {
    json request;
    for (const std::string_view name : field_names)
        request["suspension"][std::string(name)] = *field(support::example_suspension(), name);
    for (const auto& [key, v] : c.given)
        if (key == "budget" || key == "points")
            request[key] = static_cast<long long>(v);
        else
            request[key] = v;
    const explore::Reply r = explore::handle(path_of(c.call), request.dump());
    const json reply = json::parse(r.body);
    Outcome out;
    out.refused = r.status == 400;
    EXPECT_TRUE(r.status == 200 || r.status == 400) << r.status << " " << r.body;
    if (out.refused) out.message = reply.at("error");
    if (!out.refused && c.call == "travel") {
        out.points = static_cast<int>(reply.at("points").size());
        out.max_angle = reply.at("points").back().at("angle").get<double>();
    }
    return out;
}

// A design file of the case, read by the design files' reader (which
// computes nothing: acceptance is a design read).
Outcome design_file(const Case& c) {
    const char* task = c.call == "design" ? "mass" : c.call.c_str();
    std::string text = "[[design]]\nname = \"case\"\nmodel = \"legacy\"\ntask = \"" + std::string(task) + "\"\n";
    for (const auto& [key, v] : c.given)
        text +=
            key + " = " +
            (key == "budget" || key == "points" ? std::to_string(static_cast<long long>(v)) : designs::toml_number(v)) +
            "\n";
    for (const std::string_view name : field_names)
        text += std::string(name) + " = " + designs::toml_number(*field(support::example_suspension(), name)) + "\n";
    Outcome out;
    try {
        const designs::DesignFile f = designs::parse_design_file(text, "case.toml");
        const designs::Design& d = f.designs.at(0);
        if (c.call == "travel") {
            // The widest angle its travel will reach (one point: the centre).
            out.points = d.points;
            out.max_angle = d.points == 1 ? 0.0 : d.max_angle;
        }
    } catch (const designs::InputError& e) {
        out.refused = true;
        out.message = e.message;
    }
    return out;
}

TEST(FrontEnds, AcceptAndRefuseAlikeWithTheLibrarysMessage) {
    const std::vector<Case> all = cases();
    ASSERT_FALSE(all.empty());
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        const bool refused = !c.refused.empty();
        std::string rule;
        if (refused && c.refused != "missing") {
            const Range* r = range_named(c.refused);
            ASSERT_NE(r, nullptr) << c.refused;
            // The table's wording is the library's.
            const std::string key = c.refused == "mass_kp" ? "mass" : c.refused == "period_s" ? "period" : c.refused;
            const double v = c.given.at(key);
            EXPECT_EQ(refusal(*r, v), c.refused + " = " + c.value + ": " + c.message);
            rule = c.message;
        }
        struct Front {
            const char* name;
            Outcome outcome;
            bool message;  // whether its refusal must carry the library's rule
        };
        std::vector<Front> fronts;
        if (c.refused != "missing") fronts.push_back({"library", library(c), true});
        // JSON holds no NaN and no infinity: such a request is refused as
        // malformed before any key is read.
        fronts.push_back({"HTTP", http(c), c.finite()});
        fronts.push_back({"design file", design_file(c), true});
        for (const Front& f : fronts) {
            SCOPED_TRACE(f.name);
            EXPECT_EQ(f.outcome.refused, refused) << f.outcome.message;
            if (refused && f.message && !rule.empty()) {
                EXPECT_NE(f.outcome.message.find(" = " + c.value + ": " + rule), std::string::npos)
                    << f.outcome.message;
            }
            if (refused && c.refused == "missing") {
                EXPECT_NE(f.outcome.message.find(c.missing), std::string::npos) << f.outcome.message;
            }
            if (!refused && c.points) {
                EXPECT_EQ(f.outcome.points, c.points);
                if (c.max_angle) {
                    EXPECT_EQ(f.outcome.max_angle, c.max_angle);
                }
            }
        }
    }
}

// The workshop's limits, refused alike: the library's validate() throws a
// Refusal naming the field, the HTTP API answers 400 naming the same
// field with the same message, a design file is refused at the key's
// line with it.
TEST(FrontEnds, TheWorkshopsRefusalsNameTheirFieldEverywhere) {
    struct Limit {
        const char* key;
        double value;
        const char* task;                   // the endpoint's
        const char* says;                   // the library's rule
        const char* design_task = nullptr;  // the design file's, where not the endpoint's
    };
    const Limit cases[] = {
        {"min_strain_margin", 0.0, "optimize", "the least strain margin must be finite and above 0"},
        {"min_clearance", -0.5, "optimize", "the least hinge clearance must be finite and at least 0 cm"},
        {"max_seconds", 0.0, "optimize", "the optimiser's time must be finite and above 0 s"},
        {"measured_period", 2000.0, "tune", "the period must be above 0 and at most 1000 s"},
        {"screw_pitch_mm", 0.0, "sheet", "the screws' pitch must be finite and above 0 mm", "build_sheet"},
    };
    const Suspension s = support::example_suspension();
    for (const Limit& c : cases) {
        SCOPED_TRACE(c.key);
        const bool tune = std::string(c.task) == "tune";
        const bool sheet = std::string(c.task) == "sheet";
        // The library.
        std::string library;
        try {
            if (tune) {
                workshop::validate(workshop::TuneRequest{.measured_period = c.value});
            } else if (sheet) {
                workshop::SheetOptions o;
                o.screw_pitch_mm = c.value;
                workshop::build_sheet(s, o);
            } else {
                workshop::OptimizeRequest r;
                r.mass_kp = 3.0;
                r.period_s = 15.0;
                if (std::string(c.key) == "min_strain_margin") r.min_strain_margin = c.value;
                if (std::string(c.key) == "min_clearance") r.min_clearance = c.value;
                if (std::string(c.key) == "max_seconds") r.max_seconds = c.value;
                workshop::validate(r, s);
            }
            ADD_FAILURE() << "the library took it";
        } catch (const Refusal& e) {
            EXPECT_EQ(e.field, c.key);
            library = e.what();
        }
        EXPECT_NE(library.find(c.says), std::string::npos) << library;
        // The HTTP API.
        json request;
        for (const std::string_view name : field_names) request["suspension"][std::string(name)] = *field(s, name);
        request[c.key] = c.value;
        if (tune) {
            request["knob"] = "ax";
        } else if (!sheet) {
            request["mass_kp"] = 3.0;
            request["period_s"] = 15.0;
            request["bounds"] = json::object();
        }
        const explore::Reply r = explore::handle(std::string("/api/") + c.task, request.dump());
        const json reply = json::parse(r.body);
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(reply.value("field", ""), c.key) << r.body;
        EXPECT_EQ(reply.value("error", ""), library);
        // A design file.
        std::string text = "[[design]]\nname = \"case\"\nmodel = \"legacy\"\ntask = \"" +
                           std::string(c.design_task ? c.design_task : c.task) + "\"\n" +
                           (tune || sheet ? "" : "mass = 3.0\nperiod = 15.0\n");
        for (const std::string_view name : field_names)
            text += std::string(name) + " = " + designs::toml_number(*field(s, name)) + "\n";
        text += std::string(c.key) + " = " + designs::toml_number(c.value) + "\n";
        try {
            designs::parse_design_file(text, "case.toml");
            ADD_FAILURE() << "the design file was read";
        } catch (const designs::InputError& e) {
            EXPECT_EQ(e.line, (tune || sheet ? 5 : 7) + field_names.size()) << e.message;
            EXPECT_NE(e.message.find(library), std::string::npos) << e.message;
        }
    }
}

// /api/evaluate answers each model's evaluation as the library's call on
// that model gives it (the seam every other endpoint goes through), the
// physical model's own figures in it.
TEST(FrontEnds, TheEvaluationOfEveryModelIsTheLibrarys) {
    const Suspension s = support::example_suspension();
    for (const Model model : models()) {
        SCOPED_TRACE(to_string(model));
        json request;
        for (const std::string_view name : field_names) request["suspension"][std::string(name)] = *field(s, name);
        request["model"] = to_string(model);
        request["svg"] = false;
        const explore::Reply r = explore::handle("/api/evaluate", request.dump());
        ASSERT_EQ(r.status, 200) << r.body;
        ModelOptions m;
        m.model = model;
        const Evaluation e = evaluate(s, m);
        EXPECT_EQ(json::parse(r.body).at("evaluation"), json::parse(serial::to_json(e, steel_alpha).dump()));
        EXPECT_EQ(e.physical.has_value(), takes_instrument(model));
    }
}

// The physical model's word on a suspension it cannot evaluate reaches the
// reply: a 1 m cylinder 5 cm from the hinge reaches through it.
TEST(FrontEnds, ThePhysicalModelsMessageReachesTheReply) {
    const Suspension s = support::example_suspension();
    json request;
    for (const std::string_view name : field_names) request["suspension"][std::string(name)] = *field(s, name);
    request["model"] = "physical";
    request["instrument"] = {{"mass_shape", "cylinder"}, {"mass_diameter", 100.0}};
    request["svg"] = false;
    for (const char* path : {"/api/evaluate", "/api/readouts"}) {
        SCOPED_TRACE(path);
        json body = request;
        if (std::string(path) == "/api/readouts") body.erase("svg");
        const explore::Reply r = explore::handle(path, body.dump());
        ASSERT_EQ(r.status, 200) << r.body;
        const json e = json::parse(r.body).at("evaluation");
        EXPECT_EQ(e.at("status"), "solve_failed");
        const std::string message = e.at("message").get<std::string>();
        EXPECT_EQ(message.rfind("invalid: ", 0), 0u) << message;
        EXPECT_NE(message.find("reaches through the hinge"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace quelvint
