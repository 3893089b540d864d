// Task calibrate of a design file: the readings table read (numbers, "none"
// for no period, an optional re-trim), refused where it is not a table of
// readings, written back to the bit; the task is the library's
// workshop::calibrate on the design's model, its record and table carry the
// setting, and the library's refusals and a fit that explains nothing are
// the record's error.
#include "design/table.hpp"
#include "design/tasks.hpp"
#include "serial/workshop/json.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quelvint::designs {
namespace {

std::string example_text() {
    std::ifstream in(std::string(QUELVINT_EXAMPLES_DIR) + "/design/calibrate_20s.toml");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The example with its readings and their precision replaced by `lines`.
std::string with_readings(const std::string& lines) {
    std::string t = example_text();
    const std::size_t a = t.find("readings = ["), b = t.find('\n', t.find("period_precision"));
    return t.substr(0, a) + lines + t.substr(b + 1);
}

TEST(CalibrateTask, TheReadingsTableIsReadAndWrittenBackToTheBit) {
    const DesignFile f = parse_design_file(
        with_readings("readings = [[0.15, 13.61], [0.185, 20.58, 0.25], [0.25, \"none\"]]\nunknowns = [\"offset\", "
                      "\"mass_arm\"]\nperiod_precision = 5e-4\n"),
        "c.toml");
    ASSERT_EQ(f.designs.size(), 1u);
    const Design& d = f.designs[0];
    EXPECT_EQ(d.task, Task::calibrate);
    ASSERT_EQ(d.workshop.readings.size(), 3u);
    EXPECT_EQ(d.workshop.readings[0].setting, 0.15);
    EXPECT_EQ(d.workshop.readings[0].period, 13.61);
    EXPECT_FALSE(d.workshop.readings[0].retrim_g);
    EXPECT_EQ(d.workshop.readings[1].retrim_g, 0.25);
    EXPECT_FALSE(d.workshop.readings[2].period);
    EXPECT_EQ(d.workshop.unknowns, (std::vector<std::string>{"offset", "mass_arm"}));
    EXPECT_EQ(d.workshop.period_precision, 5e-4);
    EXPECT_EQ(d.workshop.target_period, 20.0);
    const DesignFile back = parse_design_file(design_table(d), "back.toml");
    const Design& b = back.designs.at(0);
    ASSERT_EQ(b.workshop.readings.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b.workshop.readings[i].setting, d.workshop.readings[i].setting);
        EXPECT_EQ(b.workshop.readings[i].period, d.workshop.readings[i].period);
        EXPECT_EQ(b.workshop.readings[i].retrim_g, d.workshop.readings[i].retrim_g);
    }
    EXPECT_EQ(b.workshop.unknowns, d.workshop.unknowns);
    EXPECT_EQ(b.workshop.period_precision, d.workshop.period_precision);
    EXPECT_EQ(b.s, d.s);
}

TEST(CalibrateTask, AFileThatHoldsNoTableOfReadingsIsRefusedWithItsPlace) {
    const struct {
        const char* lines;
        const char* says;
    } cases[] = {
        {"readings = 3\n", "readings must be a list of [setting, period or \"none\"]"},
        {"readings = [[0.1]]\n", "readings must be a list of [setting, period or \"none\"]"},
        {"readings = [[0.1, \"never\"]]\n", "a reading's period is a number of seconds or \"none\""},
        {"readings = [[0.1, -3.0]]\n", "a reading's period = -3: the period must be above 0"},
        {"readings = [[nan, 20.0]]\n", "a reading's setting = nan: must be finite"},
        {"readings = []\n", "task 'calibrate' needs readings"},
        {"readings = [[0.1, 20.0]]\nunknowns = \"offset\"\n", "unknowns must be a list of names"},
        {"readings = [[0.1, 20.0]]\nperiod_precision = 0.5\n", "period_precision = 0.5: the relative precision"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        try {
            parse_design_file(with_readings(c.lines), "c.toml");
            ADD_FAILURE() << "read";
        } catch (const InputError& e) {
            EXPECT_NE(e.message.find(c.says), std::string::npos) << e.what();
            EXPECT_GT(e.line, 0u);
        }
    }
    // The readings belong to task calibrate alone.
    std::string tune = with_readings("readings = [[0.1, 20.0]]\n");
    tune.replace(tune.find("task = \"calibrate\""), 18, "task = \"tune\"\nmeasured_period = 19.0");
    EXPECT_THROW(parse_design_file(tune, "t.toml"), InputError);
}

TEST(CalibrateTask, TheTaskIsTheLibrarysCalibrationAndItsRecordAndTableSayTheSetting) {
    const DesignFile f = parse_design_file(example_text(), "calibrate_20s.toml");
    const Design& d = f.designs.at(0);
    const std::vector<records::DesignRecord> r = carry_out_all(f, 1);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_TRUE(r[0].error.empty()) << r[0].error;
    ASSERT_TRUE(r[0].workshop && r[0].workshop->calibration);
    const workshop::Calibration& c = *r[0].workshop->calibration;
    workshop::CalibrationRequest q;
    q.readings = d.workshop.readings;
    q.target_period = 20.0;
    q.period_precision = d.workshop.period_precision;
    const workshop::Calibration direct = workshop::calibrate(d.s, q, workshop::model_of(model_options(d)));
    EXPECT_EQ(c.setting, direct.setting);
    EXPECT_EQ(c.setting_uncertainty, direct.setting_uncertainty);
    EXPECT_EQ(r[0].final, direct.suspension);
    EXPECT_NEAR(*r[0].evaluation.period(), 20.0, 20.0 * period_tolerance);
    const records::Json j = records::design_record(r[0]);
    EXPECT_EQ(j["calibrate"]["setting"].get<double>(), c.setting);
    EXPECT_EQ(j["calibrate"]["residuals"].size(), 3u);
    EXPECT_FALSE(j["calibrate"].contains("suspension"));
    const std::string table = results_table(r);
    char set[64];
    std::snprintf(set, sizeof set, "for 20 s set ax to %.6g +- %.2g mdeg", c.setting * 1000.0,
                  c.setting_uncertainty * 1000.0);
    EXPECT_NE(table.find(set), std::string::npos) << table;
}

TEST(CalibrateTask, RefusalsAndUnexplainedReadingsAreTheRecordsError) {
    DesignFile f = parse_design_file(with_readings("readings = [[0.15, 13.61], [0.185, 17.0], [0.2, 30.71]]\n"
                                                   "period_precision = 5e-4\n") +
                                         "",
                                     "c.toml");
    f.designs.push_back(f.designs[0]);
    f.designs[1].workshop.readings.resize(1);
    f.designs[1].workshop.unknowns = {"offset", "xu"};
    const std::vector<records::DesignRecord> r = carry_out_all(f, 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[0].error.find("calibration unexplained: calibrate: no instrument near the design explains"),
              std::string::npos)
        << r[0].error;
    ASSERT_TRUE(r[0].workshop && r[0].workshop->calibration);
    EXPECT_EQ(r[0].workshop->calibration->residuals.size(), 3u);
    EXPECT_NE(r[1].error.find("the library refused the calibration: calibrate: 2 unknowns need at least 2 readings"),
              std::string::npos)
        << r[1].error;
}

}  // namespace
}  // namespace quelvint::designs
