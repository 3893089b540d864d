#include "files/atomic_file.hpp"

#include "files/errors.hpp"
#include "files/links.hpp"
#include "files/temporaries.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quelvint::files {
namespace {

// Eight characters of [a-z0-9] for a temporary name: 41 bits, from the
// kernel's generator, or when that is unavailable from the process id, the
// clock and the attempt, which still differ between two runs at once.
std::string unique_suffix(unsigned attempt) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec t{};
        ::clock_gettime(CLOCK_REALTIME, &t);
        bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^ static_cast<std::uint64_t>(t.tv_nsec) ^
               (static_cast<std::uint64_t>(t.tv_sec) << 20) ^ (std::uint64_t{attempt} * 0x9e3779b97f4a7c15u);
    }
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 8; ++i) {
        s += digits[bits % 36];
        bits /= 36;
    }
    return s;
}

// Makes the rename itself durable.  A failure here (a file system that
// cannot sync folders) is not reported: the file is complete either way, and
// only the name's survival of a power cut is at stake.
void sync_folder(const std::string& path) {
    const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

std::string describe(const FileOutcome& outcome, const std::string& target) {
    const std::string kept = outcome.kept ? "; an earlier " + target + " is left as it was" : "";
    switch (outcome.failed) {
        case FileStep::none:
            return target + " is written";
        case FileStep::create:
            return "cannot create " + target + ": " + reason(outcome.err) + kept;
        case FileStep::open:
            return "cannot open " + target + " for writing: " + reason(outcome.err);
        case FileStep::write:
            return "cannot write " + target + ": " + reason(outcome.err) + kept;
        case FileStep::rename:
            return "cannot replace " + target + ": " + reason(outcome.err) + kept;
    }
    return target + ": " + reason(outcome.err);
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
    const Destination to = follow_links(target_);
    if (to.err != 0) {
        created_ = {FileStep::create, to.err};
        return;
    }
    if (to.descriptor >= 0) {
        open_directly(to.file, to.descriptor);
        return;
    }
    struct stat st {};
    if (::stat(to.file.c_str(), &st) != 0) {
        if (errno == ENOENT)
            create_beside(to.file);
        else
            created_ = {FileStep::create, errno};
        return;
    }
    earlier_ = true;
    mode_ = st.st_mode & 0777;
    if (S_ISDIR(st.st_mode))
        created_ = {FileStep::create, EISDIR};
    else if (S_ISREG(st.st_mode))
        create_beside(to.file);
    else
        open_directly(to.file, -1);
}

void AtomicFile::create_beside(const std::string& file) {
    replaced_ = file;
    constexpr unsigned attempts = 64;
    int err = EEXIST;
    for (unsigned attempt = 0; attempt < attempts && err == EEXIST; ++attempt) {
        const std::string name = replaced_ + ".partial-" + unique_suffix(attempt);
        SignalsHeld held;  // the file and its entry in the handler's table come into being together
        // O_EXCL refuses any existing name, a symbolic link included, so
        // nothing is opened that this call did not create.
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            // The file replaced keeps its permissions (a private 0600 stays
            // private); a new one has what the umask left of 0666.
            if (earlier_ && ::fchmod(fd_, mode_) != 0) {
                err = errno;
                ::close(fd_);
                fd_ = -1;
                ::unlink(name.c_str());
                break;
            }
            temporary_ = name;
            slot_ = track_temporary(temporary_.c_str());
            err = 0;
        } else {
            err = errno;
        }
    }
    if (fd_ < 0) {
        created_ = {FileStep::create, err, earlier_};
        return;
    }
    buf_ = std::make_unique<FdBuf>(fd_);
    stream_.rdbuf(buf_.get());
}

// Without O_CREAT or O_TRUNC: a device is written as it is (a FIFO waits
// for its reader, as with the shell's `>`), and O_NOCTTY keeps a terminal
// from becoming the process's controlling one.
void AtomicFile::open_directly(const std::string& file, int descriptor) {
    direct_ = true;
    fd_ = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)
                          : ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        created_ = {FileStep::open, errno};
        return;
    }
    buf_ = std::make_unique<FdBuf>(fd_);
    stream_.rdbuf(buf_.get());
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    stream_.rdbuf(nullptr);
    if (buf_) buf_->drop();
    buf_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (temporary_.empty()) return;
    SignalsHeld held;
    ::unlink(temporary_.c_str());
    untrack_temporary(slot_);
    slot_ = -1;
    temporary_.clear();
}

FileOutcome AtomicFile::commit() {
    if (!created_.ok()) return created_;
    if (fd_ < 0) return {FileStep::write, EBADF};  // committed or discarded before

    FileOutcome outcome;
    const bool kept = earlier_ && !direct_;
    buf_->pubsync();
    if (buf_->error() != 0) {
        outcome = {FileStep::write, buf_->error(), kept};
    } else if (!stream_) {
        // The stream refused text without a failed system call (a writer that
        // found it could not complete its file): the file is not whole.
        outcome = {FileStep::write, 0, kept};
    } else if (!direct_ && ::fsync(fd_) != 0 && errno != EINVAL) {
        // EINVAL: a file system without sync (the data is as safe as it gets).
        outcome = {FileStep::write, errno, kept};
    }
    stream_.rdbuf(nullptr);
    buf_.reset();
    if (::close(fd_) != 0 && outcome.ok() && errno != EINTR) outcome = {FileStep::write, errno, kept};
    fd_ = -1;
    if (direct_) return outcome;
    if (!outcome.ok()) {
        discard();
        return outcome;
    }
    {
        SignalsHeld held;
        if (::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
            outcome = {FileStep::rename, errno, kept};
        } else {
            untrack_temporary(slot_);
            slot_ = -1;
            temporary_.clear();
        }
    }
    if (!outcome.ok()) {
        discard();
        return outcome;
    }
    sync_folder(replaced_);
    return outcome;
}

}  // namespace quelvint::files
