// The process's standard descriptors and the signals that would end a write
// without a word.
#pragma once

namespace quelvint::files {

enum class StandardDescriptors {
    were_open,         // 0, 1 and 2 were all open
    filled_with_null,  // one or more was closed and now reads or writes /dev/null
    cannot_open_null,  // one was closed and /dev/null cannot be opened
};

// Makes sure descriptors 0, 1 and 2 are open, opening /dev/null on any that
// is closed.  A program started with one of them closed would otherwise
// hand that number to the next file it opens, and the console text would
// land in that file.  Call it first thing in main, before any file is
// opened.
StandardDescriptors guard_standard_descriptors();

// Ignores SIGPIPE, so that a write to a pipe whose reader has gone (the
// console piped into `head`) fails with EPIPE like any other failed write,
// instead of ending the program silently in the middle of its files.
void ignore_broken_pipes();

}  // namespace quelvint::files
