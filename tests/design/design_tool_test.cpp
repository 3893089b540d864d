// The real quelvint-design in a folder of its own: what it writes, what it
// refuses to write, and that the number of threads changes nothing.
#include "support/example_spring.hpp"
#include "support/folder.hpp"
#include "support/run_support.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace quelvint {
namespace {

namespace fs = std::filesystem;

class Tool : public support::Folder {
protected:
    int design(const std::string& args) { return run_program(QUELVINT_DESIGN_EXE, args); }
    int legacy() { return run_program(QUELVINT_EXE, ""); }
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
        return out;
    }
};

const std::string example_toml = support::slurp(QUELVINT_EXAMPLES_DIR "/design/fifteen_seconds.toml");
const std::string sweep_toml = support::slurp(QUELVINT_EXAMPLES_DIR "/design/sweep.toml");

TEST_F(Tool, RejectedInputWritesNothing) {
    // One case of each kind of bad input; every output is asked for.
    const std::string good = sweep_toml;
    struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"not TOML", "[[design]\n", "d.toml:1:"},
        {"unknown key", "[[design]]\ntk = 0.05\n", "d.toml:2:1: unknown key 'tk', did you mean 'th'?"},
        {"missing field", good.substr(0, good.find("th = ")) + good.substr(good.find("em = ")),
         "design 'example near astatic' lacks th (the thickness of the spring, cm)"},
        {"thickness <= 0", good.substr(0, good.find("th = ")) + "th = 0.0\n" + good.substr(good.find("em = ")),
         "th = 0: the thickness of the spring must be greater than 0 cm"},
        {"length <= 0", good.substr(0, good.find("fl = ")) + "fl = -10.0\n" + good.substr(good.find("ax = ")),
         "fl = -10: the length of the spring must be greater than 0 cm"},
    };
    for (const auto& c : cases) {
        put("d.toml", c.text);
        EXPECT_EQ(design("--json r.jsonl --csv r.csv --svg r.svg --found f.toml d.toml"), 2) << c.name;
        EXPECT_EQ(err().rfind("quelvint-design: ", 0), 0u) << c.name;
        EXPECT_NE(err().find(c.message), std::string::npos) << c.name << ": " << err();
        EXPECT_EQ(out(), "") << c.name;
        EXPECT_EQ(files(), std::set<std::string>{"d.toml"}) << c.name;
    }
    EXPECT_EQ(design("--json r.jsonl missing.toml"), 2);
    EXPECT_EQ(err(), "quelvint-design: missing.toml: cannot be read: No such file or directory\n");
    EXPECT_EQ(files(), std::set<std::string>{"d.toml"});
}

TEST_F(Tool, HelpVersionAndBadOptionsWriteNothing) {
    put("d.toml", sweep_toml);
    EXPECT_EQ(design("--help"), 0);
    EXPECT_NE(out().find("--from-leaf"), std::string::npos);
    EXPECT_EQ(design("--version"), 0);
    EXPECT_EQ(out().rfind("quelvint-design ", 0), 0u);
    EXPECT_EQ(design("--frobnicate d.toml"), 2);
    EXPECT_NE(err().find("usage: quelvint-design"), std::string::npos);
    EXPECT_EQ(design(""), 2);
    EXPECT_EQ(design("--jobs some d.toml"), 2);
    EXPECT_NE(err().find("--jobs: 'some' is not a number of threads"), std::string::npos) << err();
    EXPECT_EQ(design("--from-leaf no-such-leaf.in"), 1);
    EXPECT_EQ(err(), "quelvint-design: cannot read no-such-leaf.in: No such file or directory\n");
    put("empty.in", "");
    EXPECT_EQ(design("--from-leaf empty.in"), 2);
    EXPECT_EQ(err(), "quelvint-design: empty.in: the file is empty: there is no suspension to convert\n");
    EXPECT_EQ(out(), "");
    fs::remove(dir / "empty.in");
    // An output over the design file, or two outputs in one file.
    EXPECT_EQ(design("--json d.toml d.toml"), 2);
    EXPECT_NE(err().find("--json would write d.toml, which is the design file"), std::string::npos) << err();
    EXPECT_EQ(design("--json r.txt --csv ./r.txt d.toml"), 2);
    EXPECT_NE(err().find("--csv would write ./r.txt, which is --json"), std::string::npos) << err();
    EXPECT_EQ(get("d.toml"), sweep_toml);
    EXPECT_EQ(files(), std::set<std::string>{"d.toml"});
}

TEST_F(Tool, ConflictingOptionsAndUnusableNamesAreRefusedBeforeAnything) {
    put("d.toml", sweep_toml);
    put("leaf.in", support::slurp(QUELVINT_EXAMPLES_DIR "/leaf.in"));
    fs::create_directory(dir / "folder");
    fs::create_symlink("d.toml", dir / "to-design");
    const std::string conversion = "--from-leaf and --to-leaf print a conversion and stop";
    struct {
        const char* args;
        std::string said;
        bool usage = true;
    } cases[] = {
        {"--to-leaf --from-leaf leaf.in", "--to-leaf and --from-leaf cannot be given together: " + conversion},
        {"--from-leaf leaf.in --to-leaf", "--to-leaf and --from-leaf cannot be given together"},
        {"--from-leaf leaf.in d.toml", "a design file and --from-leaf cannot be given together"},
        {"--from-leaf leaf.in --json r.jsonl", "--json and --from-leaf cannot be given together"},
        {"--from-leaf leaf.in --strict", "--strict and --from-leaf cannot be given together"},
        {"--to-leaf --svg r.svg d.toml", "--svg and --to-leaf cannot be given together"},
        {"--to-leaf --jobs 2 d.toml", "--jobs and --to-leaf cannot be given together"},
        {"--to-leaf --found f.toml d.toml", "--found and --to-leaf cannot be given together"},
        {"--svg r.svg --no-svg d.toml", "--svg and --no-svg cannot be given together\n"},
        {"--json '' d.toml", "--json: the file name is empty: give the name of a file"},
        {"--csv '' d.toml", "--csv: the file name is empty"},
        {"--svg '' d.toml", "--svg: the file name is empty"},
        {"--found '' d.toml", "--found: the file name is empty"},
        {"--from-leaf ''", "--from-leaf: the file name is empty"},
        {"''", "the file name is empty"},
        // Names understood, only unusable as this run's files: no usage.
        {"--found folder d.toml", "--found folder is a folder; name another file for --found", false},
        {"--csv to-design d.toml", "--csv would write to-design, which is the design file; name another file for --csv",
         false},
        {"--svg ./r.svg --json r.svg d.toml", "--svg would write ./r.svg, which is --json", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(design(c.args), 2) << c.args;
        EXPECT_EQ(err().rfind("quelvint-design: ", 0), 0u) << c.args;
        EXPECT_NE(err().find(c.said), std::string::npos) << c.args << ": " << err();
        EXPECT_EQ(err().find("usage: quelvint-design") != std::string::npos, c.usage) << c.args;
        EXPECT_EQ(out(), "") << c.args;
        EXPECT_EQ(files(), (std::set<std::string>{"d.toml", "folder", "leaf.in", "to-design"})) << c.args;
        EXPECT_TRUE(fs::is_empty(dir / "folder")) << c.args;
    }
    // The chart by default is named after the design file: a link of that
    // name to the design file is refused as well.
    fs::create_symlink("d.toml", dir / "d.svg");
    EXPECT_EQ(design("d.toml"), 2);
    EXPECT_NE(err().find("d.svg is the same file as the design file; rename or remove d.svg"), std::string::npos)
        << err();
    EXPECT_EQ(get("d.toml"), sweep_toml);
}

TEST_F(Tool, SweepIsTheSameOnOneAndOnManyCores) {
    put("sweep.toml", sweep_toml);
    ASSERT_EQ(design("--jobs 1 --json one.jsonl --csv one.csv --svg one.svg sweep.toml"), 0) << err();
    const std::string table = out(), warnings = err();
    ASSERT_EQ(design("--jobs 8 --json many.jsonl --csv many.csv --svg many.svg sweep.toml"), 0) << err();
    EXPECT_EQ(out(), table);
    for (const char* kind : {"jsonl", "csv", "svg"})
        EXPECT_EQ(get(std::string("one.") + kind), get(std::string("many.") + kind)) << kind;
    EXPECT_EQ(err().substr(0, err().rfind("quelvint-design: the chart")),
              warnings.substr(0, warnings.rfind("quelvint-design: the chart")));
    // 9 x 6 points: a header and 54 rows in the table, 54 records.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 55);
    const std::string json = get("one.jsonl");
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 54);
    EXPECT_EQ(get("one.csv").rfind("name,task,point,sweep.xu,sweep.ax,", 0), 0u);
    // No progress bar when standard error is a file.
    EXPECT_EQ(warnings.find('\r'), std::string::npos);
    // The chart by default: the design file's name.
    ASSERT_EQ(design("sweep.toml"), 0);
    EXPECT_EQ(get("sweep.svg"), get("one.svg"));
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + (dir / "sweep.svg").string() + "'").c_str()), 0);
    }
    for (const auto& f : files()) EXPECT_EQ(f.find(".partial"), std::string::npos) << f;
}

TEST_F(Tool, ProgressBarOnlyOnATerminal) {
    if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    put("sweep.toml", sweep_toml);
    // script gives the program a terminal; its standard error goes there,
    // the table to a file.
    ASSERT_EQ(run_program("script", "-qec \"'" QUELVINT_DESIGN_EXE "' --no-svg sweep.toml 2>&1 >table.txt\" /dev/null"),
              0);
    const std::string terminal = out();
    EXPECT_NE(terminal.find("\r[="), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("] 54/54 points"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\r\033[K"), std::string::npos);  // and wiped before the warnings
    // The table is the one a run without a terminal prints.
    const std::string table = get("table.txt");
    ASSERT_EQ(design("--no-svg sweep.toml"), 0);
    EXPECT_EQ(table, out());
}

TEST_F(Tool, EvaluatedDesignIsTheApiEvaluationToTheLastBit) {
    // Near the astatic position, where fr2 is small and positive.
    std::string text = sweep_toml.substr(0, sweep_toml.find("[design.sweep]"));
    text.replace(text.find("ax = 45.0"), 9, "ax = 44.8");
    put("d.toml", text);
    ASSERT_EQ(design("--json r.jsonl d.toml"), 0) << err();
    const auto r = nlohmann::json::parse(get("r.jsonl"));
    Suspension s = support::example_suspension();
    s.xu = -1.9242659032454164;
    s.yu = -0.7081200410202891;
    s.ax = 44.8;
    const Evaluation e = evaluate(s);
    EXPECT_EQ(r["fr2"].get<double>(), e.fr2);
    EXPECT_EQ(r["nlin1"].get<double>(), e.nlin1);
    EXPECT_EQ(r["nlin2"].get<double>(), e.nlin2);
    EXPECT_EQ(r["mass"].get<double>(), e.mass);
    EXPECT_EQ(r["masslim"].get<double>(), e.masslim);
    EXPECT_EQ(r["torq"].get<double>(), e.torq);
    EXPECT_EQ(r["final"]["xu"].get<double>(), s.xu);
    EXPECT_EQ(r["drift_per_kelvin"].get<double>(), e.drift_per_kelvin(steel_alpha));
}

TEST_F(Tool, LeafInThroughADesignFileAndBackGivesTheSameReport) {
    for (const char* example : {"leaf.in", "astatic/leaf.in", "arc/leaf.in"}) {
        put("leaf.in", support::slurp(std::string(QUELVINT_EXAMPLES_DIR "/") + example));
        ASSERT_EQ(legacy(), 0) << example;
        const std::string report = out();
        ASSERT_EQ(design("--from-leaf leaf.in"), 0) << err();
        put("designs.toml", out());
        ASSERT_EQ(design("--to-leaf designs.toml"), 0) << err();
        EXPECT_EQ(err(), "") << example;
        put("leaf.in", out());
        ASSERT_EQ(legacy(), 0) << example;
        EXPECT_EQ(out(), report) << example;
    }
}

TEST_F(Tool, OutputThatCannotBeCreatedStopsBeforeTheWork) {
    put("d.toml", sweep_toml);
    EXPECT_EQ(design("--json r.jsonl --csv no/such/r.csv d.toml"), 1);
    EXPECT_EQ(err(), "quelvint-design: cannot create no/such/r.csv: No such file or directory\n");
    EXPECT_EQ(out(), "");
    EXPECT_EQ(files(), std::set<std::string>{"d.toml"});
}

TEST_F(Tool, FifteenSecondsAndThreeKilopond) {
    put("d.toml", example_toml);
    ASSERT_EQ(design("--json r.jsonl --found found.toml d.toml"), 0) << err();
    const std::string json = get("r.jsonl");
    const auto r = nlohmann::json::parse(json.substr(0, json.find('\n')));
    ASSERT_TRUE(r["error"].is_null()) << r["error"];
    EXPECT_EQ(r["design"]["stop"], "converged");
    // An independent evaluation of the suspension found.
    Suspension s;
    for (const std::string_view name : field_names) *field(s, name) = r["final"][std::string(name)].get<double>();
    const Evaluation e = evaluate(s);
    ASSERT_TRUE(e.period());
    EXPECT_NEAR(*e.period(), 15.0, 0.15);
    EXPECT_NEAR(e.mass, 3.0, 3e-3);
    // The design's own evaluation started its solves from the loads its
    // search carried; this one starts cold: the same to the solves' tolerance.
    EXPECT_NEAR(r["fr2"].get<double>(), e.fr2, 1e-7 * e.fr2);
    // The found file evaluates to the same figures.
    ASSERT_EQ(design("--json again.jsonl found.toml"), 0) << err();
    const std::string again = get("again.jsonl");
    EXPECT_EQ(nlohmann::json::parse(again.substr(0, again.find('\n')))["fr2"].get<double>(), e.fr2);
}

// The example spring as one design of the given task, its modulus given.
std::string one_design(const std::string& task_lines, const std::string& em) {
    return "[[design]]\nname = \"d\"\nmodel = \"legacy\"\n" + task_lines +
           "xu = -1.8\nyu = -0.6\nwu = 30.0\nxo = 7.625\nyo = -0.71\nwo = -30.0\nfl = 10.0\nax = 45.0\n"
           "fk = 64.0\nwi = 2.5\nth = 0.05\nem = " +
           em + "\nxki = -0.01\nyki = 0.0\ndi = 11.84\n";
}

// The right ends of a table row's cells, a cell ending before `gap`
// blanks: a cell that runs into its neighbour joins it, and the row then
// has fewer ends than its header (whose headings hold single blanks).
std::vector<std::size_t> cell_ends(const std::string& row, std::size_t gap = 1) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] != ' ' && (i + 1 == row.size() || row.compare(i + 1, gap, std::string(gap, ' ')) == 0))
            ends.push_back(i);
    return ends;
}

TEST_F(Tool, SweptValuesReadApartUnderTheirUnitsAndTargets) {
    // Steps of 2.5 nm in xu, beyond six figures; a target period and mass
    // beside the period and the mass found.
    put(
        "d.toml", one_design("", "2.1e6") + "[design.sweep]\nxu = { from = -1.924, to = -1.92401, steps = 4 }\n" + [] {
            std::string t = one_design("mass = 3.0\nperiod = 30.0\n", "2.1e6");
            return t.replace(t.find("\"d\""), 3, "\"e\"");
        }() + "[design.sweep]\nperiod = [10.0, 30.0]\nmass = [2.0]\n");
    ASSERT_EQ(design("--no-svg d.toml"), 0) << err();
    std::istringstream table(out());
    std::string header, row;
    std::getline(table, header);
    for (const char* heading : {" xu cm ", " target s ", " target kp ", " period s ", " mass kp "})
        EXPECT_NE(header.find(heading), std::string::npos) << heading << " in " << header;
    std::vector<double> xu;
    std::vector<std::string> drift;
    while (std::getline(table, row) && !row.empty()) {
        std::istringstream cells(row);
        std::vector<std::string> c{std::istream_iterator<std::string>(cells), {}};
        if (c[0] == "d") xu.push_back(std::stod(c[1]));
        drift.push_back(c[c.size() - 3]);  // before the model and the status
    }
    ASSERT_EQ(xu.size(), 5u);
    for (std::size_t i = 0; i < xu.size(); ++i)
        EXPECT_NEAR(xu[i], -1.924 - 0.0000025 * static_cast<double>(i), 0.1 * 0.0000025) << i;
    // 30 s drifts 3.8 cm/K: whole micrometres, as the 10 s point is shown.
    EXPECT_EQ(drift.back().find('e'), std::string::npos) << drift.back();
    EXPECT_NEAR(std::stod(drift.back()), -37956, 1.0);
}

TEST_F(Tool, FiguresTheTableCannotShowAreSaidAndFailAStrictRun) {
    struct {
        const char* name;
        std::string toml;
        std::string status;   // the row's status column
        std::string warning;  // on stderr
        int strict;           // status with --strict
    } cases[] = {
        // E*I and the forces overflow: the solves "converge" on infinities.
        {"modulus beyond the arithmetic", one_design("", "1e308"), "figures not finite", "are not finite numbers", 2},
        {"travel past where the spring reaches",
         one_design("task = \"travel\"\nmax_angle = 1.5\npoints = 7\n", "2.1e6"), "travel: 3 of 7 solves failed",
         "cannot reach the second clamp at 3 of 7 boom angles (+0.5000, +1.0000, +1.5000 rad)", 2},
        // A weight of 1.5e284 kp is shown in powers of ten, in its column.
        {"a weight of hundreds of digits", one_design("", "1e290"), "overstrained", "strained beyond its limit", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("d.toml", c.toml);
        EXPECT_EQ(design("d.toml"), 0) << err();
        EXPECT_NE(err().find(c.warning), std::string::npos) << err();
        const std::string table = out();
        const std::string header = table.substr(0, table.find('\n'));
        const std::string row =
            table.substr(header.size() + 1, table.find('\n', header.size() + 1) - header.size() - 1);
        EXPECT_EQ(row.substr(row.size() - c.status.size()), c.status) << row;
        // Each figure ends where its heading does, "design" and the status aside.
        const std::string figures = row.substr(0, header.find("status"));
        EXPECT_EQ(cell_ends(figures.substr(6)), cell_ends(header.substr(6, header.find("status") - 6), 2))
            << header << "\n"
            << row;
        for (std::size_t at = table.find("\n    "); at != std::string::npos; at = table.find("\n    ", at + 1)) {
            // A travel row: angle, fr2, period, three loads, status.
            const std::string travel_row = table.substr(at + 1, table.find('\n', at + 1) - at - 1);
            EXPECT_EQ(cell_ends(travel_row).size(), 7u) << travel_row;
        }
        EXPECT_EQ(design("--strict d.toml"), c.strict);
    }
    // A boom turned past a quarter turn is refused before any work.
    put("d.toml", one_design("task = \"travel\"\nmax_angle = 1e300\n", "2.1e6"));
    EXPECT_EQ(design("d.toml"), 2);
    EXPECT_NE(err().find(refusal(travel_angle_range, 1e300)), std::string::npos) << err();
}

// What would once crash the tool, read until memory ran out or sweep
// values no number has: refused with the place, before any work, and
// nothing written.
TEST_F(Tool, InputBeyondEveryDesignFileIsRefusedBeforeTheWork) {
    std::string deep = "[a";
    for (int i = 1; i < 100'000; ++i) deep += ".a";  // a segmentation fault, 30,800 frames deep in the parser
    put("deep.toml", deep + "]\n");
    const std::string sweep_head = sweep_toml.substr(0, sweep_toml.find("[design.sweep]"));
    // It swept -nan, inf, inf, inf, 1e+308.
    put("span.toml", sweep_head + "[design.sweep]\nxu = { from = -1e308, to = 1e308, steps = 4 }\n");
    struct {
        const char* args;
        std::string message;
    } cases[] = {
        {"--json r.jsonl deep.toml", "deep.toml:1:2: a key of more than 32 parts"},
        {"--json r.jsonl --found f.toml span.toml", "span.toml:28:6: the sweep of xu from -1e+308 to 1e+308"},
        // These read until std::bad_alloc (status 134).
        {"--json r.jsonl /dev/zero", "/dev/zero:1:16777217: the file is larger than 16 MiB"},
        {"--to-leaf /dev/zero", "/dev/zero:1:16777217: the file is larger than 16 MiB"},
        {"--to-leaf /dev/urandom", ": the file is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(design(c.args), 2) << c.args << ": " << err();
        EXPECT_NE(err().find(c.message), std::string::npos) << c.args << ": " << err();
        EXPECT_EQ(out(), "") << c.args;
        EXPECT_EQ(files(), (std::set<std::string>{"deep.toml", "span.toml"})) << c.args;
    }
}

TEST_F(Tool, SensitivitiesOfALongSweepFollowAllItsRows) {
    // 80 points' sensitivities, some 100 kB of text: more than the console
    // takes in one piece, so that they wait in a file of their own while
    // the rows go out.  Every row comes first, then every point's table in
    // the order of the sweep, as in a run of one thread.
    const std::string head = sweep_toml.substr(0, sweep_toml.find("[design.sweep]"));
    std::string text = head + "[design.sweep]\nxu = { from = -1.926, to = -1.922, steps = 79 }\n";
    text.replace(text.find("task = \"evaluate\""), 17, "task = \"sensitivities\"");
    put("d.toml", text);
    ASSERT_EQ(design("--jobs 1 --no-svg d.toml"), 0) << err();
    const std::string one = out();
    ASSERT_EQ(design("--jobs 8 --no-svg d.toml"), 0) << err();
    EXPECT_EQ(out(), one);
    EXPECT_GT(one.size(), std::size_t{1} << 16);
    const std::size_t first = one.find("\nsensitivities of ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(std::count(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(first), '\n'), 81);  // header + 80 rows
    std::size_t sections = 0, last = 0;
    for (std::size_t at = first;
         (at = one.find("\nsensitivities of design 'example near astatic' at xu = ", at)) != std::string::npos;
         ++at, ++sections)
        last = at;
    EXPECT_EQ(sections, 80u);
    const std::string last_one = "\nsensitivities of design 'example near astatic' at xu = -1.922 (per unit";
    EXPECT_EQ(one.substr(last, last_one.size()), last_one);
}

// A name or key of the file can only be read on the console: its control
// characters are shown escaped in the table, the warnings, the messages of
// --to-leaf and the errors.
TEST_F(Tool, ControlCharactersOfTheFileAreShownNotObeyed) {
    const std::string hostile = "\\u001b]0;owned\\u0007\\u001b[2J\\u001b[31mRED";  // as TOML writes it
    const std::string shown = "\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mRED";
    std::string text = sweep_toml.substr(0, sweep_toml.find("[design.sweep]"));
    text.replace(text.find("\"example near astatic\""), 22, "\"" + hostile + "\"");
    put("d.toml", text);
    put("key.toml", "[[design]]\n\"" + hostile + "\" = 1\n");
    for (const char* args : {"d.toml", "--to-leaf d.toml", "key.toml"}) {
        design(args);
        const std::string all = out() + err();
        EXPECT_EQ(all.find_first_of("\x1b\x07"), std::string::npos) << args << ": " << all;
        EXPECT_NE(all.find(shown), std::string::npos) << args << ": " << all;
    }
    // The table's row, the overstrain warning and the unknown key say so.
    design("d.toml");
    EXPECT_EQ(out().substr(out().find('\n') + 1, 28), shown.substr(0, 27) + "~");  // as wide as the column
    EXPECT_NE(err().find("design '" + shown + "': the spring is strained beyond its limit"), std::string::npos)
        << err();
    design("key.toml");
    EXPECT_EQ(err(), "quelvint-design: key.toml:2:1: unknown key '" + shown + "'\n");
}

// Standard output on a full disk: the status 1 that was all it said, and now
// the reason.
TEST_F(Tool, AFullConsoleIsSaidWithTheReason) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    put("d.toml", example_toml.substr(0, example_toml.find("[[design]]", example_toml.find("[[design]]") + 1)));
    put("leaf.in", support::astatic_line('1') + "\n0\n");
    const std::string exe = QUELVINT_DESIGN_EXE;
    struct {
        const char* args;
        const char* what;
    } cases[] = {
        {"--from-leaf leaf.in", "the design file"},
        {"--to-leaf d.toml", "the leaf.in"},
        {"d.toml", "the table"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_program("/bin/sh", "-c '\"$0\" " + std::string(c.args) + " >/dev/full' '" + exe + "'"), 1)
            << c.args;
        EXPECT_NE(err().find(std::string("quelvint-design: ") + c.what +
                             " on standard output is incomplete: No space left on device\n"),
                  std::string::npos)
            << c.args << ": " << err();
    }
}

// The suspensions found by a large sweep are written whole, and a warning
// says the file is beyond what the reader takes.
TEST_F(Tool, FoundFileBeyondTheReadersBoundIsWrittenAndSaidSo) {
    put("d.toml", sweep_toml.substr(0, sweep_toml.find("[design.sweep]")) +
                      "[design.sweep]\nxu = { from = -1.926, to = -1.922, steps = 199 }\n"
                      "ax = { from = 44.0, to = 45.0, steps = 199 }\n");
    ASSERT_EQ(design("--no-svg --found found.toml d.toml"), 0) << err();
    EXPECT_GT(get("found.toml").size(), std::size_t{16} << 20);
    EXPECT_NE(err().find("quelvint-design: found.toml holds 40000 designs, more than the 16 MiB a design file may be"),
              std::string::npos)
        << err();
}

}  // namespace
}  // namespace quelvint

namespace quelvint {
namespace {

const std::string seismometer_toml = support::slurp(QUELVINT_EXAMPLES_DIR "/design/seismometer_20s.toml");

// The walk-through of the workshop tasks: its designs carried out, the
// build sheet written where the design says, the optimiser's progress on
// standard error, the optimiser holding the period with the hinge in the
// model, and the tune on the crossed flexure reaching its target.
TEST_F(Tool, TheSeismometerWalkThroughRuns) {
    put("s.toml", seismometer_toml);
    const int status = design("--json s.jsonl s.toml");
    const std::string table = out(), said = err();
    EXPECT_NE(table.find("strain design of design '20 s, 1 kp': converged, strain margin 1"), std::string::npos)
        << table;
    EXPECT_NE(table.find("workshop readouts of design '20 s readouts' (physical model)"), std::string::npos);
    EXPECT_NE(table.find("build sheet of design '20 s build sheet': seismometer_20s.svg"), std::string::npos);
    EXPECT_NE(said.find("quelvint-design: optimising '20 s optimised': "), std::string::npos) << said;
    EXPECT_NE(said.find("the build sheet of design '20 s build sheet' is in seismometer_20s.svg"), std::string::npos);
    EXPECT_EQ(get("seismometer_20s.svg").rfind("<?xml", 0), 0u);
    EXPECT_NE(table.find("optimisation of design '20 s optimised': optimised"), std::string::npos) << table;
    EXPECT_NE(table.find("tuning of design '20 s measured 19 s' by ax: tuned"), std::string::npos) << table;
    // Every design has its record, and every one is carried out.
    const std::string json = get("s.jsonl");
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 5);
    EXPECT_EQ(json.find("\"error\":\""), std::string::npos) << json;
    EXPECT_EQ(status, 0) << said;
}

TEST_F(Tool, ABuildSheetNeedsAFileAndGoesWhereItIsTold) {
    const std::string design_text =
        seismometer_toml.substr(0, seismometer_toml.find("\n[[design]]\nname = \"20 s readouts\""));
    std::string sheet = design_text;
    sheet.replace(sheet.find("task = \"strain_design\""), 22, "task = \"build_sheet\"");
    for (const char* key : {"mass = 1.0", "period = 20.0", "unknown = \"section\"", "min_strain_margin = 1.0"})
        sheet.replace(sheet.find(key), std::string(key).size(), "# " + std::string(key));
    put("b.toml", sheet);
    EXPECT_EQ(design("b.toml"), 2);
    EXPECT_NE(err().find("(task build_sheet) has no file for its sheet: give sheet = \"FILE.svg\" in the design, or "
                         "--sheet DIR"),
              std::string::npos)
        << err();
    EXPECT_EQ(design("--sheet no-such-folder b.toml"), 2);
    EXPECT_NE(err().find("--sheet no-such-folder: not a folder"), std::string::npos) << err();
    fs::create_directory(dir / "sheets");
    ASSERT_EQ(design("--sheet sheets b.toml"), 0) << err();
    EXPECT_NE(get("sheets/20_s__1_kp.svg").find("</svg>"), std::string::npos);
    // A sheet may not be another output.
    EXPECT_EQ(design("--sheet sheets --json sheets/20_s__1_kp.svg b.toml"), 2);
    // One the file names is refused at its place.
    std::string named = sheet;
    const std::string task = "task = \"build_sheet\"";
    named.replace(named.find(task), task.size(), task + "\nsheet = \"r.json\"");
    put("n.toml", named);
    const std::size_t line = std::count(named.begin(), named.begin() + named.find("sheet = "), '\n') + 1;
    EXPECT_EQ(design("--json r.json n.toml"), 2);
    EXPECT_EQ(err().rfind("quelvint-design: n.toml:" + std::to_string(line) +
                              ":9: the build sheet of design '20 s, "
                              "1 kp' would write r.json, which is --json",
                          0),
              0u)
        << err();
}

}  // namespace
}  // namespace quelvint
