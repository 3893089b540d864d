// Formatted records: the program's fixed-layout lines, read and written from
// format strings such as "(' xu=',f7.3,'    yu=',f7.3)".
//
// A format is compiled once into a flat list of items (repeat counts and
// repeated groups expanded), then walked for every write or read.  Only the
// descriptors the program's own strings use are understood: literals in
// apostrophes, nx, /, iw, fw.d and dw.d, with repeat counts on fields and on
// parenthesised groups.  A malformed format is a fault of the program itself
// and throws std::logic_error when it is compiled.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::fieldio {

// One value of a write: an integer or a double.
struct Value {
    enum class Kind { integer, real };
    Kind kind;
    long long i = 0;
    double r = 0.0;

    Value(int v) : kind(Kind::integer), i(v) {}
    Value(long long v) : kind(Kind::integer), i(v) {}
    Value(double v) : kind(Kind::real), r(v) {}
};

// One variable filled by a read.
struct Target {
    enum class Kind { integer, real };
    Kind kind;
    int* i = nullptr;
    double* r = nullptr;

    Target(int& v) : kind(Kind::integer), i(&v) {}
    Target(double& v) : kind(Kind::real), r(&v) {}
};

struct Item {
    enum class Kind { literal, skip, record_end, integer, fixed, exponent };
    Kind kind;
    int w = 0;         // field width, or the columns of a skip
    int d = 0;         // decimals (fixed) or significant digits (exponent)
    std::string text;  // literal text
};

class Format {
public:
    explicit Format(std::string_view source);

    const std::vector<Item>& items() const { return items_; }
    std::string_view source() const { return source_; }

private:
    std::string source_;
    std::vector<Item> items_;
};

// Appends the records of one write to `out`, each ended by '\n'.  Values are
// consumed by the fields in order; when a field finds no value left, the walk
// stops there and the record in progress is finished.
void write(std::string& out, const Format& format, std::span<const Value> values);
void write(std::string& out, const Format& format, std::initializer_list<Value> values);

// The free-form text line: a blank, then the text.
void write_text(std::string& out, std::string_view text);

// Outcome of reading one line.  On `error`, `field` is the index of the
// target that could not be converted, `column` its first column (from 1),
// `width` its width and `raw` the characters the line holds there; that
// target and all after it are left as they were.
struct ReadResult {
    enum class Status { read, error };
    Status status = Status::read;
    std::size_t field = 0;
    int column = 0;
    int width = 0;
    std::string raw;
};

// The raw characters of a field, in double quotes, so that any byte shows
// legibly in a message: quote and backslash escaped, tab and CR as \t and
// \r, other control and non-ASCII bytes as \xNN.
std::string quoted(std::string_view raw);

// Reads one record (a line without its line end) into the targets.  Columns
// beyond the end of the line read as blanks; columns past the last field of
// the format are ignored.
ReadResult read(std::string_view line, const Format& format, std::span<const Target> targets);

}  // namespace quelvint::fieldio
