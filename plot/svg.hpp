// A picture of each designed suspension: one SVG panel per processed line,
// drawn to scale from the state the final report left.
#pragma once

#include "driver/run.hpp"
#include "quelvint/quelvint.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quelvint::plot {
using legacy::LineReport;

// The least distance between the spring's bending line and the hinge's
// axis that a suspension can be built with, cm.  The hinge is a pair of
// crossed flexures or a pivot some millimetres across, and the bending line
// is the middle of a spring of thickness th: a line nearer than 2 mm to the
// axis runs into the hinge's own parts, or needs it to be unusually small.
inline constexpr double min_hinge_clearance = 0.2;

// What a search of the first clamp (options 2 and 3) did, for the picture.
struct SearchTrace {
    std::vector<Point> passes;  // the first clamp at the start of each pass; the first is where it started
    Point end;                  // where the search left it
    SearchStop stop = SearchStop::converged;
    bool arc = false;     // option 3: the spring kept a circular arc, the second clamp moving with the first
    Point second_offset;  // with `arc`: the second clamp from the first, the same at every pass
};

// What one panel shows, in cm from the hinge.
struct Panel {
    int line = 0;  // processed line, from 1
    int option = 0;
    bool solved = false;                        // the final clamp-force solves converged
    Point first, second;                        // clamps at the central boom angle
    double wu = 0.0, wo = 0.0;                  // their angles, degrees
    double boom = 0.0;                          // boom angle from the x axis, radians
    double ax_degrees = 0.0;                    // axis of sensitivity against the vertical
    double mass_arm = 5.0;                      // the mass on the boom, cm from the hinge
    std::vector<Point> spring;                  // bending line at the central angle
    std::vector<Point> spring_up, spring_down;  // at +0.02 and -0.02 rad
    Point second_up, second_down;               // the second clamp turned with them
    double fr2 = 0.0, nlin1 = 0.0;
    double mass1 = 0.0, mass2 = 0.0;
    double rmin = 0.0, rlim = 0.0;
    double xfrc = 0.0, yfrc = 0.0, torq = 0.0;
    // The spring's dimensions that are not positive ("thickness", ...), for
    // a line no real spring can have; empty otherwise.
    std::vector<std::string> not_positive;
    std::optional<SearchTrace> search;  // options 2 and 3
};

// The least distance between the hinge and the three bending lines of a
// panel (segments between their points), cm, and where it is.  `found` is
// false when no line has a finite segment (a failed solve draws none).
struct Clearance {
    bool found = false;
    double distance = 0.0;    // cm
    Point nearest;            // the point of the bending line nearest the hinge
    double boom_angle = 0.0;  // of that line, rad: +0.02, 0 or -0.02
    bool too_close() const { return found && distance < min_hinge_clearance; }
};
Clearance hinge_clearance(const Panel& p);

// The panel of the line just reported.  The bending lines are integrated
// again, by the same routine, at the loads the report's evaluation solved
// for.
Panel make_panel(const LineReport& line);

// One panel as a self-contained SVG document of its own (for a page that
// shows one suspension at a time).
std::string standalone_svg(const Panel& panel);

// The self-contained SVG 1.1 document, written to `out` a panel at a time,
// so that a picture of any number of lines costs the memory of one panel.
// The header comes first but its height (the sum of the panels' heights,
// each fitted to its drawing) is known only at the end: finish() goes back
// and writes it, so `out` must be seekable (a file, a string stream), and
// nothing else may write to it.
class Document {
public:
    explicit Document(std::ostream& out);  // writes the header

    void add(const Panel& p);  // writes the panel below the earlier ones
    // Writes the end of the document and its height; the stream's state
    // tells whether everything was written.
    void finish();

    std::size_t panels() const { return count_; }

private:
    std::ostream& out_;
    std::ostream::pos_type start_;
    std::size_t count_ = 0;
    unsigned long long height_ = 0;  // px of the panels so far: the top of the next
};

// The whole document for the given panels, as Document writes it.
std::string svg_document(const std::vector<Panel>& panels);

}  // namespace quelvint::plot
