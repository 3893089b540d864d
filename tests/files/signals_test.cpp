// The temporary files a signal must not leave behind: a process with its
// files half written, ended by the same signal twice in quick succession
// (as timeout(1) signals the child and then its group), the second taken on
// another thread while the first is being handled.
#include "files/atomic_file.hpp"

#include "support/spawn.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quelvint::files {
namespace {

namespace fs = std::filesystem;

// The child: every slot of the table holds a temporary file, four threads
// beside the main one wait for the signals; one byte on `ready` says so.
[[noreturn]] void hold_temporaries(const fs::path& folder, int ready) {
    std::vector<std::unique_ptr<AtomicFile>> files;
    for (int i = 0; i < 16; ++i) {
        files.push_back(std::make_unique<AtomicFile>((folder / ("out" + std::to_string(i) + ".txt")).string()));
        if (!files.back()->created().ok()) ::_exit(3);
        files.back()->stream() << "half written";
    }
    for (int i = 0; i < 4; ++i)
        std::thread([] {
            for (;;) ::pause();
        }).detach();
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1) ::_exit(4);
    for (;;) ::pause();
}

// Whether a run with the second signal `gap` after the first left a
// temporary behind; `status` receives the child's wait status.
int leftovers(const fs::path& folder, int sig, std::chrono::microseconds gap, int& status) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        hold_temporaries(folder, fds[1]);
    }
    ::close(fds[1]);
    char byte = 0;
    const bool ready = ::read(fds[0], &byte, 1) == 1;
    ::close(fds[0]);
    if (ready) {
        ::kill(pid, sig);
        const auto until = std::chrono::steady_clock::now() + gap;
        while (std::chrono::steady_clock::now() < until) {
        }
        ::kill(pid, sig);
    } else {
        ::kill(pid, SIGKILL);
    }
    ::waitpid(pid, &status, 0);
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".partial-") != std::string::npos) ++n;
        fs::remove(entry.path());
    }
    return n;
}

TEST(Signals, TheSameSignalTwiceLeavesNoTemporary) {
    support::TempFolder folder{"quelvint-signals"};
    ASSERT_TRUE(folder.made());
    // Gaps from none to some 200 us, the time the handler takes to remove
    // sixteen files, for each of the three signals; within a few seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int runs = 0, left = 0;
    for (int i = 0; i < 600 && std::chrono::steady_clock::now() < end; ++i) {
        const int sig = i % 3 == 0 ? SIGTERM : i % 3 == 1 ? SIGINT : SIGHUP;
        int status = 0;
        const int n = leftovers(folder.path(), sig, std::chrono::microseconds(i % 40 * 5), status);
        ASSERT_GE(n, 0);
        ++runs;
        if (n > 0) ++left;
        // Ended by the signal, as it would have been without the handler.
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << i << ", status " << status;
        EXPECT_EQ(WTERMSIG(status), sig) << "run " << i;
    }
    EXPECT_EQ(left, 0) << left << " of " << runs << " runs left a temporary behind";
    EXPECT_GE(runs, 100);
}

extern "C" void own_handler(int) {}

TEST(Signals, AHandlerOfTheProcessOwnIsLeftInPlace) {
    // As Python's SIGINT: the process handles it (and unwinds to the files'
    // destructors); an ignored signal stays ignored.
    support::TempFolder folder{"quelvint-signals"};
    ASSERT_TRUE(folder.made());
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGINT, own_handler);
        std::signal(SIGHUP, SIG_IGN);
        AtomicFile f((folder.path() / "out.txt").string());
        struct sigaction a {};
        ::sigaction(SIGINT, nullptr, &a);
        if (a.sa_handler != own_handler) ::_exit(1);
        ::sigaction(SIGHUP, nullptr, &a);
        if (a.sa_handler != SIG_IGN) ::_exit(2);
        ::sigaction(SIGTERM, nullptr, &a);
        if (a.sa_handler == SIG_DFL) ::_exit(3);  // the default action is taken over
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quelvint::files
