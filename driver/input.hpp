// Reading leaf.in: one suspension per line in the fixed columns of
// "(i1,1x,15f5.3)", and the checks that decide whether a line is processed.
#pragma once

#include "format/record.hpp"
#include "quelvint/quelvint.hpp"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quelvint::fieldio {
class Printer;
}

namespace quelvint::legacy {

// Lines of a text stream without their line ends (LF, or CR LF).  Only the
// first `keep` bytes of a line are held, so a line of any length costs a
// bounded amount of memory; the rest of it is read and dropped, up to
// `limit` bytes.  A line longer than that ends the reading: no line of
// leaf.in needs more than 77 columns, and an input without line ends (a
// device of zeros, a pipe that never sends one) would otherwise be read
// forever.
class LineReader {
public:
    static constexpr std::size_t default_limit = std::size_t{1} << 20;  // 1 MiB

    explicit LineReader(std::istream& in, std::size_t keep = 1024, std::size_t limit = default_limit)
        : in_(in), keep_(keep), limit_(limit) {}

    // The next line, or false at the end of the input, when it cannot be
    // read any further, or at a line longer than the limit (failed() and
    // too_long() tell which; the long line is counted in number()).
    bool next(std::string& line);
    bool failed() const { return failed_; }
    bool too_long() const { return too_long_; }
    std::size_t limit() const { return limit_; }
    std::size_t number() const { return number_; }  // lines read so far

private:
    std::istream& in_;
    std::size_t keep_;
    std::size_t limit_;
    std::size_t number_ = 0;
    bool failed_ = false;
    bool too_long_ = false;
};

enum class ReadStatus { read, end_of_file, error, too_long };

struct LineRead {
    ReadStatus status = ReadStatus::end_of_file;
    fieldio::ReadResult detail;  // which field failed, for ReadStatus::error
};

// Reads the next line into `in` (the option and the suspension), field by
// field from the left; a field that cannot be converted leaves itself and
// the fields to its right unchanged.
LineRead read_line(LineReader& reader, LeafLine& in);

enum class Verdict { process, stop, input_error };

// The checks, in order: a line longer than the reader's limit is an input
// error whatever it holds; a failed read or end of file stops quietly when
// the option (as the read left it) is 0 and is an input error otherwise;
// option 0 stops; an option above 4 is an input error; 1 to 4 are processed.
Verdict check_line(const LineRead& r, const LeafLine& in);

// The console texts of the two ways a run ends.
void write_stop(fieldio::Printer& out);
void write_input_error(fieldio::Printer& out);

// The explanation of the sixteen parameters.
const fieldio::Format& parameter_help();

// Name of field `index` of the line (0 is iopt) and its columns.
std::string_view field_name(std::size_t index);

}  // namespace quelvint::legacy
