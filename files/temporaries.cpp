#include "files/temporaries.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace quelvint::files {
namespace {

constexpr int slot_count = 16;
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The process-wide table (see the header for why it must be static).
volatile std::sig_atomic_t in_use[slot_count];
char names[slot_count][PATH_MAX];
bool handler_installed = false;

sigset_t fatal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : fatal_signals) sigaddset(&set, sig);
    return set;
}

extern "C" void remove_temporaries(int sig) {
    const int saved_errno = errno;
    for (int i = 0; i < slot_count; ++i)
        if (in_use[i] != 0) ::unlink(names[i]);
    errno = saved_errno;
    // SA_RESETHAND has put back the default action; the signal is blocked
    // while this handler runs, so it ends the process as soon as it returns.
    ::raise(sig);
}

void install_handler() {
    for (const int sig : fatal_signals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = remove_temporaries;
        act.sa_mask = fatal_set();  // one handler at a time
        act.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &act, nullptr);
    }
    handler_installed = true;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = fatal_set();
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

int track_temporary(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length >= PATH_MAX) return -1;
    SignalsHeld held;
    if (!handler_installed) install_handler();
    for (int i = 0; i < slot_count; ++i) {
        if (in_use[i] != 0) continue;
        std::memcpy(names[i], name, length + 1);
        // The name is complete before the handler may read it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        in_use[i] = 1;
        return i;
    }
    return -1;
}

void untrack_temporary(int slot) {
    if (slot < 0 || slot >= slot_count) return;
    SignalsHeld held;
    in_use[slot] = 0;
}

}  // namespace quelvint::files
