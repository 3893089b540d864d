// The chart of a sweep as a self-contained SVG document: for one swept
// parameter the period and the strain margin against it; for two, a map of
// each over the grid of the two.
#pragma once

#include "design/design_file.hpp"
#include "records/records.hpp"

#include <string>
#include <vector>

namespace quelvint::designs {

struct SweepChart {
    const Design* design = nullptr;                    // with its sweep
    std::vector<const records::DesignRecord*> points;  // in the order of points_of()
};

// One chart below the other, in one document.  Every chart is drawn within
// its frame whatever its values (none, one, alike, not finite, the largest
// doubles); a chart whose points are not one for each value of its one or
// two swept parameters is refused with std::invalid_argument.
std::string sweep_charts_svg(const std::vector<SweepChart>& charts);

}  // namespace quelvint::designs
