// The temporary files of this process that a fatal signal must not leave
// behind.
//
// A handler of SIGINT, SIGTERM or SIGHUP can reach nothing but static
// storage, so this is the one table the whole process shares: fixed slots of
// names, each marked in use by a flag the handler reads.  The handler removes
// every name in use, then lets the signal end the process as it would have
// (the exit status still says which signal it was).  A repeat of any of the
// three, on any thread, while the names are being removed waits for the
// first to end the process.  A signal that was ignored or handled by the
// process itself (Python's SIGINT) when the first name was added is left as
// it was.
#pragma once

#include <signal.h>

namespace quelvint::files {

// Holds the three signals back while a file is created, renamed or removed
// together with its entry in the table, so that the handler never sees a
// name that is not (or no longer) this process's file.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;  // the mask before
};

// Adds `name` (a path as given to open) to the table and, the first time,
// installs the handler.  Returns its slot, or -1 when the table is full or
// the name too long: the file is then simply not removed on a signal.
int track_temporary(const char* name);

// Takes the entry out of the table (slot -1 is ignored).
void untrack_temporary(int slot);

}  // namespace quelvint::files
