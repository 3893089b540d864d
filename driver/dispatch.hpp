// The option-dependent stages of a processed line.
#pragma once

#include "spring/state.hpp"

namespace quelvint {

namespace fmt {
class Printer;
}

// Before the spring line: option 3 replaces the second clamp and the load
// estimates by those of a circular arc.
void option3_stage(SpringState& st, fmt::Printer& out);

// After the per-line values: the astatic search for options 2 and 3, then the
// final report for every option.  Options 1 and 4 take the same path.
void analysis_stage(SpringState& st, fmt::Printer& out);

}  // namespace quelvint
