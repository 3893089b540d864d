#include "files/temporaries.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

namespace quelvint::files {
namespace {

constexpr int slot_count = 16;
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The process-wide table (see the header for why it must be static).
volatile std::sig_atomic_t in_use[slot_count];
char names[slot_count][PATH_MAX];
bool handler_installed = false;
volatile std::sig_atomic_t handled[std::size(fatal_signals)];  // the signals whose action is the handler

sigset_t fatal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : fatal_signals) sigaddset(&set, sig);
    return set;
}

// Set by the first signal handled: every later one, on whatever thread,
// waits for that one to end the process.
std::atomic_flag ending = ATOMIC_FLAG_INIT;

extern "C" void remove_temporaries(int sig) {
    // The handler stays in place for every repeat (no SA_RESETHAND): a second
    // signal taken on another thread while the first is being handled would
    // otherwise find the default action and end the process before the
    // names are removed.  It waits here instead; the first ends the process.
    if (ending.test_and_set()) {
        for (;;) ::pause();
    }
    const int saved_errno = errno;
    for (int i = 0; i < slot_count; ++i)
        if (in_use[i] != 0) ::unlink(names[i]);
    errno = saved_errno;
    // Now the default actions, and the signal again: it is blocked while
    // this handler runs, so it ends the process as soon as the handler
    // returns (the exit status says which signal it was).  A repeat that
    // comes before then ends it the same way.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        if (handled[i] != 0) ::sigaction(fatal_signals[i], &dfl, nullptr);
    ::raise(sig);
}

void install_handler() {
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i) {
        struct sigaction old {};
        // Ignored, or handled by the process itself (Python's SIGINT, which
        // unwinds to the files' destructors): left as it is.
        if (::sigaction(fatal_signals[i], nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL)
            continue;
        struct sigaction act {};
        act.sa_handler = remove_temporaries;
        act.sa_mask = fatal_set();  // one handler at a time on a thread
        handled[i] = ::sigaction(fatal_signals[i], &act, nullptr) == 0;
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
