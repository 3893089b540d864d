// A file that appears under its name only complete.
//
// The text goes to a temporary file beside the target, created exclusively
// under a name no one can foresee ("records.json.partial-Xk3q9a"), so that
// nothing planted in the folder is written through.  commit() writes out
// what is buffered, syncs the file, closes it and renames it over the
// target: a reader sees the old file or the whole new one, never half of
// it.  Every other end (a failed step, discard(), the destructor) removes
// the temporary file and leaves the target as it was.
#pragma once

#include <string>
#include <string_view>

namespace quelvint::records {

struct FileOutcome {
    enum class Step { none, create, write, rename };
    Step failed = Step::none;
    int err = 0;  // errno of the failed call
    bool ok() const { return failed == Step::none; }
};

// "cannot create records.json: No such file or directory" and the like.
std::string describe(const FileOutcome& outcome, const std::string& target);

class AtomicFile {
public:
    explicit AtomicFile(std::string target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The creation's outcome: Step::create, or none when ready.
    const FileOutcome& created() const { return created_; }
    const std::string& target() const { return target_; }

    // Appends text; the first failed write is kept and reported by commit().
    void write(std::string_view text);

    // Out with the buffer, sync, close, rename.  Call it once.
    FileOutcome commit();
    void discard();

private:
    void flush_buffer();

    std::string target_;
    std::string temporary_;
    std::string buffer_;
    FileOutcome created_;
    int write_error_ = 0;
    int fd_ = -1;
};

// The whole text as one file, atomically.
FileOutcome write_file_atomically(const std::string& target, std::string_view text);

}  // namespace quelvint::records
