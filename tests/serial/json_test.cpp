// The serialiser: every result read back from its JSON is the result,
// to the last bit (NaN and infinity held as they are in memory), through the
// text as well where the values are finite; and the text writes a value
// that does not exist as null.
#include "serial/json.hpp"

#include "serial/same_bits.hpp"
#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace quelvint::serial {
namespace {

using support::example_suspension;

using testing::same_bits;

template <class T, class... Alpha>
void expect_round_trip(const T& x, Alpha... alpha) {
    const Json j = to_json(x, alpha...);
    const T back = from_json<T>(j);
    EXPECT_TRUE(same_bits(to_json(back, alpha...), j)) << j.dump();
}

TEST(Serial, EveryResultReadsBackBitForBit) {
    const Suspension s = example_suspension();
    Suspension overflowing = s;
    overflowing.em = 1e308;  // the solves converge, the figures after them overflow
    Suspension failing = s;
    failing.xo = 9.5;  // the spring cannot reach the second clamp
    for (const Suspension& x : {s, overflowing, failing}) {
        expect_round_trip(x);
        expect_round_trip(evaluate(x), 1e-5);
    }
    expect_round_trip(astatic_search(s), steel_alpha);
    expect_round_trip(period_search(s, 15.0), steel_alpha);
    expect_round_trip(design(s, 3.0, 15.0), steel_alpha);
    expect_round_trip(thickness_search(s, 3.0), steel_alpha);
    expect_round_trip(sensitivities(s), steel_alpha);
    expect_round_trip(period_mismatch(evaluate(s), 15.0));
    for (const TravelPoint& p : travel(s, 0.02, 3)) expect_round_trip(p);
    // The overflowing evaluation keeps its NaN and infinity in memory.
    const Evaluation e = from_json<Evaluation>(to_json(evaluate(overflowing)));
    EXPECT_TRUE(std::isnan(e.fr2));
    EXPECT_EQ(e.mass, std::numeric_limits<double>::infinity());
}

TEST(Serial, AValueThatDoesNotExistIsNull) {
    Suspension unstable = example_suspension();
    unstable.xu = -2.0;
    const Json j = to_json(evaluate(unstable));
    ASSERT_LT(j.at("fr2").get<double>(), 0.0);
    EXPECT_TRUE(j.at("period").is_null());
    EXPECT_TRUE(j.at("drift_per_kelvin").is_null());
    EXPECT_TRUE(j.at("failed_angle").is_null());  // every solve converged
    Suspension failing = example_suspension();
    failing.xo = 9.5;
    const Evaluation f = evaluate(failing);
    ASSERT_FALSE(f.converged());
    EXPECT_EQ(to_json(f).at("failed_angle").get<double>(), f.failed_angle);
    // A value that is not finite is null in the text.
    Suspension overflowing = example_suspension();
    overflowing.em = 1e308;
    const Json read = Json::parse(to_json(evaluate(overflowing)).dump());
    EXPECT_TRUE(read.at("fr2").is_null());
    EXPECT_TRUE(std::isnan(from_json<Evaluation>(read).fr2));
    // A sensitivity not yet found has no period derivative and no tolerance
    // (not a derivative of 0 and a tolerance of 0).
    Sensitivity unfound;
    unfound.name = "xu";
    const Json none = to_json(unfound);
    EXPECT_TRUE(none.at("dperiod").is_null() && none.at("tolerance").is_null()) << none.dump();
}

TEST(Serial, TheRecordsFiguresAreTheEvaluationsFirstKeys) {
    const Evaluation e = evaluate(example_suspension());
    Json figures = Json::object();
    put_figures(figures, e, steel_alpha);
    const Json whole = to_json(e);
    auto w = whole.begin();
    for (auto f = figures.begin(); f != figures.end(); ++f, ++w) {
        ASSERT_NE(w, whole.end());
        EXPECT_EQ(f.key(), w.key());
    }
}

TEST(Serial, AMissingOrWrongMemberIsNamed) {
    Json j = to_json(evaluate(example_suspension()));
    j.erase("rmin");
    EXPECT_THROW(
        try { from_json<Evaluation>(j); } catch (const BadJson& e) {
            EXPECT_STREQ(e.what(), "\"rmin\" is missing");
            throw;
        },
        BadJson);
    Json s = to_json(astatic_search(example_suspension()));
    s["stop"] = "lost";
    EXPECT_THROW(from_json<SearchResult>(s), BadJson);
    Json p = to_json(sensitivities(example_suspension()).parameters[0]);
    p["name"] = "tk";
    EXPECT_THROW(from_json<Sensitivity>(p), BadJson);
}

// The physical model's evaluations carry their model and figures through
// the record; a legacy one says its model, and one written without the
// keys reads as a legacy one.
TEST(Serial, APhysicalEvaluationKeepsItsModelAndFigures) {
    ModelOptions physical;
    physical.model = Model::physical;
    physical.instrument.mass_shape = physical::MassShape::cylinder;
    physical.instrument.mass_diameter = 6.0;
    const Evaluation e = evaluate(example_suspension(), physical);
    expect_round_trip(e, steel_alpha);
    const Json j = to_json(e);
    EXPECT_EQ(j.at("model"), "physical");
    EXPECT_EQ(j.at("physical").at("inertia").get<double>(), e.physical->inertia);
    const Evaluation back = from_json<Evaluation>(Json::parse(j.dump()));
    EXPECT_EQ(back.model, Model::physical);
    ASSERT_TRUE(back.physical);
    EXPECT_EQ(*back.physical, *e.physical);
    SearchOptions o;
    o.model = physical;
    expect_round_trip(period_search(example_suspension(), 15.0, o), steel_alpha);

    Json legacy = to_json(evaluate(example_suspension()));
    EXPECT_EQ(legacy.at("model"), "legacy");
    EXPECT_TRUE(legacy.at("physical").is_null());
    EXPECT_FALSE(from_json<Evaluation>(legacy).physical);
    // An evaluation written before the model was: a legacy one.
    legacy.erase("model");
    legacy.erase("physical");
    EXPECT_EQ(from_json<Evaluation>(legacy).model, Model::legacy);
    EXPECT_FALSE(from_json<Evaluation>(legacy).physical);

    Json wrong = j;
    wrong["model"] = "exact";
    EXPECT_THROW(from_json<Evaluation>(wrong), BadJson);
    wrong = j;
    wrong["physical"].erase("fr2_error");
    EXPECT_THROW(from_json<Evaluation>(wrong), BadJson);
}

}  // namespace
}  // namespace quelvint::serial
