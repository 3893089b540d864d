// The real quelvint in a folder of its own, with options: the records files,
// --strict, and the options that must not touch leaf.in or leaf.out.
#include "support/folder.hpp"
#include "support/run_support.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quelvint {
namespace {

namespace fs = std::filesystem;
using support::astatic_line;
using support::design_line;

// Runs the built executable through a command line and checks its exit status, its two output
// streams and the files it leaves behind. A test first puts leaf.in and whatever links, folders or
// earlier files it needs in place, then calls quelvint() and reads the results with out(), err()
// and get(). Where the report itself matters, the expected text comes from support::run_text,
// which is given the same input. Status 2 stands for a refusal or a strict failure, status 1 for a
// file that cannot be read or created.
class Quelvint : public support::Folder {
protected:
    int quelvint(const std::string& args) { return run_program(QUELVINT_EXE, args); }
};

const std::string old_report = "an earlier report\n";

TEST_F(Quelvint, HelpVersionAndBadOptionsLeaveLeafOutAlone) {
    put("leaf.in", astatic_line('1') + "\n0\n");
    put("leaf.out", old_report);
    // Each row looks for one piece of text, so --jobs x stands twice: once for the usage and once
    // for the wording of the refusal.
    struct {
        const char* args;
        int status;
        const char* said;  // in the console or on standard error
    } cases[] = {
        {"--help", 0, "--json"},
        {"--version", 0, "quelvint 0."},
        {"--no-such-option", 2, "usage: quelvint"},
        {"--jobs x", 2, "usage: quelvint"},
        {"--jobs x", 2, "--jobs: 'x' is not a number of threads: give a whole number such as 8"},
        {"--jobs -3", 2, "--jobs: '-3' is not a number of threads"},
        {"--jobs 1.5", 2, "--jobs: '1.5' is not a number of threads"},
        {"--jobs 99999999999", 2, "'99999999999' is not a number of threads: it is too large"},
        {"--json same --csv same", 2, "--csv would write same, which is --json; name another file for --csv"},
        {"--json same --csv ./same", 2, "--csv would write ./same, which is --json"},
        {"--json ''", 2, "quelvint: --json: the file name is empty: give the name of a file"},
        {"--csv ''", 2, "quelvint: --csv: the file name is empty"},
        {"--csv leaf.in", 2, "quelvint: --csv would overwrite leaf.in; name another file for --csv"},
        {"--json ./leaf.out", 2, "quelvint: --json would write ./leaf.out, which is leaf.out; name another file"},
        {"--json to-leaf-in", 2, "quelvint: --json would write to-leaf-in, which is leaf.in"},
        {"--json folder", 2, "quelvint: --json folder is a folder; name another file for --json"},
        {"--csv folder/..", 2, "quelvint: --csv folder/.. is a folder"},
    };
    // Kept to show after each row that leaf.in was not touched, also where an option names it
    // directly or through the link.
    const std::string input = get("leaf.in");
    // A relative target is resolved from the link's own folder. The link gives leaf.in a name that
    // no comparison of spellings would match.
    fs::create_symlink("leaf.in", dir / "to-leaf-in");
    // Serves two rows: folder itself, and folder/.., which leads back to the test's own folder.
    fs::create_directory(dir / "folder");
    for (const auto& c : cases) {
        EXPECT_EQ(quelvint(c.args), c.status) << c.args;
        // Help and version are looked for in the same way as refusals, so the two streams are
        // searched as one text.
        EXPECT_NE((out() + err()).find(c.said), std::string::npos) << c.args << ": " << out() << err();
        EXPECT_EQ(get("leaf.out"), old_report) << c.args;
        EXPECT_EQ(get("leaf.in"), input) << c.args;
        // The rows that give both options one name must be refused before either file is created.
        EXPECT_FALSE(fs::exists(dir / "same")) << c.args;
        EXPECT_TRUE(fs::is_empty(dir / "folder")) << c.args;
    }
}

TEST_F(Quelvint, LeafOutThatIsLeafInIsRefusedBeforeAnythingIsWritten) {
    // A symbolic link or a second name of the same file: opening leaf.out
    // would empty leaf.in before it is read.
    const std::string input = astatic_line('1') + "\n0\n";
    put("leaf.in", input);
    fs::create_symlink("leaf.in", dir / "leaf.out");
    // No option is given here: the check belongs to every run, not only to those that write
    // records.
    EXPECT_EQ(quelvint(""), 2);
    // rfind with position 0 can match only at the start, so this asks that standard error begin
    // with the message.
    EXPECT_EQ(err().rfind("quelvint: leaf.out is the same file as leaf.in; rename or remove leaf.out: the run creates "
                          "it anew\n",
                          0),
              0u)
        << err();
    EXPECT_EQ(out(), "");
    EXPECT_EQ(get("leaf.in"), input);
    // The symbolic link has to go first, because create_hard_link fails on a name that exists.
    fs::remove(dir / "leaf.out");
    // A hard link has no target to follow. The two paths stay different, and only the identity of
    // the file shows that they are one.
    fs::create_hard_link(dir / "leaf.in", dir / "leaf.out");
    EXPECT_EQ(quelvint("--jobs 1"), 2);
    EXPECT_EQ(get("leaf.in"), input);
}

TEST_F(Quelvint, RecordsGoWhereALinkLeadsAndIntoAFifo) {
    const std::string input = astatic_line('1') + "\n0\n";
    put("leaf.in", input);
    fs::create_directory(dir / "kept");
    // The link dangles at this point: kept exists, but lines.jsonl in it does not, and the run has
    // to create it there.
    fs::create_symlink("kept/lines.jsonl", dir / "lines.jsonl");
    ASSERT_EQ(quelvint("--json lines.jsonl"), 0) << err();
    // Putting a finished file in place under the link's own name would have replaced the link with
    // a plain file.
    EXPECT_TRUE(fs::is_symlink(dir / "lines.jsonl"));
    // One processed line gives one record, so the whole file parses as a single JSON value.
    EXPECT_EQ(nlohmann::json::parse(get("kept/lines.jsonl"))["line"], 1);
    // A FIFO is written as it is: the records reach its reader, and the
    // report is unchanged.
    ASSERT_EQ(std::system(("mkfifo '" + (dir / "pipe").string() + "'").c_str()), 0);
    // Opening a FIFO blocks until its other end is open, so cat runs in the background. The status
    // is saved in s before wait, which would overwrite it, and wait makes sure that piped.csv is
    // complete. The backslashes keep the dollar signs from being expanded before the inner sh
    // reads them.
    EXPECT_EQ(run_program("sh", "-c \"cat pipe >piped.csv & '" QUELVINT_EXE "' --csv pipe; s=\\$?; wait; exit \\$s\""),
              0)
        << err();
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_EQ(get("piped.csv").rfind("line,index,iopt,", 0), 0u) << get("piped.csv");
    EXPECT_EQ(out(), support::run_text(input).console);
}

TEST_F(Quelvint, RecordsBesideAnUnchangedReport) {
    // The first line is searched and converges, the second cannot be solved, and the 0 closes the
    // input without a record of its own.
    const std::string input = astatic_line('2') + "\n" + design_line('1') + "\n0\n";
    put("leaf.in", input);
    EXPECT_EQ(quelvint("--json lines.jsonl --csv lines.csv"), 0);
    const auto expected = support::run_text(input);
    EXPECT_EQ(out(), expected.console);
    EXPECT_EQ(get("leaf.out"), expected.file);

    const std::string json = get("lines.jsonl");
    ASSERT_EQ(std::count(json.begin(), json.end(), '\n'), 2);
    const auto first = nlohmann::json::parse(json.substr(0, json.find('\n')));
    // The rest still ends in a line end, which the parser accepts as white space.
    const auto second = nlohmann::json::parse(json.substr(json.find('\n') + 1));
    EXPECT_EQ(first["line"], 1);
    EXPECT_EQ(first["search"]["stop"], "converged");
    EXPECT_EQ(second["line"], 2);
    EXPECT_EQ(second["status"], "solve_failed");
    EXPECT_EQ(second["failed_angle"], 0.02);

    const std::string csv = get("lines.csv");
    ASSERT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);  // header and two rows
    EXPECT_EQ(csv.rfind("line,index,iopt,xu,yu,", 0), 0u);
    // No temporary file is left beside them.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();

    // Standard error names the failed line.
    EXPECT_NE(err().find("quelvint: leaf.in line 2: the spring cannot reach the second clamp at boom angle +0.02 rad; "
                         "the report shows zeros\n"),
              std::string::npos)
        << err();
}

TEST_F(Quelvint, StrictTurnsInputErrorsAndFailedLinesIntoStatus2) {
    // Every row runs twice on the same input, and plain and strict are the two statuses expected.
    // In the thickness row, replace counts from 0, so position 52 with length 5 covers columns 53
    // to 57.
    struct {
        const char* name;
        std::string input;
        int plain, strict;
    } cases[] = {
        {"a good line", astatic_line('2') + "\n0\n", 0, 0},
        {"a failed line", design_line('1') + "\n0\n", 0, 2},
        {"an input error", astatic_line('1') + "\n5\n", 0, 2},
        {"no closing line", astatic_line('1') + "\n", 0, 2},
        // Option 0 as far as the run can tell, so it stops quietly; but the
        // digit was not a digit, and standard error says so.
        {"a bad option digit on line 1", "x" + astatic_line('1').substr(1) + "\n0\n", 0, 2},
        {"a bad option digit after a line", astatic_line('1') + "\nx\n", 0, 2},
        {"a stop line with a bad field", "0 abcde\n", 0, 0},
        // Columns 53-57 hold the thickness: a spring that cannot exist.
        {"a negative thickness", astatic_line('1').replace(52, 5, "-.050") + "\n0\n", 0, 2},
    };
    for (const auto& c : cases) {
        put("leaf.in", c.input);
        EXPECT_EQ(quelvint(""), c.plain) << c.name;
        // Copied before the second run, since out() is read again afterwards for the strict
        // report.
        const std::string report = out();
        EXPECT_EQ(quelvint("--strict"), c.strict) << c.name;
        EXPECT_EQ(out(), report) << c.name;  // the report is the same
    }
}

TEST_F(Quelvint, RecordsFileThatCannotBeCreatedLeavesEverythingAlone) {
    put("leaf.in", astatic_line('1') + "\n0\n");
    put("leaf.out", old_report);
    // Status 1, not 2: the command line is well formed, and it is the file system that refuses.
    EXPECT_EQ(quelvint("--json no/such/folder/r.jsonl"), 1);
    EXPECT_EQ(err(), "quelvint: cannot create no/such/folder/r.jsonl: No such file or directory\n");
    EXPECT_EQ(out(), "");
    // The earlier report survives only if the records file is tried before leaf.out is opened for
    // writing.
    EXPECT_EQ(get("leaf.out"), old_report);
}

TEST_F(Quelvint, RecordsOfAnUnreadableLeafInAreNotPutInPlace) {
    // A folder called leaf.in exists under the right name but cannot be read as input.
    fs::create_directory(dir / "leaf.in");
    put("r.csv", "earlier records\n");
    EXPECT_EQ(quelvint("--csv r.csv"), 1);
    // The earlier records stay, so new ones may take the name only once the run has succeeded.
    EXPECT_EQ(get("r.csv"), "earlier records\n");
}

}  // namespace
}  // namespace quelvint
