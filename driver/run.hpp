// One run of the program: leaf.in in, the report out to the console and to
// leaf.out, from the introduction to the stop.
#pragma once

#include "spring/state.hpp"

#include <cstddef>
#include <functional>
#include <iosfwd>

namespace quelvint {

struct RunResult {
    std::size_t lines_processed = 0;
    bool input_failed = false;  // leaf.in could not be read to its end
    long long blf_calls = 0;    // bending-line integrations of the whole run
};

// Processes the lines of `leaf_in` until a stop.  Every report text goes to
// `console` and then to `leaf_out`; the stop and input-error texts go to the
// console alone.  Hints that point at a faulty line go to `diag`.  The
// streams' own states tell whether the writes succeeded.  `after_line`, when
// given, sees the state after each processed line's final report.
using LineObserver = std::function<void(const SpringState&)>;
RunResult run(std::istream& leaf_in, std::ostream& console, std::ostream& leaf_out, std::ostream& diag,
              const LineObserver& after_line = {});

}  // namespace quelvint
