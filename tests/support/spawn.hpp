// Real programs started from a test: a shell script run in a folder, with the
// signals a program may meet set to their default actions (whatever the test
// runner was started with), and the child's end and peak memory collected.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace quelvint::support {

struct Ended {
    bool exited = false;  // by exit(); otherwise by a signal
    int status = -1;      // exit status, when exited
    int signal = 0;       // the ending signal, when not exited
    long peak_kb = 0;     // peak resident memory
};

// Starts `/bin/sh -c script` in `dir`; returns the child's id.  A script
// ending in `exec program` makes the program itself the child, so that a
// signal sent to it reaches the program.
inline pid_t start(const std::filesystem::path& dir, const std::string& script) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) std::signal(sig, SIG_DFL);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

inline Ended finish(pid_t pid) {
    Ended e;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return e;
    e.exited = WIFEXITED(status);
    e.status = e.exited ? WEXITSTATUS(status) : -1;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    e.peak_kb = usage.ru_maxrss;
    return e;
}

inline Ended run_script(const std::filesystem::path& dir, const std::string& script) {
    return finish(start(dir, script));
}

// A path quoted for the shell.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    explicit TempFolder(const char* stem = "quelvint-test") {
        std::string templ = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool made() const { return !path_.empty(); }

private:
    std::filesystem::path path_;
};

// Names in `dir` that begin with `prefix`.
inline int count_named(const std::filesystem::path& dir, const std::string& prefix) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(prefix)) ++n;
    return n;
}

}  // namespace quelvint::support
