// Whole runs in memory: the stop paths, what goes where, the hints on the
// diagnostic stream, and properties of the dispatch that need no reference.
#include "support/run_support.hpp"
#include "support/texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace quelvint::legacy {
namespace {

using support::astatic_line;
using support::design_line;
using support::Outcome;
using support::run_text;

using support::header;
using support::input_error;
using support::stop;

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Run, StopsBeforeAnyLine) {
    for (const char* input : {"", "\n", "0\n", "\n2\n", "a 1.500\n", "0 abcdefghijklmnop\n", "0"}) {
        const Outcome r = run_text(input);
        EXPECT_EQ(r.console, header + stop) << '"' << input << '"';
        EXPECT_EQ(r.file, header) << '"' << input << '"';
        EXPECT_EQ(r.result.lines_processed, 0u);
    }
}

TEST(Run, InputErrorsGoToTheConsoleOnly) {
    for (const std::string& input : {design_line('5') + "\n", std::string("3 1.500-2.00abcde\n"),
                                     std::string("2 1.5\t00\n"), std::string("1 \xc3\xa9\n")}) {
        const Outcome r = run_text(input);
        EXPECT_EQ(r.console, header + input_error) << input;
        EXPECT_EQ(r.file, header) << input;
    }
}

TEST(Run, ALineTooLongIsAnInputError) {
    const std::string one = design_line('1') + "\n";
    const Outcome plain = run_text(one);  // ends with the input-error text: no closing line
    for (const std::string& tail : {std::string((1 << 20) + 1, '1'), "0" + std::string(3 << 20, ' ') + "\n0\n"}) {
        const Outcome r = run_text(one + tail);
        EXPECT_EQ(r.console, plain.console);
        EXPECT_EQ(r.file, plain.file);
        EXPECT_EQ(r.result.lines_processed, 1u);
        EXPECT_FALSE(r.result.input_failed);  // leaf.in was read, and it is wrong
    }
}

// The line with field k (1 to 15, after the option) replaced by five columns.
std::string with_field(std::string line, std::size_t k, const std::string& columns) {
    return line.replace(2 + 5 * (k - 1), 5, columns);
}

TEST(Run, DimensionsThatNoSpringHasAreWarnedOf) {
    const std::string good = astatic_line('1');
    const std::string tail = ", so the report of this line describes no real spring; give a positive ";
    struct {
        std::string line;
        std::string warning;
    } cases[] = {
        {with_field(good, 11, "-.050"),
         "quelvint: leaf.in line 2, columns 53-57 (th): the thickness -0.05 cm is not positive" + tail + "thickness\n"},
        {with_field(good, 11, "0.000"),
         "quelvint: leaf.in line 2, columns 53-57 (th): the thickness 0 cm is not positive" + tail + "thickness\n"},
        {with_field(good, 10, "-2.50"),
         "quelvint: leaf.in line 2, columns 48-52 (wi): the width -2.5 cm is not positive" + tail + "width\n"},
        {with_field(good, 7, "     "),
         "quelvint: leaf.in line 2, columns 33-37 (fl): the length 0 cm is not positive" + tail + "length\n"},
        {with_field(with_field(good, 12, "-2.E6"), 10, "    0"),
         "quelvint: leaf.in line 2, columns 48-52 (wi): the width 0 cm is not positive" + tail + "width\n" +
             "quelvint: leaf.in line 2, columns 58-62 (em): the elastic modulus -2e+06 kp/cm^2 is not positive" + tail +
             "elastic modulus\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run_text(good + "\n" + c.line + "\n0\n");
        EXPECT_EQ(r.diag, c.warning) << c.line;
        EXPECT_EQ(r.console.find("not positive"), std::string::npos) << c.line;
    }
    // The legacy report is unchanged: a negative thickness gives the strain
    // limit th * 280 / 2 = -7 cm, as it always did.
    const Outcome negative = run_text(with_field(good, 11, "-.050") + "\n0\n");
    EXPECT_NE(negative.file.find("rlim= -7.000"), std::string::npos);
    EXPECT_EQ(run_text(good + "\n0\n").diag, "");
}

TEST(Run, LeafOutReceivesTheConsoleTextWithoutTheClosingTexts) {
    const Outcome r = run_text(design_line('1') + "\n" + design_line('4') + "\n");
    EXPECT_EQ(r.result.lines_processed, 2u);
    ASSERT_TRUE(ends_with(r.console, input_error));
    EXPECT_EQ(r.console.substr(0, r.console.size() - input_error.size()), r.file);
    EXPECT_TRUE(ends_with(r.file, " =============================================================\n\n"));
}

TEST(Run, HintsPointAtTheFaultyField) {
    struct {
        std::string input;
        std::string hint;
    } cases[] = {
        {"1 1.500-2.003O.00\n", "quelvint: leaf.in line 1, columns 13-17 (wu): \"3O.00\" is not a number\n"},
        {design_line('1') + "\n" + "x\n", "quelvint: leaf.in line 2, column 1 (iopt): \"x\" is not a number\n"},
        {design_line('7') + "\n", "quelvint: leaf.in line 1, column 1 (iopt): option 7 is out of range (0 to 4)\n"},
        {design_line('1') + "\n", "quelvint: leaf.in ends after line 1 without a closing line with 0 in column 1\n"},
        {std::string("2 1.5\t0\n"), "quelvint: leaf.in line 1, columns 3-7 (xu): \"1.5\\t0\" is not a number\n"},
        {std::string("2 1.5\0"
                     "00\n",
                     9),
         "quelvint: leaf.in line 1, columns 3-7 (xu): \"1.5\\x000\" is not a number\n"},
        {design_line('1') + "\n" + std::string(2 << 20, ' ') + "\n0\n",
         "quelvint: leaf.in line 2 is too long: more than 1048576 bytes without a line end, where one suspension "
         "takes 77 columns\n"},
        {std::string("0 abc\n"), ""},  // a stop line: what follows the 0 does not matter
        {std::string(""), ""},
        {design_line('1') + "\n0\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(run_text(c.input).diag, c.hint) << c.input;
}

// Each line of the hints begins with the name of the program whose run it
// is, one job or several; "quelvint" when none is given.
TEST(Run, HintsBeginWithTheNameOfTheProgram) {
    const std::string bad_dimensions = with_field(with_field(astatic_line('1'), 12, "-2.E6"), 10, "    0");
    const std::string inputs[] = {"1 1.500-2.003O.00\n", design_line('7') + "\n", design_line('1') + "\n",
                                  bad_dimensions + "\n" + bad_dimensions + "\nx\n"};
    for (const std::string& input : inputs) {
        const std::string legacy = run_text(input).diag;
        std::string expected;
        for (std::size_t at = 0, end; at < legacy.size(); at = end + 1) {
            end = legacy.find('\n', at);
            const std::string line = legacy.substr(at, end - at);
            ASSERT_TRUE(line.starts_with("quelvint: leaf.in line ") || line.starts_with("quelvint: leaf.in ends "))
                << line;
            expected += "quelvint-plot" + line.substr(8) + "\n";
        }
        for (const unsigned jobs : {1u, 7u}) {
            std::istringstream in(input);
            std::ostringstream console, file, diag;
            run(in, console, file, diag, RunOptions{.jobs = jobs, .program = "quelvint-plot"});
            EXPECT_EQ(diag.str(), expected) << input;
        }
    }
}

TEST(Run, LineEndsAndOddBytesAroundTheFields) {
    const std::string plain = run_text(design_line('1') + "\n0\n").console;
    // CR LF, a missing final newline, any byte in column 2 or past column 77,
    // and a line of 1 MiB, the longest there may be, all read as the same
    // suspension.
    std::string line2 = design_line('1');
    line2[1] = '\0';
    const std::string mebibyte_line = design_line('1') + std::string((1 << 20) - design_line('1').size(), '#');
    for (const std::string& input : {design_line('1') + "\r\n0\r\n", design_line('1') + "\n0", line2 + "\n0\n",
                                     design_line('1') + "\xff\xfe garbage\n0\n", mebibyte_line + "\n0\n"}) {
        const Outcome r = run_text(input);
        EXPECT_EQ(r.console, plain);
        EXPECT_EQ(r.diag, "");
    }
}

std::vector<std::size_t> passes_per_search(const std::string& console) {
    std::vector<std::size_t> passes;
    std::size_t pos = 0;
    while ((pos = console.find("\n Iterative search:\n", pos)) != std::string::npos) {
        pos += 20;
        std::size_t n = 0;
        while (console.compare(pos, 4, " xu=") == 0) {
            ++n;
            pos = console.find('\n', pos) + 1;
        }
        passes.push_back(n);
    }
    return passes;
}

TEST(Dispatch, SearchBudgetIsSharedByTheWholeRun) {
    // The design line under option 3 never settles: its first search takes
    // the whole budget, every later one a single pass.
    const std::string line = design_line('3') + "\n";
    const Outcome r = run_text(line + line + line + "0\n");
    EXPECT_EQ(passes_per_search(r.console), (std::vector<std::size_t>{17, 1, 1}));

    // A spring whose search settles in a few passes: the searches share the
    // 17 passes until they are spent, then each makes one.
    const std::string a = astatic_line('2') + "\n";
    const Outcome s = run_text(a + a + a + a + a + a + "0\n");
    const auto passes = passes_per_search(s.console);
    ASSERT_EQ(passes.size(), 6u);
    int budget = 17;
    for (std::size_t n : passes) {
        if (budget <= 0)
            EXPECT_EQ(n, 1u);
        else
            EXPECT_LE(static_cast<int>(n), budget);
        budget -= static_cast<int>(n);
    }
    EXPECT_LT(budget, 0);  // the budget ran out, and the last searches had one pass
    EXPECT_EQ(passes.back(), 1u);
}

TEST(Dispatch, OptionFourIsOptionOne) {
    for (const auto& line : {astatic_line, design_line}) {
        std::string four = run_text(line('4') + "\n0\n").console;
        const std::string one = run_text(line('1') + "\n0\n").console;
        const std::size_t at = four.find("iopt=4");
        ASSERT_NE(at, std::string::npos);
        four[at + 5] = '1';
        EXPECT_EQ(four, one);
        EXPECT_EQ(one.find("Iterative search:"), std::string::npos);
    }
}

TEST(Dispatch, OptionThreeEchoesTheValuesRead) {
    const Outcome r = run_text(design_line('3') + "\n0\n");
    // xo, yo, wo as written in the line in the echo ...
    EXPECT_NE(r.console.find("\n    1.500  -2.000  30.000  11.000   0.500 -30.000  10.000   0.000\n"),
              std::string::npos);
    EXPECT_NE(r.console.find("\n   64.000   2.500   0.050     2100000.000   0.500  -1.250   3.200\n"),
              std::string::npos);
    // ... the arc's own in the report: level with the first clamp.
    const std::size_t a = r.console.find("\n      xu=");
    const std::size_t b = r.console.find("\n      xo=");
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(r.console.substr(a + 29, 7), r.console.substr(b + 29, 7));  // yu and yo
    EXPECT_NE(r.console.substr(b, 18), "\n      xo= 11.000");
    EXPECT_EQ(r.console.substr(b + 36, 19), "         wo=-30.000");
    // The notice stands between the parameter help and the spring line.
    const std::size_t notice = r.console.find(" The spring is assumed to be a circular arc");
    const std::size_t help_end = r.console.find(" xki,yki,di: estimated spring force and moment\n\n");
    const std::size_t spring = r.console.find(" spring: width");
    EXPECT_LT(help_end, notice);
    EXPECT_LT(notice, spring);
}

}  // namespace
}  // namespace quelvint::legacy
