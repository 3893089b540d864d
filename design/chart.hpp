// The chart of a sweep as a self-contained SVG document: for one swept
// parameter the period and the strain margin against it; for two, a map of
// each over the grid of the two.
#pragma once

#include "design/design_file.hpp"
#include "records/records.hpp"

#include <iosfwd>
#include <limits>
#include <string>
#include <vector>

namespace quelvint::designs {

// What a chart shows of a point: its period and strain margin, NaN where
// it has none (a task that could not be carried out, a failed solve, no
// period: fr^2 <= 0).  Sixteen bytes, however large the record.
struct ChartPoint {
    ChartPoint() = default;
    ChartPoint(const records::DesignRecord* r);  // NOLINT: a record converts to what its chart shows
    double period = std::numeric_limits<double>::quiet_NaN();
    double margin = std::numeric_limits<double>::quiet_NaN();
    bool overstrained() const { return margin < 1.0; }
};

struct SweepChart {
    const Design* design = nullptr;  // with its sweep
    std::vector<ChartPoint> points;  // in the order of points_of()
};

// One chart below the other, in one document.  Every chart is drawn within
// its frame whatever its values (none, one, alike, not finite, the largest
// doubles); a chart whose points are not one for each value of its one or
// two swept parameters is refused with std::invalid_argument.
std::string sweep_charts_svg(const std::vector<SweepChart>& charts);
// The same document written to `out` as it is made: a line through a
// million points is not held as text.  Refuses before writing anything.
void write_sweep_charts_svg(const std::vector<SweepChart>& charts, std::ostream& out);

}  // namespace quelvint::designs
