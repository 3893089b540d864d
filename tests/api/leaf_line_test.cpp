// The legacy line both ways: read as the run reads leaf.in, and written so
// that no other five columns would read back closer.
#include "quelvint/quelvint.hpp"

#include "driver/input.hpp"
#include "format/fields.hpp"
#include "support/example_spring.hpp"
#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quelvint {
using namespace legacy;
namespace {

namespace fs = std::filesystem;

TEST(FromLeafLine, ReadsTheFieldsAsTheRunDoes) {
    // Every line of every reference input: from_leaf_line against the run's
    // own line reader, field for field, bit for bit.
    for (const auto& entry : fs::directory_iterator(QUELVINT_REFERENCE_DIR)) {
        const std::string text = support::slurp((entry.path() / "leaf.in").string());
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            LeafLine run_read{0, {}};
            // Each line gets a reader of its own, so a refused line cannot affect how the next one
            // is read. getline has stripped the newline, so it is put back for the reader.
            std::istringstream one(line + "\n");
            LineReader single(one);
            const LineRead r = read_line(single, run_read);
            if (r.status != ReadStatus::read) {
                // The two readers must also agree on what they refuse: a line the run does not
                // read has to throw here, not come back with some fields filled in.
                EXPECT_THROW(from_leaf_line(line), std::invalid_argument) << entry.path() << ": " << line;
                continue;
            }
            const LeafLine mine = from_leaf_line(line);
            EXPECT_EQ(mine.iopt, run_read.iopt) << line;
            EXPECT_EQ(mine.s, run_read.s) << line;
        }
    }
}

// Without a decimal point the last three digits are decimals, and an exponent applies after that:
// "21E5 " is 0.021 times 10^5, or 2100, and "5-1  " is 0.005 times 10^-1, or 5e-4. A written point
// overrides this, so "1.5+2" is 150. Blanks are skipped wherever they stand, and an all-blank
// field is zero.
TEST(FromLeafLine, FieldsOfTheReadme) {
    struct {
        std::string field;
        double value;
    } cases[] = {
        {"12345", 12.345}, {"   50", 0.05}, {"7    ", 0.007}, {"2.1E6", 2.1e6}, {"21E5 ", 2100.0},
        {"-1.80", -1.8},   {"     ", 0.0},  {"1 2 3", 0.123}, {"5-1  ", 5e-4},  {"1.5+2", 150.0},
    };
    for (const auto& c : cases) {
        // The field in the columns of wu, 13-17.
        const std::string line = "1 " + std::string(10, ' ') + c.field;
        EXPECT_EQ(from_leaf_line(line).s.wu, c.value) << '"' << c.field << '"';
    }
}

// The first line has a letter O in place of a zero. In the last, the tab counts as one column and
// is not expanded, so it falls in column 73, and the message shows it escaped.
TEST(FromLeafLine, NamesTheFieldAndItsColumns) {
    struct {
        std::string line;
        std::string message;
    } cases[] = {
        {"1 -1.80-0.603O.00", "columns 13-17 (wu): \"3O.00\" is not a number"},
        {"x -1.80", "column 1 (iopt): \"x\" is not a number"},
        {std::string("2 -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.000\t1.84"),
         "columns 73-77 (di): \"\\t1.84\" is not a number"},
    };
    for (const auto& c : cases) {
        try {
            from_leaf_line(c.line);
            // Without this, a line that is wrongly accepted would pass the test unnoticed.
            ADD_FAILURE() << "no error for " << c.line;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(FromLeafLine, TakesTheLineWithItsLineEnd) {
    const std::string line = support::astatic_line('2');
    EXPECT_EQ(from_leaf_line(line + "\r\n").s, from_leaf_line(line).s);
    EXPECT_EQ(from_leaf_line(line + "\n").s, from_leaf_line(line).s);
    EXPECT_EQ(from_leaf_line(line).iopt, 2);
}

// Every value five columns can spell over the reader's alphabet, sorted:
// the independent answer to "how close can five columns come".
const std::vector<double>& every_field_value() {
    // Built once, on first use, because the walk tries 14 + 14^2 + ... + 14^5 = 579194 texts. The
    // set sorts the values and merges different spellings of the same one, such as "1.5" and
    // "1.50". Blank can stay out of the alphabet because the shorter texts cover padded fields.
    static const std::vector<double> values = [] {
        const std::string alphabet = "0123456789.+-E";
        std::set<double> seen;
        std::string text;
        // Depth-first over all texts of 1 to 5 characters.
        const auto walk = [&](auto&& self, int depth) -> void {
            // Texts that are not numbers are passed over but still extended: "-" has no value,
            // "-1" has. Infinities are kept out so that distances to the table's ends stay
            // meaningful.
            if (!text.empty())
                if (const auto v = fieldio::get_fixed(text, 3); v && std::isfinite(*v)) seen.insert(*v);
            if (depth == 5) return;
            for (const char c : alphabet) {
                text.push_back(c);
                self(self, depth + 1);
                // All levels share one text, so each must take its character off again before
                // trying the next.
                text.pop_back();
            }
        };
        walk(walk, 0);
        return std::vector<double>(seen.begin(), seen.end());
    }();
    return values;
}

double closest_field_value(double v) {
    const auto& all = every_field_value();
    // The nearest value is either the first one not below v or the one just before it. Beyond the
    // largest entry only the last remains, and at the start there is no predecessor.
    const auto it = std::lower_bound(all.begin(), all.end(), v);
    double best = it == all.end() ? all.back() : *it;
    if (it != all.begin() && std::fabs(*std::prev(it) - v) <= std::fabs(best - v)) best = *std::prev(it);
    return best;
}

TEST(ToLeafLine, EveryValueReadsBackAsCloseAsFiveColumnsAllow) {
    const double values[] = {0.0,      -1.8,    -0.6,        30.0,       7.625,     -0.71,   2.1e6,  11.84,
                             0.05,     -0.01,   -1.8023456,  -0.6001234, 12.3456,   0.0005,  4.4e-4, 123456.0,
                             99999.4,  1e-7,    2.0e6 + 1.0, -0.0314159, 64.00001,  1e30,    -7e-13, 0.1 + 0.2,
                             -12345.0, 99.9995, 1.0 / 3.0,   -2.5e-3,    -30.00049, 210000.0};
    for (const double v : values) {
        Suspension s;
        s.wu = v;
        std::vector<Rounding> roundings;
        const std::string line = to_leaf_line(s, 1, &roundings);
        // Two columns for iopt and fifteen fields of five make 77, which puts wu at offset 12.
        ASSERT_EQ(line.size(), 77u) << v;
        const double back = from_leaf_line(line).s.wu;
        // Distances are compared, not values, so either neighbour is accepted on a tie.
        EXPECT_EQ(std::fabs(back - v), std::fabs(closest_field_value(v) - v)) << v << " written " << line.substr(12, 5);
        const auto wu =
            std::find_if(roundings.begin(), roundings.end(), [](const Rounding& r) { return r.field == "wu"; });
        if (back == v) {
            // An exact value must not be reported as rounded. An inexact one must be listed with
            // both the value asked for and the value the line really holds, as when -1.8023456
            // becomes -1.802.
            EXPECT_EQ(wu, roundings.end()) << v;
        } else {
            ASSERT_NE(wu, roundings.end()) << v;
            EXPECT_EQ(wu->value, v);
            EXPECT_EQ(wu->written, back);
        }
    }
}

// Round values keep their point, since "   30" would read back as 0.03. The point is given up only
// where its column is needed for a digit: -1.802 fits as "-1802", while "-1.80" would lose the 2.
TEST(ToLeafLine, LegibleSpellingsOfExactValues) {
    struct {
        double value;
        const char* field;
    } cases[] = {
        {-1.8, " -1.8"},  {0.05, " 0.05"},   {2.1e6, "2.1E6"},  {0.0, "   0."},    {30.0, "  30."},
        {-0.71, "-0.71"}, {0.0005, ".0005"}, {-1.802, "-1802"}, {12.345, "12345"},
    };
    for (const auto& c : cases) {
        Suspension s;
        s.xu = c.value;
        EXPECT_EQ(to_leaf_line(s).substr(2, 5), c.field) << c.value;
    }
}

TEST(ToLeafLine, RoundTripsTheLegacyLines) {
    // A legacy line read, written and read again gives the same values; the
    // written line written again is the same text.
    for (const char option : {'1', '2', '3'}) {
        for (const std::string& line : {support::astatic_line(option), support::design_line(option)}) {
            const LeafLine a = from_leaf_line(line);
            std::vector<Rounding> roundings;
            const std::string written = to_leaf_line(a.s, a.iopt, &roundings);
            // These values came out of five columns, so they must fit back into five without loss.
            EXPECT_TRUE(roundings.empty()) << line;
            const LeafLine b = from_leaf_line(written);
            EXPECT_EQ(b.iopt, a.iopt);
            EXPECT_EQ(b.s, a.s) << written;
            // The first rewrite may change the spelling, "-1.80" to " -1.8" for instance, but a
            // second must change nothing.
            EXPECT_EQ(to_leaf_line(b.s, b.iopt), written);
        }
    }
}

TEST(ToLeafLine, RefusesWhatColumnsCannotHold) {
    Suspension s = support::example_suspension();
    // The option has a single column, so a two-digit number cannot be written.
    EXPECT_THROW(to_leaf_line(s, 10), std::invalid_argument);
    s.th = std::nan("");
    EXPECT_THROW(to_leaf_line(s), std::invalid_argument);
}

}  // namespace
}  // namespace quelvint
