// Histograms as a self-contained SVG document: bars of counts in equal bins,
// one chart below the other, each with its title, its axis's ticks (the one
// rule of drawing/ticks.hpp) and a note of the values left out of its bins.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quelvint::drawing {

struct Bars {
    std::string title;  // "period before tuning"
    std::string axis;   // "s"
    double lo = 0.0, hi = 1.0;
    std::vector<std::size_t> counts;  // equal bins from lo to hi
    std::string note;                 // below the axis ("12 below, 3 above, 480 with none")
};

// Every chart drawn within its frame, whatever its counts (none, all zero)
// and bounds (lo >= hi or not finite: the axis 0 to 1).
std::string histograms_svg(const std::vector<Bars>& charts);

}  // namespace quelvint::drawing
