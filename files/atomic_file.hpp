// A file that appears under its name only complete.
//
// The text goes to a new temporary file beside the target, of a name no one
// can foresee ("leaf.svg.partial-k3x9q0ab"), created exclusively: nothing
// someone planted in the folder under such a name (a symbolic link to
// another of the user's files, most dangerously) is opened or written
// through.
// commit() writes out the buffer, syncs the file to the disk and renames it
// over the target, which another reader then sees either as it was or whole.
// Every other end removes the temporary file: a failed step, the destructor,
// and SIGINT, SIGTERM or SIGHUP (files/temporaries.hpp).  Two runs writing
// the same target each write their own file; the last rename wins.
//
// A file that replaces an earlier one keeps that file's permission bits, as
// the shell's `>` keeps them by writing in place; a new file gets the mode
// the umask leaves of 0666.  (The owner is the writer's: a file of another
// user that the folder lets us replace becomes ours.)
//
// What stands under the target's name decides where the text goes:
//   - nothing, or a regular file: the temporary file beside it, renamed over
//     it;
//   - a symbolic link: it is followed, as the shell's `>` follows it, and the
//     file it leads to is written as above, beside itself: the link stays a
//     link and names the new file.  As with `>`, a link that another user
//     put into a sticky folder that everyone may write (/tmp) is not
//     followed: the file cannot be created (EACCES);
//   - a device, a FIFO or a socket (/dev/null, a named pipe, the console):
//     no file can be put in its place, so the text is written to it
//     directly, with the device's own semantics (nothing is truncated); a
//     failed write is still a failure, but what went out before it stays
//     out;
//   - a name of one of this process's descriptors (/dev/stdout, /dev/fd/N,
//     /proc/self/fd/N): the text goes to that descriptor, at its own offset,
//     so that it follows what the process wrote there before;
//   - a folder: the file cannot be created (EISDIR), before anything is
//     written.
#pragma once

#include "files/fd_stream.hpp"

#include <memory>
#include <ostream>
#include <string>

namespace quelvint::files {

// The step at which writing a file failed.
enum class FileStep {
    none,    // no failure
    create,  // the temporary file could not be created in the target's folder, or the target is a folder
    open,    // the target (a device, a FIFO, a descriptor) could not be opened for writing
    write,   // a write, the sync or the close failed (a full disk, an I/O error)
    rename,  // the complete file could not be renamed over the target
};

struct FileOutcome {
    FileStep failed = FileStep::none;
    int err = 0;        // errno of the failed call
    bool kept = false;  // an earlier file of the target's name is left as it was
    bool ok() const { return failed == FileStep::none; }
};

// The outcome in words, to follow "<program>: ", naming the target, the
// reason, and, when there was an earlier file of that name, that it is left
// as it was.
std::string describe(const FileOutcome& outcome, const std::string& target);

class AtomicFile {
public:
    // Creates the temporary file for `target` (a path; its folder must exist).
    explicit AtomicFile(std::string target);
    ~AtomicFile();  // removes the temporary file unless it was committed

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The creation's outcome: FileStep::create or FileStep::open, or none
    // when the file is ready for writing.
    const FileOutcome& created() const { return created_; }

    // Where the text goes; seekable, so that a header can be completed once
    // the rest is written.  Fails (bad) when the file was not created.
    std::ostream& stream() { return stream_; }

    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }  // empty when not created or written directly
    // Whether the text goes straight to the target (a device, a FIFO, a
    // descriptor) instead of through a temporary file.
    bool direct() const { return direct_; }

    // Out with the buffer, sync, close, rename.  A stream that has failed in
    // any way counts as a failed write.  On failure the temporary file is
    // removed and the target left as it was.  Call it once.  Written
    // directly: out with the buffer and close.
    FileOutcome commit();

    // Removes the temporary file without touching the target (written
    // directly: closes it, with what went out before).
    void discard();

private:
    void create_beside(const std::string& file);
    void open_directly(const std::string& file, int descriptor);

    std::string target_;
    std::string replaced_;  // the file the rename replaces: the target, or where its links lead
    std::string temporary_;
    FileOutcome created_;
    bool earlier_ = false;  // the target (where its links lead) existed
    unsigned mode_ = 0;     // its permission bits, for the file that replaces it
    bool direct_ = false;
    int fd_ = -1;
    int slot_ = -1;  // in the signal handler's table
    std::unique_ptr<FdBuf> buf_;
    std::ostream stream_{nullptr};
};

}  // namespace quelvint::files
