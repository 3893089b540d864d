// The real program in a folder of its own: files that cannot be opened or
// written, and the exit status that says so.
#include "records/warnings.hpp"
#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quelvint {
namespace {

namespace fs = std::filesystem;
using support::slurp;

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "quelvint-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
        for (const char* tail : {".sh", ".stderr", ".console"}) fs::remove(beside(tail), ec);
    }

    void put(const std::string& name, const std::string& text) {
        std::ofstream f(dir / name, std::ios::binary);
        f << text;
    }
    std::string get(const std::string& name) const { return slurp((dir / name).string()); }

    // A file next to the folder, outside it.
    fs::path beside(const char* tail) const { return fs::path(dir.string() + tail); }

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
    std::string err() const { return slurp(beside(".stderr").string()); }

    static bool root() { return geteuid() == 0; }
    // File modes can be tested when not root, or when root can drop to nobody.
    static bool modes_hold() { return !root() || std::system("setpriv --version >/dev/null 2>&1") == 0; }

    fs::path dir;
};

const std::string example = slurp(QUELVINT_EXAMPLES_DIR "/leaf.in");
// The example spring bends tighter than the strain limit permits: the
// program says so on standard error.
const std::string example_warning =
    "quelvint: leaf.in line 1: the spring is strained beyond its limit: rmin 3.982 cm is below rlim 7 cm (strain "
    "margin 0.5689)\n";
const std::string old_report = "an earlier report\n";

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
        {"a 10 MB line", design_line('1') + std::string(10'000'000, 'x') + "\n0\n"},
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
        std::istringstream in(c.input);
        std::ostringstream console, file, diag;
        quelvint::run(in, console, file, diag, [&](const LineReport& line) {
            for (const std::string& w : records::line_warnings(line)) diag << "quelvint: " << w << "\n";
        });
        EXPECT_EQ(err(), diag.str()) << c.name;
    }
}

}  // namespace
}  // namespace quelvint
