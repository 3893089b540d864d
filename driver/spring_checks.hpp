// Springs that cannot exist: a length, width, thickness or elastic modulus
// that is not positive.  The model computes with them all the same (a
// negative thickness gives a negative stiffness, a negative mass and a
// negative strain limit, so that even the strain warning goes quiet); the
// report stays as it always was, and these say so beside it.
#pragma once

#include "quelvint/quelvint.hpp"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::legacy {

// One dimension of the spring that is not positive (or not a number).
struct BadDimension {
    std::size_t field = 0;  // index in the line, as field_name() counts
    std::string what;       // "thickness", ...
    std::string unit;       // the line's unit
    double value = 0.0;     // as read
};

// The values of the line that must be positive (the spring's length, width,
// thickness and modulus) and are not, in the order of the line; empty for a
// spring that can exist.
std::vector<BadDimension> non_positive_dimensions(const Suspension& in);

// One line on `diag` for each of them, begun with the name of the program,
// naming leaf.in, the line number `line`, the columns and the field, and
// what to mend.
void warn_non_positive(std::ostream& diag, std::string_view program, const Suspension& in, std::size_t line);

}  // namespace quelvint::legacy
