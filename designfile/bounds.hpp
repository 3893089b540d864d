// The bounds a design text keeps before it goes to the TOML parser, whose
// recursion follows the parts of a dotted key ([a.a.a...]) with no limit of
// its own: tens of thousands of parts end the program with an overflowed
// stack.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quelvint::designs {

struct BoundFault {
    std::size_t line = 0, column = 0;
    std::string message;
};

// The first place where `text` passes max_file_bytes, max_key_parts or
// max_nesting, or nothing.  Strings and comments are passed over as TOML
// reads them; a key's parts are counted as the dots of a run of key
// characters, dots, blanks and quoted strings, which a value of valid TOML
// (a number has one dot at most, and a comma, a bracket or a line end stands
// between two values) never reaches.
std::optional<BoundFault> beyond_bounds(std::string_view text);

}  // namespace quelvint::designs
