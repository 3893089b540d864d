// The explorer's API in-process: its replies against the library called
// directly (every number compared exactly, after the JSON round trip), its
// picture against the one quelvint-plot draws for the same leaf.in line, and
// every kind of request it must refuse.
#include "explore/api.hpp"
#include "explore/instrument.hpp"

#include "driver/run.hpp"
#include "plot/svg.hpp"
#include "support/example_spring.hpp"
#include "support/suspension_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace quelvint::explore {
using namespace legacy;
namespace {

using nlohmann::json;
using support::example_suspension;
using support::suspension_json;

// Sends the request as text and parses the reply's text, so numbers pass through decimal notation
// in both directions. The status is checked with EXPECT, which lets a refused request still return
// its error body to the caller. nlohmann writes a NaN or an infinity as null, so bodies with such
// literals cannot be made here and are given to handle() as raw text.
json call(const std::string& path, const json& request, int expected_status = 200) {
    const Reply r = handle(path, request.dump());
    EXPECT_EQ(r.status, expected_status) << path << " " << request.dump() << " -> " << r.body;
    // Parsing throws on a body that is not JSON, which fails the test; refusals must therefore be
    // JSON as well.
    return json::parse(r.body);
}

// A JSON number that the library gave as a double: null stands for a value
// that is not finite.
void expect_number(const json& j, double v, const std::string& what) {
    // NaN and both infinities are expected alike as null, because JSON has no notation for them.
    // Callers use this by passing NaN for an optional that is empty.
    if (!std::isfinite(v)) {
        EXPECT_TRUE(j.is_null()) << what;
        return;
    }
    // A failed ASSERT leaves only this helper, not the calling test: get<double>() below is then
    // not tried on a value of another type, and the caller's remaining figures are still compared.
    ASSERT_TRUE(j.is_number()) << what << ": " << j.dump();
    // Exact equality and no tolerance: nlohmann prints a double with enough digits to read back
    // the same value, so a difference means that the reply was computed or rounded differently.
    EXPECT_EQ(j.get<double>(), v) << what;
}

// Compares a reply with an Evaluation obtained straight from the library. alpha enters only the
// two per-kelvin figures and must be the value the request was answered with: steel_alpha where
// the request gave none.
void expect_evaluation(const json& j, const Evaluation& e, double alpha) {
    EXPECT_EQ(j.at("status"), to_string(e.status));
    // The index is compared even after a converged solve, unlike the angle, which is then expected
    // as null.
    EXPECT_EQ(j.at("failed_index"), e.failed_index);
    // A failed angle only where a solve failed.
    expect_number(j.at("failed_angle"), e.converged() ? std::nan("") : e.failed_angle, "failed_angle");
    // The names serve both as JSON keys and as failure messages. An empty drift is turned into NaN
    // so that expect_number asks for null; the other entries are plain doubles which may
    // themselves be non-finite.
    const std::pair<const char*, double> figures[] = {
        {"fr2", e.fr2},
        {"nlin1", e.nlin1},
        {"nlin2", e.nlin2},
        {"xo", e.xo},
        {"yo", e.yo},
        {"wo", e.wo},
        {"xfrc", e.xfrc},
        {"yfrc", e.yfrc},
        {"torq", e.torq},
        {"rmax", e.rmax},
        {"rmin", e.rmin},
        {"rlim", e.rlim},
        {"mass", e.mass},
        {"mass_energy", e.mass_energy},
        {"masslim", e.masslim},
        {"strain_margin", e.strain_margin()},
        {"drift_per_kelvin", e.drift_per_kelvin(alpha).value_or(std::nan(""))},
        {"mass_trim_per_kelvin", e.mass_trim_per_kelvin(alpha)}};
    // at() throws when the member is absent, so a figure left out of the reply fails the test and
    // is not mistaken for one that is null.
    for (const auto& [name, value] : figures) expect_number(j.at(name), value, name);
    EXPECT_EQ(j.at("blf_calls"), e.blf_calls);
    EXPECT_EQ(j.at("overstrained"), e.overstrained());
    if (e.period())
        expect_number(j.at("period"), *e.period(), "period");
    else
        EXPECT_TRUE(j.at("period").is_null());
    // The library's loads set the count; at(k) throws if the reply has fewer.
    for (std::size_t k = 0; k < e.loads.size(); ++k) {
        expect_number(j.at("loads").at(k).at("xk"), e.loads[k].xk, "xk");
        expect_number(j.at("loads").at(k).at("d"), e.loads[k].d, "d");
    }
}

// Works on its own copy, so one base suspension can serve for a whole series of values. As in
// suspension_json, the name has to be one that field() knows.
Suspension with(Suspension s, std::string_view name, double v) {
    *field(s, name) = v;
    return s;
}

// Each case is evaluated twice, once through the JSON interface and once by calling evaluate() on
// the same struct. Any digit lost on the way in or out shows as an unequal figure.
TEST(ExploreEvaluate, RepliesEqualTheLibraryBitForBit) {
    // The example, values with no short decimal form, a longer arm, an
    // unstable geometry (no period) and a spring the solves cannot fit.
    struct Case {
        const char* name;
        Suspension s;
        // Sent with the request and handed to expect_evaluation as well; the two must agree or the
        // drift and trim figures would differ.
        double alpha;
    };
    Suspension long_arm = example_suspension();
    // The other cases keep the arm that example_suspension gives, 5.0; this one shows that an arm
    // sent in the request reaches the evaluation.
    long_arm.mass_arm = 7.25;
    // In "thirds" the values are -1.8 - 1/3 = -2.1333... and -0.6 + 0.1/7 = -0.585714..., which
    // would come back changed if they were written with only a few digits.
    const Case cases[] = {
        {"example", example_suspension(), steel_alpha},
        {"thirds", example_suspension(-1.8 - 1.0 / 3.0, -0.6 + 0.1 / 7.0), constant_modulus_alpha},
        {"long arm", long_arm, -1.5e-4},
        {"unstable", example_suspension(-2.0), steel_alpha},
        {"cannot fit", support::design_suspension(), steel_alpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json reply = call("/api/evaluate", {{"suspension", suspension_json(c.s)}, {"alpha", c.alpha}});
        const Evaluation e = evaluate(c.s);
        expect_evaluation(reply.at("evaluation"), e, c.alpha);
        // The suspension comes back as it was sent.
        for (std::string_view name : field_names)
            EXPECT_EQ(reply.at("suspension").at(std::string(name)).get<double>(), *field(c.s, name)) << name;
    }
    // Sent without alpha, which is thus optional. The member must be there and be null; at() would
    // throw if it were left out.
    EXPECT_TRUE(call("/api/evaluate", {{"suspension", suspension_json(support::design_suspension())}})
                    .at("evaluation")
                    .at("period")
                    .is_null());
}

TEST(ExploreEvaluate, PictureIsTheOneQuelvintPlotDrawsForTheSameLine) {
    // examples/leaf.in holds the example suspension; the legacy run of that
    // line, observed as quelvint-plot observes it, draws the reference.
    std::istringstream in("1 -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84\n0\n");
    // The run needs its three output streams, but only the observer's picture is used here.
    std::ostringstream console, file, diag;
    std::string reference;
    // The observer draws from the line's final suspension and its evaluation. The input has one
    // suspension followed by the stop line, so a single picture is kept; with more lines, the last
    // would overwrite the others.
    run(in, console, file, diag, [&](const LineReport& line) {
        reference = plot::standalone_svg(plot::make_panel(line.final, line.evaluation));
    });
    // Without this, an observer that was not called would leave an empty reference, and the
    // comparison below would fail with a less telling message.
    ASSERT_FALSE(reference.empty());
    const json reply = call("/api/evaluate", {{"suspension", suspension_json(example_suspension())}});
    // The texts are compared character by character. This holds only while the fields in the line
    // above and the values of example_suspension are the same; change one and the other has to
    // follow.
    EXPECT_EQ(reply.at("svg").get<std::string>(), reference);
    // The request before this one did not mention svg and got a picture, so drawing is the
    // default; false removes the member altogether and does not leave it empty.
    EXPECT_FALSE(
        call("/api/evaluate", {{"suspension", suspension_json(example_suspension())}, {"svg", false}}).contains("svg"));
}

// Runs the search under both shapes with the same budget of 9 on both sides, and compares the path
// (the passes) as well as the result.
TEST(ExploreSearch, AstaticReplyIsTheLibrarySearch) {
    for (const char* shape : {"given", "circular_arc"}) {
        SCOPED_TRACE(shape);
        // The two shapes start from different suspensions, so the second search is not a repeat of
        // the first from the same point.
        const Suspension s = std::string(shape) == "given" ? example_suspension() : example_suspension(-2.5, -0.9);
        const json reply = call("/api/astatic", {{"suspension", suspension_json(s)}, {"shape", shape}, {"budget", 9}});
        const SearchResult r = astatic_search(s, 9, std::string(shape) == "given" ? Shape::given : Shape::circular_arc);
        EXPECT_EQ(reply.at("stop"), to_string(r.stop));
        EXPECT_EQ(reply.at("budget_left"), r.budget_left);
        // ASSERT and not EXPECT, because the loop below indexes both lists by the library's count.
        ASSERT_EQ(reply.at("passes").size(), r.passes.size());
        for (std::size_t i = 0; i < r.passes.size(); ++i) {
            // The figures of a pass may be non-finite, so they go through expect_number and not
            // through get<double>().
            expect_number(reply["passes"][i]["xu"], r.passes[i].xu, "pass xu");
            expect_number(reply["passes"][i]["fr2"], r.passes[i].fr2, "pass fr2");
            expect_number(reply["passes"][i]["nlin"], r.passes[i].nlin, "pass nlin");
        }
        for (std::string_view name : field_names)
            expect_number(reply.at("end").at(std::string(name)), *field(r.end, name), std::string(name));
        // No alpha was sent, so the figures must be those for steel_alpha.
        expect_evaluation(reply.at("final"), r.final, steel_alpha);
    }
}

TEST(ExploreSweep, EveryPointIsTheEvaluationOfItsSuspension) {
    const Suspension s = example_suspension();
    // Seven points make six steps over 0.3, so 0.05 apart: -2.0, -1.95 and so on up to -1.7.
    const json reply =
        call("/api/sweep",
             {{"suspension", suspension_json(s)}, {"field", "xu"}, {"from", -2.0}, {"to", -1.7}, {"points", 7}});
    // A reference into reply, which outlives it.
    const json& points = reply.at("points");
    ASSERT_EQ(points.size(), 7u);
    int unstable = 0;
    EXPECT_EQ(points[0]["value"].get<double>(), -2.0);
    EXPECT_EQ(points[6]["value"].get<double>(), -1.7);  // the end itself, not a sum that misses it
    for (const json& p : points) {
        // The suspension is built from the value that the reply itself states. The test thus need
        // not repeat the step arithmetic of the sweep, where a different rounding of a middle
        // point would make the figures unequal.
        const Evaluation e = evaluate(with(s, "xu", p["value"].get<double>()));
        expect_number(p["fr2"], e.fr2, "fr2");
        expect_number(p["strain_margin"], e.strain_margin(), "strain_margin");
        expect_number(p["mass"], e.mass, "mass");
        // No restoring force, no drift: -2.0 cm gives fr2 < 0.
        unstable += e.fr2 < 0.0 ? 1 : 0;
        expect_number(p["drift_per_kelvin"], e.drift_per_kelvin().value_or(std::nan("")), "drift_per_kelvin");
        if (e.period())
            expect_number(p["period"], *e.period(), "period");
        else
            EXPECT_TRUE(p["period"].is_null());
    }
    // Makes sure that the range really reaches unstable geometries; otherwise the expectations of
    // null above would pass without having been tried.
    EXPECT_GT(unstable, 0);
}

TEST(ExploreSweep, OneThatRunsPastTheDeadlineIsGivenUp) {
    Limits quick;
    // A deadline of zero has passed by the time work begins, so the outcome does not depend on how
    // fast the machine is.
    quick.deadline = std::chrono::milliseconds(0);
    const json request = {{"suspension", suspension_json(example_suspension())},
                          {"field", "yu"},
                          {"from", -0.7},
                          {"to", -0.5},
                          {"points", 200}};
    // The limits are an optional third argument; the other tests leave it out and run under the
    // defaults.
    const Reply r = handle("/api/sweep", request.dump(), quick);
    // Nothing was wrong with the request: the machine was too slow for it
    // just now, and a client may ask again.
    EXPECT_EQ(r.status, 503);
    // The batch is cancelled at the deadline: it says how far it got.
    const std::string error = json::parse(r.body).at("error").get<std::string>();
    // The phrase is 15 characters long with its last space, so the count begins at after + 15.
    // std::stoul stops at the first character that is not a digit: from "given up after 3 of 200
    // points" it would read 3.
    const std::size_t after = error.find("given up after ");
    ASSERT_NE(after, std::string::npos) << r.body;
    // Below 200 proves that the sweep was cut short and did not finish before being refused.
    EXPECT_LT(std::stoul(error.substr(after + 15)), 200u) << r.body;
    EXPECT_NE(error.find(" of 200 points"), std::string::npos) << r.body;
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "Retry-After");
    // The header is read as a whole number of seconds. Zero would tell the client to ask again at
    // once.
    EXPECT_GE(std::stoi(r.headers[0].second), 1);
}

// Each request is refused with 400, a message that says what is wrong and,
// where one member is at fault, its name.
TEST(ExploreRefuses, MalformedOrImpossibleRequests) {
    const std::string good = suspension_json(example_suspension()).dump();
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // A design file of the example suspension with more lines after it.
    auto toml = [](const std::string& more) {
        std::string text = "[[design]]\n";
        for (std::string_view name : field_names)
            text += std::string(name) + " = " + json(*field(example_suspension(), name)).dump() + "\n";
        return json{{"text", text + more}}.dump();
    };
    const std::string sweep = "{\"suspension\": " + good + ", \"field\": \"xu\", ";
    struct Case {
        const char* name;
        const char* path;
        std::string body;
        std::string message;  // a part of the message
        const char* field;    // "" when the request as a whole is at fault
    };
    const Case cases[] = {
        {"not JSON", "/api/evaluate", "{\"suspension\": ", "malformed JSON", ""},
        {"trailing text", "/api/evaluate", "{\"suspension\": " + good + "} x", "malformed JSON", ""},
        {"NaN literal", "/api/evaluate", "{\"suspension\": " + replace("-1.8", "NaN") + "}", "malformed JSON", ""},
        {"Infinity literal", "/api/evaluate", "{\"suspension\": " + replace("-1.8", "-Infinity") + "}",
         "malformed JSON", ""},
        {"overflowing number", "/api/evaluate", "{\"suspension\": " + replace("-1.8", "1e999") + "}", "number overflow",
         ""},
        {"NaN as a string", "/api/evaluate", "{\"suspension\": " + replace("-1.8", "\"NaN\"") + "}", "must be a number",
         "xu"},
        {"number as a string", "/api/evaluate", "{\"suspension\": " + replace("-1.8", "\"-1.8\"") + "}",
         "must be a number", "xu"},
        {"boolean", "/api/evaluate", "{\"suspension\": " + replace("-1.8", "true") + "}", "must be a number", "xu"},
        {"unknown field", "/api/evaluate", "{\"suspension\": " + replace("\"xu\"", "\"xuu\":1,\"xu\"") + "}",
         "unknown member \"xuu\"", "xuu"},
        {"unknown member", "/api/evaluate", "{\"suspension\": " + good + ", \"alpah\": 1e-5}",
         "unknown member \"alpah\"", "alpah"},
        {"missing field", "/api/evaluate", "{\"suspension\": " + replace("\"th\":0.05,", "") + "}", "\"th\" is missing",
         "th"},
        {"missing suspension", "/api/evaluate", "{}", "\"suspension\" is missing", "suspension"},
        {"array", "/api/evaluate", "[1, 2]", "must be a JSON object", ""},
        {"zero thickness", "/api/evaluate", "{\"suspension\": " + replace("\"th\":0.05", "\"th\":0") + "}",
         "thickness of the spring must be above 0", "th"},
        {"negative length", "/api/evaluate", "{\"suspension\": " + replace("\"fl\":10.0", "\"fl\":-10") + "}",
         "length of the spring must be above 0", "fl"},
        {"no arm", "/api/evaluate", "{\"suspension\": " + replace("\"mass_arm\":5.0", "\"mass_arm\":0") + "}",
         "distance of the mass", "mass_arm"},
        {"budget zero", "/api/astatic", "{\"suspension\": " + good + ", \"budget\": 0}",
         refusal(budget_range, 0, "budget"), "budget"},
        {"budget fraction", "/api/astatic", "{\"suspension\": " + good + ", \"budget\": 2.5}", "whole number",
         "budget"},
        {"unknown shape", "/api/astatic", "{\"suspension\": " + good + ", \"shape\": \"arc\"}", "\"circular_arc\"",
         "shape"},
        {"period not positive", "/api/period", "{\"suspension\": " + good + ", \"period\": -15}", "must be above 0 s",
         "period"},
        {"duplicate field", "/api/evaluate", "{\"suspension\": " + replace("\"xu\"", "\"xu\":-1.9,\"xu\"") + "}",
         "\"xu\" is given twice", "xu"},
        {"duplicate member", "/api/evaluate", "{\"svg\": true, \"suspension\": " + good + ", \"svg\": false}",
         "\"svg\" is given twice", "svg"},
        {"huge sweep", "/api/sweep",
         "{\"suspension\": " + good + ", \"field\": \"xu\", \"from\": -2, \"to\": -1, \"points\": 10000000}",
         "a sweep of 10000000 points would run too long", "points"},
        {"sweep one point over", "/api/sweep", sweep + "\"from\": -2, \"to\": -1, \"points\": 2002}",
         "a sweep of 2002 points", "points"},
        {"sweep wider than a double", "/api/sweep", sweep + "\"from\": 1e308, \"to\": -1e308, \"points\": 3}",
         "more than a double holds", "to"},
        {"sweep overflowing between its ends", "/api/sweep", sweep + "\"from\": -8e307, \"to\": 8e307, \"points\": 5}",
         "point 3 of the sweep", "to"},
        {"sweep of no field", "/api/sweep",
         "{\"suspension\": " + good + ", \"field\": \"xx\", \"from\": -2, \"to\": -1, \"points\": 5}",
         "no suspension field", "field"},
        {"sweep through zero thickness", "/api/sweep",
         "{\"suspension\": " + good + ", \"field\": \"th\", \"from\": 0.05, \"to\": -0.05, \"points\": 5}",
         "thickness of the spring must be above 0", "from"},
        {"travel too wide", "/api/travel", "{\"suspension\": " + good + ", \"max_angle\": 2}",
         refusal(travel_angle_range, 2, "max_angle"), "max_angle"},
        {"TOML syntax", "/api/toml/read", "{\"text\": \"[[design]]\\nxu = = 1\\n\"}", "TOML line 2, column 6", "text"},
        {"TOML unknown key", "/api/toml/read", "{\"text\": \"[[design]]\\ntk = 0.05\\n\"}",
         "unknown key 'tk', did you mean 'th'?", "text"},
        {"TOML fields outside a design", "/api/toml/read", "{\"text\": \"xu = -1.8\\n\"}",
         "TOML line 1, column 1: 'xu' belongs in a [[design]] table", "text"},
        {"TOML missing field", "/api/toml/read", "{\"text\": \"[[design]]\\nxu = -1.8\\n\"}",
         "design 'design 1' lacks yu", "text"},
        {"TOML period zero", "/api/toml/read", toml("period = 0\n"), "period = 0: the target period", "text"},
        {"TOML period negative", "/api/toml/read", toml("period = -15.0\n"), "period = -15:", "text"},
        {"TOML period NaN", "/api/toml/read", toml("period = nan\n"), "period = nan", "text"},
        {"TOML mass zero", "/api/toml/read", toml("mass = 0.0\n"), "the target mass must be", "text"},
        {"TOML alpha infinite", "/api/toml/read", toml("alpha = -inf\n"), "alpha = -inf: must be a finite", "text"},
        {"TOML arm infinite", "/api/toml/read", toml("mass_arm = inf\n"), "mass_arm = inf", "text"},
        // What quelvint-design refuses, the page refuses by the same words.
        {"TOML unknown task", "/api/toml/read", toml("task = \"evalute\"\n"), "did you mean 'evaluate'?", "text"},
        {"TOML later design faulty", "/api/toml/read", toml("[[design]]\nxu = 1\n"), "lacks yu", "text"},
        // A field only the sweep gives: the page has no value to show.
        {"TOML swept field without a value", "/api/toml/read",
         [&] {
             std::string text = json::parse(toml("")).at("text").get<std::string>();
             text.erase(text.find("xu = -1.8\n"), 10);
             return json{{"text", text + "[design.sweep]\nxu = [-1.8, -1.9]\n"}}.dump();
         }(),
         "gives no xu (its sweep sets it)", "text"},
        // Beyond every design file: refused before the TOML parser, whose
        // recursion follows the key's parts (32,000 of them overflowed the
        // stack of the server's thread).
        {"TOML key of 32000 parts", "/api/toml/read",
         [] {
             std::string key = "a";
             for (int i = 1; i < 32000; ++i) key += ".a";
             return json{{"text", "[" + key + "]\n"}}.dump();
         }(),
         "TOML line 1, column 2: a key of more than 32 parts", "text"},
        {"leaf line without a spring", "/api/leaf/read", "{\"text\": \"1 -1.80-0.6030.00\"}",
         "line 1: fl: the length of the spring must be above 0", "text"},
        {"oversized", "/api/evaluate", "{\"suspension\": " + good + "}" + std::string(64 * 1024, ' '),
         "over the limit of 65536 bytes", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = handle(c.path, c.body);
        EXPECT_EQ(r.status, 400) << r.body;
        const json j = json::parse(r.body);
        EXPECT_NE(j.at("error").get<std::string>().find(c.message), std::string::npos) << r.body;
        if (*c.field)
            EXPECT_EQ(j.value("field", ""), c.field) << r.body;
        else
            EXPECT_FALSE(j.contains("field")) << r.body;
    }
}

// The page builds its form from /api/parameters: what that lists is what
// the requests take, no more and no less, and its rules are those the
// requests keep.
TEST(ExploreParameters, TheFormsTableIsWhatTheRequestsTake) {
    // The list is copied out of the temporary reply; a reference to it would dangle after this
    // statement.
    const json listed = call("/api/parameters", json::object()).at("parameters");
    json everything = suspension_json(example_suspension());
    // Equal sizes together with the check that each listed name is known catch a parameter on one
    // side only: a field missing from the list changes the size, a foreign one fails the lookup.
    ASSERT_EQ(listed.size(), everything.size());
    int leaf = 0;
    for (const json& p : listed) {
        const std::string name = p.at("name");
        ASSERT_TRUE(everything.contains(name)) << name;
        json without = everything;
        without.erase(name);
        // A null fallback marks a required parameter: leaving it out must be refused by name.
        // Otherwise the request is accepted, and the suspension that comes back must show the
        // listed fallback in its place.
        if (p.at("fallback").is_null()) {
            const json r = call("/api/evaluate", {{"suspension", without}, {"svg", false}}, 400);
            EXPECT_EQ(r.at("field"), name);
        } else {
            const json r = call("/api/evaluate", {{"suspension", without}, {"svg", false}});
            EXPECT_EQ(r.at("suspension").at(name), p.at("fallback")) << name;
        }
        // One parameter at a time is set to zero while the others keep good values, so a refusal
        // can only come from this one. For a parameter not marked positive, zero must be accepted
        // with 200, whatever the solve makes of it.
        json zero = everything;
        zero[name] = 0.0;
        const Reply r = handle("/api/evaluate", json{{"suspension", zero}, {"svg", false}}.dump());
        EXPECT_EQ(r.status, p.at("positive").get<bool>() ? 400 : 200) << name << ": " << r.body;
        if (p.at("positive").get<bool>()) {
            EXPECT_NE(r.body.find(p.at("noun").get<std::string>() + " must be above 0"), std::string::npos) << r.body;
        }
        if (!p.at("leaf_field").is_null()) {
            // The leaf fields must be numbered 0, 1, 2 and so on in the order listed. The
            // increment is inside the macro, which evaluates its arguments once.
            EXPECT_EQ(p.at("leaf_field"), leaf++) << name;
        }
    }
    // Fifteen leaf fields, numbers 0 to 14, as many as a leaf.in line has after its option.
    EXPECT_EQ(leaf, 15);
}

// An unknown path is 404, unlike the 400 of a bad body. The two paths are a near miss and a bare
// prefix, so a match on only the start of a name would be noticed.
TEST(ExploreRefuses, NothingBeyondTheEndpoints) {
    EXPECT_EQ(handle("/api/evaluat", "{}").status, 404);
    EXPECT_EQ(handle("/api/", "{}").status, 404);
}

// A member of the wrong type is named by its type, never copied into the
// message: an array nested thousands deep would be written out again,
// recursively, and overflow the stack.  Such nesting is refused on reading.
TEST(ExploreRefuses, WrongTypesAreNamedNotCopied) {
    const std::string good = suspension_json(example_suspension()).dump();
    // Puts any JSON text in place of the four characters -1.8, the value of xu.
    const auto with_xu = [&](const std::string& value) {
        std::string s = good;
        const std::size_t at = s.find("-1.8");
        return "{\"suspension\": " + s.replace(at, 4, value) + "}";
    };
    // The brackets balance, so this is well-formed JSON and only its depth can be refused.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    struct Case {
        const char* name;
        std::string body;
        const char* message;
        const char* field;
    };
    // The nested cases expect no field, even where the nesting stands in xu: the depth is refused
    // on reading, before a member can be blamed.
    const Case cases[] = {
        {"array", with_xu("[1, 2, 3]"), "\"xu\" must be a number, not an array", "xu"},
        {"object", with_xu("{\"v\": -1.8}"), "\"xu\" must be a number, not an object", "xu"},
        {"string", with_xu("\"-1.8\""), "\"xu\" must be a number, not a string", "xu"},
        {"null", with_xu("null"), "\"xu\" must be a number, not null", "xu"},
        {"nested 5000 deep in a number", with_xu(deep), "nested more than 64 deep", ""},
        {"nested 5000 deep", deep, "nested more than 64 deep", ""},
        {"objects nested 5000 deep",
         [] {
             std::string s;
             // 5,000 openings, the value 1 and 5,000 closings: again well-formed, this time
             // through objects.
             for (int i = 0; i < 5000; ++i) s += "{\"a\":";
             return s + "1" + std::string(5000, '}');
         }(),
         "nested more than 64 deep", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = handle("/api/evaluate", c.body);
        EXPECT_EQ(r.status, 400) << r.body;
        // The nested bodies are 10,000 characters and more, so a message that copied the value
        // could not stay under 200.
        EXPECT_LT(r.body.size(), 200u) << r.body.substr(0, 300);
        const json j = json::parse(r.body);
        EXPECT_NE(j.at("error").get<std::string>().find(c.message), std::string::npos) << r.body;
        EXPECT_EQ(j.value("field", ""), c.field) << r.body;
        // The object and string cases send -1.8 as part of the wrong value; finding it in the
        // message would mean that the value was copied.
        EXPECT_EQ(j.at("error").get<std::string>().find("-1.8"), std::string::npos) << r.body;
    }
    // The page's deepest request is a suspension in a request: far within.
    std::string nested = "1";
    // 60 arrays inside the suspension inside the request make 62 levels, under the limit of 64.
    // The body must therefore be read and then refused for its type, which the "not an array" text
    // shows.
    for (int i = 0; i < 60; ++i) nested = "[" + nested + "]";
    EXPECT_NE(
        json::parse(handle("/api/evaluate", with_xu(nested)).body).at("error").get<std::string>().find("not an array"),
        std::string::npos);
}

TEST(ExploreLimits, ABodyOfExactlyTheLimitIsRead) {
    std::string body = json{{"suspension", suspension_json(example_suspension())}, {"svg", false}}.dump();
    // Spaces after the object are valid JSON, so the length changes and the meaning does not. The
    // body has to be shorter than 65,536 bytes to begin with, as the unsigned subtraction would
    // wrap.
    body.append(64 * 1024 - body.size(), ' ');
    EXPECT_EQ(handle("/api/evaluate", body).status, 200);
    // Byte 65,537 is one more space, so only the size can explain the refusal.
    body.push_back(' ');
    EXPECT_EQ(handle("/api/evaluate", body).status, 400);
}

TEST(ExploreDesignFile, TomlRoundTripKeepsEveryBit) {
    // 0.1 + 0.2 is 0.30000000000000004 as a double and needs all 17 digits; written with 15 it
    // would come back as 0.3.
    Suspension s = example_suspension(-1.8 - 1.0 / 3.0, 0.1 + 0.2);
    // Moves the modulus by about 2.1e-7 in 2.1 million, a change that only shows in the fourteenth
    // significant digit.
    s.em = 2.1e6 * (1.0 + 1e-13);
    s.mass_arm = 5.0 / 3.0;
    const json written =
        call("/api/toml/write", {{"suspension", suspension_json(s)}, {"alpha", 1.0 / 7e5}, {"period", 15.0}});
    const json back = call("/api/toml/read", {{"text", written.at("text")}});
    for (std::string_view name : field_names)
        EXPECT_EQ(back.at("suspension").at(std::string(name)).get<double>(), *field(s, name)) << name;
    // Checked apart, since the loop over field_names does not reach the arm.
    EXPECT_EQ(back.at("suspension").at("mass_arm").get<double>(), s.mass_arm);
    EXPECT_EQ(back.at("alpha").get<double>(), 1.0 / 7e5);
    EXPECT_EQ(back.at("period").get<double>(), 15.0);
    // The target mass was not given, so it must be absent after the round trip, not null or zero.
    EXPECT_FALSE(back.contains("mass"));
    EXPECT_TRUE(back.at("ignored").empty());
}

TEST(ExploreDesignFile, APhysicalDesignKeepsItsInstrumentAndMaterialsThroughTheFile) {
    // What the page holds on the physical model, written as a design file
    // and read back: the same instrument to the last bit, the same materials.
    const json instrument = {{"hinge_stiffness", 0.01 / 3.0},
                             {"mass_shape", "cylinder"},
                             {"mass_diameter", 6.0},
                             {"boom_mass", 100.0 / 7.0},
                             {"boom_cg_x", 3.8},
                             {"spring_density", 7.85},
                             {"plate", true},
                             {"flexure_material", "beryllium_copper"},
                             {"flexure_width", 1.0},
                             {"flexure_length", 0.4},
                             {"flexure_thickness", 0.002},
                             {"flexure_modulus", 1.3e6 + 1.0 / 3.0}};
    // The thirds and sevenths in the instrument have no finite decimal form, so they test the
    // digits of the file as the suspension's values do in the test above.
    const json written = call("/api/toml/write", {{"suspension", suspension_json(example_suspension())},
                                                  {"model", "physical"},
                                                  {"instrument", instrument},
                                                  {"spring_material", "stainless_spring_steel"},
                                                  {"frame_material", "aluminium"}});
    const std::string text = written.at("text");
    EXPECT_NE(text.find("model = \"physical\""), std::string::npos) << text;
    const json back = call("/api/toml/read", {{"text", text}});
    EXPECT_EQ(back.at("model"), "physical");
    EXPECT_EQ(back.at("spring_material"), "stainless_spring_steel");
    EXPECT_EQ(back.at("frame_material"), "aluminium");
    EXPECT_EQ(back.at("instrument").at("flexure_material"), "beryllium_copper");
    // Both sides are read into an instrument first, so what is compared is the instrument itself
    // and not how its JSON happens to be written.
    EXPECT_TRUE(read_instrument(back.at("instrument")) == read_instrument(instrument));
    EXPECT_EQ(read_instrument(back.at("instrument")).flexure->modulus, 1.3e6 + 1.0 / 3.0);  // given, it wins
    EXPECT_TRUE(back.at("ignored").empty()) << back.at("ignored");
    // A legacy design has no instrument to carry, and says so.
    const json legacy =
        call("/api/toml/read",
             {{"text", call("/api/toml/write", {{"suspension", suspension_json(example_suspension())}}).at("text")}});
    EXPECT_EQ(legacy.at("model"), "legacy");
    EXPECT_FALSE(legacy.contains("instrument"));
    // The physical model's parts need the physical model; the spring's
    // material must be a spring's.
    const json s = suspension_json(example_suspension());
    // Checks three things of a refusal: status 400, the member blamed and a part of the message.
    // call() has already tested the status before the body is looked at.
    auto expect_refused = [](const std::string& path, const json& request, const std::string& field,
                             const std::string& says) {
        const json j = call(path, request, 400);
        EXPECT_EQ(j.value("field", ""), field) << j;
        EXPECT_NE(j.at("error").get<std::string>().find(says), std::string::npos) << j;
    };
    // The material would be acceptable with the physical model; without "model" the design is a
    // legacy one and has no place for it.
    expect_refused("/api/toml/write", {{"suspension", s}, {"spring_material", "spring_steel"}}, "spring_material",
                   "physical model");
    // The round trip above took aluminium for the frame, so the name is known and is refused here
    // only for the spring.
    expect_refused("/api/toml/write", {{"suspension", s}, {"model", "physical"}, {"spring_material", "aluminium"}},
                   "spring_material", "frame material");
    // Here the frame material comes with neither a spring material nor an instrument, and the
    // blame falls on frame_material.
    expect_refused("/api/toml/write", {{"suspension", s}, {"model", "physical"}, {"frame_material", "steel"}},
                   "frame_material", "needs");
}

TEST(ExploreDesignFile, ReadsTheSuspensionOfAQuelvintDesignFile) {
    // Such a file names its task and may sweep; the page takes the
    // suspension and the targets of the first design, and says what it
    // passed over.
    std::string fields;
    // The same field lines are used for both designs below and again in the astatic file.
    for (std::string_view name : field_names)
        fields += std::string(name) + " = " + json(*field(example_suspension(), name)).dump() + "\n";
    // The fields stand before [design.sweep], because after that header they would belong to the
    // sweep. The second [[design]] is complete, so it is counted as passed over and not refused as
    // faulty.
    const std::string text = "[[design]]\nname = \"15 s, 3 kp\"\ntask = \"mass\"\nmass = 3.0\nperiod = 15.0\n" +
                             fields + "[design.sweep]\nxu = { from = -1.9, to = -1.7, steps = 8 }\n[[design]]\n" +
                             fields;
    const json back = call("/api/toml/read", {{"text", text}});
    for (std::string_view name : field_names)
        EXPECT_EQ(back.at("suspension").at(std::string(name)).get<double>(), *field(example_suspension(), name));
    EXPECT_EQ(back.at("mass").get<double>(), 3.0);
    EXPECT_EQ(back.at("alpha").get<double>(), steel_alpha);  // the one quelvint-design takes without alpha
    EXPECT_EQ(back.at("ignored"), json({"name", "sweep", "task", "1 more [[design]]"}));  // in the order of the keys
    // The astatic target and a file-wide sweep are quelvint-design's too.
    const json astatic =
        call("/api/toml/read",
             {{"text", "[[design]]\ntask = \"period\"\nperiod = inf\n" + fields + "[sweep]\nth = [0.04, 0.05]\n"}});
    // JSON cannot hold an infinity, so the infinite period is left out of the reply and listed
    // among the ignored entries.
    EXPECT_FALSE(astatic.contains("period"));
    EXPECT_EQ(astatic.at("ignored"), json({"task", "sweep", "period = inf"}));
}

TEST(ExploreDesign, PeriodSearchReplyIsTheLibrarySearch) {
    const json request = {{"suspension", suspension_json(example_suspension())}, {"period", 15.0}};
    const Reply r = handle("/api/period", request.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json reply = json::parse(r.body);
    // The library is given only the start and the target, as the request was, so both sides run
    // with their default settings.
    const SearchResult lib = period_search(example_suspension(), 15.0);
    EXPECT_EQ(reply.at("stop"), to_string(lib.stop));
    // For this search the number of passes is compared, then the suspension it ends on and the
    // evaluation there.
    ASSERT_EQ(reply.at("passes").size(), lib.passes.size());
    for (std::string_view name : field_names)
        expect_number(reply.at("end").at(std::string(name)), *field(lib.end, name), std::string(name));
    expect_evaluation(reply.at("final"), lib.final, steel_alpha);
}

TEST(ExploreDesign, MassReplyIsTheLibraryThickness) {
    const json request = {{"suspension", suspension_json(example_suspension())}, {"mass", 2.5}};
    const Reply r = handle("/api/mass", request.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json reply = json::parse(r.body);
    // The library returns a whole suspension with the thickness it found for a mass of 2.5.
    const Suspension lib = thickness_for_mass(example_suspension(), 2.5);
    EXPECT_EQ(reply.at("suspension").at("th").get<double>(), lib.th);
    // The evaluation must be that of the changed spring. Comparing with a fresh evaluate() would
    // expose a reply that still described the suspension sent.
    expect_evaluation(reply.at("evaluation"), evaluate(lib), steel_alpha);
}

TEST(ExploreDesign, SensitivitiesAndTravelAreTheLibrarys) {
    const json request = {{"suspension", suspension_json(example_suspension())}};
    const Reply r = handle("/api/sensitivities", request.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json reply = json::parse(r.body);
    const Sensitivities lib = sensitivities(example_suspension());
    ASSERT_EQ(reply.at("parameters").size(), lib.parameters.size());
    for (std::size_t i = 0; i < lib.parameters.size(); ++i) {
        EXPECT_EQ(reply["parameters"][i]["name"], std::string(lib.parameters[i].name));
        expect_number(reply["parameters"][i]["dfr2"], lib.parameters[i].dfr2, "dfr2");
        // A parameter for which the library gives no tolerance is expected as null.
        expect_number(reply["parameters"][i]["tolerance"], lib.parameters[i].tolerance.value_or(std::nan("")),
                      "tolerance");
    }
    const json t = call("/api/travel",
                        {{"suspension", suspension_json(example_suspension())}, {"max_angle", 0.03}, {"points", 7}});
    // The same half-range and number of points as in the request; the lists are matched by index,
    // so their order counts too.
    const std::vector<TravelPoint> lib_t = travel(example_suspension(), 0.03, 7);
    ASSERT_EQ(t.at("points").size(), lib_t.size());
    for (std::size_t i = 0; i < lib_t.size(); ++i) {
        expect_number(t["points"][i]["angle"], lib_t[i].angle, "angle");
        expect_number(t["points"][i]["fr2"], lib_t[i].fr2, "fr2");
    }
}

TEST(ExploreLeafLine, ReadAndWriteAreTheLibrarys) {
    // After the option and one column come fifteen fields of five columns without separators:
    // "-1.80", "-0.60", "30.00", "7.625" and so on to "11.84", 2 + 15 * 5 = 77 columns in all.
    const std::string line = "1 -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84";
    const Reply r = handle("/api/leaf/read", json{{"text", line + "\n0\n"}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    // Copied, because the parsed reply is a temporary that ends with this statement.
    const json lines = json::parse(r.body).at("lines");
    ASSERT_EQ(lines.size(), 1u);  // the stop line ends the reading
    // The library reads the bare line; the newline and the stop line were only for the request.
    const LeafLine lib = from_leaf_line(line);
    EXPECT_EQ(lines[0]["iopt"], lib.iopt);
    for (std::string_view name : field_names)
        EXPECT_EQ(lines[0]["suspension"][std::string(name)].get<double>(), *field(lib.s, name)) << name;

    // -1.8 - 1/3 is -2.1333..., of which five columns hold no more than "-2.13", so at least this
    // field is rounded.
    Suspension odd = example_suspension(-1.8 - 1.0 / 3.0);
    const json w = call("/api/leaf/write", {{"suspension", suspension_json(odd)}, {"iopt", 2}});
    std::vector<Rounding> roundings;
    // The call also fills roundings, so it has to come before the comparisons with that list.
    EXPECT_EQ(w.at("line"), to_leaf_line(odd, 2, &roundings));
    ASSERT_EQ(w.at("roundings").size(), roundings.size());
    ASSERT_FALSE(roundings.empty());  // a third cannot be written in five columns
    EXPECT_EQ(w["roundings"][0]["field"], std::string(roundings[0].field));

    // The first field, columns 3 to 7, is "-1.8O" with a letter O at its end and so is not a
    // number. The refusal must say which line it stands in.
    const Reply bad = handle("/api/leaf/read", json{{"text", "1 -1.8O-0.60"}}.dump());
    EXPECT_EQ(bad.status, 400) << bad.body;
    EXPECT_NE(json::parse(bad.body).at("error").get<std::string>().find("line 1"), std::string::npos);
}

}  // namespace
}  // namespace quelvint::explore
