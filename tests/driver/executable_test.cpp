// The real program in a folder of its own: files that cannot be opened or
// written, and the exit status that says so.
#include "run_support.hpp"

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
    }

    void put(const std::string& name, const std::string& text) {
        std::ofstream f(dir / name, std::ios::binary);
        f << text;
    }
    std::string get(const std::string& name) const { return slurp((dir / name).string()); }

    // Runs the program in the folder; the console goes to `console` (a file
    // name in the folder, or a path such as /dev/full).
    int run(const std::string& console = "stdout.txt") {
        const std::string out = console.front() == '/' ? console : (dir / console).string();
        const std::string cmd = "cd '" + dir.string() + "' && '" QUELVINT_EXE "' >'" + out + "' 2>'" +
                                (dir / "stderr.txt").string() + "' </dev/null";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err() const { return get("stderr.txt"); }

    static bool root() { return geteuid() == 0; }

    fs::path dir;
};

const std::string example = slurp(QUELVINT_EXAMPLES_DIR "/leaf.in");
const std::string old_report = "an earlier report\n";

TEST_F(Folder, ExampleRunsAndBothOutputsAgree) {
    put("leaf.in", example);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(err(), "");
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
    if (root()) GTEST_SKIP() << "running as root: a file of mode 000 is still readable";
    put("leaf.in", example);
    fs::permissions(dir / "leaf.in", fs::perms::none);
    put("leaf.out", old_report);
    EXPECT_EQ(run(), 1);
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
    if (root()) GTEST_SKIP() << "running as root: a read-only folder is still writable";
    put("leaf.in", example);
    const fs::path console = fs::temp_directory_path() / ("quelvint-console-" + std::to_string(getpid()));
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string cmd = "cd '" + dir.string() + "' && '" QUELVINT_EXE "' >'" + console.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(slurp(console.string()), "quelvint: cannot create leaf.out: Permission denied\n");
    fs::remove(console);
}

TEST_F(Folder, FullDiskUnderLeafOut) {
    put("leaf.in", example);
    fs::create_symlink("/dev/full", dir / "leaf.out");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(err(), "quelvint: leaf.out is incomplete: No space left on device\n");
    // The console report is complete all the same.
    const auto expected = support::run_text(example).console;
    EXPECT_EQ(get("stdout.txt"), expected);
}

TEST_F(Folder, FullDiskUnderTheConsole) {
    put("leaf.in", example);
    EXPECT_EQ(run("/dev/full"), 1);
    EXPECT_EQ(err(), "quelvint: the report on the console is incomplete: No space left on device\n");
    EXPECT_EQ(get("leaf.out"), support::run_text(example).file);
}

}  // namespace
}  // namespace quelvint
