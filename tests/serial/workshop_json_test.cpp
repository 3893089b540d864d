// The serialiser of the workshop's results and of the physical model's:
// every result read back from its JSON writes the same JSON to the last bit,
// through nlohmann::json (keys sorted) as well; the records' form of them
// (design/workshop_json.cpp) reads back as the result it was made from; and
// the keys earlier records wrote are still read.
#include "design/design_records.hpp"
#include "serial/workshop/json.hpp"

#include "serial/same_bits.hpp"
#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace quelvint {
namespace {

using serial::Json;

using serial::testing::same_bits;

template <class T>
void expect_round_trip(const T& x, const char* what) {
    const Json j = x;
    EXPECT_TRUE(same_bits(Json(j.get<T>()), j)) << what << ": " << j.dump();
    // The same members through the sorted kind of JSON the explorer replies with.
    const nlohmann::json sorted = x;
    EXPECT_TRUE(same_bits(Json(sorted.get<T>()), j)) << what << " through nlohmann::json";
}

const Suspension& designed() {
    static const Suspension s = design(support::example_suspension(), 3.0, 15.0).design;
    return s;
}

physical::Instrument flexure_instrument() {
    physical::Instrument in;
    in.flexure = physical::CrossedFlexure{.modulus = 2.1e6, .width = 1.0, .length = 0.5, .thickness = 0.005};
    in.mass_shape = physical::MassShape::cylinder;
    in.mass_diameter = 4.0;
    in.boom_mass = 120.0;
    return in;
}

TEST(SerialWorkshop, EveryResultReadsBackBitForBit) {
    const Suspension& s = designed();
    const workshop::Readouts r = workshop::readouts(s);
    ASSERT_FALSE(r.tolerances.empty());
    expect_round_trip(r, "readouts");
    expect_round_trip(workshop::SpringFigures{.strain_reciprocal = 250.0, .alpha = 1e-5}, "material");

    // Overstrained: the design stops with its mend.
    workshop::DesignRequest dr;
    dr.mass_kp = 3.0;
    dr.period_s = 15.0;
    dr.min_strain_margin = 5.0;
    dr.mend_length = false;
    const workshop::StrainDesign d = workshop::strain_design(support::example_suspension(), dr);
    ASSERT_TRUE(d.mend.has_value()) << d.message;
    expect_round_trip(d, "strain design");

    const workshop::Tuning t = workshop::tune(s, {.measured_period = 14.0, .knob = workshop::Knob::ax});
    ASSERT_TRUE(t.succeeded()) << t.message;
    expect_round_trip(t, "tuning");
    for (const workshop::AsBuiltError& e : workshop::as_built_errors(s, 14.0, true))
        expect_round_trip(e, workshop::to_string(e.knob));

    workshop::OptimizeRequest o;
    o.mass_kp = 3.0;
    o.period_s = 15.0;
    o.max_candidates = 4;
    o.bounds = {{"wo", {-32.0, -28.0}}};
    const workshop::OptimizeResult best = workshop::optimize(s, o);
    ASSERT_FALSE(best.slacks.empty());
    expect_round_trip(best, "optimiser");

    const workshop::BuildSheet b = workshop::build_sheet(s);
    ASSERT_FALSE(b.screws.empty());
    expect_round_trip(b, "build sheet");
    // With a crossed flexure: the clearance to its strips, the warnings, the
    // parts' tolerances.
    const workshop::BuildSheet f = workshop::build_sheet(s, {}, workshop::physical_model(flexure_instrument()));
    ASSERT_TRUE(f.readouts.flexure_clearance.found && !f.readouts.warnings.empty() && !f.parts.empty());
    expect_round_trip(f, "build sheet with a flexure");

    // A calibration from a reading either side of the design's tilt and one of no period.
    workshop::CalibrationRequest cr;
    cr.readings = {
        {s.ax - 0.01, 14.0, 0.5}, {s.ax + 0.002, 16.0, std::nullopt}, {s.ax + 0.5, std::nullopt, std::nullopt}};
    cr.unknowns = {"offset", "xu"};
    const workshop::Calibration c = workshop::calibrate(s, cr);
    ASSERT_EQ(c.unknowns.size(), 2u) << c.message;
    expect_round_trip(c, "calibration");
    expect_round_trip(cr.readings[2], "no period");

    // A clearance that was not found is null throughout, and stays not found.
    const Json none = workshop::HingeClearance{};
    EXPECT_TRUE(none["distance_mm"].is_null() && none["nearest"].is_null());
    expect_round_trip(workshop::HingeClearance{}, "no clearance");
}

TEST(SerialWorkshop, ThePhysicalModelsResultsReadBackBitForBit) {
    const physical::Instrument in = flexure_instrument();
    expect_round_trip(in, "instrument");
    expect_round_trip(physical::Instrument{}, "no instrument");
    expect_round_trip(physical::material("beryllium_copper"), "material");
    const physical::Result r = physical::evaluate(designed(), in);
    ASSERT_TRUE(r.converged()) << r.message;
    expect_round_trip(r, "physical result");
    Suspension broken = designed();
    broken.fl = -1.0;
    expect_round_trip(physical::evaluate(broken, in), "invalid result");
    const physical::Thermal th = physical::thermal(physical::material("spring_steel"), physical::material("aluminium"));
    const physical::TemperatureWindow w = physical::temperature_window(designed(), th, 0.1, in);
    ASSERT_EQ(w.status, physical::Status::converged);
    expect_round_trip(w, "temperature window");
    // The window in mm/K, as every page and record shows it.
    EXPECT_EQ(Json(w)["drift_mm_per_K"].get<double>(), w.drift_per_kelvin * 10.0);
}

// What the records write of a tuning (the knob's change in the workshop's
// unit, the as-built errors in place of the suspension) reads back as the
// tuning's own figures, as a record written before the readings' "weight"
// was called weight_kp does.
TEST(SerialWorkshop, RecordsReadBackAsTheResult) {
    const Suspension& s = designed();
    for (const workshop::Knob k : {workshop::Knob::ax, workshop::Knob::xu, workshop::Knob::trim}) {
        const workshop::Tuning t =
            workshop::tune(s, {.measured_period = 14.5, .knob = k, .centred = k != workshop::Knob::trim});
        ASSERT_TRUE(t.succeeded()) << t.message;
        Json record = records::tuning_json(t, workshop::as_built_errors(s, 14.5, true));
        const workshop::Tuning back = record.get<workshop::Tuning>();
        EXPECT_DOUBLE_EQ(back.error, t.error) << workshop::to_string(k);
        EXPECT_DOUBLE_EQ(back.correction, t.correction);
        EXPECT_DOUBLE_EQ(back.dfr2, t.dfr2);
        EXPECT_DOUBLE_EQ(back.retrim, t.retrim);
        // The records before: the weight a reading found under "weight".
        record["check"]["weight"] = record["check"]["weight_kp"];
        record["check"].erase("weight_kp");
        EXPECT_EQ(record.get<workshop::Tuning>().check.weight_kp, t.check.weight_kp);
    }
    const workshop::Readouts r = workshop::readouts(s);
    const Json rec = records::readouts_json(r);
    // Keyed by name, each tolerance has its own columns.
    for (const workshop::Tolerance& x : r.tolerances)
        EXPECT_EQ(rec["tolerances"][std::string(x.name)]["unit"], std::string(x.unit()));
    const physical::Instrument in = flexure_instrument();
    const Json ij = records::instrument_json(in, "spring_steel");
    EXPECT_EQ(ij["flexure"]["material"], "spring_steel");
    EXPECT_EQ(ij.get<physical::Instrument>(), in);
}

TEST(SerialWorkshop, AWrongValueIsRefusedNamingItsKey) {
    Json j = workshop::Reading{};
    j["found"] = "yes";
    try {
        (void)j.get<workshop::Reading>();
        FAIL() << "read";
    } catch (const serial::BadJson& e) {
        EXPECT_NE(std::string(e.what()).find("\"found\""), std::string::npos) << e.what();
    }
    Json t = workshop::Tuning{};
    t["knob"] = "tilt";
    EXPECT_THROW((void)t.get<workshop::Tuning>(), serial::BadJson);
    Json m = physical::material("spring_steel");
    m["name"] = "unobtainium";
    EXPECT_THROW((void)m.get<physical::Material>(), serial::BadJson);
}

}  // namespace
}  // namespace quelvint
