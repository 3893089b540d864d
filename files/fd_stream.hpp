// Buffered output to a file descriptor that remembers why it failed.
//
// A std::ostream only knows that a write failed; by the time the program
// reports it, errno has long been overwritten (or was never set by the
// library).  FdBuf keeps the errno of its first failed write, so that the
// message names the real cause: "Broken pipe", "No space left on device".
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace quelvint::files {

class FdBuf : public std::streambuf {
public:
    // Writes to `fd`, which stays open and is not owned.
    explicit FdBuf(int fd, std::size_t capacity = std::size_t{1} << 16);
    ~FdBuf() override;  // writes out what is still buffered, unless a write failed

    FdBuf(const FdBuf&) = delete;
    FdBuf& operator=(const FdBuf&) = delete;

    int fd() const { return fd_; }
    // errno of the first failed write or seek; 0 while everything went out.
    // After a failure nothing more is written.
    int error() const { return error_; }
    // Forgets what is buffered, for a file about to be removed.
    void drop() { setp(buf_.data(), buf_.data() + buf_.size()); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    // Seeking writes out the buffer first, then moves the descriptor's
    // offset: only for seekable files (a pipe fails with ESPIPE).
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    bool drain();
    bool write_all(const char* p, std::size_t n);

    int fd_;
    std::vector<char> buf_;
    int error_ = 0;
};

// An output stream over a descriptor that it does not own (the console).
class FdStream : public std::ostream {
public:
    explicit FdStream(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }
    // errno of the first failed write, 0 when none failed.
    int error() const { return buf_.error(); }

private:
    FdBuf buf_;
};

// A file opened by name for writing from its start, as the shell's `>` opens
// it: created with the mode the umask leaves of 0666, an existing file
// truncated (keeping its mode), and a symbolic link followed to the file it
// names.  The text goes into the file as it is written, so that a reader
// follows it and a run cut short leaves what it wrote; a FIFO or a device
// is written as it is.
//
// A regular file is held under an exclusive lock (flock) from the opening
// to the close, taken before it is truncated: while one process writes it,
// another one's OutputFile of the same file is refused (busy()) and the
// file left alone, instead of both writing into one file at offsets of
// their own.
class OutputFile {
public:
    explicit OutputFile(const char* name);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool opened() const { return fd_ >= 0; }
    int open_error() const { return open_error_; }  // errno of the failed open
    bool busy() const { return busy_; }             // refused: another process holds the file
    // Why the file could not be opened, in words to follow "<program>: ",
    // naming it as `name`.
    std::string open_fault(const std::string& name) const;
    std::ostream& stream() { return stream_; }

    // Writes out the buffer and closes the file.  Returns the errno of the
    // first failed write (or of the close), 0 when the whole text is in the
    // file; later calls return the same.
    int close();

private:
    int fd_ = -1;
    int open_error_ = 0;
    int close_error_ = 0;
    bool busy_ = false;
    std::unique_ptr<FdBuf> buf_;
    std::ostream stream_{nullptr};
};

}  // namespace quelvint::files
