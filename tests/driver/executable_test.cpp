// The real program in a folder of its own: files that cannot be opened or
// written, and the exit status that says so.
#include "driver/line_records.hpp"
#include "support/folder.hpp"
#include "support/run_support.hpp"
#include "support/spawn.hpp"
#include "support/texts.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quelvint::legacy {
namespace {

namespace fs = std::filesystem;
using support::slurp;

class Folder : public support::Folder {
protected:
    // Runs the program in the folder, its console into `console` (a name in
    // the folder, or a whole path such as /dev/full), its errors beside the
    // folder.  With `unprivileged`, a test runner that is root drops to the
    // user nobody, for whom file modes hold; the folder must let it in.
    int run(const std::string& console = "stdout.txt", bool unprivileged = false) {
        const std::string out = console.front() == '/' ? console : (dir / console).string();
        const fs::path script = beside(".sh");
        std::ofstream(script) << "cd '" << dir.string() << "' && '" QUELVINT_EXE "' >'" << out << "' 2>'"
                              << beside(".stderr").string() << "' </dev/null\n";
        std::string cmd = "sh '" + script.string() + "'";
        if (unprivileged && root()) cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups " + cmd;
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static bool root() { return geteuid() == 0; }
    // File modes can be tested when not root, or when root can drop to nobody.
    static bool modes_hold() { return !root() || std::system("setpriv --version >/dev/null 2>&1") == 0; }
    // Whether the user nobody, whom root drops to, can run the program in
    // the folder as its modes stand: not when a folder above the build (a
    // clone in root's own home, of mode 0700) lets in its owner alone.
    bool dropped_user_reaches() const {
        const std::string probe = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \"cd '" + dir.string() +
                                  "' && '" QUELVINT_EXE "' --version\" >/dev/null 2>&1";
        return !root() || std::system(probe.c_str()) == 0;
    }
    std::string unreached() const {
        return "the user nobody, whom root drops to, cannot run " QUELVINT_EXE " in " + dir.string() +
               ": a folder above it lets in its owner alone";
    }
};

const std::string example = slurp(QUELVINT_EXAMPLES_DIR "/leaf.in");
// The example spring bends tighter than the strain limit permits: the
// program says so on standard error.
const std::string example_warning =
    "quelvint: leaf.in line 1: the spring is strained beyond its limit: rmin 3.982 cm is below rlim 7 cm (strain "
    "margin 0.5689)\n";
const std::string old_report = "an earlier report\n";

// What the program says on standard error of the lines of `input`: the
// warnings of each processed line, and with `hints` the run's own hints in
// their places.
std::string warnings_of(const std::string& input, bool hints = false) {
    std::istringstream in(input);
    std::ostringstream console, file, diag, dropped;
    quelvint::legacy::run(in, console, file, hints ? diag : dropped, [&](const LineReport& line) {
        for (const std::string& w : line_warnings(line)) diag << "quelvint: " << w << "\n";
    });
    return diag.str();
}

TEST_F(Folder, ExampleRunsAndBothOutputsAgree) {
    put("leaf.in", example);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(err(), example_warning);
    const std::string console = get("stdout.txt");
    const std::string stop = " Option iopt=0 or blank in col.1 - stop\n";
    ASSERT_GT(console.size(), stop.size());
    EXPECT_EQ(console, get("leaf.out") + stop);
    EXPECT_NE(console.find("Routine BLF was called"), std::string::npos);
}

TEST_F(Folder, InputErrorIsStillASuccessfulRun) {
    put("leaf.in", "5\n");
    EXPECT_EQ(run(), 0);
    EXPECT_NE(err().find("option 5 is out of range"), std::string::npos);
}

TEST_F(Folder, MissingLeafInLeavesLeafOutAlone) {
    put("leaf.out", old_report);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(err(), "quelvint: cannot read leaf.in: No such file or directory\n");
    EXPECT_EQ(get("stdout.txt"), "");
    EXPECT_EQ(get("leaf.out"), old_report);
}

TEST_F(Folder, LeafInIsADirectory) {
    fs::create_directory(dir / "leaf.in");
    put("leaf.out", old_report);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(err(), "quelvint: cannot read leaf.in: Is a directory\n");
    EXPECT_EQ(get("leaf.out"), old_report);
}

TEST_F(Folder, LeafInUnreadable) {
    if (!modes_hold()) GTEST_SKIP() << "root without setpriv: a file of mode 000 is still readable";
    put("leaf.in", example);
    put("leaf.out", old_report);
    fs::permissions(dir / "leaf.in", fs::perms::none);
    fs::permissions(dir, fs::perms::all);
    if (!dropped_user_reaches()) GTEST_SKIP() << unreached();
    EXPECT_EQ(run("stdout.txt", true), 1);
    EXPECT_EQ(err(), "quelvint: cannot read leaf.in: Permission denied\n");
    EXPECT_EQ(get("leaf.out"), old_report);
}

TEST_F(Folder, LeafOutIsADirectory) {
    put("leaf.in", example);
    fs::create_directory(dir / "leaf.out");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(err(), "quelvint: cannot create leaf.out: Is a directory\n");
    EXPECT_EQ(get("stdout.txt"), "");  // nothing is processed
}

TEST_F(Folder, LeafOutInAReadOnlyFolder) {
    if (!modes_hold()) GTEST_SKIP() << "root without setpriv: a read-only folder is still writable";
    put("leaf.in", example);
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir, read_only);
    if (!dropped_user_reaches()) GTEST_SKIP() << unreached();
    EXPECT_EQ(run(beside(".console").string(), true), 1);
    EXPECT_EQ(err(), "quelvint: cannot create leaf.out: Permission denied\n");
    EXPECT_EQ(slurp(beside(".console").string()), "");
}

TEST_F(Folder, FullDiskUnderLeafOut) {
    put("leaf.in", example);
    fs::create_symlink("/dev/full", dir / "leaf.out");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(err(), example_warning + "quelvint: leaf.out is incomplete: No space left on device\n");
    // The console report is complete all the same.
    const auto expected = support::run_text(example).console;
    EXPECT_EQ(get("stdout.txt"), expected);
}

TEST_F(Folder, FullDiskUnderTheConsole) {
    put("leaf.in", example);
    EXPECT_EQ(run("/dev/full"), 1);
    EXPECT_EQ(err(), example_warning + "quelvint: the report on the console is incomplete: No space left on device\n");
    EXPECT_EQ(get("leaf.out"), support::run_text(example).file);
}

TEST_F(Folder, OddInputFilesRunToTheirClosingText) {
    using support::design_line;
    struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"a line of 1 MiB", design_line('1') + std::string((1 << 20) - 77, 'x') + "\n0\n"},
        {"a 10 MB line, too long", design_line('1') + std::string(10'000'000, 'x') + "\n0\n"},
        {"NUL bytes in a field", std::string("1 1.5\0"
                                             "0\n",
                                             9)},
        {"NUL byte in column 2", std::string("1\0") + design_line('1').substr(2) + "\n0\n"},
        {"non-ASCII bytes in a field",
         "2 -1.80\xc3\xa9\xff"
         "30.00\n"},
        {"CR LF line ends", design_line('3') + "\r\n0\r\n"},
        {"no newline after the last line", design_line('1') + "\n0"},
        {"no closing line and no newline", design_line('4')},
    };
    for (const auto& c : cases) {
        put("leaf.in", c.input);
        EXPECT_EQ(run(), 0) << c.name;
        // The same report as a run in memory; leaf.out keeps every processed line.
        const auto expected = support::run_text(c.input);
        EXPECT_EQ(get("stdout.txt"), expected.console) << c.name;
        EXPECT_EQ(get("leaf.out"), expected.file) << c.name;
        // Standard error: the run's hints, with the warnings of each line in its place.
        EXPECT_EQ(err(), warnings_of(c.input, true)) << c.name;
    }
}

// A leaf.in of `n` copies of a realistic line and a closing line.
std::string many_lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += support::astatic_line('1') + "\n";
    return text + "0\n";
}

const std::string exe = support::quote(QUELVINT_EXE);

TEST_F(Folder, AConsoleClosedByItsReaderIsAFailedWrite) {
    // head reads the first line and goes; the report is far larger than a
    // pipe holds, so the program's later writes meet a pipe without reader.
    const std::string input = many_lines(200);
    put("leaf.in", input);
    const auto e = support::run_script(dir, "{ " + exe + " 2>err.txt; echo $? >status.txt; } | head -1 >first.txt");
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(get("status.txt"), "1\n");
    EXPECT_EQ(get("err.txt"), warnings_of(input) + "quelvint: the report on the console is incomplete: Broken pipe\n");
    EXPECT_EQ(get("first.txt"), " This program computes the mechanical characteristics\n");
    // The run went on to the end: every report is in leaf.out.
    EXPECT_EQ(get("leaf.out"), support::run_text(input).file);
}

TEST_F(Folder, ClosedStandardDescriptorsTakeNoFile) {
    put("leaf.in", example);
    const auto expected = support::run_text(example);
    struct {
        const char* closing;
        bool console_open;
    } cases[] = {{"<&-", true}, {">&-", false}, {"2>&-", true}, {"<&- >&-", false}, {"<&- >&- 2>&-", false}};
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(dir / "leaf.out", ec);
        const std::string console = c.console_open ? " >stdout.txt" : "";
        const std::string errors = std::string(c.closing).find("2>&-") == std::string::npos ? " 2>err.txt" : "";
        const auto e = support::run_script(dir, "exec " + exe + console + errors + " " + c.closing);
        EXPECT_EQ(e.status, 0) << c.closing;
        // Once, and not the console's text in it twice.
        EXPECT_EQ(get("leaf.out"), expected.file) << c.closing;
        if (c.console_open) {
            EXPECT_EQ(get("stdout.txt"), expected.console) << c.closing;
        }
        if (!errors.empty()) {
            EXPECT_EQ(get("err.txt"), example_warning) << c.closing;
        }
    }
}

TEST_F(Folder, ALineThatIsTooLongOrNeverEndsIsAnInputError) {
    const std::string long_line = support::design_line('1') + "\n" + std::string(2 << 20, 'x') + "\n0\n";
    const std::string hint_start = "quelvint: leaf.in line ";
    const std::string hint_end =
        " is too long: more than 1048576 bytes without a line end, where one suspension "
        "takes 77 columns\n";
    struct {
        const char* name;
        std::string prepare;  // shell commands that make leaf.in
        int line;             // the line the hint names
    } cases[] = {
        {"a 2 MiB line", "", 2},
        {"the null device's endless zeros", "ln -s /dev/zero leaf.in", 1},
        {"a pipe that never sends a line end", "mkfifo leaf.in && { yes | tr -d '\\n' >leaf.in & }", 1},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(dir / "leaf.in", ec);
        if (c.prepare.empty()) put("leaf.in", long_line);
        // Under a time limit: before, these ran until it struck (status 124).
        const auto e = support::run_script(
            dir, c.prepare + (c.prepare.empty() ? "" : " && ") + "timeout 120 " + exe + " >stdout.txt 2>err.txt");
        EXPECT_EQ(e.status, 0) << c.name;
        EXPECT_EQ(get("err.txt"),
                  (c.prepare.empty() ? warnings_of(long_line) : "") + hint_start + std::to_string(c.line) + hint_end)
            << c.name;
        const std::string console = get("stdout.txt");
        EXPECT_TRUE(console.ends_with(support::input_error)) << c.name;
    }
    EXPECT_EQ(get("stdout.txt"), support::header + support::input_error);  // nothing processed from the pipe
}

TEST_F(Folder, ASpringOfNegativeThicknessIsWarnedOfAndReportedAsEver) {
    std::string line = support::astatic_line('1');
    line.replace(52, 5, "-.050");  // columns 53-57, th
    const std::string input = line + "\n0\n";
    put("leaf.in", input);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(err(),
              "quelvint: leaf.in line 1, columns 53-57 (th): the thickness -0.05 cm is not positive, so the report of "
              "this line describes no real spring; give a positive thickness\n");
    const auto expected = support::run_text(input);
    EXPECT_EQ(get("stdout.txt"), expected.console);
    EXPECT_EQ(get("leaf.out"), expected.file);
    EXPECT_NE(expected.file.find("mass= -3.068"), std::string::npos);  // the legacy figures, as before
}

}  // namespace
}  // namespace quelvint::legacy
