#include "files/fd_stream.hpp"

#include "files/errors.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quelvint::files {

FdBuf::FdBuf(int fd, std::size_t capacity) : fd_(fd), buf_(capacity > 0 ? capacity : 1) {
    setp(buf_.data(), buf_.data() + buf_.size());
}

FdBuf::~FdBuf() {
    if (error_ == 0) drain();
}

// Every byte, across short writes and interrupted calls.  A descriptor left
// non-blocking by whoever started the program (EAGAIN) is waited for rather
// than counted as a failure.
bool FdBuf::write_all(const char* p, std::size_t n) {
    if (error_ != 0) return false;
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w >= 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd pfd{fd_, POLLOUT, 0};
            if (::poll(&pfd, 1, -1) >= 0 || errno == EINTR) continue;
        }
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool FdBuf::drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(buf_.data(), buf_.data() + buf_.size());
    return write_all(buf_.data(), n);
}

FdBuf::int_type FdBuf::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FdBuf::xsputn(const char* s, std::streamsize n) {
    if (error_ != 0 || n <= 0) return 0;
    const auto count = static_cast<std::size_t>(n);
    const auto room = static_cast<std::size_t>(epptr() - pptr());
    if (count <= room) {
        std::memcpy(pptr(), s, count);
        pbump(static_cast<int>(count));
        return n;
    }
    // Larger than the room left: out with the buffer, then the text itself.
    if (!drain()) return 0;
    if (count < buf_.size()) {
        std::memcpy(pptr(), s, count);
        pbump(static_cast<int>(count));
        return n;
    }
    return write_all(s, count) ? n : 0;
}

int FdBuf::sync() { return drain() ? 0 : -1; }

FdBuf::pos_type FdBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    if (!(which & std::ios_base::out) || !drain()) return pos_type(off_type(-1));
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
    if (at < 0) {
        error_ = errno;
        return pos_type(off_type(-1));
    }
    return pos_type(static_cast<off_type>(at));
}

FdBuf::pos_type FdBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

OutputFile::OutputFile(const char* name) {
    // Not truncated on opening: another run may be writing the file.
    fd_ = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        open_error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        // A file system without locks (EOPNOTSUPP, ENOLCK) gets the file
        // unlocked, as before; only a lock held elsewhere refuses it.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            busy_ = true;
            open_error_ = EWOULDBLOCK;
        } else if (::ftruncate(fd_, 0) != 0) {
            open_error_ = errno;
        }
        if (open_error_ != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    buf_ = std::make_unique<FdBuf>(fd_);
    stream_.rdbuf(buf_.get());
}

std::string OutputFile::open_fault(const std::string& name) const {
    if (busy_)
        return name + " is being written by another run (in this folder, or through a link to it) and is left to " +
               "it: start this run when that one has ended, or in a folder of its own";
    return "cannot create " + name + ": " + reason(open_error_);
}

OutputFile::~OutputFile() { close(); }

int OutputFile::close() {
    if (fd_ < 0) return close_error_;
    buf_->pubsync();
    close_error_ = buf_->error();
    stream_.rdbuf(nullptr);  // later writes fail visibly instead of going nowhere
    buf_.reset();
    // Linux releases the descriptor even when close reports an error; the
    // error (EIO on a network file system) still means the text may be lost.
    if (::close(fd_) != 0 && close_error_ == 0 && errno != EINTR) close_error_ = errno;
    fd_ = -1;
    return close_error_;
}

}  // namespace quelvint::files
