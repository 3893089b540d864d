// Files that appear only complete: what is planted beside them, failures at
// each step, two writers of one name, the mode an ordinary file gets, and
// targets that are not regular files (links, devices, FIFOs, descriptors,
// folders).
#include "files/atomic_file.hpp"
#include "files/errors.hpp"

#include "support/spawn.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(slurp(at("out.txt")), "new text");
    EXPECT_EQ(partials(), 0);
    // A new file: what the umask leaves of 0666.
    {
        AtomicFile f(at("new.txt").string());
        f.stream() << "new";
        EXPECT_TRUE(f.commit().ok());
    }
    umask(old_mask);
    EXPECT_EQ(fs::status(at("new.txt")).permissions(), static_cast<fs::perms>(0640));
}

// A replaced file keeps its permissions whatever the umask, also through a
// link: a private file stays private, a read-only one read-only.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsMode) {
    const mode_t old_mask = umask(022);
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0444), fs::perms(0755)}) {
        fs::remove(at("out.txt"));
        std::ofstream(at("out.txt")) << "earlier";
        fs::permissions(at("out.txt"), mode);
        for (const char* name : {"out.txt", "link"}) {
            fs::remove(at("link"));
            fs::create_symlink("out.txt", at("link"));
            AtomicFile f(at(name).string());
            f.stream() << "new text";
            EXPECT_TRUE(f.commit().ok()) << name;
            EXPECT_EQ(slurp(at("out.txt")), "new text") << name;
            EXPECT_EQ(fs::status(at("out.txt")).permissions(), mode) << name << " " << static_cast<int>(mode);
        }
    }
    umask(old_mask);
}

TEST_F(AtomicFileTest, NothingPlantedIsWrittenThroughAndALinkStaysALink) {
    std::ofstream(at("mine")) << "secret";
    fs::create_symlink("mine", at("out.txt.partial"));
    AtomicFile f(at("out.txt").string());
    f.stream() << "picture";
    EXPECT_TRUE(f.commit().ok());
    EXPECT_EQ(slurp(at("mine")), "secret");
    EXPECT_EQ(slurp(at("out.txt")), "picture");
    EXPECT_TRUE(fs::is_symlink(at("out.txt.partial")));  // someone else's, left alone

    // A link under the target's name is followed, relative to its own
    // folder and through another link; the file it leads to is replaced
    // whole, beside itself, and the links stay links.
    fs::create_directory(at("sub"));
    std::ofstream(at("sub") / "real.txt") << "earlier";
    fs::create_symlink("real.txt", at("sub") / "inner");
    fs::create_symlink("sub/inner", at("link.txt"));
    AtomicFile through(at("link.txt").string());
    EXPECT_EQ(fs::path(through.temporary()).parent_path(), at("sub"));
    through.stream() << "through the links";
    EXPECT_TRUE(through.commit().ok());
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_TRUE(fs::is_symlink(at("sub") / "inner"));
    EXPECT_EQ(slurp(at("sub") / "real.txt"), "through the links");
    EXPECT_EQ(count_named(at("sub"), "real.txt.partial-"), 0);

    // A link to nothing yet makes the file it names, as the shell's `>` does.
    fs::create_symlink("sub/new.txt", at("dangling"));
    AtomicFile dangling(at("dangling").string());
    dangling.stream() << "new";
    EXPECT_TRUE(dangling.commit().ok());
    EXPECT_TRUE(fs::is_symlink(at("dangling")));
    EXPECT_EQ(slurp(at("sub") / "new.txt"), "new");

    // A loop of links is refused before anything is written.
    fs::create_symlink("loop.b", at("loop.a"));
    fs::create_symlink("loop.a", at("loop.b"));
    AtomicFile loop(at("loop.a").string());
    EXPECT_EQ(loop.created().failed, FileStep::create);
    EXPECT_EQ(loop.created().err, ELOOP);
}

TEST_F(AtomicFileTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    // As the kernel has it for open(): in a sticky folder that everyone may
    // write, a link of another user (neither ours nor the folder's owner's)
    // leads nowhere.
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
    std::ofstream(at("mine")) << "secret";
    fs::create_directory(at("shared"));
    fs::permissions(at("shared"), static_cast<fs::perms>(01777));
    fs::create_symlink(at("mine"), at("shared") / "out.txt");
    ASSERT_EQ(lchown((at("shared") / "out.txt").c_str(), 65534, 65534), 0);
    AtomicFile f((at("shared") / "out.txt").string());
    EXPECT_EQ(f.created().failed, FileStep::create);
    EXPECT_EQ(f.created().err, EACCES);
    EXPECT_TRUE(f.temporary().empty());
    EXPECT_EQ(slurp(at("mine")), "secret");
    // Our own link there is followed.
    fs::create_symlink(at("mine"), at("shared") / "ours.txt");
    AtomicFile ours((at("shared") / "ours.txt").string());
    ours.stream() << "ours";
    EXPECT_TRUE(ours.commit().ok());
    EXPECT_EQ(slurp(at("mine")), "ours");
}

TEST_F(AtomicFileTest, EveryOtherEndRemovesTheTemporaryFile) {
    std::ofstream(at("out.txt")) << "earlier";
    {
        AtomicFile f(at("out.txt").string());
        f.stream() << "abandoned";
    }
    EXPECT_EQ(slurp(at("out.txt")), "earlier");
    EXPECT_EQ(partials(), 0);
}

TEST_F(AtomicFileTest, AFolderIsRefusedBeforeAnythingIsWritten) {
    fs::create_directories(at("out.txt") / "inside");
    fs::create_symlink("out.txt", at("to-folder"));
    for (const char* name : {"out.txt", "to-folder"}) {
        AtomicFile f(at(name).string());
        EXPECT_EQ(f.created().failed, FileStep::create) << name;
        EXPECT_EQ(f.created().err, EISDIR) << name;
        EXPECT_TRUE(f.temporary().empty()) << name;
        f.stream() << "text";
        EXPECT_EQ(f.commit().failed, FileStep::create) << name;
        EXPECT_EQ(describe(f.created(), name), std::string("cannot create ") + name + ": Is a directory") << name;
    }
    EXPECT_EQ(partials(), 0);
    EXPECT_TRUE(fs::is_empty(at("out.txt") / "inside"));
}

TEST_F(AtomicFileTest, CreationFailsInAMissingFolder) {
    AtomicFile f((folder.path() / "no such folder" / "out.txt").string());
    EXPECT_EQ(f.created().failed, FileStep::create);
    EXPECT_EQ(f.created().err, ENOENT);
    EXPECT_TRUE(f.temporary().empty());
    f.stream() << "goes nowhere";
    EXPECT_FALSE(f.stream());
    EXPECT_EQ(f.commit().failed, FileStep::create);
    // No earlier file: none is said to be left as it was.
    EXPECT_EQ(describe(f.created(), "out.txt"), "cannot create out.txt: No such file or directory");
}

TEST_F(AtomicFileTest, AFailedWriteIsReportedAndLeavesTheTargetAlone) {
    std::ofstream(at("out.txt")) << "earlier";
    // In a child: a file size limit of 4 KiB, so that the 64 KiB of text fail
    // with EFBIG (SIGXFSZ ignored, as a program meeting it would see it).
    // Said of an earlier file only when there is one.
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool as_expected = true;
        for (const char* name : {"out.txt", "new.txt"}) {
            AtomicFile f(at(name).string());
            f.stream() << std::string(1 << 16, 'x');
            const FileOutcome o = f.commit();
            const std::string kept = std::string("; an earlier ") + name + " is left as it was";
            as_expected = as_expected && o.failed == FileStep::write && o.err == EFBIG &&
                          describe(o, name) == std::string("cannot write ") + name + ": File too large" +
                                                   (name == std::string("out.txt") ? kept : "");
        }
        _exit(as_expected ? 0 : 1);
    }
    EXPECT_EQ(support::finish(pid).status, 0);
    EXPECT_EQ(slurp(at("out.txt")), "earlier");
    EXPECT_FALSE(fs::exists(at("new.txt")));
    EXPECT_EQ(partials(), 0);
}

// A device, a FIFO and a descriptor cannot be replaced by a file: they are
// written as they are.  Each case first checks that no temporary file was
// made, so that a regression cannot rename anything over a device.
TEST_F(AtomicFileTest, DevicesAreWrittenDirectly) {
    fs::create_symlink("/dev/null", at("to-null"));
    for (const fs::path& name : {fs::path("/dev/null"), at("to-null")}) {
        AtomicFile f(name.string());
        ASSERT_TRUE(f.created().ok()) << name << ": " << reason(f.created().err);
        ASSERT_TRUE(f.direct()) << name;
        ASSERT_TRUE(f.temporary().empty()) << name;
        f.stream() << std::string(100000, 'x');
        EXPECT_TRUE(f.commit().ok()) << name;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(at("to-null")));

    // A write that fails is still a failure, with the device's reason.
    AtomicFile full("/dev/full");
    ASSERT_TRUE(full.created().ok()) << reason(full.created().err);
    ASSERT_TRUE(full.direct());
    ASSERT_TRUE(full.temporary().empty());
    full.stream() << "records";
    const FileOutcome o = full.commit();
    EXPECT_EQ(o.failed, FileStep::write);
    EXPECT_EQ(o.err, ENOSPC);
    EXPECT_EQ(describe(o, "/dev/full"), "cannot write /dev/full: No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(AtomicFileTest, AFifoIsWrittenDirectly) {
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", at("to-pipe"));
    for (const char* name : {"pipe", "to-pipe"}) {
        // The reader first (without waiting for a writer), so that the
        // writer's open does not wait either.
        const int reader = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        {
            AtomicFile f(at(name).string());
            ASSERT_TRUE(f.created().ok()) << name << ": " << reason(f.created().err);
            EXPECT_TRUE(f.direct()) << name;
            EXPECT_TRUE(f.temporary().empty()) << name;
            f.stream() << "through the pipe";
            EXPECT_TRUE(f.commit().ok()) << name;
        }
        char got[64] = {};
        EXPECT_EQ(::read(reader, got, sizeof got), 16) << name;
        EXPECT_EQ(std::string(got), "through the pipe") << name;
        ::close(reader);
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(at("pipe"))));
    EXPECT_TRUE(fs::is_symlink(at("to-pipe")));
    EXPECT_EQ(count_named(folder.path(), ".partial-"), 0);
}

TEST_F(AtomicFileTest, ADescriptorsNameWritesToTheDescriptor) {
    // /dev/stdout and its kind: the text follows what the descriptor wrote,
    // in the same file, which is neither truncated nor replaced.
    const int fd = ::open(at("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "report;", 7), 7);
    fs::create_symlink("/proc/self/fd/" + std::to_string(fd), at("to-descriptor"));
    const auto inode = [&] {
        struct stat st {};
        ::stat(at("console.txt").c_str(), &st);
        return st.st_ino;
    };
    const ino_t before = inode();
    for (const std::string& name : {"/dev/fd/" + std::to_string(fd), at("to-descriptor").string()}) {
        AtomicFile f(name);
        ASSERT_TRUE(f.created().ok()) << name << ": " << reason(f.created().err);
        ASSERT_TRUE(f.direct()) << name;
        f.stream() << "records;";
        EXPECT_TRUE(f.commit().ok()) << name;
    }
    ASSERT_EQ(::write(fd, "end", 3), 3);
    ::close(fd);
    EXPECT_EQ(slurp(at("console.txt")), "report;records;records;end");
    EXPECT_EQ(inode(), before);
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
