// Output through descriptors: the reason of a failed write survives to the
// message, and a file opened by name follows the user's symbolic link.
#include "files/fd_stream.hpp"
#include "files/descriptors.hpp"
#include "files/errors.hpp"

#include "support/spawn.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quelvint::files {
namespace {

namespace fs = std::filesystem;

TEST(FdStream, KeepsTheReasonOfTheFirstFailedWrite) {
    ignore_broken_pipes();  // as the programs do
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);  // a reader that has gone
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    struct {
        const char* name;
        int fd;
        int err;
    } cases[] = {{"closed pipe", pipe_fds[1], EPIPE}, {"full disk", full, ENOSPC}};
    for (const auto& c : cases) {
        FdStream out(c.fd);
        out << std::string(200000, 'x');  // more than the buffer: written at once
        errno = 0;                        // what a later call would leave
        out << "more";
        out.flush();
        EXPECT_FALSE(out) << c.name;
        EXPECT_EQ(out.error(), c.err) << c.name;
    }
    close(pipe_fds[1]);
    close(full);
    EXPECT_EQ(reason(ENOSPC), "No space left on device");
    EXPECT_EQ(reason(0), "unknown error");
}

TEST(OutputFile, OpensByNameFollowingALinkAndReportsAtClose) {
    support::TempFolder folder("quelvint-files");
    const fs::path target = folder.path() / "target", link = folder.path() / "leaf.out";
    std::ofstream(target) << "an earlier, longer text";
    fs::create_symlink(target, link);
    {
        OutputFile f(link.c_str());
        ASSERT_TRUE(f.opened());
        f.stream() << "report";
        EXPECT_EQ(f.close(), 0);
    }
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "report");

    fs::remove(link);
    fs::create_symlink("/dev/full", link);
    OutputFile full(link.c_str());
    full.stream() << "report";
    EXPECT_EQ(full.close(), ENOSPC);  // the buffered text fails only when it goes out
    EXPECT_EQ(full.close(), ENOSPC);

    OutputFile folder_file(folder.path().c_str());
    EXPECT_FALSE(folder_file.opened());
    EXPECT_EQ(folder_file.open_error(), EISDIR);
}

// Two writers of one file: the second is refused while the first writes, and
// the file holds the first one's text whole (before, the second truncated
// it under the first, which went on at its own offset: a hole of NUL bytes
// between the second's text and the rest of the first's).
TEST(OutputFile, ASecondWriterOfTheSameFileIsRefusedAndChangesNothing) {
    support::TempFolder folder("quelvint-files");
    const fs::path file = folder.path() / "leaf.out", link = folder.path() / "other";
    fs::create_symlink("leaf.out", link);
    const auto slurp = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    {
        OutputFile first(file.c_str());
        ASSERT_TRUE(first.opened());
        first.stream() << std::string(100000, 'a') << std::flush;
        for (const fs::path& name : {file, link}) {
            OutputFile second(name.c_str());
            EXPECT_FALSE(second.opened()) << name;
            EXPECT_TRUE(second.busy()) << name;
            EXPECT_NE(second.open_fault("leaf.out").find("leaf.out is being written by another run"), std::string::npos)
                << second.open_fault("leaf.out");
        }
        first.stream() << "end";
        EXPECT_EQ(first.close(), 0);
    }
    EXPECT_EQ(slurp(), std::string(100000, 'a') + "end");
    // Once the first has closed it, the next run truncates and writes it,
    // and a file that was private stays private.
    fs::permissions(file, fs::perms(0600));
    {
        OutputFile next(file.c_str());
        ASSERT_TRUE(next.opened()) << next.open_fault("leaf.out");
        EXPECT_FALSE(next.busy());
        next.stream() << "short";
        EXPECT_EQ(next.close(), 0);
    }
    EXPECT_EQ(slurp(), "short");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    // A device is not locked: two writers of /dev/null at once both write.
    fs::remove(link);
    fs::create_symlink("/dev/null", link);
    OutputFile a(link.c_str()), b(link.c_str());
    EXPECT_TRUE(a.opened());
    EXPECT_TRUE(b.opened());
}

TEST(StandardDescriptors, ClosedOnesReadAndWriteTheNullDevice) {
    // In a child, whose descriptors may be closed without harm.
    const pid_t pid = fork();
    if (pid == 0) {
        close(0);
        close(2);
        const bool filled = guard_standard_descriptors() == StandardDescriptors::filled_with_null;
        const int next = open("/dev/null", O_RDONLY);  // the next file the program opens
        char c;
        const bool reads_nothing = read(0, &c, 1) == 0;
        const bool writes = write(2, "x", 1) == 1;
        const bool again = guard_standard_descriptors() == StandardDescriptors::were_open;
        _exit(filled && next > 2 && reads_nothing && writes && again ? 0 : 1);
    }
    EXPECT_EQ(support::finish(pid).status, 0);
}

}  // namespace
}  // namespace quelvint::files
