// A file that appears under its name only complete.
//
// The text goes to a new temporary file beside the target, of a name no one
// can foresee ("leaf.svg.partial-k3x9q0ab"), created exclusively: whatever
// someone planted under a name in the folder (a symbolic link to another of
// the user's files, most dangerously) is never opened or written through.
// commit() writes out the buffer, syncs the file to the disk and renames it
// over the target, which another reader then sees either as it was or whole.
// Every other end removes the temporary file: a failed step, the destructor,
// and SIGINT, SIGTERM or SIGHUP (files/temporaries.hpp).  Two runs writing
// the same target each write their own file; the last rename wins.
//
// The file gets the mode the umask leaves of 0666, as a file the shell's `>`
// creates.  Renaming replaces the target's directory entry, so a symbolic
// link under the target's name is replaced, not followed.
#pragma once

#include "files/fd_stream.hpp"

#include <memory>
#include <ostream>
#include <string>

namespace quelvint::files {

// The step at which writing a file failed.
enum class FileStep {
    none,    // no failure
    create,  // the temporary file could not be created in the target's folder
    write,   // a write, the sync or the close failed (a full disk, an I/O error)
    rename,  // the complete file could not be renamed over the target
};

struct FileOutcome {
    FileStep failed = FileStep::none;
    int err = 0;  // errno of the failed call
    bool ok() const { return failed == FileStep::none; }
};

// The outcome in words, to follow "<program>: ", naming the target, the
// reason, and that an earlier file of that name is left as it was.
std::string describe(const FileOutcome& outcome, const std::string& target);

class AtomicFile {
public:
    // Creates the temporary file for `target` (a path; its folder must exist).
    explicit AtomicFile(std::string target);
    ~AtomicFile();  // removes the temporary file unless it was committed

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The creation's outcome: FileStep::create, or none when the file is
    // ready for writing.
    const FileOutcome& created() const { return created_; }

    // Where the text goes; seekable, so that a header can be completed once
    // the rest is written.  Fails (bad) when the file was not created.
    std::ostream& stream() { return stream_; }

    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }  // empty when not created

    // Out with the buffer, sync, close, rename.  A stream that has failed in
    // any way counts as a failed write.  On failure the temporary file is
    // removed and the target left as it was.  Call it once.
    FileOutcome commit();

    // Removes the temporary file without touching the target.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    FileOutcome created_;
    int fd_ = -1;
    int slot_ = -1;  // in the signal handler's table
    std::unique_ptr<FdBuf> buf_;
    std::ostream stream_{nullptr};
};

}  // namespace quelvint::files
