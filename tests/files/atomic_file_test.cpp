// Files that appear only complete: what is planted beside them, failures at
// each step, two writers of one name, and the mode an ordinary file gets.
#include "files/atomic_file.hpp"
#include "files/errors.hpp"

#include "support/spawn.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quelvint::files {
namespace {

namespace fs = std::filesystem;
using support::count_named;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.made()); }
    fs::path at(const char* name) const { return folder.path() / name; }
    int partials() const { return count_named(folder.path(), "out.txt.partial-"); }

    support::TempFolder folder{"quelvint-files"};
};

TEST_F(AtomicFileTest, TargetAppearsOnlyAtCommitWithTheUmasksMode) {
    std::ofstream(at("out.txt")) << "earlier";
    const mode_t old_mask = umask(027);
    {
        AtomicFile f(at("out.txt").string());
        ASSERT_TRUE(f.created().ok()) << reason(f.created().err);
        f.stream() << "new text";
        EXPECT_EQ(partials(), 1);
        EXPECT_EQ(slurp(at("out.txt")), "earlier");  // until the rename
        EXPECT_TRUE(f.commit().ok());
    }
    umask(old_mask);
    EXPECT_EQ(slurp(at("out.txt")), "new text");
    EXPECT_EQ(fs::status(at("out.txt")).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(partials(), 0);
}

TEST_F(AtomicFileTest, NothingPlantedIsWrittenThrough) {
    std::ofstream(at("mine")) << "secret";
    fs::create_symlink("mine", at("out.txt.partial"));
    fs::create_symlink("mine", at("out.txt"));
    AtomicFile f(at("out.txt").string());
    f.stream() << "picture";
    EXPECT_TRUE(f.commit().ok());
    EXPECT_EQ(slurp(at("mine")), "secret");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("out.txt"))));  // the link is replaced, not followed
    EXPECT_EQ(slurp(at("out.txt")), "picture");
    EXPECT_TRUE(fs::is_symlink(at("out.txt.partial")));  // someone else's, left alone
}

TEST_F(AtomicFileTest, EveryOtherEndRemovesTheTemporaryFile) {
    std::ofstream(at("out.txt")) << "earlier";
    {
        AtomicFile f(at("out.txt").string());
        f.stream() << "abandoned";
    }
    EXPECT_EQ(slurp(at("out.txt")), "earlier");
    EXPECT_EQ(partials(), 0);

    fs::remove(at("out.txt"));
    fs::create_directories(at("out.txt") / "inside");
    AtomicFile f(at("out.txt").string());
    f.stream() << "text";
    const FileOutcome o = f.commit();
    EXPECT_EQ(o.failed, FileStep::rename);
    EXPECT_EQ(o.err, EISDIR);
    EXPECT_EQ(describe(o, "out.txt"), "cannot replace out.txt: Is a directory; an earlier out.txt is left as it was");
    EXPECT_EQ(partials(), 0);
}

TEST_F(AtomicFileTest, CreationFailsInAMissingFolder) {
    AtomicFile f((folder.path() / "no such folder" / "out.txt").string());
    EXPECT_EQ(f.created().failed, FileStep::create);
    EXPECT_EQ(f.created().err, ENOENT);
    EXPECT_TRUE(f.temporary().empty());
    f.stream() << "goes nowhere";
    EXPECT_FALSE(f.stream());
    EXPECT_EQ(f.commit().failed, FileStep::create);
}

TEST_F(AtomicFileTest, AFailedWriteIsReportedAndLeavesTheTargetAlone) {
    std::ofstream(at("out.txt")) << "earlier";
    // In a child: a file size limit of 4 KiB, so that the 64 KiB of text fail
    // with EFBIG (SIGXFSZ ignored, as a program meeting it would see it).
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        AtomicFile f(at("out.txt").string());
        f.stream() << std::string(1 << 16, 'x');
        const FileOutcome o = f.commit();
        _exit(o.failed == FileStep::write && o.err == EFBIG ? 0 : 1);
    }
    EXPECT_EQ(support::finish(pid).status, 0);
    EXPECT_EQ(slurp(at("out.txt")), "earlier");
    EXPECT_EQ(partials(), 0);
}

TEST_F(AtomicFileTest, TwoWritersOfOneNameEachWriteTheirOwnFile) {
    AtomicFile first(at("out.txt").string()), second(at("out.txt").string());
    EXPECT_NE(first.temporary(), second.temporary());
    first.stream() << "first, " << std::string(100000, '1');
    second.stream() << "second";
    first.stream() << " end of the first";
    EXPECT_TRUE(second.commit().ok());
    EXPECT_EQ(slurp(at("out.txt")), "second");
    EXPECT_TRUE(first.commit().ok());
    EXPECT_EQ(slurp(at("out.txt")), "first, " + std::string(100000, '1') + " end of the first");
    EXPECT_EQ(partials(), 0);
}

TEST_F(AtomicFileTest, TheStreamIsSeekableForAHeaderWrittenLast) {
    AtomicFile f(at("out.txt").string());
    f.stream() << "height=????;" << std::string(100000, 'b') << "end";
    const auto end = f.stream().tellp();
    f.stream().seekp(7);
    f.stream() << "1234";
    f.stream().seekp(end);
    f.stream() << "!";
    EXPECT_TRUE(f.stream().good());
    EXPECT_TRUE(f.commit().ok());
    EXPECT_EQ(slurp(at("out.txt")), "height=1234;" + std::string(100000, 'b') + "end!");
}

}  // namespace
}  // namespace quelvint::files
