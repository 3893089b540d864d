/*
 * Fills a temporary file in the target's own folder and renames it over the target at the end.
 * Text goes from write() into buffer_, then through flush_buffer() to fd_, and commit() completes
 * the sequence. An fd_ of -1 means there is no open file, and a non-empty temporary_ means one is
 * still to be removed; discard() goes by these two, so it may follow any step and run twice.
 */
#include "records/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quelvint::records {
namespace {

constexpr std::size_t buffer_limit = 1 << 16;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "out/a.json" gives "out"; for "/a.json" the substring would be empty, so the root is named
    // outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string describe(const FileOutcome& outcome, const std::string& target) {
    const std::string why = outcome.err != 0 ? std::strerror(outcome.err) : "unknown error";
    switch (outcome.failed) {
    case FileOutcome::Step::none:
        return target + " written";
    case FileOutcome::Step::create:
        return "cannot create " + target + ": " + why;
    case FileOutcome::Step::write:
        return "writing " + target + " failed: " + why + "; an earlier " + target + " is left as it was";
    case FileOutcome::Step::rename:
        return "cannot replace " + target + ": " + why + "; an earlier " + target + " is left as it was";
    }
    return target;
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
    std::string templ = target_ + ".partial-XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        // Say it of the target: the folder is what the user named.
        created_ = {FileOutcome::Step::create, errno};
        return;
    }
    temporary_ = name.data();
    // mkstemp gives 0600; a records file is an ordinary file of the user's,
    // with the mode the shell's `>` would give it.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old one goes straight back; with 022 the
    // mode becomes 0644.
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::write(std::string_view text) {
    if (fd_ < 0) return;
    buffer_.append(text);
    if (buffer_.size() >= buffer_limit) flush_buffer();
}

void AtomicFile::flush_buffer() {
    std::size_t done = 0;
    while (write_error_ == 0 && done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            write_error_ = errno;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // Cleared after a failure too: write_error_ then stops later flushes from writing, and
    // commit() reports it.
    buffer_.clear();
}

FileOutcome AtomicFile::commit() {
    // EBADF is for a file that was created but already committed or discarded.
    if (fd_ < 0) return created_.ok() ? FileOutcome{FileOutcome::Step::write, EBADF} : created_;
    flush_buffer();
    if (write_error_ == 0 && fsync(fd_) != 0) write_error_ = errno;
    if (close(fd_) != 0 && write_error_ == 0) write_error_ = errno;
    // Set even when close() failed, so that discard() does not close the descriptor again.
    fd_ = -1;
    if (write_error_ != 0) {
        const FileOutcome failed{FileOutcome::Step::write, write_error_};
        discard();
        return failed;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        // errno is copied before discard(), whose own calls may change it.
        const FileOutcome failed{FileOutcome::Step::rename, errno};
        discard();
        return failed;
    }
    // The temporary name is gone now, so the destructor must not unlink it.
    temporary_.clear();
    // The rename itself is on the disk once the folder is synced.
    const int dir = open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return {};
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    buffer_.clear();
}

FileOutcome write_file_atomically(const std::string& target, std::string_view text) {
    AtomicFile f(target);
    if (!f.created().ok()) return f.created();
    f.write(text);
    return f.commit();
}

}  // namespace quelvint::records
