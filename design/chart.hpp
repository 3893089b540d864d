// The chart of a sweep as a self-contained SVG document: for one swept
// parameter the period and the strain margin against it; for two, a map of
// each over the grid of the two.
#pragma once

#include "design/design_file.hpp"
#include "design/design_records.hpp"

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
    // The points are those chart_shows() alone: a map draws at most 100
    // values of an axis.
    bool shown_only = false;
};

// Whether the chart of d draws point k of its sweep (every point of a line).
bool chart_shows(const Design& d, std::size_t k);
// How many points the chart of d keeps that way.
std::size_t chart_points(const Design& d);

// One chart below the other, in one document.  Every chart is drawn within
// its frame whatever its values (none, one, alike, not finite, the largest
// doubles); a chart whose points are not one for each value of its one or
// two swept parameters is refused with std::invalid_argument.
std::string sweep_charts_svg(const std::vector<SweepChart>& charts);
// The same document written to `out` as it is made: a line through a
// million points is not held as text.  Refuses before writing anything.
void write_sweep_charts_svg(const std::vector<SweepChart>& charts, std::ostream& out);

}  // namespace quelvint::designs
