// The tasks of a design file on the physical model and the workshop's
// tasks: each exactly what the library gives when called directly, the
// library's refusals and the workshop's failures said in the record, and
// the records and the table that carry the model, the instrument and the
// readouts.
#include "design/leaf_files.hpp"
#include "design/table.hpp"
#include "design/tasks.hpp"
#include "quelvint/instrument_parameters.hpp"
#include "support/example_spring.hpp"
#include "support/folder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvint::designs {
namespace {

// The example spring as a physical design of `task_lines`, with `after`
// (tables) at its end.
std::string physical_design(const std::string& name, const std::string& task_lines, const std::string& after = "",
                            const Suspension& s = support::example_suspension()) {
    // The order is fixed by TOML: a key belongs to the last table opened above it, so the task's
    // keys and the spring's fields come first, and `after`, which opens tables of its own, comes
    // last. Written earlier, "[design.instrument]" would take the spring's fields for itself.
    std::string t = "[[design]]\nname = \"" + name + "\"\n" + task_lines;
    // Goes by field_names, so a field added there reaches every design of these tests. The numbers
    // must read back as the same doubles, because the tests compare results from this text with
    // library calls on `s` by exact equality.
    for (const std::string_view f : field_names) t += std::string(f) + " = " + toml_number(*field(s, f)) + "\n";
    return t + after;
}

// Both tables are sub-tables of the latest [[design]], so they must directly follow the design
// they belong to. In a text of several designs each one needs its own copy.
const std::string flexure =
    "[design.instrument.flexure]\nmodulus = 2.1e6\nwidth = 1.0\nlength = 0.5\nthickness = 0.005\n";
const std::string parts =
    "[design.instrument]\nhinge_stiffness = 0.01\nmass_shape = \"cylinder\"\nmass_diameter = 4.0\n";

// The example spring with ax set to zero and every other field kept. The workshop tests start from
// it.
Suspension vertical() {
    Suspension s = support::example_suspension();
    s.ax = 0.0;
    return s;
}

// For texts with a single design. A task that fails still comes back as a record with its `error`
// set, so tests of failures can use this too. With no record at all, at(0) throws and the test
// fails there.
records::DesignRecord run_one(const std::string& text) {
    const DesignFile f = parse_design_file(text, "d.toml");
    const std::vector<records::DesignRecord> r = carry_out_all(f, 1);
    EXPECT_EQ(r.size(), 1u);
    return r.at(0);
}

// Compares without a tolerance: a task must do the same arithmetic as the direct call, not merely
// come close. `physical` is also equal when both sides lack it, so a test that needs it present
// has to assert that separately.
void expect_same(const Evaluation& a, const Evaluation& b) {
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.fr2, b.fr2);
    EXPECT_EQ(a.nlin1, b.nlin1);
    EXPECT_EQ(a.mass, b.mass);
    EXPECT_EQ(a.rmin, b.rmin);
    EXPECT_EQ(a.rlim, b.rlim);
    EXPECT_EQ(a.physical, b.physical);
}

// Six designs in one file, and the records are read by their place in it, r[0] to r[5]; a design
// added in the middle shifts the indices below. No design names its model, so the loop over the
// records also shows that physical is what a file gets by default. Where no task is named the keys
// choose it: period alone gives the period search, mass with period the design for both.
TEST(ModelTasks, EveryTaskOnThePhysicalModelIsTheLibrarysCall) {
    const DesignFile f = parse_design_file(physical_design("evaluate", "", parts) +
                                               physical_design("astatic", "task = \"astatic\"\nbudget = 4\n", parts) +
                                               physical_design("period", "period = 15.0\n", parts) +
                                               physical_design("thickness", "task = \"mass\"\nmass = 3.0\n", parts) +
                                               physical_design("design", "mass = 3.0\nperiod = 15.0\n", parts) +
                                               physical_design("sensitivities", "task = \"sensitivities\"\n", parts),
                                           "d.toml");
    // One set of options serves all six comparisons because every design carries the same `parts`.
    // The instrument is taken as parsed, so the two asserts below pin its values first; otherwise
    // a parser that dropped the table would leave both sides equally wrong and the test would
    // pass.
    ModelOptions m;
    m.model = Model::physical;
    m.instrument = f.designs[0].instrument;
    ASSERT_EQ(m.instrument.hinge_stiffness, 0.01);
    ASSERT_EQ(m.instrument.mass_shape, physical::MassShape::cylinder);
    SearchOptions o;
    o.model = m;
    const Suspension s = support::example_suspension();
    const auto r = carry_out_all(f, 3);
    ASSERT_EQ(r.size(), 6u);
    for (const auto& x : r) EXPECT_EQ(x.model, Model::physical) << x.name;

    expect_same(r[0].evaluation, evaluate(s, m));
    ASSERT_TRUE(r[0].evaluation.physical);  // with its error estimates
    // Only the astatic design has a budget line. The budget goes back to search_budget before the
    // next search, since the designs that follow name none.
    o.budget = 4;
    const SearchResult astatic = astatic_search(s, o);
    EXPECT_EQ(r[1].final, astatic.end);
    expect_same(r[1].evaluation, astatic.final);
    o.budget = search_budget;
    const SearchResult period = period_search(s, 15.0, o);
    EXPECT_EQ(r[2].final, period.end);
    expect_same(r[2].evaluation, period.final);
    // This call gives only a suspension, so the evaluation to compare with is made from it in a
    // second call.
    const Suspension thick = thickness_for_mass(s, 3.0, m);
    EXPECT_EQ(r[3].final, thick);
    expect_same(r[3].evaluation, evaluate(thick, m));
    const DesignResult both = design(s, 3.0, 15.0, o);
    EXPECT_EQ(r[4].final, both.design);
    expect_same(r[4].evaluation, both.evaluation);
    const Sensitivities sens = sensitivities(s, 1.0, 1, m);
    ASSERT_TRUE(r[5].sensitivities);
    for (std::size_t i = 0; i < sens.parameters.size(); ++i)
        EXPECT_EQ(r[5].sensitivities->parameters[i].dfr2, sens.parameters[i].dfr2) << sens.parameters[i].name;
    // And the workshop's readouts of it, in its units.
    ASSERT_TRUE(r[5].workshop && r[5].workshop->readouts);
    // The workshop's functions take their own model type, which model_of makes from the same
    // options, so both sides describe one instrument.
    const workshop::Readouts w = workshop::readouts(s, {}, workshop::model_of(m));
    EXPECT_EQ(r[5].workshop->readouts->clearance.distance, w.clearance.distance);
    EXPECT_EQ(r[5].workshop->readouts->travel.high_mm, w.travel.high_mm);
    EXPECT_EQ(r[5].workshop->readouts->find("xu")->value, w.find("xu")->value);
}

TEST(ModelTasks, TheFramesDriftIsThePhysicalModelsTemperatureWindow) {
    const records::DesignRecord r = run_one(physical_design(
        "d", "task = \"sensitivities\"\nmaterial = \"spring_steel\"\nframe_material = \"aluminium\"\nalpha = -3e-4\n"));
    ASSERT_TRUE(r.workshop && r.workshop->temperature) << r.error;
    physical::Thermal t = physical::thermal(physical::material("spring_steel"), physical::material("aluminium"));
    t.modulus_tc = -3e-4;  // the design's alpha wins over the material's
    const physical::TemperatureWindow w = physical::temperature_window(r.final, t, 0.1, r.instrument);
    EXPECT_EQ(r.workshop->temperature->drift_per_kelvin, w.drift_per_kelvin);
    EXPECT_EQ(r.workshop->temperature->high, w.high);
    const records::Json j = records::design_record(r)["temperature"];
    EXPECT_EQ(j["drift_mm_per_K"].get<double>(), w.drift_per_kelvin * 10.0);
    const std::string shown = ResultsTable::more(r);
    EXPECT_NE(shown.find("(spring_steel in aluminium; the modulus alone"), std::string::npos);
    // With the frame named the readouts' drift is the frame's (no line of
    // the modulus's alone), with both views and what nulls it.
    EXPECT_EQ(shown.find("the modulus's alone (alpha"), std::string::npos) << shown;
    EXPECT_EQ(r.workshop->readouts->drift_mm_per_K, w.drift_per_kelvin * 10.0);
    EXPECT_NE(shown.find("boom re-centred"), std::string::npos) << shown;
    EXPECT_NE(shown.find("compensation         dE/E/dT"), std::string::npos) << shown;
    EXPECT_EQ(records::design_record(r)["readouts"]["compensating_modulus_tc"].get<double>(),
              r.workshop->readouts->temperature->compensating_modulus_tc);
    // Without the frame's material the readouts' drift is still the
    // modulus's alone, and the table says what finds the rest.
    const records::DesignRecord alone =
        run_one(physical_design("d", "task = \"sensitivities\"\nmaterial = \"constant_modulus_alloy\"\n"));
    ASSERT_TRUE(alone.workshop && alone.workshop->readouts) << alone.error;
    EXPECT_FALSE(alone.workshop->temperature);
    EXPECT_NE(ResultsTable::more(alone).find("name material and frame_material for the drift with the spring's and "
                                             "the frame's expansion"),
              std::string::npos);
}

TEST(ModelTasks, TheTravelIsTheLibrarysOnTheDesignsInstrument) {
    // With and without a hinge (the crossed flexure's torque turns with the
    // boom): point for point what the library's travel gives.
    for (const std::string& hinge : {std::string(), flexure}) {
        // An empty `hinge` adds no table, so the first pass runs the design on the default
        // instrument.
        const records::DesignRecord r = run_one(physical_design("t", "task = \"travel\"\npoints = 3\n", hinge));
        ASSERT_TRUE(r.travel) << r.error;
        ModelOptions m;
        m.model = Model::physical;
        m.instrument = r.instrument;
        // Shows that the flexure's table got through the parser. Without this check both passes
        // could run without a hinge and still agree with the library.
        EXPECT_EQ(m.instrument.flexure.has_value(), !hinge.empty());
        const std::vector<TravelPoint> api = travel(support::example_suspension(), 0.05, 3, 1, {}, m);
        ASSERT_EQ(r.travel->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ((*r.travel)[i].fr2, api[i].fr2);
            EXPECT_EQ((*r.travel)[i].mass, api[i].mass);
        }
    }
}

TEST(ModelTasks, WorkshopTasksAreTheWorkshopsCalls) {
    ModelOptions m;
    m.model = Model::physical;
    const workshop::ModelCalls calls = workshop::model_of(m);
    const Suspension v = vertical();

    // The strain design: overstrained at the given width, with its mend.
    const records::DesignRecord sd =
        run_one(physical_design("sd", "task = \"strain_design\"\nmass = 1.0\nperiod = 20.0\n", "", v));
    workshop::DesignRequest q;
    q.mass_kp = 1.0;
    q.period_s = 20.0;
    const workshop::StrainDesign api = workshop::strain_design(v, q, calls);
    ASSERT_TRUE(sd.workshop && sd.workshop->strain_design) << sd.error;
    EXPECT_EQ(sd.workshop->strain_design->outcome, api.outcome);
    EXPECT_EQ(sd.final, api.suspension);
    EXPECT_EQ(sd.workshop->strain_design->strain_margin, api.strain_margin);
    if (api.mend) {
        const std::string text = ResultsTable::more(sd);
        EXPECT_NE(text.find("mend: th "), std::string::npos) << text;
    }

    // Tuning by the tilt, and every knob's as-built error.
    const records::DesignRecord t =
        run_one(physical_design("t", "task = \"tune\"\nmeasured_period = 19.0\nknob = \"xu\"\n", "", api.suspension));
    workshop::TuneRequest tq;
    tq.measured_period = 19.0;
    tq.knob = workshop::Knob::xu;
    const workshop::Tuning tuning = workshop::tune(api.suspension, tq, calls);
    ASSERT_TRUE(t.workshop && t.workshop->tuning) << t.error;
    EXPECT_EQ(t.workshop->tuning->correction, tuning.correction);
    EXPECT_EQ(t.workshop->tuning->retrim, tuning.retrim);
    EXPECT_EQ(t.workshop->as_built.size(), workshop::knobs.size());
    const records::Json tj = records::design_record(t)["tune"];
    EXPECT_EQ(tj["unit"], "um");
    EXPECT_EQ(tj["correction"].get<double>(), tuning.correction * 1e4);
    EXPECT_EQ(tj["retrim_g"].get<double>(), tuning.retrim * 1e3);
    EXPECT_TRUE(tj["as_built"].contains("mass_arm"));

    // The build sheet.
    const records::DesignRecord b = run_one(
        physical_design("b", "task = \"build_sheet\"\nsheet = \"b.svg\"\nscrew_pitch_mm = 0.35\nclamp_grip_mm = 15\n",
                        "", api.suspension));
    workshop::SheetOptions so;
    so.screw_pitch_mm = 0.35;
    so.clamp_grip_mm = 15.0;
    so.title = "b";
    ASSERT_TRUE(b.workshop && b.workshop->sheet) << b.error;
    EXPECT_EQ(b.workshop->sheet->svg, workshop::build_sheet(api.suspension, so, calls).svg);
    EXPECT_EQ(b.workshop->sheet_file, "b.svg");
    EXPECT_EQ(b.workshop->sheet->blank_length, api.suspension.fl + 3.0);

    // A short optimisation.
    const records::DesignRecord o = run_one(physical_design(
        "o", "task = \"optimize\"\nmass = 1.0\nperiod = 20.0\nunknown = \"section\"\nmax_candidates = 6\n",
        "[design.bounds]\nwu = [28.0, 32.0]\n", api.suspension));
    workshop::OptimizeRequest oq;
    oq.mass_kp = 1.0;
    oq.period_s = 20.0;
    oq.unknown = workshop::Unknown::section;
    oq.max_candidates = 6;
    oq.bounds["wu"] = {28.0, 32.0};
    const workshop::OptimizeResult opt = workshop::optimize(api.suspension, oq, calls);
    ASSERT_TRUE(o.workshop && o.workshop->optimized) << o.error;
    EXPECT_EQ(o.final, opt.suspension);
    EXPECT_EQ(o.workshop->optimized->candidates, opt.candidates);
    const std::string text = ResultsTable::more(o);
    EXPECT_NE(text.find("constraints:"), std::string::npos);
    EXPECT_NE(text.find("moves:"), std::string::npos);
    EXPECT_NE(text.find("hinge clearance"), std::string::npos);
}

TEST(ModelTasks, WorkshopFailuresNameTheRequirementAndTheShortfall) {
    const Suspension v = vertical();
    // `message` is only the fixed start of the expected error. The figures that follow it are left
    // out, so they may change without breaking the test.
    struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"a clearance no candidate has",
         physical_design("o",
                         "task = \"optimize\"\nmass = 1.0\nperiod = 20.0\nunknown = \"section\"\nmin_clearance = "
                         "50.0\nmax_candidates = 4\n",
                         "[design.bounds]\nwu = [28.0, 32.0]\n", v),
         "no candidate meets every constraint: "},
        {"a centred reading no trim weight explains",
         physical_design("t", "task = \"tune\"\nmeasured_period = 19.0\nknob = \"trim\"\n", "", v),
         "tuning by trim unexplained: "},
        {"a period the clamp cannot reach",
         physical_design("sd", "task = \"strain_design\"\nmass = 1.0\nperiod = 900.0\nbudget = 3\n", "", v),
         "strain design "},
    };
    for (const auto& c : cases) {
        const records::DesignRecord r = run_one(c.text);
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.name << ": " << r.error;
        EXPECT_EQ(status_text(r), "error") << c.name;
    }
    // The optimiser's shortfall names the constraint, its value and bound.
    const records::DesignRecord r = run_one(cases[0].text);
    EXPECT_NE(r.error.find("clearance"), std::string::npos) << r.error;
}

TEST(ModelTasks, RecordsCarryTheModelTheInstrumentAndTheErrorEstimates) {
    const records::DesignRecord p = run_one(physical_design("p", "material = \"spring_steel\"\n", flexure));
    const records::Json j = records::design_record(p);
    EXPECT_EQ(j["model"], "physical");
    EXPECT_EQ(j["material"], "spring_steel");
    // Goes by the library's own table of parameters, so one added there must also appear in the
    // record's instrument.
    for (const auto& row : instrument_parameters)
        EXPECT_TRUE(j["instrument"].contains(std::string(row.row.name))) << row.row.name;
    EXPECT_EQ(j["instrument"]["flexure"]["width"].get<double>(), 1.0);
    EXPECT_EQ(j["physical"]["fr2_error"].get<double>(), p.evaluation.physical->fr2_error);
    // A legacy record has none of the physical model's parts.
    const records::DesignRecord l = run_one(physical_design("l", "model = \"legacy\"\n"));
    const records::Json k = records::design_record(l);
    EXPECT_EQ(k["model"], "legacy");
    EXPECT_TRUE(k["instrument"].is_null());
    EXPECT_TRUE(k["physical"].is_null());
    // Called without model options, evaluate gives the legacy figures, which makes it the
    // reference here.
    EXPECT_EQ(k["fr2"].get<double>(), evaluate(support::example_suspension()).fr2);
    // The CSV has a column for every part, known before any record.
    const std::vector<std::string> columns = record_columns(parse_design_file(physical_design("x", ""), "d.toml"));
    for (const char* c : {"model", "instrument.hinge_stiffness", "instrument.flexure.strips", "physical.fr2_error",
                          "readouts.clearance.distance_mm", "readouts.tolerances.xu.value", "readouts.drift_mm_per_K",
                          "tune.as_built.ax.error", "optimize.best.objective", "strain_design.mend.width"})
        EXPECT_NE(std::find(columns.begin(), columns.end(), c), columns.end()) << c;
    EXPECT_EQ(records::csv_row(j, columns).size() > 0, true);
    // The table shows the model.
    EXPECT_NE(ResultsTable(parse_design_file(physical_design("p", ""), "d.toml")).row(p).find(" physical  "),
              std::string::npos);
}

TEST(ModelTasks, TheStrainLimitIsTheSpringMaterialsInEveryTask) {
    // Beryllium copper bends to 1/180, not the legacy 1/280: every task's
    // record gives rlim = th / (2 strain_limit) of its spring, and the
    // workshop's margin is rmin over it.
    const double limit = physical::material("beryllium_copper").strain_limit;
    ASSERT_NE(limit, 1.0 / strain_reciprocal);
    const std::string material = "material = \"beryllium_copper\"\n";
    for (const char* task : {"", "task = \"sensitivities\"\n", "task = \"strain_design\"\nperiod = 15.0\nmass = 1.0\n",
                             "task = \"mass\"\nperiod = 15.0\nmass = 1.0\n"}) {
        const records::DesignRecord r = run_one(physical_design("becu", material + task));
        ASSERT_TRUE(r.error.empty()) << task << r.error;
        EXPECT_NEAR(r.evaluation.rlim, r.final.th / (2.0 * limit), 1e-12 * r.evaluation.rlim) << task;
        if (r.workshop && r.workshop->readouts) {
            EXPECT_NEAR(r.workshop->readouts->strain_margin, r.evaluation.rmin / r.evaluation.rlim, 1e-12) << task;
        }
    }
}

TEST(ModelTasks, ToLeafSaysWhatTheLineDropsOfThePhysicalModel) {
    const DesignFile f = parse_design_file(
        physical_design("p", "material = \"constant_modulus_alloy\"\nframe_material = \"invar\"\n", parts), "d.toml");
    const LeafLines lines = leaf_from_design_file(f, "d.toml");
    std::string all;
    for (const std::string& w : lines.warnings) all += w + "\n";
    for (const char* said : {"model = \"physical\" is not written", "the instrument's hinge_stiffness, mass_diameter,",
                             "mass_shape are not written", "material = \"constant_modulus_alloy\" is not written",
                             "frame_material = \"invar\"", "alpha = 1e-05 is not written"})
        EXPECT_NE(all.find(said), std::string::npos) << said << " in\n" << all;
    // The fr^2 it quotes are the design's on its own model (its mass arm,
    // its values) and the line's as quelvint reads it back on the legacy one.
    Suspension s = support::example_suspension();
    s.mass_arm = 3.0;
    s.xu = -1.923847;  // more digits than five columns hold
    const DesignFile g = parse_design_file(physical_design("q", "", parts, s), "d.toml");
    const LeafLines q = leaf_from_design_file(g, "d.toml");
    const std::string* said = nullptr;
    for (const std::string& w : q.warnings)
        if (w.find("model = \"physical\" is not written") != std::string::npos) said = &w;
    ASSERT_NE(said, nullptr);
    const Evaluation design = evaluate(g.designs.at(0).s, model_options(g.designs.at(0)));
    const Evaluation line = evaluate(from_leaf_line(q.text.substr(0, q.text.find('\n'))).s);
    char expected[160];
    std::snprintf(
        expected, sizeof expected,
        "(fr^2 %.4g 1/s^2 of the design on the physical model, %.4g of the line as written on the legacy one)",
        design.fr2, line.fr2);
    EXPECT_NE(said->find(expected), std::string::npos) << expected << " in\n" << *said;
    // --from-leaf writes the legacy model, whose figures the line has.
    std::istringstream leaf("1 " + lines.text.substr(2));
    const Conversion back = design_file_from_leaf(leaf, "leaf.in");
    EXPECT_EQ(parse_design_file(back.text, "b.toml").designs.at(0).model, Model::legacy);
}

}  // namespace
}  // namespace quelvint::designs
