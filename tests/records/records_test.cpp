// The records of processed lines against the report itself: every figure a
// record holds, formatted by the report's own fields, is the text the report
// prints.  Then the records' own rules: shortest digits, null, CSV quoting.
#include "records/records.hpp"

#include "driver/line_records.hpp"

#include "format/fields.hpp"
#include "records/names.hpp"
#include "records/warnings.hpp"
#include "support/example_spring.hpp"
#include "support/reference_cases.hpp"
#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quelvint {
using namespace legacy;
namespace {

namespace fs = std::filesystem;
using records::Json;

using support::reference_cases;

// The name=value pairs of one report line, in order: a name of letters,
// digits and '^' standing right before the '=', its value the next word
// after it.  (Read by hand: std::regex draws -Wmaybe-uninitialized from
// g++ 12 in the sanitizer build.)
std::vector<std::pair<std::string, std::string>> pairs_of(const std::string& line) {
    // The cast matters: isalnum and isspace are undefined for a negative char other than EOF.
    const auto in_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '^'; };
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (!in_name(line[i])) {
            ++i;
            continue;
        }
        // j runs to the end of the word that starts at i. Only an '=' directly after it makes the
        // word a name.
        std::size_t j = i;
        while (j < line.size() && in_name(line[j])) ++j;
        if (j < line.size() && line[j] == '=') {
            // Values are padded to a width, so blanks may stand between the '=' and the value:
            // "xu= -1.800 yu= 2.000" gives xu with -1.800 and yu with 2.000.
            std::size_t from = j + 1;
            while (from < line.size() && blank(line[from])) ++from;
            std::size_t to = from;
            while (to < line.size() && !blank(line[to])) ++to;
            // An '=' with nothing but blanks after it gives no pair.
            if (to > from) {
                out.emplace_back(line.substr(i, j - i), line.substr(from, to - from));
                // Going on behind the value keeps its digits from being read as the next name.
                i = to;
                continue;
            }
        }
        // The whole word is skipped, not one character, so that its tail is not tried as a name.
        i = j;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// What the report prints of one processed line: the final block's pairs in
// record names, the search lines' pairs, and the BLF total.
struct Printed {
    // The first of each pair is the record's path, such as final.xu, not the name the report
    // prints.
    std::vector<std::pair<std::string, std::string>> final;
    std::vector<std::vector<std::pair<std::string, std::string>>> passes;
    // Kept as text, so that it can be compared with the CSV cell digit for digit.
    std::string blf_total;
};

// Collects one Printed for each processed line while walking down the report. The search passes
// and the final block gather in current, and the line with the BLF total closes it. A block
// without that closing line is dropped, which the caller notices as a wrong count.
std::vector<Printed> printed_lines(const std::string& report) {
    std::vector<Printed> out;
    const std::vector<std::string> lines = lines_of(report);
    bool in_search = false;
    Printed current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l == " Iterative search:") {
            in_search = true;
            continue;
        }
        // A line of this form counts as a pass only directly after the heading or another pass.
        // The next line of another kind ends the search, so similar lines elsewhere are not taken
        // in.
        if (in_search && l.rfind(" xu=", 0) == 0) {
            current.passes.push_back(pairs_of(l));
            continue;
        }
        in_search = false;
        if (l.find("Final spring geometry") != std::string::npos) {
            // Six lines of pairs after the heading's blank line; the names of
            // the report mapped to the record's.
            const char* names[] = {"final.xu", "final.yu",    "final.wu", "final.xo", "final.yo", "final.wo",
                                   "fr2",      "nlin1",       "nlin2",    "rmax",     "rmin",     "rlim",
                                   "mass",     "mass_energy", "masslim",  "xfrc",     "yfrc",     "torq"};
            // k runs on across the six lines, so the names above have to stand in the order in
            // which the report prints its values.
            std::size_t k = 0;
            for (std::size_t j = i + 2; j < i + 8; ++j)
                for (const auto& [name, value] : pairs_of(lines[j])) current.final.emplace_back(names[k++], value);
        }
        if (l.rfind(" Routine BLF was called ", 0) == 0) {
            // The text matched above is 24 characters long, so reading starts at the number.
            std::istringstream in(l.substr(24));
            in >> current.blf_total;
            out.push_back(current);
            // Without the reset, the next line would inherit these passes and final figures.
            current = {};
        }
    }
    return out;
}

// Formats with the report's own field writer and takes off the padding, because pairs_of() returns
// values without the blanks before them.
std::string fixed(double v, int w, int d) {
    std::string s;
    fieldio::put_fixed(s, v, w, d);
    return s.substr(s.find_first_not_of(' '));
}

// A record's number at a dotted path, in the report's format; a null is a
// value the report can only show as asterisks.
std::string as_printed(const Json& record, const std::string& path, int w, int d) {
    const Json* j = &record;
    for (std::size_t start = 0;;) {
        // For final.xu the first round takes "final" and the second "xu". In the last round dot is
        // npos, the length becomes larger than what is left, and substr stops at the end of the
        // path.
        const std::size_t dot = path.find('.', start);
        // The lookup on a const Json inserts nothing, so each part of the path has to exist in the
        // record.
        j = &(*j)[path.substr(start, dot - start)];
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (j->is_null()) return std::string(static_cast<std::size_t>(w), '*');
    return fixed(j->get<double>(), w, d);
}

// A CSV row of line records (no field of theirs holds a comma).
std::map<std::string, std::string> csv_cells(const std::string& header, const std::string& row) {
    std::map<std::string, std::string> out;
    std::istringstream h(header), r(row);
    for (std::string name, cell; std::getline(h, name, ',');) {
        // A row that ends in a comma has an empty last cell. getline then fails, but it has
        // cleared cell first, so the value before it is not repeated.
        std::getline(r, cell, ',');
        out[name] = cell;
    }
    return out;
}

// The parameter is the name of a reference folder, not its path.
class RecordsOfReference : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordsOfReference, HoldWhatTheReportPrints) {
    const fs::path dir = fs::path(QUELVINT_REFERENCE_DIR) / GetParam();
    std::istringstream in(support::slurp((dir / "leaf.in").string()));
    std::ostringstream console, file, diag;
    std::vector<std::string> json, csv;
    // Both texts are made from the same record, so a difference between them can only come from
    // the two writers.
    run(in, console, file, diag, [&](const LineReport& line) {
        const Json record = line_record(line);
        json.push_back(records::json_line(record));
        csv.push_back(records::csv_row(record, line_columns()));
    });
    // The report compared is the reference's, not this run's.
    const std::vector<Printed> printed = printed_lines(support::slurp((dir / "stdout.txt").string()));
    // Has to stop the test on failure, since the loop below uses one index for both lists.
    ASSERT_EQ(printed.size(), json.size());
    const std::string header = records::csv_header(line_columns());

    for (std::size_t n = 0; n < json.size(); ++n) {
        SCOPED_TRACE("processed line " + std::to_string(n + 1));
        // A line end inside a record would split it in two in a file that holds one record per
        // line.
        ASSERT_EQ(json[n].find('\n'), std::string::npos);
        const Json record = Json::parse(json[n]);
        const auto cells = csv_cells(header, csv[n]);
        // Six lines of three values; fewer would mean that figures went unchecked.
        ASSERT_EQ(printed[n].final.size(), 18u);
        // One path serves twice: as the way into the nested JSON and as the name of the flat CSV
        // column.
        for (const auto& [path, text] : printed[n].final) {
            EXPECT_EQ(as_printed(record, path, 7, 3), text) << path;
            const std::string& cell = cells.at(path);
            // An empty cell is the CSV's null and stands for the seven asterisks of a field seven
            // wide. Any other cell is read back to a double and rounded to three decimals, as the
            // report does.
            EXPECT_EQ(cell.empty() ? std::string(7, '*') : fixed(std::strtod(cell.c_str(), nullptr), 7, 3), text)
                << path;
        }
        EXPECT_EQ(record["blf_total"].get<long long>(), std::stoll(printed[n].blf_total));
        EXPECT_EQ(cells.at("blf_total"), printed[n].blf_total);

        const auto& passes = printed[n].passes;
        // A line without a search prints no passes, and its record must say null, not an empty
        // search.
        if (passes.empty()) {
            EXPECT_TRUE(record["search"].is_null());
            continue;
        }
        ASSERT_EQ(record["search"]["passes"].size(), passes.size());
        EXPECT_EQ(cells.at("search.passes"), std::to_string(passes.size()));
        for (std::size_t p = 0; p < passes.size(); ++p) {
            const Json& pass = record["search"]["passes"][p];
            // The pairs of a pass are compared by position below, so exactly four have to be
            // there.
            ASSERT_EQ(passes[p].size(), 4u);
            EXPECT_EQ(as_printed(pass, "xu", 7, 3), passes[p][0].second);
            EXPECT_EQ(as_printed(pass, "yu", 7, 3), passes[p][1].second);
            // The last two values of a pass are printed in a wider field with six decimals, so
            // they are formatted that way here.
            EXPECT_EQ(as_printed(pass, "fr2", 10, 6), passes[p][2].second);
            EXPECT_EQ(as_printed(pass, "nlin", 10, 6), passes[p][3].second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordsOfReference, ::testing::ValuesIn(reference_cases()),
                         [](const auto& run) { return run.param; });

// Shortest means the fewest digits that still read back as the same double: 0.1 needs one, while
// 0.1 + 0.2 is a different double from 0.3 and needs seventeen.
TEST(Records, NumbersAreExactInTheirShortestDigits) {
    struct {
        double value;
        const char* text;
    } cases[] = {{0.1, "0.1"},
                 {2.1e6, "2100000"},
                 {1e-5, "1e-05"},
                 {-1.8, "-1.8"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1.0 / 3.0, "0.3333333333333333"}};
    for (const auto& c : cases) {
        EXPECT_EQ(records::number_text(c.value), c.text);
        const Json j = Json::parse(records::json_line(Json{{"v", c.value}}));
        // Compared with exact equality on purpose: a last bit lost in the text would show here.
        EXPECT_EQ(j["v"].get<double>(), c.value);
    }
    // JSON has no way to write NaN or infinity, so both become null.
    EXPECT_EQ(records::json_line(Json{{"a", std::nan("")}, {"b", INFINITY}}), R"({"a":null,"b":null})");
}

TEST(Records, LineRecordOfAnEvaluatedLine) {
    // The example spring through the run: the record carries the API's
    // figures exactly, and a line without a search has a null search.
    std::istringstream in(support::astatic_line('1') + "\n0\n");
    std::ostringstream console, file, diag;
    std::vector<LineReport> lines;
    run(in, console, file, diag, [&](const LineReport& l) { lines.push_back(l); });
    ASSERT_EQ(lines.size(), 1u);
    const Json r = Json::parse(records::json_line(line_record(lines[0])));
    // Evaluated directly, apart from the run, so equality shows that neither the input line nor
    // the JSON text changed a bit.
    const Evaluation e = evaluate(support::example_suspension());
    EXPECT_EQ(r["line"], 1);
    EXPECT_EQ(r["iopt"], 1);
    EXPECT_EQ(r["xu"].get<double>(), -1.8);
    EXPECT_EQ(r["th"].get<double>(), 0.05);
    EXPECT_EQ(r["final"]["mass_arm"].get<double>(), 5.0);
    EXPECT_EQ(r["fr2"].get<double>(), e.fr2);
    // period() is optional. It can be read without a check here because the example spring has a
    // period.
    EXPECT_EQ(r["period"].get<double>(), *e.period());
    EXPECT_EQ(r["mass_energy"].get<double>(), e.mass_energy);
    EXPECT_EQ(r["drift_per_kelvin"].get<double>(), e.drift_per_kelvin(steel_alpha));
    // A ratio of 1 or more means that the smallest radius is within the limit.
    EXPECT_EQ(r["strain_margin"].get<double>(), e.rmin / e.rlim);
    EXPECT_EQ(r["status"], "converged");
    EXPECT_TRUE(r["failed_angle"].is_null());
    EXPECT_TRUE(r["search"].is_null());
    EXPECT_EQ(r["blf_calls"].get<long long>(), e.blf_calls);
}

TEST(Records, CsvQuotesOnlyWhatNeedsIt) {
    // The name holds a comma and quotes, so the cell is wrapped in quotes and each inner quote is
    // doubled. The other values hold neither and are written bare.
    const Json r = {{"name", "15 s, \"steel\""}, {"plain", "converged"}, {"n", 3}, {"x", 0.5}, {"none", nullptr}};
    // A null value and a column that the record lacks both give an empty cell, which is why the
    // expected row ends in two commas.
    const std::vector<std::string> columns = {"name", "plain", "n", "x", "none", "absent"};
    EXPECT_EQ(records::csv_row(r, columns), R"("15 s, ""steel""",converged,3,0.5,,)");
    EXPECT_EQ(records::csv_header({"a", "b.c"}), "a,b.c");
}

TEST(Warnings, SayWhatTheReportOnlyShowsAsZeros) {
    // Only the fields that the warnings need are filled in by hand; no input file is read.
    LineReport failed;
    failed.line_number = 3;
    failed.evaluation = evaluate(support::design_suspension());
    EXPECT_EQ(line_warnings(failed),
              std::vector<std::string>{"leaf.in line 3: the spring cannot reach the second clamp at boom angle +0.02 "
                                       "rad; the report shows zeros"});
    EXPECT_TRUE(line_failed(failed));
    // Elsewhere (the design table) the figures are a dash.
    EXPECT_EQ(records::warnings(failed.evaluation, nullptr, {}),
              std::vector<std::string>{"the spring cannot reach the second clamp at boom angle +0.02 rad; the table "
                                       "shows - for its figures"});

    LineReport good;
    good.line_number = 1;
    good.evaluation = evaluate(support::example_suspension());
    // Set to twice the limit so that no warning about the radius can mix with those checked below.
    good.evaluation.rmin = 2.0 * good.evaluation.rlim;  // within the limit
    EXPECT_TRUE(line_warnings(good).empty());
    good.search = SearchResult{};
    good.search->stop = SearchStop::budget_spent;
    // Two passes against a budget of 17 show that the message counts the passes really held, not
    // the budget.
    good.search->passes.resize(2);
    const auto w = line_warnings(good);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rfind("leaf.in line 1: the astatic search ended on the run's budget of 17 passes before "
                         "converging (2 passes",
                         0),
              0u)
        << w[0];
    // A negative angle has its own sign and zero has none; only a positive one gets a plus, as in
    // +0.02 above.
    EXPECT_EQ(records::signed_angle(-0.01), "-0.01");
    EXPECT_EQ(records::signed_angle(0.0), "0");
}

TEST(Names, NearestKnownWord) {
    const std::vector<std::string_view> keys = {"xu", "th", "fk", "mass", "mass_arm", "sweep", "period"};
    EXPECT_EQ(records::nearest("tk", keys), "th");  // as near as fk, but begins like th
    EXPECT_EQ(records::nearest("mas_arm", keys), "mass_arm");
    EXPECT_EQ(records::nearest("preiod", keys), "period");  // two letters swapped
    // Nothing in the list is close enough, and an empty result says so instead of offering a poor
    // guess.
    EXPECT_EQ(records::nearest("qqqq", keys), "");
    EXPECT_EQ(records::nearest("x", keys), "xu");
}

}  // namespace
}  // namespace quelvint
