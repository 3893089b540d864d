// The design file's yield task: [design.tolerances] read (a half-width, a
// ["normal", sigma], a flexure's field dotted) and written back
// to the same request; refused with the library's message at its place; and
// carried out as the library's study, its record and its histograms.
#include "design/yield_task.hpp"
#include "design/tasks.hpp"
#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quelvint::designs {
namespace {

std::string yield_design(const std::string& lines, const std::string& model = "legacy") {
    Suspension s = support::example_suspension();
    s.ax = 0.0;
    std::string t = "[[design]]\nname = \"y\"\ntask = \"yield\"\nmodel = \"" + model + "\"\n" + lines;
    for (const std::string_view f : field_names) t += std::string(f) + " = " + toml_number(*field(s, f)) + "\n";
    return t;
}
const std::string flexure =
    "[design.instrument.flexure]\nmodulus = 2.1e6\nwidth = 1.0\nlength = 0.5\nthickness = 0.005\n";

bool same(const std::vector<workshop::FieldTolerance>& a, const std::vector<workshop::FieldTolerance>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].field != b[i].field || a[i].scatter != b[i].scatter || a[i].size != b[i].size) return false;
    return true;
}

TEST(YieldTask, TolerancesReadAndWrittenBack) {
    const std::string text =
        yield_design("builds = 50\nseed = 9\nknob = \"xu\"\nknob_range = [-1e-4, 2e-4]\ntarget_period = 19.5\n",
                     "physical") +
        "[design.tolerances]\nfl = 0.002\nth = [\"normal\", 1e-5]\nflexure.thickness = 5e-5\nflexure.width = 0.01\n" +
        flexure;
    const Design d = parse_design_file(text, "d.toml").designs.at(0);
    const std::vector<workshop::FieldTolerance> want = {{"fl", workshop::Scatter::uniform, 0.002},
                                                        {"th", workshop::Scatter::normal, 1e-5},
                                                        {"flexure.thickness", workshop::Scatter::uniform, 5e-5},
                                                        {"flexure.width", workshop::Scatter::uniform, 0.01}};
    EXPECT_TRUE(same(d.workshop.tolerances, want));
    const workshop::YieldRequest r = d.workshop.yield_request();
    EXPECT_EQ(r.builds, 50);
    EXPECT_EQ(r.seed, 9u);
    EXPECT_EQ(r.knob, workshop::Knob::xu);
    EXPECT_EQ(r.knob_range.hi, 2e-4);
    EXPECT_EQ(r.target_period, 19.5);
    const Design again = parse_design_file(design_table(d), "again.toml").designs.at(0);
    EXPECT_TRUE(same(again.workshop.tolerances, want)) << design_table(d);
    EXPECT_EQ(again.workshop.builds, 50);
    EXPECT_EQ(again.workshop.seed, 9u);
    EXPECT_EQ(again.workshop.knob_range.lo, -1e-4);
}

TEST(YieldTask, RefusedWithTheLibrarysMessageAtItsPlace) {
    const struct {
        std::string text, says;
    } cases[] = {
        {yield_design(""), "task 'yield' needs [design.tolerances]"},
        {yield_design("") + "[design.tolerances]\nxx = 0.001\n", "d.toml:"},
        {yield_design("") + "[design.tolerances]\nxx = 0.001\n", "no built field is named 'xx'"},
        {yield_design("") + "[design.tolerances]\nxu = [\"gauss\", 0.001]\n", "the scatter of xu must be"},
        {yield_design("") + "[design.tolerances]\nxu = -0.001\n", "half-width of the tolerance of xu"},
        {yield_design("knob_range = [0.2, -0.2]\n") + "[design.tolerances]\nxu = 0.001\n", "lo < hi"},
        {yield_design("") + "[design.tolerances]\nflexure.thickness = 0.001\n", "which the design has none of"},
    };
    for (const auto& c : cases) {
        try {
            parse_design_file(c.text, "d.toml");
            ADD_FAILURE() << "not refused: " << c.says;
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(YieldTask, CarriedOutAsTheLibrarysStudy) {
    const DesignFile f =
        parse_design_file(yield_design("builds = 200\nknob_range = [-0.03, 0.03]\nhistograms = \"y.svg\"\n") +
                              "[design.tolerances]\nxu = 4e-5\nwo = [\"normal\", 1e-3]\n",
                          "d.toml");
    const records::DesignRecord r = carry_out_all(f, 1).at(0);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.workshop && r.workshop->yield_study);
    const workshop::YieldStudy& y = *r.workshop->yield_study;
    const workshop::YieldStudy direct =
        workshop::yield_study(f.designs[0].s, f.designs[0].workshop.yield_request(), model_options(f.designs[0]));
    EXPECT_EQ(y.fraction_tunable, direct.fraction_tunable);
    EXPECT_EQ(y.settings.size(), 200u);
    EXPECT_GT(y.fraction_tunable, 0.0);
    const records::Json j = records::design_record(r);
    EXPECT_EQ(j["yield"]["fraction_tunable"].get<double>(), y.fraction_tunable);
    EXPECT_EQ(j["yield"]["histograms"], "y.svg");
    // The histograms: a bar for every bin that holds a build, in two charts.
    const std::string svg = yield_histograms_svg(y, "y");
    std::size_t bins = 0, bars = 0;
    for (const workshop::Histogram* h : {&y.period_histogram, &y.setting_histogram})
        for (const std::size_t k : h->counts) bins += k > 0;
    for (std::size_t at = svg.find("fill=\"#4a7ab0\""); at != std::string::npos;
         at = svg.find("fill=\"#4a7ab0\"", at + 1))
        ++bars;
    EXPECT_EQ(bars, bins);
    EXPECT_NE(svg.find("the change of ax"), std::string::npos);
}

}  // namespace
}  // namespace quelvint::designs
