// The two destinations of the report: every report text goes to the console
// and then, identically, to the report file; a few texts go to the console
// alone.  The engine lays each text out once and hands the same characters
// to both streams.
#pragma once

#include "format/record.hpp"

#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quelvint::fieldio {

class Printer {
public:
    Printer(std::ostream& console, std::ostream& file) : console_(console), file_(file) {}

    void both(const Format& format, std::initializer_list<Value> values = {});
    void both_text(std::string_view text);
    void console(const Format& format, std::initializer_list<Value> values = {});

private:
    void emit(bool to_file);

    std::ostream& console_;
    std::ostream& file_;
    std::string buf_;
};

}  // namespace quelvint::fieldio
