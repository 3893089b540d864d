// What one panel of the picture shows of a suspension, made from the
// public library's types: the suspension, its evaluation, for a searched
// one its search, and perhaps the instrument's parts.
#pragma once

#include "quelvint/clearance.hpp"  // the least hinge clearance
#include "quelvint/quelvint.hpp"   // and the Instrument type alone: the picture evaluates nothing of it

#include <optional>
#include <string>
#include <vector>

namespace quelvint::plot {

// The least distance between the spring's bending line and the hinge's
// axis that a suspension can be built with, cm: the workshop's
// (default_min_clearance, quelvint/clearance.hpp).  The hinge is a pair of crossed
// flexures or a pivot some millimetres across, and the bending line is the
// middle of a spring of thickness th: a line nearer than 2 mm to the axis
// runs into the hinge's own parts, or needs it to be unusually small.
inline constexpr double min_hinge_clearance = default_min_clearance;
// With a crossed flexure drawn, the clearance is measured to its strips:
// the library's least (default_min_flexure_clearance, quelvint/clearance.hpp).
inline constexpr double min_flexure_clearance = default_min_flexure_clearance;

// The angle at which a drawn crossed flexure's two strips cross at the
// hinge axis, degrees (quelvint/clearance.hpp).
using quelvint::flexure_crossing;

// What a search of the first clamp did, for the picture.
struct SearchTrace {
    std::vector<Point> passes;  // the first clamp at the start of each pass; the first is where it started
    Point end;                  // where the search left it
    SearchStop stop = SearchStop::converged;
    bool arc = false;     // the spring kept a circular arc, the second clamp moving with the first
    Point second_offset;  // with `arc`: the second clamp from the first, the same at every pass
};

// What one panel shows, in cm from the hinge.
struct Panel {
    int line = 0;         // the panel's number, from 1 (the processed line of leaf.in)
    int option = 0;       // of that line: 1 evaluation, 2 astatic search, 3 the same of a circular spring, 4 evaluation
    bool solved = false;  // the final clamp-force solves converged
    Point first, second;  // clamps at the central boom angle
    double wu = 0.0, wo = 0.0;                  // their angles, degrees
    double boom = 0.0;                          // boom angle from the x axis, radians
    double ax_degrees = 0.0;                    // axis of sensitivity against the vertical
    double mass_arm = 5.0;                      // the mass on the boom, cm from the hinge
    std::vector<Point> spring;                  // bending line at the central angle
    std::vector<Point> spring_up, spring_down;  // at the outermost boom angles, +0.02 and -0.02 rad
    Point second_up, second_down;               // the second clamp turned with them
    double fr2 = 0.0, nlin1 = 0.0;
    // fr^2 as the report prints it (three decimals: 0.003 for a 20 s
    // suspension, and for a 22 s one), for a picture beside its report;
    // otherwise to four significant digits (0.002500 and 0.002066).
    bool fr2_as_report = false;
    double mass1 = 0.0, mass2 = 0.0;
    double rmin = 0.0, rlim = 0.0;
    double xfrc = 0.0, yfrc = 0.0, torq = 0.0;
    // The spring's dimensions that are not positive ("thickness", ...), for
    // a line no real spring can have; empty otherwise.
    std::vector<std::string> not_positive;
    std::optional<SearchTrace> search;  // options 2 and 3
    // The instrument's parts, drawn to scale: the crossed flexure's strips
    // or the hinge's stiffness, the mass's body, the boom's centre of
    // gravity.  Without it the panel is the legacy picture.
    std::optional<physical::Instrument> instrument;
    // Lines of figures the caller made with the physical model ("period
    // (physical) = 14.01 s"), set in a column of their own as given.
    std::vector<std::string> physical_figures;
};

// The panel of an evaluated suspension: `s` is the geometry `e` evaluated.
// The bending lines are integrated again, by the library's bending_line(),
// at the loads the evaluation solved for.
Panel make_panel(const Suspension& s, const Evaluation& e, int number = 1, int option = 1);
// The same with the path of the search that found `s` (its end, evaluated
// as `e`), of the first clamp alone or, with Shape::circular_arc, of the
// spring kept a circular arc.
Panel make_panel(const Suspension& s, const Evaluation& e, const SearchResult& search, Shape shape, int number,
                 int option);

// A straight piece of a drawing, cm.
using quelvint::Segment;

// The strips of the panel's crossed flexure as drawn, cm: the library's
// flexure_strips (quelvint/clearance.hpp) at the central boom angle; none
// without a flexure.
std::vector<Segment> flexure_strips(const Panel& p);

// The least distance between the hinge and the three bending lines of a
// panel (segments between their points), cm, and where it is: to the hinge
// axis, or, with a crossed flexure drawn, to its strips (the library's
// nearest_to_strips: the strips at the central boom angle for all three
// lines).  `found` is false when no line has a finite
// segment (a failed solve draws none).  The clearance to the axis is the
// workshop's (nearest_to_hinge of quelvint/clearance.hpp, over the lines the
// panel draws): the figure the page's readouts, Python and the design tool print.
struct Clearance {
    bool found = false;
    double distance = 0.0;    // cm
    Point nearest;            // the point of the bending line nearest the hinge
    double boom_angle = 0.0;  // of that line, rad: +0.02, 0 or -0.02
    Point part;               // the point of the hinge nearest it: the axis, or on a strip
    bool to_flexure = false;  // measured to the flexure's strips
    double least() const { return to_flexure ? min_flexure_clearance : min_hinge_clearance; }
    bool too_close() const { return found && distance < least(); }
};
// What the picture draws: the clearance to the strips of a crossed flexure
// drawn, else axis_clearance().
Clearance hinge_clearance(const Panel& p);
// The clearance to the hinge axis, with or without a flexure.
Clearance axis_clearance(const Panel& p);

}  // namespace quelvint::plot
