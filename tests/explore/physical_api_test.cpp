// The explorer's physical model and its workshop endpoints in-process: a
// physical evaluation against physical::evaluate called directly (every
// number compared exactly after the JSON round trip), the instrument's
// table against what the requests take, tuning against workshop::tune and
// its check against an evaluation of its own, and the refusals, each
// naming the member at fault.
#include "explore/api.hpp"
#include "explore/instrument.hpp"

#include "quelvint/physical.hpp"
#include "quelvint/workshop.hpp"
#include "serial/workshop/json.hpp"
#include "support/example_spring.hpp"
#include "support/suspension_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace quelvint::explore {
namespace {

using nlohmann::json;
using support::suspension_json;

// Sends the request through handle() in the same process with the default limits and hands back
// the reply whatever its status. The refusal tests need it for their 400s, where call() would
// record a failure.
Reply raw(const std::string& path, const json& request) { return handle(path, request.dump()); }

// For requests that must succeed. A status other than 200 is recorded but does not stop the test:
// the body is still parsed and returned, so a refusal shows up first here, with its text, and then
// again as an exception from at() where the caller asks for a member the error reply lacks.
json call(const std::string& path, const json& request) {
    const Reply r = raw(path, request);
    EXPECT_EQ(r.status, 200) << path << " " << request.dump() << " -> " << r.body;
    return json::parse(r.body);
}

// Compares a served number with the library's double by ==, not within a tolerance. That works
// because nlohmann::json writes a finite double with enough digits to read back as the same value.
// It writes NaN and the infinities as null, so a value that is not finite is expected as null.
void expect_number(const json& j, double v, const std::string& what) {
    if (!std::isfinite(v)) {
        EXPECT_TRUE(j.is_null()) << what;
        return;
    }
    // The assertion guards get<double>(), which throws on a member that is not a number. It
    // returns from this helper alone, so the caller goes on to its remaining figures.
    ASSERT_TRUE(j.is_number()) << what << ": " << j.dump();
    EXPECT_EQ(j.get<double>(), v) << what;
}

// The example spring with its first clamp searched to a 15 s period.
const Suspension& fifteen_seconds() {
    // The search runs once, on the first call, and the tests share its result. They get a const
    // reference: a test that wants another value copies the suspension first, as the sweep and the
    // sheet tests do.
    static const Suspension s = period_search(support::example_suspension(), 15.0).end;
    return s;
}

// An instrument with every part: a crossed flexure of beryllium copper, a
// cylindrical mass, a boom with its own weight, a heavy plate spring.
json full_instrument_json() {
    // The wire form of full_instrument(), and the two must be changed together: the form's table
    // test compares them with ==. The strain limit is written as the same quotient in both, so
    // both hold the same double. The braces make an object because each entry is a pair that
    // begins with a string.
    return {{"hinge_stiffness", 0.01},
            {"flexure_material", "beryllium_copper"},
            {"flexure_width", 1.0},
            {"flexure_length", 0.5},
            {"flexure_thickness", 0.005},
            {"flexure_strips", 2},
            {"mass_shape", "cylinder"},
            {"mass_diameter", 5.0},
            {"mass_inertia", 0.5},
            {"boom_mass", 200.0},
            {"boom_cg_x", 3.0},
            {"boom_cg_y", -0.2},
            {"boom_inertia", 4.0},
            {"spring_density", 7.85},
            {"plate", true},
            {"poisson", 0.29},
            {"strain_limit", 1.0 / 250.0},
            {"gravity", 980.2}};
}

// Fills the library's struct by hand, without read_instrument(), so that a member the server reads
// into the wrong place shows up as a difference instead of being repeated on both sides.
physical::Instrument full_instrument() {
    physical::Instrument in;
    in.hinge_stiffness = 0.01;
    const physical::Material& becu = physical::material("beryllium_copper");
    // The values are positional: modulus, Poisson ratio, width 1.0, length 0.5, thickness 0.005
    // and 2 strips. The first two come from the material's row, as they must when the request
    // names only the material.
    in.flexure = physical::CrossedFlexure{becu.modulus, becu.poisson, 1.0, 0.5, 0.005, 2};
    in.mass_shape = physical::MassShape::cylinder;
    in.mass_diameter = 5.0;
    in.mass_inertia = 0.5;
    in.boom_mass = 200.0;
    in.boom_cg_x = 3.0;
    in.boom_cg_y = -0.2;
    in.boom_inertia = 4.0;
    in.spring_density = 7.85;
    in.plate = true;
    in.poisson = 0.29;
    in.strain_limit = 1.0 / 250.0;
    in.gravity = 980.2;
    return in;
}

// Runs each case twice, once through the server and once by a direct call with the matching
// Instrument, and compares the two replies figure by figure. The picture is switched off since
// only numbers are read.
TEST(ExplorePhysical, EvaluateIsThePhysicalModelAtFullPrecision) {
    const Suspension& s = fifteen_seconds();
    struct Case {
        const char* name;
        json instrument;  // null: none sent
        physical::Instrument in;
    };
    // The first case pairs a null JSON with a default Instrument, so it states what a request
    // without the member must mean: the library's defaults.
    const Case cases[] = {{"no instrument", nullptr, {}}, {"every part", full_instrument_json(), full_instrument()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json request{{"suspension", suspension_json(s)}, {"model", "physical"}, {"svg", false}};
        // A null is not sent as a value but leaves the member out, which is the situation the
        // first case is about.
        if (!c.instrument.is_null()) request["instrument"] = c.instrument;
        const json reply = call("/api/evaluate", request);
        const physical::Result r = physical::evaluate(s, c.in);
        // The direct result has to converge before its figures are worth comparing. With an ASSERT
        // here the test ends at once and prints the solver's message.
        ASSERT_TRUE(r.converged()) << r.message;
        EXPECT_EQ(reply.at("model"), "physical");
        const json& p = reply.at("physical");
        // Pairs the name of each served member with the library's value. The names differ from the
        // struct in places: fr2_error and mass_error are flat in the reply but come from the
        // nested r.error. A figure added to the reply needs a row here to be compared.
        const std::pair<const char*, double> figures[] = {{"fr2", r.fr2},
                                                          {"fr2_error", r.error.fr2},
                                                          {"nlin1", r.nlin1},
                                                          {"nlin2", r.nlin2},
                                                          {"mass", r.mass},
                                                          {"mass_error", r.error.mass},
                                                          {"mass_energy", r.mass_energy},
                                                          {"stiffness", r.stiffness},
                                                          {"spring_stiffness", r.spring_stiffness},
                                                          {"gravity_stiffness", r.gravity_stiffness},
                                                          {"hinge_stiffness", r.hinge_stiffness},
                                                          {"inertia", r.inertia},
                                                          {"spring_inertia", r.spring_inertia},
                                                          {"rmin", r.rmin},
                                                          {"rlim", r.rlim},
                                                          {"masslim", r.masslim},
                                                          {"flexure_load", r.flexure_load},
                                                          {"xfrc", r.xfrc},
                                                          {"torq", r.torq}};
        for (const auto& [name, value] : figures) expect_number(p.at(name), value, name);
        // period() is an optional and is dereferenced in the checks that follow, so its presence
        // is asserted first.
        ASSERT_TRUE(r.period());
        expect_number(p.at("period"), *r.period(), "period");
        // The period's error from fr2's: dT = T/2 dfr2/fr2.
        EXPECT_NEAR(p.at("period_error").get<double>(), *r.period() / 2 * r.error.fr2 / r.fr2, 1e-15);
        // The legacy figures beside the physical ones, and the physical in
        // the legacy form where the page reads its figures.
        expect_number(reply.at("legacy").at("fr2"), evaluate(s).fr2, "legacy fr2");
        expect_number(reply.at("evaluation").at("fr2"), r.fr2, "evaluation fr2");
        // The expected mass is the one to_evaluation() gives, not r.mass, because this member of
        // the reply is the legacy form of the result and has to agree with that conversion.
        expect_number(reply.at("evaluation").at("mass"), physical::to_evaluation(s, r).mass, "evaluation mass");
    }
    // The library's model switch gives the same evaluation.
    ModelOptions physical_model;
    physical_model.model = Model::physical;
    physical_model.instrument = full_instrument();
    EXPECT_EQ(evaluate(s, physical_model).fr2, physical::evaluate(s, full_instrument()).fr2);
    // The instrument changes the figures: its parts reach the model.
    EXPECT_NE(physical::evaluate(s, full_instrument()).fr2, physical::evaluate(s).fr2);
}

// The request leaves out "svg", so it also relies on the picture being drawn unless it is switched
// off. The captions looked for stand for the flexure, the mass's shape and the periods of both
// models side by side.
TEST(ExplorePhysical, PictureDrawsTheHingeAndTheMassWithThePhysicalPeriod) {
    const json reply = call("/api/evaluate", {{"suspension", suspension_json(fifteen_seconds())},
                                              {"model", "physical"},
                                              {"instrument", full_instrument_json()}});
    const std::string svg = reply.at("svg");
    EXPECT_NE(svg.find("crossed flexure"), std::string::npos);
    EXPECT_NE(svg.find("cylinder"), std::string::npos);
    EXPECT_NE(svg.find("period (physical)"), std::string::npos);
    EXPECT_NE(svg.find("period (legacy)"), std::string::npos);
}

// Compares the bodies as text, not as parsed JSON, so naming the legacy model may not change even
// the order of the members or the digits of a number.
TEST(ExplorePhysical, TheLegacyModelAnswersAsBeforeWhetherNamedOrNot) {
    const json s = suspension_json(support::example_suspension());
    for (const char* path : {"/api/evaluate", "/api/tune", "/api/readouts"}) {
        json request{{"suspension", suspension_json(fifteen_seconds())}};
        // The tuning's own members are added for that path alone. A tune without measured_period
        // is refused, and the readouts refuse a member they do not know, as RefusalsNameTheMember
        // shows.
        if (std::string(path) == "/api/tune") {
            request["measured_period"] = 14.0;
            request["knob"] = "ax";
        }
        json named = request;
        named["model"] = "legacy";
        EXPECT_EQ(raw(path, request).body, raw(path, named).body) << path;
    }
    // The reply without the member has no member of the physical model.
    const json legacy = call("/api/evaluate", {{"suspension", s}});
    EXPECT_FALSE(legacy.contains("physical"));
    EXPECT_FALSE(legacy.contains("model"));
}

// The request names the two materials, and the library is given the same rows of its own table.
// thermal() takes the spring first and the frame second; swapping them would describe a different
// instrument.
TEST(ExplorePhysical, TheDriftOfTheSpringAndTheFrameMaterials) {
    const Suspension& s = fifteen_seconds();
    const json reply = call("/api/evaluate", {{"suspension", suspension_json(s)},
                                              {"model", "physical"},
                                              {"svg", false},
                                              {"spring_material", "spring_steel"},
                                              {"frame_material", "aluminium"}});
    const physical::TemperatureWindow w = physical::temperature_window(
        s, physical::thermal(physical::material("spring_steel"), physical::material("aluminium")), 0.1);
    ASSERT_EQ(w.status, physical::Status::converged);
    // The library's drift is per kelvin in centimetres and the served one in millimetres, hence
    // the 10: 0.002 cm becomes 0.02 mm. The period's drift below has no factor.
    expect_number(reply.at("temperature").at("drift_mm_per_K"), w.drift_per_kelvin * 10.0, "drift");
    expect_number(reply.at("temperature").at("period_per_kelvin"), w.period_per_kelvin, "period drift");
}

TEST(ExplorePhysical, EveryPointOfASweepIsThePhysicalEvaluationOfItsSuspension) {
    const Suspension& s = fifteen_seconds();
    const json reply = call("/api/sweep", {{"suspension", suspension_json(s)},
                                           {"field", "xu"},
                                           {"from", s.xu - 0.01},
                                           {"to", s.xu + 0.01},
                                           {"points", 5},
                                           {"model", "physical"},
                                           {"instrument", full_instrument_json()}});
    EXPECT_EQ(reply.at("model"), "physical");
    ASSERT_EQ(reply.at("points").size(), 5u);
    for (const json& p : reply.at("points")) {
        Suspension at = s;
        at.xu = p.at("value").get<double>();
        // A sweep's point after the first is solved from its neighbour's
        // load: the evaluation's figures to their error estimates.
        const physical::Result r = physical::evaluate(at, full_instrument());
        EXPECT_NEAR(p.at("fr2").get<double>(), r.fr2, 2.0 * r.error.fr2);
        EXPECT_NEAR(p.at("mass").get<double>(), r.mass, 2.0 * r.error.mass);
    }
}

// The thickness the optimiser finds for 3 kp at 15 s with the second
// clamp's angle free, in four candidates of three search passes.
double optimized_th(const Suspension& s, const ModelOptions& mo) {
    workshop::OptimizeRequest r;
    r.mass_kp = 3.0;
    r.period_s = 15.0;
    // The limits, the range, the candidates and the budget must be the ones the /api/optimize row
    // of the table below sends. If one of them differs, the two runs search differently and their
    // results cannot be equal.
    r.bounds = {{"wo", {-31.0, -29.0}}};
    r.max_candidates = 4;
    // The request in the table sends no max_seconds, so the server falls back on its deadline of
    // five seconds, and this matches it. If the clock ended a run before its fourth candidate, the
    // result would depend on the machine's speed, which is why the counts are kept small.
    r.max_seconds = 5.0;
    r.budget = 3;
    return workshop::optimize(s, r, workshop::model_of(mo)).suspension.th;
}

// The strain design's width at a stock thickness, held to a margin of 0.5.
double strained_width(const Suspension& s, const ModelOptions& mo) {
    workshop::DesignRequest r;
    r.mass_kp = 3.0;
    r.period_s = 15.0;
    r.min_strain_margin = 0.5;
    r.unknown = workshop::Unknown::width;
    r.budget = 3;
    r.mend_length = false;
    return workshop::strain_design(s, r, workshop::model_of(mo)).suspension.wi;
}

TEST(ExplorePhysical, EveryRequestAboutASuspensionAnswersOnEitherModelAsTheLibrary) {
    const Suspension& s = fifteen_seconds();
    const json sj = suspension_json(s);
    // A cylinder and a boom: an instrument the travel serves (no hinge stiffness).
    const json instrument{{"mass_shape", "cylinder"}, {"mass_diameter", 4.0}, {"boom_mass", 100.0}, {"boom_cg_x", 3.0}};
    ModelOptions mo;
    mo.model = Model::physical;
    mo.instrument = read_instrument(instrument);
    SearchOptions o;
    o.budget = 3;
    o.model = mo;
    workshop::TuneRequest tune;
    tune.measured_period = 9.0;
    tune.knob = workshop::Knob::ax;
    struct Case {
        const char* path;
        json request;
        json (*figure)(const json&);  // one figure of the reply ...
        double library;               // ... and the library's on the physical model
    };
    const Case cases[] = {
        {"/api/astatic",
         {{"suspension", sj}, {"budget", 3}},
         [](const json& j) { return j.at("end").at("xu"); },
         astatic_search(s, o).end.xu},
        {"/api/period",
         {{"suspension", sj}, {"period", 15.0}, {"budget", 3}},
         [](const json& j) { return j.at("end").at("yu"); },
         period_search(s, 15.0, o).end.yu},
        {"/api/mass",
         {{"suspension", sj}, {"mass", 3.0}},
         [](const json& j) { return j.at("suspension").at("th"); },
         thickness_for_mass(s, 3.0, mo).th},
        {"/api/sensitivities",
         {{"suspension", sj}},
         [](const json& j) { return j.at("parameters").at(0).at("dperiod"); },
         *sensitivities(s, 1.0, 0, mo).parameters.at(0).dperiod},
        {"/api/travel",
         {{"suspension", sj}, {"points", 3}},
         [](const json& j) { return j.at("points").at(0).at("fr2"); },
         travel(s, default_travel_angle, 3, 0, {}, mo).at(0).fr2},
        {"/api/tune",
         {{"suspension", sj}, {"measured_period", 9.0}, {"knob", "ax"}},
         [](const json& j) { return j.at("correction"); },
         workshop::tune(s, tune, workshop::model_of(mo)).correction},
        {"/api/tune",
         {{"suspension", sj}, {"measured_period", 9.0}, {"knob", "ax"}},
         [](const json& j) { return j.at("as_built_errors").at(1).at("error"); },
         workshop::as_built_errors(s, 9.0, true, workshop::model_of(mo)).at(1).error},
        {"/api/readouts",
         {{"suspension", sj}},
         [](const json& j) { return j.at("clearance").at("distance_mm"); },
         workshop::readouts(s, {}, workshop::model_of(mo)).clearance.distance * 10.0},
        {"/api/optimize",
         {{"suspension", sj},
          {"mass_kp", 3.0},
          {"period_s", 15.0},
          {"bounds", {{"wo", {-31.0, -29.0}}}},
          {"max_candidates", 4},
          {"budget", 3}},
         [](const json& j) { return j.at("suspension").at("th"); },
         optimized_th(s, mo)},
        {"/api/strain_design",
         {{"suspension", sj},
          {"mass", 3.0},
          {"period", 15.0},
          {"min_strain_margin", 0.5},
          {"unknown", "width"},
          {"budget", 3},
          {"mend_length", false}},
         [](const json& j) { return j.at("suspension").at("wi"); },
         strained_width(s, mo)},
    };
    const json served = call("/api/instrument", json::object()).at("physical_endpoints");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Named or not, the legacy model answers as before (in all but the
        // optimiser's time taken).
        const auto timeless = [&](const json& request) {
            json j = json::parse(raw(c.path, request).body);
            j.erase("seconds");
            return j;
        };
        json named = c.request;
        named["model"] = "legacy";
        EXPECT_EQ(timeless(c.request), timeless(named));
        named["model"] = "physical";
        named["instrument"] = instrument;
        const json reply = call(c.path, named);
        EXPECT_EQ(reply.at("model"), "physical");
        expect_number(c.figure(reply), c.library, "the figure");
        EXPECT_NE(c.figure(reply), c.figure(call(c.path, c.request))) << "the same as the legacy model's";
        EXPECT_NE(std::find(served.begin(), served.end(), c.path), served.end());
    }
    // The requests of no suspension take no model.
    EXPECT_EQ(raw("/api/parameters", {{"model", "legacy"}}).status, 400);
    // The physical model's travel with a hinge stiffness: the hinge holds -k a, as the library's.
    ModelOptions hinged = mo;
    hinged.instrument = read_instrument({{"hinge_stiffness", 0.01}});
    const json stiff =
        call("/api/travel",
             {{"suspension", sj}, {"points", 3}, {"model", "physical"}, {"instrument", {{"hinge_stiffness", 0.01}}}});
    expect_number(stiff.at("points").at(0).at("mass"), travel(s, default_travel_angle, 3, 0, {}, hinged).at(0).mass,
                  "hinged mass");
}

TEST(ExploreTune, OnThePhysicalModelTheTunedInstrumentReadsTheTargetThere) {
    const Suspension& s = fifteen_seconds();
    // The turned boom of the physical model holds no hinge torque: every
    // part but the hinge.
    json instrument = full_instrument_json();
    for (const char* hinge : {"hinge_stiffness", "flexure_material", "flexure_width", "flexure_length",
                              "flexure_thickness", "flexure_strips"})
        instrument.erase(hinge);
    const physical::Instrument in = read_instrument(instrument);
    // The target is the untuned suspension's own period on this model and instrument. It is not
    // sent: the server has to arrive at it by itself, which the last check of this test holds to a
    // relative 1e-12.
    const double target = *physical::evaluate(s, in).period();
    const json reply = call("/api/tune", {{"suspension", suspension_json(s)},
                                          {"measured_period", target * 0.95},
                                          {"knob", "xo"},
                                          {"model", "physical"},
                                          {"instrument", instrument}});
    // The outcome is asserted first because the checks below read the tuned suspension, and the
    // whole reply is printed if there is none to read.
    ASSERT_EQ(reply.at("outcome"), "tuned") << reply.dump();
    EXPECT_EQ(reply.at("unit"), "um");
    const Suspension tuned = read_suspension(reply.at("suspension"));
    const std::optional<double> period = physical::evaluate(tuned, in).period();
    ASSERT_TRUE(period);
    // The tuned suspension is evaluated again by the library, so the server's claim is not taken
    // from its own reply. At 15 s the tolerance is 1.5 ms, far less than the 0.75 s that were to
    // be corrected.
    EXPECT_NEAR(*period, target, 1e-4 * target);
    EXPECT_NEAR(reply.at("target_period").get<double>(), target, 1e-12 * target);
}

TEST(ExploreInstrument, TheFormsTableIsWhatTheRequestsTake) {
    const json table = call("/api/instrument", json::object());
    // Every member of the table, sent at its default (a material where one
    // is needed), is taken; at the defaults the instrument is the library's.
    json all = json::object();
    for (const json& f : table.at("fields")) {
        EXPECT_FALSE(f.at("meaning").get<std::string>().empty()) << f.dump();
        // A material is named, not measured, and its default in the table is null, so there is no
        // value to send back.
        if (f.at("kind") == "material") continue;
        // Sending a flexure's member asks for a flexure, and that needs real dimensions, such as a
        // thickness above 0. The instrument would then no longer be the default one that the rest
        // of the test expects.
        if (std::string(f.at("name")).starts_with("flexure_")) continue;
        all[f.at("name").get<std::string>()] = f.at("default");
    }
    const Suspension& s = fifteen_seconds();
    const json reply =
        call("/api/evaluate",
             {{"suspension", suspension_json(s)}, {"model", "physical"}, {"svg", false}, {"instrument", all}});
    expect_number(reply.at("physical").at("fr2"), physical::evaluate(s).fr2, "fr2 at the defaults");
    // Equal figures could hide a member that does not matter to them, so the instruments are
    // compared as whole structs as well.
    EXPECT_EQ(read_instrument(all), physical::Instrument{});
    EXPECT_EQ(read_instrument(full_instrument_json()), full_instrument());
    // The materials are the library's.
    ASSERT_EQ(table.at("materials").size(), physical::materials().size());
    for (std::size_t i = 0; i < physical::materials().size(); ++i) {
        const physical::Material& m = physical::materials()[i];
        EXPECT_EQ(table.at("materials")[i].at("name"), m.name);
        EXPECT_EQ(table.at("materials")[i].at("modulus").get<double>(), m.modulus);
        EXPECT_EQ(table.at("materials")[i].at("strain_limit").get<double>(), m.strain_limit);
    }
}

TEST(ExploreTune, TheCorrectionIsTheWorkshopsAndItsCheckReadsTheTarget) {
    const Suspension& s = fifteen_seconds();
    const double target = *evaluate(s).period();
    for (const workshop::Knob k : workshop::knobs) {
        const std::string name = workshop::to_string(k);
        SCOPED_TRACE(name);
        const json reply =
            call("/api/tune", {{"suspension", suspension_json(s)}, {"measured_period", 14.0}, {"knob", name}});
        workshop::TuneRequest request;
        request.measured_period = 14.0;
        request.knob = k;
        const workshop::Tuning t = workshop::tune(s, request);
        EXPECT_EQ(reply.at("outcome"), workshop::to_string(t.outcome));
        if (!t.succeeded()) continue;
        expect_number(reply.at("correction"), t.correction, "correction");
        expect_number(reply.at("retrim"), t.retrim, "retrim");
        const double factor = k == workshop::Knob::trim ? 1e3 : workshop::workshop_unit(name).factor;
        expect_number(reply.at("correction_workshop"), t.correction * factor, "correction in workshop units");
        EXPECT_EQ(reply.at("unit"), k == workshop::Knob::trim ? "g" : k == workshop::Knob::ax ? "mdeg" : "um");
        if (k == workshop::Knob::trim) {
            EXPECT_TRUE(reply.at("field").is_null());
            continue;
        }
        // The tuned instrument is the as-built field moved by the
        // correction, and evaluated afresh (the boom trimmed to its centre)
        // it reads the target period: 15 s, not the 14 s measured.  The
        // value offered for the field is the knob as the builder sets it:
        // the request's own turned by the correction.
        EXPECT_EQ(reply.at("field"), name);
        const Suspension as_built = read_suspension(reply.at("as_built"));
        const Suspension tuned = read_suspension(reply.at("suspension"));
        EXPECT_EQ(reply.at("value").get<double>(), *field(s, name) + t.correction);
        EXPECT_NEAR(*field(tuned, name), *field(as_built, name) + t.correction, 1e-12);
        const std::optional<double> period = evaluate(tuned).period();
        ASSERT_TRUE(period);
        EXPECT_NEAR(*period, target, 1e-3 * target);
        EXPECT_NEAR(reply.at("check").at("period").get<double>(), *period, 1e-3 * target);
    }
}

TEST(ExploreTune, EveryKnobsAsBuiltErrorIsTheWorkshops) {
    const Suspension& s = fifteen_seconds();
    for (const bool centred : {true, false}) {
        SCOPED_TRACE(centred ? "centred" : "at rest");
        const json reply =
            call("/api/tune",
                 {{"suspension", suspension_json(s)}, {"measured_period", 14.5}, {"knob", "xo"}, {"centred", centred}});
        const std::vector<workshop::AsBuiltError> direct = workshop::as_built_errors(s, 14.5, centred);
        const json& rows = reply.at("as_built_errors");
        ASSERT_EQ(rows.size(), direct.size());
        int found = 0;
        for (std::size_t i = 0; i < direct.size(); ++i) {
            const workshop::AsBuiltError& a = direct[i];
            const std::string name = workshop::to_string(a.knob);
            SCOPED_TRACE(name);
            const json& row = rows[i];
            EXPECT_EQ(row.at("knob"), name);
            EXPECT_EQ(row.at("found"), a.found);
            EXPECT_EQ(row.at("message"), a.message.empty() ? json(nullptr) : json(a.message));  // none: null
            // The unit of the tune reply's own correction for the same knob.
            EXPECT_EQ(row.at("unit"), a.knob == workshop::Knob::trim ? "g" : workshop::workshop_unit(name).unit);
            if (!a.found) {
                EXPECT_TRUE(row.at("error").is_null());
                EXPECT_FALSE(a.message.empty());
                continue;
            }
            ++found;
            expect_number(row.at("error"), a.error, "error");
            const double factor = a.knob == workshop::Knob::trim ? 1e3 : workshop::workshop_unit(name).factor;
            expect_number(row.at("error_workshop"), a.error * factor, "error in workshop units");
            ASSERT_TRUE(a.check.period);
            expect_number(row.at("check").at("period"), *a.check.period, "check period");
            // The check reads the measured period: the error explains it.
            EXPECT_NEAR(*a.check.period, 14.5, 1e-3 * 14.5);
        }
        EXPECT_GE(found, 5) << rows.dump();
        // The one knob tuned has the same as-built error in both answers.
        EXPECT_EQ(rows[static_cast<std::size_t>(workshop::Knob::xo)].at("error"), reply.at("error"));
    }
    // Asked not to, the reply has no row of every knob.
    EXPECT_FALSE(
        call("/api/tune",
             {{"suspension", suspension_json(s)}, {"measured_period", 14.5}, {"knob", "xo"}, {"every_knob", false}})
            .contains("as_built_errors"));
}

// The example spring stood upright for 1 kp at 20 s, its section solved,
// its clamps' angles free within 3 degrees.
json upright_optimize_request() {
    Suspension s = support::example_suspension();
    s.ax = 0.0;
    // Has to be a request the server accepts as it stands, because the refusal test spoils one
    // member at a time and expects that member to be named. The start must therefore lie inside
    // both ranges: a start outside its range is refused too.
    return {{"suspension", suspension_json(s)},
            {"mass_kp", 1.0},
            {"period_s", 20.0},
            {"unknown", "section"},
            {"objective", "both"},
            {"bounds", {{"wu", {27.0, 33.0}}, {"wo", {-33.0, -27.0}}}},
            {"max_candidates", 10}};
}

TEST(ExploreOptimize, IsTheWorkshopsOptimiserOnTheSameRequest) {
    const json request = upright_optimize_request();
    const json reply = call("/api/optimize", request);
    workshop::OptimizeRequest r;
    r.mass_kp = 1.0;
    r.period_s = 20.0;
    r.unknown = workshop::Unknown::section;
    r.objective = workshop::Objective::both;
    r.bounds = {{"wu", {27.0, 33.0}}, {"wo", {-33.0, -27.0}}};
    r.max_candidates = 10;
    r.max_seconds = 5.0;  // the server's deadline
    const Suspension start = read_suspension(request.at("suspension"));
    const workshop::OptimizeResult o = workshop::optimize(start, r);
    EXPECT_EQ(reply.at("model"), "legacy");
    EXPECT_EQ(reply.at("outcome"), workshop::to_string(o.outcome)) << reply.dump();
    EXPECT_EQ(reply.at("message"), o.message.empty() ? json(nullptr) : json(o.message));
    EXPECT_EQ(reply.at("stop"), workshop::describe(o.stop));
    EXPECT_EQ(reply.at("candidates"), o.candidates);
    EXPECT_EQ(reply.at("evaluations"), o.evaluations);
    EXPECT_EQ(read_suspension(reply.at("suspension")), o.suspension);
    expect_number(reply.at("best").at("objective"), o.best.objective, "objective");
    expect_number(reply.at("best").at("strain_margin"), o.best.strain_margin, "strain margin");
    expect_number(reply.at("best").at("clearance"), o.best.clearance, "clearance");
    expect_number(reply.at("best").at("travel_mm"), o.best.travel_mm, "travel");
    expect_number(reply.at("start").at("objective"), o.start.objective, "start's objective");
    ASSERT_EQ(reply.at("slacks").size(), o.slacks.size());
    for (std::size_t i = 0; i < o.slacks.size(); ++i) {
        const json& x = reply.at("slacks")[i];
        SCOPED_TRACE(o.slacks[i].name);
        EXPECT_EQ(x.at("name"), o.slacks[i].name);
        expect_number(x.at("value"), o.slacks[i].value, "value");
        expect_number(x.at("bound"), o.slacks[i].bound, "bound");
        expect_number(x.at("slack"), o.slacks[i].slack, "slack");
        EXPECT_EQ(x.at("holds"), o.slacks[i].holds());
    }
    ASSERT_EQ(reply.at("moves").size(), o.moved.size());
    for (std::size_t i = 0; i < o.moved.size(); ++i) {
        const json& x = reply.at("moves")[i];
        EXPECT_EQ(x.at("name"), o.moved[i].name);
        EXPECT_EQ(x.at("from").get<double>(), o.moved[i].from);
        EXPECT_EQ(x.at("to").get<double>(), o.moved[i].to);
    }
    // The result, evaluated here, holds what was asked within the ranges given.
    const Suspension found = read_suspension(reply.at("suspension"));
    const Evaluation e = evaluate(found);
    ASSERT_TRUE(e.period());
    EXPECT_NEAR(*e.period(), 20.0, 1e-3 * 20.0);
    EXPECT_NEAR(e.mass, 1.0, 1e-6);
    EXPECT_GE(found.wu, 27.0);
    EXPECT_LE(found.wu, 33.0);
    EXPECT_GE(found.wo, -33.0);
    EXPECT_LE(found.wo, -27.0);
    if (reply.at("outcome") == "optimised") {
        for (const json& x : reply.at("slacks")) EXPECT_TRUE(x.at("holds").get<bool>()) << x.dump();
    }
    // Ten candidates spent, not settled: a round from the result may go on.
    EXPECT_EQ(reply.at("unfinished"), o.stop == workshop::OptimizeStop::max_candidates) << to_string(o.stop);
}

// At the request's deadline the candidate under way is the last and the
// best so far the answer; a deadline that passes before the start is
// assessed leaves nothing to answer (503, to be asked again).  max_seconds
// is held to the server's deadline as documented, not to the time left.
TEST(ExploreOptimize, StopsAtTheDeadlineWithTheBestSoFar) {
    json request = upright_optimize_request();
    request["max_candidates"] = 400;
    const Limits limits;
    const auto t0 = std::chrono::steady_clock::now();
    const json whole = json::parse(handle("/api/optimize", request.dump(), limits).body);
    const auto full = std::chrono::steady_clock::now() - t0;
    const int all = whole.at("candidates").get<int>();
    ASSERT_GT(all, 20) << whole.dump();

    Call c;
    c.deadline = std::chrono::steady_clock::now() + full / 4;
    const Reply cut = handle("/api/optimize", request.dump(), limits, c);
    ASSERT_EQ(cut.status, 200) << cut.body << " " << whole.at("seconds") << " " << all;
    const json reply = json::parse(cut.body);
    EXPECT_LT(reply.at("candidates").get<int>(), all) << cut.body;
    EXPECT_GE(reply.at("candidates").get<int>(), 1) << cut.body;
    EXPECT_TRUE(reply.at("unfinished").get<bool>());
    EXPECT_NE(reply.at("stop").get<std::string>().find("deadline"), std::string::npos) << cut.body;

    // Just past the deadline the start is still assessed and answered;
    // further past it (a fifth of the deadline), nothing is.
    c.deadline = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
    const Reply start = handle("/api/optimize", request.dump(), limits, c);
    ASSERT_EQ(start.status, 200) << start.body;
    EXPECT_EQ(json::parse(start.body).at("candidates"), 1) << start.body;
    c.deadline = std::chrono::steady_clock::now() - limits.deadline / 4;
    const Reply late = handle("/api/optimize", request.dump(), limits, c);
    EXPECT_EQ(late.status, 503) << late.body;
    EXPECT_NE(json::parse(late.body).at("error").get<std::string>().find("deadline"), std::string::npos);
    EXPECT_EQ(late.headers, (std::vector<std::pair<std::string, std::string>>{{"Retry-After", "5"}}));

    // The documented most, with part of the time spent: taken.  Past it: refused.
    request["max_candidates"] = 2;
    request["max_seconds"] = 5.0;
    c.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4900);
    EXPECT_EQ(handle("/api/optimize", request.dump(), limits, c).status, 200);
    request["max_seconds"] = 5.001;
    const Reply past = handle("/api/optimize", request.dump(), limits, c);
    EXPECT_EQ(past.status, 400);
    EXPECT_EQ(json::parse(past.body).at("field"), "max_seconds");
}

// Every long request stops at its deadline and when its client has gone,
// whatever the work it was given: a workshop task at the next call it
// makes of its model, a batch at the next evaluation.
TEST(ExploreDeadline, EveryLongRequestStopsAtItsDeadline) {
    const json s = suspension_json(fifteen_seconds());
    const json instrument = full_instrument_json();
    const auto physical = [&](json j) {
        j["suspension"] = s;
        j["model"] = "physical";
        j["instrument"] = instrument;
        return j;
    };
    const std::pair<const char*, json> requests[] = {
        {"/api/astatic", physical({{"budget", 200}})},
        {"/api/period", physical({{"period", 14.0}})},
        {"/api/design", physical({{"mass", 3.0}, {"period", 14.0}})},
        {"/api/tune", physical({{"measured_period", 14.0}, {"knob", "yu"}, {"centred", false}})},
        {"/api/readouts", physical(json::object())},
        {"/api/sheet", physical(json::object())},
        {"/api/travel", physical({{"points", 41}})},
        {"/api/sweep", physical({{"field", "xu"}, {"from", -1.9}, {"to", -1.7}, {"points", 5}})},
        {"/api/optimize",
         physical({{"mass_kp", 3.0}, {"period_s", 15.0}, {"bounds", {{"wu", {27.0, 33.0}}}}, {"max_candidates", 3}})},
        {"/api/yield", physical({{"tolerances", {{"xu", 1e-5}}}, {"builds", 20}})},
    };
    Limits passed;
    passed.deadline = std::chrono::milliseconds(1);
    Limits roomy;  // the request itself is good, however busy the machine
    roomy.deadline = std::chrono::minutes(10);
    for (const auto& [path, request] : requests) {
        ASSERT_EQ(handle(path, request.dump(), roomy).status, 200) << path;
        const Reply late = handle(path, request.dump(), passed);
        EXPECT_EQ(late.status, 503) << path << " " << late.body;
        EXPECT_NE(late.body.find("deadline of 1 ms"), std::string::npos) << path << " " << late.body;
        EXPECT_FALSE(late.headers.empty()) << path;  // Retry-After
        Call gone;
        gone.client_gone = [] { return true; };
        const Reply dropped = handle(path, request.dump(), Limits{}, gone);
        EXPECT_EQ(dropped.status, 503) << path << " " << dropped.body;
        EXPECT_NE(dropped.body.find("closed its connection"), std::string::npos) << path << " " << dropped.body;
    }
}

// The mass and the period are "mass" and "period" in every request; the
// optimiser's old "mass_kp" and "period_s" are read as the same members,
// and a refusal names the member as the request spelt it.
TEST(ExploreKeys, TheMassAndThePeriodAreSpeltAlikeEverywhere) {
    json optimize = upright_optimize_request();
    optimize.erase("mass_kp");
    optimize.erase("period_s");
    optimize["max_candidates"] = 2;
    const json s = suspension_json(support::example_suspension());
    const std::pair<const char*, json> requests[] = {
        {"/api/mass", {{"suspension", s}}},
        {"/api/design", {{"suspension", s}}},
        {"/api/optimize", optimize},
    };
    for (const auto& [path, base] : requests) {
        json now = base, old = base;
        now["mass"] = 1.0;
        old["mass_kp"] = 1.0;
        if (std::string_view(path) != "/api/mass") {
            now["period"] = 20.0;
            old["period_s"] = 20.0;
        }
        const Reply a = raw(path, now), b = raw(path, old);
        ASSERT_EQ(a.status, 200) << path << " " << a.body;
        json x = json::parse(a.body), y = json::parse(b.body);
        x.erase("seconds");  // the optimiser's time
        y.erase("seconds");
        EXPECT_EQ(x, y) << path;
        for (const char* key : {"mass", "mass_kp"}) {
            json bad = key == std::string_view("mass") ? now : old;
            bad[key] = -1.0;
            const Reply r = raw(path, bad);
            EXPECT_EQ(r.status, 400) << path << " " << key;
            EXPECT_EQ(json::parse(r.body).value("field", ""), key) << path << " " << r.body;
        }
        json both = now;
        both["mass_kp"] = 1.0;
        EXPECT_EQ(raw(path, both).status, 400) << path;
    }
}

// The library's whole budget is taken, and the deadline bounds it: a search
// that would spend it is given up there.
TEST(ExploreDeadline, ASearchOfTheWholeBudgetEndsAtTheDeadline) {
    Suspension s = support::example_suspension();
    s.fl = 80.0;  // a long spring from which the search wanders
    const json request{{"suspension", suspension_json(s)},
                       {"model", "physical"},
                       {"instrument", full_instrument_json()},
                       {"budget", static_cast<int>(budget_range.most)}};
    Limits limits;
    limits.deadline = std::chrono::milliseconds(300);
    const auto t0 = std::chrono::steady_clock::now();
    const Reply r = handle("/api/astatic", request.dump(), limits);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 503) << r.body.substr(0, 300);
    EXPECT_NE(r.body.find("the astatic search ran past"), std::string::npos) << r.body.substr(0, 300);
    EXPECT_LT(took, 2.0);
}

TEST(ExploreOptimize, RefusalsNameTheMember) {
    auto with = [](const char* key, const json& value) {
        json j = upright_optimize_request();
        if (value.is_null())
            j.erase(key);
        else
            j[key] = value;
        return j;
    };
    struct Case {
        const char* name;
        json request;
        const char* field;
    };
    const Case cases[] = {
        {"no weight", with("mass_kp", nullptr), "mass"},
        {"a period of 0", with("period_s", 0.0), "period_s"},
        {"a margin of 0", with("min_strain_margin", 0.0), "min_strain_margin"},
        {"a negative clearance", with("min_clearance", -0.1), "min_clearance"},
        {"unknown unknown", with("unknown", "length"), "unknown"},
        {"unknown objective", with("objective", "beauty"), "objective"},
        {"the custom objective", with("objective", "custom"), "objective"},
        {"no bounds", with("bounds", nullptr), "bounds"},
        {"bounds not an object", with("bounds", json::array()), "bounds"},
        {"no such field", with("bounds", {{"wu", {27.0, 33.0}}, {"wz", {0.0, 1.0}}}), "bounds.wz"},
        {"a field no range is given for", with("bounds", {{"em", {2e6, 2.2e6}}}), "bounds.em"},
        {"an empty range", with("bounds", {{"wo", {-27.0, -33.0}}}), "bounds.wo"},
        {"a range of one number", with("bounds", {{"wu", {27.0}}}), "bounds.wu"},
        {"a range of strings", with("bounds", {{"wu", {"27", "33"}}}), "bounds.wu"},
        {"the start outside its range", with("bounds", {{"wu", {31.0, 33.0}}}), "bounds.wu"},
        {"no candidate", with("max_candidates", 0), "max_candidates"},
        {"too many candidates", with("max_candidates", 1e9), "max_candidates"},
        {"no seconds", with("max_seconds", 0.0), "max_seconds"},
        {"more seconds than the deadline", with("max_seconds", 60.0), "max_seconds"},
        {"an unknown member", with("xtol", 1e-3), "xtol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = raw("/api/optimize", c.request);
        EXPECT_EQ(r.status, 400) << r.body;
        const json j = json::parse(r.body);
        EXPECT_EQ(j.value("field", ""), c.field) << r.body;
        EXPECT_FALSE(j.at("error").get<std::string>().empty());
    }
}

TEST(ExploreSheet, IsTheWorkshopsBuildSheetOnTheModelChosen) {
    const Suspension& s = fifteen_seconds();
    const json legacy = call("/api/sheet", {{"suspension", suspension_json(s)}, {"screw_pitch_mm", 0.35}});
    workshop::SheetOptions o;
    o.screw_pitch_mm = 0.35;
    EXPECT_EQ(legacy.at("model"), "legacy");
    // The drawing is compared as a whole string, so nothing that changes from run to run may
    // appear on the sheet.
    EXPECT_EQ(legacy.at("svg"), workshop::build_sheet(s, o).svg);
    const json instrument = full_instrument_json();
    // No screw pitch is sent this time, so the expected sheet is drawn with default options and
    // the server must not put in a value of its own.
    const json physical =
        call("/api/sheet", {{"suspension", suspension_json(s)}, {"model", "physical"}, {"instrument", instrument}});
    ModelOptions m;
    m.model = Model::physical;
    m.instrument = read_instrument(instrument);
    EXPECT_EQ(physical.at("svg"), workshop::build_sheet(s, {}, workshop::model_of(m)).svg);
    EXPECT_EQ(physical.at("scale"), workshop::build_sheet(s, {}, workshop::model_of(m)).scale);
    // A pitch that is no length, and a suspension with no solve, are refused.
    EXPECT_EQ(raw("/api/sheet", {{"suspension", suspension_json(s)}, {"tilt_lever_mm", 0.0}}).status, 400);
    Suspension broken = s;
    broken.di = 1e9;
    const Reply r = raw("/api/sheet", {{"suspension", suspension_json(broken)}});
    EXPECT_EQ(r.status, 400);
    EXPECT_NE(r.body.find("no build sheet"), std::string::npos) << r.body;
}

// A workshop reply is the serialiser's JSON of the workshop's result, with
// the endpoint's own members beside it and nothing else changed.
TEST(ExploreReadouts, TheReplyIsTheSerialisersWithTheEndpointsMembers) {
    const Suspension s = fifteen_seconds();
    json reply = call("/api/readouts", {{"suspension", suspension_json(s)}});
    for (const char* own : {"model", "status"}) EXPECT_EQ(reply.erase(own), 1u) << own;
    EXPECT_EQ(reply.at("clearance").erase("least_mm"), 1u);
    const json direct = workshop::readouts(s, workshop::SpringFigures{}, workshop::legacy_model());
    EXPECT_EQ(reply.dump(), direct.dump());  // a figure that is not finite: null in both
}

TEST(ExploreReadouts, AreTheWorkshopsInItsUnits) {
    const Suspension& s = fifteen_seconds();
    const json reply = call("/api/readouts", {{"suspension", suspension_json(s)}});
    const workshop::Readouts r = workshop::readouts(s);
    ASSERT_TRUE(r.clearance.found);
    expect_number(reply.at("clearance").at("distance_mm"), r.clearance.distance * 10.0, "clearance");
    expect_number(reply.at("travel").at("width_mm"), r.travel.width_mm(), "travel");
    expect_number(reply.at("drift_mm_per_K"), r.drift_mm_per_K, "drift");
    ASSERT_EQ(reply.at("tolerances").size(), r.tolerances.size());
    for (std::size_t i = 0; i < r.tolerances.size(); ++i) {
        EXPECT_EQ(reply.at("tolerances")[i].at("name"), r.tolerances[i].name);
        EXPECT_EQ(reply.at("tolerances")[i].at("unit"), r.tolerances[i].unit());
        expect_number(reply.at("tolerances")[i].at("value"), r.tolerances[i].value, std::string(r.tolerances[i].name));
    }
}

// The served member of that name, or null.
json served_field(const json& table, const std::string& name) {
    for (const json& f : table.at("fields"))
        if (f.at("name") == name) return f;
    // A JSON null, since nullptr converts to one. Callers test is_null() before reading on; at()
    // on a null throws.
    return nullptr;
}

TEST(ExploreInstrument, TheServedTableIsTheHeadersRows) {
    const json table = call("/api/instrument", json::object());
    std::vector<std::string> expected;  // every member the header's rows make
    auto check_number = [&](const std::string& name, const auto& p, double fallback) {
        expected.push_back(name);
        const json f = served_field(table, name);
        ASSERT_FALSE(f.is_null()) << name;
        EXPECT_EQ(f.at("kind"), "number") << name;
        EXPECT_EQ(f.at("unit"), p.row.unit) << name;
        EXPECT_EQ(f.at("meaning"), p.row.description) << name;
        EXPECT_EQ(f.at("rule"), p.range()) << name;
        expect_number(f.at("least"), p.least, name + " least");
        EXPECT_EQ(f.at("above"), p.open) << name;
        expect_number(f.at("below"), p.below, name + " below");
        expect_number(f.at("default"), fallback, name + " default");
        std::string group(p.row.group);
        for (char& c : group) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(f.at("group"), group) << name;
    };
    for (const auto& p : instrument_parameters)
        check_number(std::string(p.row.name), p, p.row.ref(physical::Instrument{}));
    for (const auto& p : flexure_parameters)
        check_number("flexure_" + std::string(p.row.name), p, p.row.ref(physical::CrossedFlexure{}));
    // The rows that are not numbers: the flexure's material, strip count
    // and switch, the mass's shape and the plate switch.
    const struct {
        const char* name;
        const char* kind;
        json fallback;
        std::string_view meaning;
    } others[] = {{"flexure_material", "material", nullptr, flexure_material.description},
                  {"flexure_strips", "count", 2, flexure_strips.description},
                  {"flexure_loaded", "flag", physical::CrossedFlexure{}.loaded, flexure_flags[0].description},
                  {"mass_shape", "choice", "point", instrument_choices[1].description},
                  {"plate", "choice", plate_names[static_cast<std::size_t>(physical::plate_modulus({}))],
                   instrument_choices[2].description}};
    for (const auto& o : others) {
        expected.push_back(o.name);
        const json f = served_field(table, o.name);
        ASSERT_FALSE(f.is_null()) << o.name;
        EXPECT_EQ(f.at("kind"), o.kind) << o.name;
        EXPECT_EQ(f.at("default"), o.fallback) << o.name;
        EXPECT_EQ(f.at("meaning"), o.meaning) << o.name;
    }
    EXPECT_EQ(served_field(table, "mass_shape").at("choices"), json({"point", "cylinder", "sphere"}));
    EXPECT_EQ(served_field(table, "plate").at("choices"), json({"proportions", "plate", "beam"}));
    // Nothing besides, and the parts one after another in the header's order.
    std::vector<std::string> served, groups;
    for (const json& f : table.at("fields")) {
        served.push_back(f.at("name"));
        if (groups.empty() || groups.back() != f.at("group")) groups.push_back(f.at("group"));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(served.begin(), served.end());
    EXPECT_EQ(served, expected);
    EXPECT_EQ(groups, (std::vector<std::string>{"hinge", "mass", "boom", "spring", "site"}));
    // The ranges in words, as a person reads them.
    const struct {
        const char* name;
        const char* rule;
    } rules[] = {{"boom_cg_x", ""},
                 {"boom_mass", "0 or more"},
                 {"gravity", "above 0"},
                 {"strain_limit", "above 0"},
                 {"poisson", "0 or more, below 0.5"},
                 {"flexure_poisson", "0 or more, below 0.5"},
                 {"flexure_thickness", "above 0"}};
    for (const auto& r : rules) EXPECT_EQ(served_field(table, r.name).at("rule"), r.rule) << r.name;
}

TEST(ExploreInstrument, EveryRowReadsBackAndItsRangeIsRefused) {
    const json flexure{{"flexure_material", "beryllium_copper"},
                       {"flexure_width", 1.0},
                       {"flexure_length", 0.5},
                       {"flexure_thickness", 0.005}};
    auto refused = [](const json& in, const std::string& name, const std::string& words) {
        try {
            read_instrument(in);
            ADD_FAILURE() << in.dump() << " was taken";
        } catch (const BadRequest& e) {
            EXPECT_EQ(e.field, "instrument." + name) << e.what();
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
    };
    // Each number: a value in its range is read into its member; one at
    // the least value (above it) or just below it (at least it), and one
    // at the upper end, are refused with its range named.
    auto numbers = [&](const auto& rows, const std::string& prefix, auto member_of) {
        for (const auto& p : rows) {
            const std::string name = prefix + std::string(p.row.name);
            SCOPED_TRACE(name);
            const json base = prefix.empty() ? json::object() : flexure;
            const bool floor = std::isfinite(p.least);
            const double good = floor ? p.least + 0.25 : -1234.5;
            json in = base;
            in[name] = good;
            EXPECT_EQ(p.row.ref(member_of(read_instrument(in))), good);
            if (floor) {
                in[name] = p.open ? p.least : p.least - 1e-9;
                refused(in, name, p.range());
            }
            if (std::isfinite(p.below)) {
                in[name] = p.below;
                refused(in, name, p.range());
            }
        }
    };
    numbers(instrument_parameters, "", [](const physical::Instrument& in) { return in; });
    numbers(flexure_parameters, "flexure_", [](const physical::Instrument& in) {
        EXPECT_TRUE(in.flexure);
        return in.flexure.value_or(physical::CrossedFlexure{});
    });
    // The strip count: a whole number, 1 or more.
    json in = flexure;
    in["flexure_strips"] = 3;
    EXPECT_EQ(read_instrument(in).flexure->strips, 3);
    for (const json& bad : {json(0), json(1.5), json(-2)}) {
        in["flexure_strips"] = bad;
        refused(in, "flexure_strips", "1 or more");
    }
    // The material sets the modulus and the Poisson ratio; either given
    // besides it overrides it, whatever the members' order; without a
    // material the modulus must be given.
    for (const physical::Material& m : physical::materials()) {
        in = flexure;
        in["flexure_material"] = m.name;
        const physical::CrossedFlexure f = *read_instrument(in).flexure;
        EXPECT_EQ(f.modulus, m.modulus) << m.name;
        EXPECT_EQ(f.poisson, m.poisson) << m.name;
    }
    in = flexure;
    in["flexure_modulus"] = 1.5e6;
    EXPECT_EQ(read_instrument(in).flexure->modulus, 1.5e6);
    EXPECT_EQ(read_instrument(in).flexure->poisson, physical::material("beryllium_copper").poisson);
    in.erase("flexure_material");
    EXPECT_EQ(read_instrument(in).flexure->modulus, 1.5e6);
    EXPECT_EQ(read_instrument(in).flexure->poisson, 0.0);
    in.erase("flexure_modulus");
    refused(in, "flexure_modulus", "flexure_material");
    // The shapes by name (a body with its size), the plate switch.
    for (std::size_t i = 0; i < mass_shape_names.size(); ++i) {
        const json body{{"mass_shape", mass_shape_names[i]}, {"mass_diameter", 4.0}};
        EXPECT_EQ(read_instrument(body).mass_shape, static_cast<physical::MassShape>(i));
    }
    refused({{"mass_shape", "cube"}}, "mass_shape", "\"sphere\"");
    EXPECT_TRUE(read_instrument({{"plate", true}}).plate);
    EXPECT_FALSE(read_instrument({{"plate", false}}).plate);
    // The plate switch by its words, or null for the proportions.
    EXPECT_EQ(physical::plate_modulus(read_instrument({{"plate", "beam"}})), physical::PlateModulus::beam);
    EXPECT_EQ(physical::plate_modulus(read_instrument({{"plate", "plate"}})), physical::PlateModulus::plate);
    EXPECT_EQ(physical::plate_modulus(read_instrument({{"plate", nullptr}})), physical::PlateModulus::proportions);
    EXPECT_EQ(physical::plate_modulus(read_instrument({{"plate", "proportions"}})),
              physical::PlateModulus::proportions);
}

TEST(ExplorePhysical, ThePicturesHingeClearanceIsTheWorkshops) {
    // The picture of a physical evaluation prints the clearance of the
    // physical bending lines from the hinge axis that the workshop computes
    // on the same model (and the readouts serve): with a crossed flexure,
    // whose strips have a clearance of their own, and without a hinge.
    const Suspension& s = fifteen_seconds();
    const json boom{{"mass_shape", "cylinder"}, {"mass_diameter", 4.0}, {"boom_mass", 100.0}, {"boom_cg_x", 3.0}};
    for (const json& instrument : {full_instrument_json(), boom}) {
        SCOPED_TRACE(instrument.dump());
        ModelOptions physical_model;
        physical_model.model = Model::physical;
        physical_model.instrument = read_instrument(instrument);
        const workshop::ModelCalls m = workshop::model_of(physical_model);
        const workshop::HingeClearance h = workshop::hinge_clearance(s, m.evaluate(s), m);
        ASSERT_TRUE(h.found);
        const json reply = call(
            "/api/evaluate",
            {{"suspension", suspension_json(s)}, {"model", "physical"}, {"svg", true}, {"instrument", instrument}});
        const std::string svg = reply.at("svg");
        char text[96];
        std::snprintf(text, sizeof text, ">hinge clearance = %.2f mm (%+.2f rad)</text>", h.distance * 10.0,
                      h.boom_angle);
        EXPECT_NE(svg.find(text), std::string::npos) << text;
        const bool flexure = instrument.contains("flexure_material");
        EXPECT_EQ(svg.find(">clearance to the flexure = ") != std::string::npos, flexure);
        if (flexure) continue;  // the readouts turn the boom, which holds no hinge torque
        const json readouts = call(
            "/api/readouts", {{"suspension", suspension_json(s)}, {"model", "physical"}, {"instrument", instrument}});
        EXPECT_EQ(readouts.at("clearance").at("distance_mm").get<double>(), h.distance * 10.0);
    }
}

TEST(ExplorePhysical, RefusalsNameTheMember) {
    const json s = suspension_json(fifteen_seconds());
    // Starts from an instrument that is accepted and changes one member, or removes it when the
    // value is null, so the fault lies in that member or in what its absence leaves incomplete.
    auto with_instrument = [&](const char* key, const json& value) {
        json in = full_instrument_json();
        if (value.is_null())
            in.erase(key);
        else
            in[key] = value;
        return json{{"suspension", s}, {"model", "physical"}, {"instrument", in}};
    };
    auto tune = [&](json more) {
        json j{{"suspension", s}, {"measured_period", 14.0}, {"knob", "ax"}};
        // update() overwrites a member that is already there and adds one that is not, so the same
        // helper makes both the bad values and the unknown member.
        j.update(more);
        return j;
    };
    struct Case {
        const char* name;
        const char* path;
        json request;
        const char* field;
    };
    // Where two members do not fit together, the table fixes which one is named. A frame sent
    // without a spring names spring_material, the one that is missing; an instrument or materials
    // sent without the physical model name themselves, and not the model.
    const Case cases[] = {
        {"unknown model", "/api/evaluate", {{"suspension", s}, {"model", "exact"}}, "model"},
        {"model not a string", "/api/evaluate", {{"suspension", s}, {"model", 1}}, "model"},
        {"instrument of the legacy model",
         "/api/evaluate",
         {{"suspension", s}, {"instrument", json::object()}},
         "instrument"},
        {"instrument not an object",
         "/api/evaluate",
         {{"suspension", s}, {"model", "physical"}, {"instrument", 3}},
         "instrument"},
        {"unknown instrument member", "/api/evaluate", with_instrument("hinge_radius", 1.0), "instrument.hinge_radius"},
        {"a width as a string", "/api/evaluate", with_instrument("flexure_width", "1"), "instrument.flexure_width"},
        {"a flexure without its thickness", "/api/evaluate", with_instrument("flexure_thickness", nullptr),
         "instrument.flexure_thickness"},
        {"a flexure of no length", "/api/evaluate", with_instrument("flexure_length", 0.0),
         "instrument.flexure_length"},
        {"unknown material", "/api/evaluate", with_instrument("flexure_material", "unobtainium"),
         "instrument.flexure_material"},
        {"unknown body", "/api/evaluate", with_instrument("mass_shape", "cube"), "instrument.mass_shape"},
        {"a cylinder without its diameter", "/api/evaluate", with_instrument("mass_diameter", nullptr),
         "instrument.mass_diameter"},
        {"a boom of negative weight", "/api/evaluate", with_instrument("boom_mass", -1.0), "instrument.boom_mass"},
        {"half a strip", "/api/evaluate", with_instrument("flexure_strips", 1.5), "instrument.flexure_strips"},
        {"plate as a number", "/api/evaluate", with_instrument("plate", 1), "instrument.plate"},
        {"no gravity", "/api/evaluate", with_instrument("gravity", 0.0), "instrument.gravity"},
        {"a frame without a spring",
         "/api/evaluate",
         {{"suspension", s}, {"model", "physical"}, {"frame_material", "invar"}},
         "spring_material"},
        {"an unknown frame",
         "/api/evaluate",
         {{"suspension", s}, {"model", "physical"}, {"spring_material", "spring_steel"}, {"frame_material", "wood"}},
         "frame_material"},
        {"materials of the legacy model",
         "/api/evaluate",
         {{"suspension", s}, {"spring_material", "spring_steel"}, {"frame_material", "invar"}},
         "spring_material"},
        {"no measured period", "/api/tune", {{"suspension", s}, {"knob", "ax"}}, "measured_period"},
        {"a measured period of 0", "/api/tune", tune({{"measured_period", 0.0}}), "measured_period"},
        {"unknown knob", "/api/tune", tune({{"knob", "wu"}}), "knob"},
        {"a negative target", "/api/tune", tune({{"target_period", -15.0}}), "target_period"},
        {"centred as a string", "/api/tune", tune({{"centred", "yes"}}), "centred"},
        {"unknown tune member", "/api/tune", tune({{"screw", 1}}), "screw"},
        {"unknown readouts member", "/api/readouts", {{"suspension", s}, {"band", 0.1}}, "band"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = raw(c.path, c.request);
        EXPECT_EQ(r.status, 400) << r.body;
        const json j = json::parse(r.body);
        // The expected names are never empty, so a refusal that does not say which member is at
        // fault fails here as well.
        EXPECT_EQ(j.value("field", ""), c.field) << r.body;
        EXPECT_FALSE(j.at("error").get<std::string>().empty());
    }
}

}  // namespace
}  // namespace quelvint::explore
