// Design files: what is read from them, what is refused and how it is said,
// the sweeps they ask for, and their way to and from leaf.in.
#include "design/design_file.hpp"

#include "design/leaf_files.hpp"
#include "design/run_size.hpp"
#include "design/table.hpp"
#include "design/tasks.hpp"
#include "support/example_spring.hpp"
#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace quelvint::designs {
namespace {

namespace fs = std::filesystem;

// The example spring as a [[design]] table on the legacy model (whose
// figures these tests know), with `extra` lines after its header and `drop`
// left out.
std::string example_design(const std::string& extra = "", const std::string& drop = "",
                           const std::string& name = "example") {
    const Suspension s = support::example_suspension();
    std::string t = "[[design]]\nname = \"" + name + "\"\n" + extra;
    for (const std::string_view field_name : field_names)
        if ((" " + drop + " ").find(" " + std::string(field_name) + " ") == std::string::npos)
            t += std::string(field_name) + " = " + toml_number(*field(s, field_name)) + "\n";
    return t + "model = \"legacy\"\n";
}

TEST(DesignFile, ReadsTheSuspensionAtFullPrecision) {
    const DesignFile f = parse_design_file(example_design("xu = -1.8023456789012345\n", "xu"), "d.toml");
    ASSERT_EQ(f.designs.size(), 1u);
    const Design& d = f.designs[0];
    Suspension expected = support::example_suspension();
    // The literal is read by the C++ compiler and the same digits by the TOML reader. Both must
    // arrive at the same double, or the comparison of the whole suspension fails.
    expected.xu = -1.8023456789012345;
    EXPECT_EQ(d.s, expected);
    EXPECT_EQ(d.task, Task::evaluate);
    EXPECT_EQ(d.alpha, steel_alpha);
    // The table has no line for mass_arm, so this is the value the reader fills in.
    EXPECT_EQ(d.s.mass_arm, 5.0);
    // The line of the [[design]] header, counted from 1.
    EXPECT_EQ(d.line, 1u);
}

// A target without a task line chooses the task: period alone gives Task::period, mass alone gives
// Task::mass. With both, mass decides the task and the period is kept beside it.
TEST(DesignFile, TasksAndTheirTargets) {
    struct {
        std::string extra;
        Task task;
        std::optional<double> period, mass;
    } cases[] = {
        {"", Task::evaluate, {}, {}},
        {"task = \"astatic\"\n", Task::astatic, {}, {}},
        {"period = 15.0\n", Task::period, 15.0, {}},
        {"period = 15\n", Task::period, 15.0, {}},  // an integer is a number too
        // Beyond 2^53 the nearest double, as the same digits with a point.
        {"mass = 9007199254740993\n", Task::mass, {}, 9007199254740992.0},
        {"mass = 3.0\n", Task::mass, {}, 3.0},
        {"mass = 3.0\nperiod = 15.0\n", Task::mass, 15.0, 3.0},
        {"task = \"period\"\nperiod = inf\n", Task::period, INFINITY, {}},
        {"task = \"sensitivities\"\n", Task::sensitivities, {}, {}},
        {"task = \"travel\"\nmax_angle = 0.1\npoints = 5\n", Task::travel, {}, {}},
    };
    for (const auto& c : cases) {
        const Design d = parse_design_file(example_design(c.extra), "d.toml").designs.at(0);
        EXPECT_EQ(d.task, c.task) << c.extra;
        // Compares optionals, so a target that the file does not give must stay unset as well.
        EXPECT_EQ(d.period, c.period) << c.extra;
        EXPECT_EQ(d.mass, c.mass) << c.extra;
    }
}

// Positions are those of the offending piece: column 1 for an unknown key, column 6 for the value
// in "th = -0.05". Inside an inline table the column still counts from the start of the line,
// which puts the 8.0 of "steps = 8.0" at column 38.
TEST(DesignFile, RejectsWithFileLineColumnAndReason) {
    struct {
        const char* name;
        std::string text;
        // A part of the expected text, not all of it. For input that is not TOML it stops after
        // the line number.
        std::string message;
    } cases[] = {
        {"not TOML", "[[design]]\nname = \"x\"\nxu = = 2\n", "d.toml:3:"},
        {"unknown key", example_design("tk = 0.05\n"), "d.toml:3:1: unknown key 'tk', did you mean 'th'?"},
        {"unknown key far from all", example_design("colour = \"red\"\n"), "d.toml:3:1: unknown key 'colour'"},
        {"unknown table", example_design() + "[sweeps]\nxu = [1.0]\n", "unknown key 'sweeps', did you mean 'sweep'?"},
        {"missing field", example_design("", "th"),
         "d.toml:1:1: design 'example' lacks th (the thickness of the spring, cm)"},
        {"thickness not positive", example_design("th = -0.05\n", "th"),
         "d.toml:3:6: th = -0.05: the thickness of the spring must be greater than 0 cm"},
        {"length zero", example_design("fl = 0.0\n", "fl"),
         "d.toml:3:6: fl = 0: the length of the spring must be greater than 0 cm"},
        {"wrong type", example_design("th = \"thin\"\n", "th"), "d.toml:3:6: th must be a number, not a string"},
        {"not finite", example_design("xu = nan\n", "xu"), "xu = nan: must be a finite number"},
        {"unknown task", example_design("task = \"evalute\"\n"), "unknown task 'evalute', did you mean 'evaluate'?"},
        {"target without its task", example_design("task = \"evaluate\"\nperiod = 15.0\n"),
         "period is a target, and task 'evaluate' has none"},
        {"task without its target", example_design("task = \"period\"\n"),
         "task 'period' needs period (the target period, s)"},
        {"no design", "[sweep]\nxu = [1.0]\n", "d.toml:1:1: no [[design]] table"},
        {"three swept", example_design() + "[design.sweep]\nxu = [1.0]\nyu = [1.0]\nwu = [1.0]\n",
         "a sweep takes one or two parameters, not 3"},
        {"range without steps", example_design() + "[design.sweep]\nxu = { from = 1.0, to = 2.0 }\n",
         "the sweep of xu lacks steps (a range is { from, to, steps })"},
        {"whole steps written with a point",
         example_design() + "[design.sweep]\nxu = { from = 1.0, to = 2.0, steps = 8.0 }\n",
         "d.toml:20:38: steps must be an integer: write steps = 8, without a point"},
        {"steps that are no whole number",
         example_design() + "[design.sweep]\nxu = { from = 1.0, to = 2.0, steps = 2.5 }\n",
         "d.toml:20:38: steps must be an integer, not a number"},
        {"swept thickness through zero", example_design() + "[design.sweep]\nth = [0.05, 0.0]\n",
         "th = 0: the thickness of the spring must be greater than 0 cm"},
        {"swept target of another task", example_design() + "[design.sweep]\nmass = [1.0, 2.0]\n",
         "a sweep of mass needs a task that uses it, not 'evaluate'"},
        // A range of one value, or of the value a task solves for: every
        // point the same spring.
        {"range with equal ends", example_design() + "[design.sweep]\nxu = { from = -1.9, to = -1.9, steps = 4 }\n",
         "d.toml:20:6: the sweep of xu runs from -1.9 to -1.9: every point would be the same; for one value write "
         "xu = [-1.9]"},
        {"swept thickness of task mass", example_design("mass = 3.0\n") + "[design.sweep]\nth = [0.04, 0.05]\n",
         "task 'mass' solves for th, so a sweep of th gives the same spring at every point: sweep mass instead"},
        {"swept key that is no value", example_design() + "[design.sweep]\nbudget = [10, 20]\n",
         "d.toml:20:1: 'budget' cannot be swept: a sweep takes the fifteen values"},
        {"target beyond the longest period", example_design("period = 1500.0\n"),
         "period = 1500: a period longer than 1000 s cannot be told from no period at all; for the astatic "
         "position write period = inf"},
        {"two designs of one name", example_design() + example_design("", "", "other") + example_design(),
         "d.toml:38:8: design 'example' has the name of the design at line 1: give each design a name of its own"},
        {"a given name that is a default one",
         example_design("", "", "design 2") + "[[design]]\n" +
             example_design().substr(example_design().find("\nxu") + 1),
         "d.toml:19:1: design 'design 2' has the name of the design at line 1"},
        {"empty name", example_design("", "", ""), "d.toml:2:8: name is empty"},
    };
    for (const auto& c : cases) {
        try {
            parse_design_file(c.text, "d.toml");
            // Reached when the parser took the text. An exception of another type than InputError
            // is not caught here and fails the test too.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(Sweep, RangesAndListsInTheOrderOfTheFile) {
    const Design d = parse_design_file(example_design() +
                                           "[design.sweep]\nxu = { from = -2.0, to = -1.0, steps = 4 }\n"
                                           "ax = [40.0, 45]\n",
                                       "d.toml")
                         .designs.at(0);
    ASSERT_EQ(d.sweep.size(), 2u);
    EXPECT_EQ(d.sweep[0].name, "xu");  // as written, not alphabetical
    EXPECT_EQ(d.sweep[0].values, (std::vector<double>{-2.0, -1.75, -1.5, -1.25, -1.0}));
    EXPECT_EQ(d.sweep[1].values, (std::vector<double>{40.0, 45.0}));
    const std::vector<DesignPoint> points = points_of(d);
    // Five values of xu times two of ax. Point k takes xu value k / 2 and ax value k % 2, so point
    // 1 is (-2.0, 45), point 2 moves on to -1.75, and point 9 is the last of both axes.
    ASSERT_EQ(points.size(), 10u);
    // The first axis varies slowest.
    EXPECT_EQ(points[1].design.s.xu, -2.0);
    EXPECT_EQ(points[1].design.s.ax, 45.0);
    EXPECT_EQ(points[2].design.s.xu, -1.75);
    // Each point carries the names and values it was made from, in the order of the axes.
    EXPECT_EQ(points[9].sweep, (std::vector<std::pair<std::string, double>>{{"xu", -1.0}, {"ax", 45.0}}));
    // The rest of the suspension is the design's.
    EXPECT_EQ(points[9].design.s.th, 0.05);
    // And no copy of the axes: a sweep of n points would take n^2 values.
    EXPECT_TRUE(points[9].design.sweep.empty());
}

TEST(Sweep, FileWideSweepAppliesToEveryDesignWithoutItsOwn) {
    // In TOML, [design.sweep] belongs to the last [[design]] above it, here "thinner". The [sweep]
    // table stands at the top level and reaches the first design, which has no sweep of its own.
    const std::string text = example_design() + example_design("", "", "thinner") + "[design.sweep]\nth = [0.04]\n" +
                             "[sweep]\nfl = [9.0, 11.0]\n";
    const DesignFile f = parse_design_file(text, "d.toml");
    ASSERT_EQ(f.designs.size(), 2u);
    EXPECT_EQ(f.designs[0].sweep.at(0).name, "fl");
    EXPECT_EQ(f.designs[1].sweep.at(0).name, "th");
    // One entry for each record, giving the index of its design: two values of fl for design 0,
    // then one value of th for design 1.
    EXPECT_EQ(design_of_records(f), (std::vector<std::size_t>{0, 0, 1}));
}

TEST(Tasks, EvaluatedDesignIsTheApiEvaluation) {
    // Seventeen significant digits, so that a value rounded on its way through the file would give
    // another spring and other figures.
    const DesignFile f = parse_design_file(example_design("xu = -1.9242659032454164\n", "xu"), "d.toml");
    Suspension s = support::example_suspension();
    s.xu = -1.9242659032454164;
    const Evaluation api = evaluate(s);
    for (const unsigned jobs : {1u, 4u}) {
        const auto results = carry_out_all(f, jobs);
        ASSERT_EQ(results.size(), 1u);
        const Evaluation& e = results[0].evaluation;
        // The evaluate task moves nothing: the final suspension is the one in the file.
        EXPECT_EQ(results[0].final, s);
        // EXPECT_EQ on doubles is exact, with no tolerance. The file and the thread count may not
        // change a figure in its last digit.
        EXPECT_EQ(e.fr2, api.fr2);
        EXPECT_EQ(e.nlin1, api.nlin1);
        EXPECT_EQ(e.mass, api.mass);
        EXPECT_EQ(e.rmin, api.rmin);
        // Equal call counts show that the same computation was done, not merely one that ends on
        // the same figures.
        EXPECT_EQ(e.blf_calls, api.blf_calls);
        EXPECT_TRUE(results[0].error.empty());
    }
    // And one at a time, as the other tasks are carried out.
    EXPECT_EQ(carry_out(points_of(f.designs[0])[0]).evaluation.fr2, api.fr2);
}

TEST(Tasks, SearchesFromTheFileAreTheApiSearches) {
    const DesignFile f =
        parse_design_file(example_design("task = \"astatic\"\n") +
                              example_design("task = \"astatic\"\nshape = \"circular_arc\"\nbudget = 6\n", "", "arc"),
                          "d.toml");
    const auto results = carry_out_all(f, 2);
    ASSERT_EQ(results.size(), 2u);
    const SearchResult given = astatic_search(support::example_suspension());
    // The budget and shape lines of the second design are the second and third arguments here. The
    // first design leaves both out and so must match the call with the defaults.
    const SearchResult arc = astatic_search(support::example_suspension(), 6, Shape::circular_arc);
    // Fatal, because both optionals are dereferenced below.
    ASSERT_TRUE(results[0].search && results[1].search);
    // For a search, final is where it ended and evaluation belongs to that end, not to the spring
    // written in the file.
    EXPECT_EQ(results[0].final, given.end);
    EXPECT_EQ(results[0].evaluation.fr2, given.final.fr2);
    EXPECT_EQ(results[0].search->passes.size(), given.passes.size());
    EXPECT_EQ(results[1].final, arc.end);
    EXPECT_EQ(results[1].search->stop, arc.stop);
}

TEST(Tasks, SweepIsTheSameOnOneAndOnManyThreads) {
    const DesignFile f = parse_design_file(
        example_design("task = \"astatic\"\nbudget = 3\n") +
            "[design.sweep]\nyu = { from = -0.7, to = -0.5, steps = 7 }\n" + example_design("", "", "map") +
            "[design.sweep]\nxu = { from = -1.93, to = -1.8, steps = 20 }\nax = [44.0, 45.0]\n",
        "d.toml");
    const auto one = carry_out_all(f, 1);
    const auto many = carry_out_all(f, 8);
    // Seven steps of yu give 8 points. The map has 21 values of xu and 2 of ax, which makes 42.
    ASSERT_EQ(one.size(), 8u + 42u);
    ASSERT_EQ(many.size(), one.size());
    // Comparing the written JSON lines covers everything a record puts out, its text as well as
    // its figures, and a record out of place shows as a difference at its index.
    for (std::size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(records::json_line(records::design_record(one[i])),
                  records::json_line(records::design_record(many[i])))
            << i;
}

TEST(Tasks, ALongSweepIsCarriedOutThroughABoundedWindow) {
    // 5,000 points, more than the pipeline's window: the records come in
    // the order of the file and no more than the window of them lives at
    // once; on one thread, one run of them at a time.
    const DesignFile f = parse_design_file(
        example_design() + "[design.sweep]\nxu = { from = -1.95, to = -1.85, steps = 4999 }\n", "d.toml");
    for (const unsigned jobs : {1u, 4u}) {
        std::size_t taken = 0;
        const std::size_t most = carry_out_each(f, jobs, [&](const records::DesignRecord& r) {
            EXPECT_EQ(r.point, taken) << jobs;
            EXPECT_EQ(r.sweep.at(0).second, f.designs[0].sweep[0].values[taken]) << jobs;
            ++taken;
        });
        EXPECT_EQ(taken, 5000u);
        EXPECT_GE(most, 1u);
        EXPECT_LE(most, jobs == 1 ? points_per_run() : records_window()) << jobs;
        EXPECT_LT(records_window(), taken);
    }
}

TEST(Tasks, TableOfTheFileIsTheTableOfItsRows) {
    // The widths and figures the streamed table takes from the file's axes
    // are those the rows' values give: one name swept by two designs at
    // different spacings, a long name, and a design without a sweep.
    const DesignFile f = parse_design_file(
        example_design("", "", "a design of a name longer than the column") +
            "[design.sweep]\nxu = { from = -1.93, to = -1.92, steps = 3 }\n" + example_design("", "", "b") +
            "[design.sweep]\nxu = [-1.9, -1.8999999]\nax = [44.0, 45.5]\n" + example_design("", "", "c"),
        "d.toml");
    const auto rows = carry_out_all(f, 2);
    // Built from the file alone, before any row is seen, so widths and decimals must come from the
    // axes. results_table has all the rows at hand and serves as the reference.
    const ResultsTable table(f);
    std::string streamed = table.header();
    for (const auto& r : rows) streamed += table.row(r);
    EXPECT_EQ(streamed, results_table(rows));
    // The neighbouring values -1.9 and -1.8999999 differ by 1e-7, so the column must keep seven
    // decimals for them to stay apart.
    EXPECT_NE(streamed.find("-1.8999999"), std::string::npos) << streamed;
}

// The lines of a leaf.in up to its closing line, read.
std::vector<LeafLine> leaf_lines(const std::string& text) {
    std::vector<LeafLine> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Column 1 is read on its own first, so that a closing line ends the list whatever stands
        // after its 0. An empty line works too: substr(0, 1) of it is an empty string, not an
        // error.
        const LeafLine l = from_leaf_line(line.substr(0, 1));
        if (l.iopt == 0) break;
        out.push_back(from_leaf_line(line));
    }
    return out;
}

// Takes each leaf.in through a design file and back, then compares the suspensions and options it
// started with to those it ended with.
TEST(LeafFiles, FromLeafAndBackGivesTheSameLines) {
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(QUELVINT_REFERENCE_DIR)) inputs.push_back(e.path() / "leaf.in");
    for (const char* ex : {"leaf.in", "astatic/leaf.in", "arc/leaf.in"})
        inputs.push_back(fs::path(QUELVINT_EXAMPLES_DIR) / ex);
    std::size_t converted = 0;
    for (const fs::path& p : inputs) {
        const std::string text = support::slurp(p.string());
        std::istringstream in(text);
        std::string toml;
        try {
            toml = design_file_from_leaf(in, "leaf.in").text;
        } catch (const InputError& e) {
            // The files the program itself rejects, and nothing else.
            EXPECT_NE(std::string(e.what()).find("leaf.in:"), std::string::npos) << p;
            // Such a file has no design file to compare. The count at the end keeps skipped files
            // from emptying the test.
            continue;
        }
        const std::vector<LeafLine> original = leaf_lines(text);
        if (original.empty()) continue;
        ++converted;
        const DesignFile f = parse_design_file(toml, "designs.toml");
        ASSERT_EQ(f.designs.size(), original.size()) << p;
        const LeafLines back = leaf_from_design_file(f, "designs.toml");
        // No warning means that each value went back into its columns exactly. front() is
        // evaluated only when the check fails, and then there is a warning to show.
        EXPECT_TRUE(back.warnings.empty()) << p << ": " << back.warnings.front();
        const std::vector<LeafLine> again = leaf_lines(back.text);
        ASSERT_EQ(again.size(), original.size()) << p;
        for (std::size_t i = 0; i < again.size(); ++i) {
            // Option 4 does what option 1 does, and comes back as 1.
            EXPECT_EQ(again[i].iopt, original[i].iopt == 4 ? 1 : original[i].iopt) << p;
            // An exact comparison of the whole suspension, with no allowance for rounding on the
            // way.
            EXPECT_EQ(again[i].s, original[i].s) << p << " line " << i + 1;
        }
        EXPECT_EQ(back.text.substr(back.text.size() - 2), "0\n");
    }
    // Guards against a test that passes because nearly all inputs were skipped.
    EXPECT_GE(converted, 10u);
}

TEST(LeafFiles, FromLeafRefusesWhatTheProgramRefuses) {
    struct {
        std::string text;
        std::string message;
    } cases[] = {
        {support::astatic_line('1') + "\n1 -1.80-0.603O.00\n",
         "leaf.in:2: columns 13-17 (wu): \"3O.00\" is not a number"},
        {"7" + support::astatic_line('1').substr(1) + "\n",
         "leaf.in:1: column 1 (iopt): option 7 is out of range (0 to 4)"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        try {
            design_file_from_leaf(in, "leaf.in");
            ADD_FAILURE() << c.text;
        } catch (const InputError& e) {
            // The whole message must match here, unlike the partial match used for design files.
            // what() is compared with a std::string, so the text counts and not the pointer.
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // A line without end is refused at the program's limit, not read forever.
    std::istringstream endless(support::astatic_line('1') + "\n" + std::string(3 << 20, '1'));
    try {
        design_file_from_leaf(endless, "leaf.in");
        ADD_FAILURE() << "an endless line was taken";
    } catch (const InputError& e) {
        // The limit is 1 << 20 = 1,048,576 bytes, and the second line has three times that many
        // characters without an end. The message still names the line it stands on.
        EXPECT_EQ(std::string(e.what()), "leaf.in:2: the line is too long: more than 1048576 bytes without a line end");
    }
    // A closing line ends the file whatever follows it.
    std::istringstream closed(support::astatic_line('1') + "\n0 whatever\n" + "x\n");
    const Conversion one = design_file_from_leaf(closed, "leaf.in");
    // Neither the words after the 0 nor the "x" on the next line, which is no valid input, may
    // cause an error or a second design.
    EXPECT_EQ(parse_design_file(one.text, "d").designs.size(), 1u);
    EXPECT_TRUE(one.warnings.empty());
}

TEST(LeafFiles, FromLeafConvertsOnlyWhatIsThere) {
    // Nothing to convert is refused; a file that ends without its closing
    // line ends where the run ends it, after its last line, and says so.
    for (const auto& [text, message] :
         {std::pair<std::string, std::string>{"", "leaf.in: the file is empty: there is no suspension to convert"},
          {"0\n" + support::astatic_line('1') + "\n",
           "leaf.in:1: the first line closes the file (0 or a blank in column 1): there is no suspension to convert"},
          {"\n", "leaf.in:1: the first line closes the file"}}) {
        std::istringstream in(text);
        try {
            design_file_from_leaf(in, "leaf.in");
            ADD_FAILURE() << text;
        } catch (const InputError& e) {
            // rfind with position 0 tests whether the message starts with the expected text, so
            // the third case may give just the beginning.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
    std::istringstream open_ended(support::astatic_line('1') + "\n" + support::astatic_line('2'));
    const Conversion two = design_file_from_leaf(open_ended, "leaf.in");
    // The second line lacks even its own line end, and still counts as a full line.
    EXPECT_EQ(parse_design_file(two.text, "d").designs.size(), 2u);
    ASSERT_EQ(two.warnings.size(), 1u);
    EXPECT_EQ(two.warnings[0],
              "leaf.in ends after line 2 without a closing line (0 in column 1): its 2 lines are converted, as "
              "quelvint processes them before it ends with its input-error text");
}

TEST(LeafFiles, ToLeafSaysWhatTheLinesCannotHold) {
    const DesignFile f = parse_design_file(
        example_design("task = \"period\"\nperiod = 15.0\nmass_arm = 7.5\n") + "[design.sweep]\nth = [0.04, 0.05]\n",
        "d.toml");
    const LeafLines out = leaf_from_design_file(f, "d.toml");
    // The one line holds the design's own spring, not the swept thicknesses, and the closing line
    // follows. What has been left out is told in the warnings.
    EXPECT_EQ(out.text, to_leaf_line(support::example_suspension()) + "\n0\n");
    // Joined into one text, so the checks do not depend on the order of the warnings.
    std::string all;
    for (const auto& w : out.warnings) all += w + "\n";
    EXPECT_NE(all.find("task 'period' has no legacy option"), std::string::npos) << all;
    EXPECT_NE(all.find("the sweep is not written"), std::string::npos) << all;
    EXPECT_NE(all.find("mass_arm = 7.5 cm is not written"), std::string::npos) << all;
}

TEST(LeafFiles, ToLeafWarnsOfEveryRoundingWithTheShiftOfFr2) {
    const DesignFile f =
        parse_design_file(example_design("xu = -1.9242659032454164\nwi = 2.54321\n", "xu wi"), "d.toml");
    const LeafLines out = leaf_from_design_file(f, "d.toml");
    ASSERT_EQ(out.warnings.size(), 3u);  // xu, wi, and all together
    // The shift in brackets is the value read back less the value in the file: -1.924 -
    // (-1.9242659...) = +0.0002659. The size of the move of fr^2 is left open here.
    EXPECT_NE(out.warnings[0].find("xu = -1.9242659032454164 cannot be written exactly in five columns: it reads back "
                                   "as -1.924 (+0.0002659 cm); fr^2 moves by about "),
              std::string::npos)
        << out.warnings[0];
    EXPECT_NE(out.warnings[1].find("wi = 2.54321 cannot be written exactly in five columns: it reads back as 2.543 "),
              std::string::npos)
        << out.warnings[1];
    // The closing warning takes the two roundings at once, because their effects on fr^2 may add
    // up or partly cancel.
    EXPECT_NE(out.warnings[2].find("all roundings together: fr^2 "), std::string::npos) << out.warnings[2];
}

// Three designs with different tasks share one run, and each result is compared with a direct call
// of the matching function on the same spring.
TEST(Tasks, TargetTasksAreTheApiCalls) {
    const DesignFile f =
        parse_design_file(example_design("period = 15.0\n", "", "period") +
                              example_design("task = \"sensitivities\"\n", "", "sensitivities") +
                              example_design("task = \"travel\"\nmax_angle = 0.04\npoints = 5\n", "", "travel"),
                          "d.toml");
    const auto results = carry_out_all(f, 3);
    ASSERT_EQ(results.size(), 3u);
    const Suspension s = support::example_suspension();

    const SearchResult search = period_search(s, 15.0);
    // Checked before search is dereferenced in the lines below.
    ASSERT_TRUE(results[0].search);
    EXPECT_EQ(results[0].search->stop, search.stop);
    EXPECT_EQ(results[0].final, search.end);
    EXPECT_EQ(results[0].evaluation.fr2, search.final.fr2);
    // The record keeps the target that was asked for, beside the period that was found.
    EXPECT_EQ(records::design_record(results[0])["target"]["period"], 15.0);

    const Sensitivities sens = sensitivities(s);
    ASSERT_TRUE(results[1].sensitivities);
    // Fatal if the counts differ, since the loop below looks up the parameters of the direct call
    // by name in the record.
    ASSERT_EQ(results[1].sensitivities->parameters.size(), sens.parameters.size());
    const records::Json rec = records::design_record(results[1]);
    for (const Sensitivity& p : sens.parameters)
        EXPECT_EQ(rec["sensitivities"][std::string(p.name)]["dfr2"].get<double>(), p.dfr2) << p.name;
    // Every sensitivity has its CSV columns.
    const auto columns = records::design_columns(results);
    EXPECT_NE(std::find(columns.begin(), columns.end(), "sensitivities.xu.tolerance"), columns.end());

    const auto points = travel(s, 0.04, 5);
    ASSERT_TRUE(results[2].travel);
    // Sizes must agree before the loop indexes both lists by the same i.
    ASSERT_EQ(results[2].travel->size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ((*results[2].travel)[i].fr2, points[i].fr2);
}

TEST(LeafFiles, FoundDesignsReadBackExactly) {
    const DesignFile f = parse_design_file(
        example_design("task = \"astatic\"\n") + example_design("mass = 3.0\n", "", "3 kp"), "d.toml");
    const auto results = carry_out_all(f, 1);
    // The results are written as a design file and parsed again. The exact comparisons below hold
    // only if the values are written with enough digits to give the same doubles.
    const std::string text = design_file_of_results(results);
    const DesignFile found = parse_design_file(text, "found.toml");
    ASSERT_EQ(found.designs.size(), 2u);
    EXPECT_EQ(found.designs[0].s, results[0].final);
    // A found spring is read back as a design to evaluate, so running the new file does not search
    // again.
    EXPECT_EQ(found.designs[0].task, Task::evaluate);
    // The thickness is what task mass solves for, so this is the value that had to survive.
    EXPECT_EQ(found.designs[1].s.th, results[1].final.th);
    // Each says how it was found: the mass alone is a thickness solve.
    EXPECT_NE(text.find("found by task astatic: search converged"), std::string::npos) << text;
    EXPECT_NE(text.find("found by task mass: thickness solved"), std::string::npos) << text;
}

TEST(LeafFiles, FoundFileHoldsNoValueItsReaderRefuses) {
    // A search that ended on a value no spring has: said, not written as
    // xu = nan, which the reader refuses.
    const DesignFile f = parse_design_file(example_design("task = \"astatic\"\n"), "d.toml");
    std::vector<records::DesignRecord> results = carry_out_all(f, 1);
    // The copy is taken before the NaN is set, so the second record keeps a good spring. push_back
    // of the vector's own element is allowed by the standard, even when the vector grows.
    results.push_back(results[0]);
    results[0].final.xu = std::numeric_limits<double>::quiet_NaN();
    results[1].name = "second";
    const std::string text = design_file_of_results(results);
    // The failed design is left in the file as a comment line with the reason, so its loss can be
    // seen while the reader passes over it.
    EXPECT_NE(text.find("# example: nothing found (found by task astatic: search converged"), std::string::npos)
        << text;
    EXPECT_NE(text.find("but xu = nan: must be a finite number)"), std::string::npos) << text;
    const DesignFile found = parse_design_file(text, "found.toml");
    // One bad record must not cost the others: the good one is still written and read.
    ASSERT_EQ(found.designs.size(), 1u);
    EXPECT_EQ(found.designs[0].name, "second");
}

TEST(RunSize, ARunThatCannotFitIsKnownFromTheFile) {
    // A file-wide sweep is swept for each design: four designs of a
    // million points, written as they come, hold a window of records and
    // the figures their charts draw: 100 x 100 of a map, every point of a
    // line.
    const auto file_sweep = [](int values, bool map = true) {
        // A range gives one value more than its steps, so 1000 values need 999 steps.
        const std::string steps = std::to_string(values - 1);
        return "[sweep]\nxu = { from = -1.9, to = -1.7, steps = " + steps + " }\n" +
               (map ? "ax = { from = 40.0, to = 50.0, steps = " + steps + " }\n" : std::string());
    };
    const std::string four_designs = example_design("", "", "a") + example_design("", "", "b") +
                                     example_design("", "", "c") + example_design("", "", "d");
    const DesignFile four = parse_design_file(four_designs + file_sweep(1000), "d.toml");
    // Four designs, each with a map of 1000 x 1000 points.
    EXPECT_EQ(file_points(four), 4'000'000u);
    // At least what the charts keep: four maps of 100 x 100 points at 16 bytes, 640,000 bytes.
    EXPECT_GT(run_bytes(four), 4 * 100 * 100 * 16);
    // 20 MB is well below the 64 MB that four million points would take at those 16 bytes each, so
    // an estimate that grew with all the points would fail here.
    EXPECT_LT(run_bytes(four), 0.02e9);
    EXPECT_LT(run_bytes(four, false), run_bytes(four));
    EXPECT_EQ(run_too_large(four, std::size_t{1} << 30), "");
    // Four lines of 100,000 points: where the charts' figures are more than
    // the memory, refused, unless no chart is drawn, when the run holds its
    // window alone.
    const DesignFile lines = parse_design_file(four_designs + file_sweep(100'000, false), "d.toml");
    // A line keeps every point for its chart, so 4 x 100,000 points at 16 bytes come to 6.4
    // million bytes at the least.
    EXPECT_GT(run_bytes(lines), 4e5 * 16);
    // The second argument is the limit itself, half the machine's memory. 12 << 20 is 12,582,912
    // bytes, and the message reports twice that, 25.2 million bytes, as 0.0252 GB.
    const std::string why = run_too_large(lines, std::size_t{12} << 20);
    EXPECT_NE(why.find("the 4 designs have 400000 points in all, which would need about 0.0"), std::string::npos)
        << why;
    EXPECT_NE(why.find("more than half of this machine's memory (0.0252 GB)"), std::string::npos) << why;
    EXPECT_NE(why.find("or write no chart (--no-svg)"), std::string::npos) << why;
    // The same file under the same limit is accepted once the charts are left out, which bears out
    // the advice in the message.
    EXPECT_EQ(run_too_large(lines, std::size_t{12} << 20, false), "");
    // A window of travels is in flight at once, each of its points a row.
    const DesignFile travel =
        parse_design_file(example_design("task = \"travel\"\npoints = 10000\n") + file_sweep(1000), "d.toml");
    // The sweep has a million points, enough to fill a window of 2048 records. Each of those holds
    // 10,000 travel points, so here the estimate must grow with the size of one record even when
    // no chart is drawn.
    EXPECT_GT(run_bytes(travel, false), 2048.0 * 10000 * sizeof(TravelPoint));
}

}  // namespace
}  // namespace quelvint::designs
