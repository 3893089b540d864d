// The column header of the solver's trace lines, written to the console
// before each traced evaluation when the trace switch is on.
#pragma once

#include "format/record.hpp"

namespace quelvint {

inline const fmt::Format& trace_heading() {
    static const fmt::Format f("(/' itera      fak        abalt        abneu         xk         yk          d'/)");
    return f;
}

}  // namespace quelvint
