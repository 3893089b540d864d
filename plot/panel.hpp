// What one panel of the picture shows of a suspension, made from the
// public library's types: the suspension, its evaluation and, for a
// searched one, its search.
#pragma once

#include "quelvint/quelvint.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quelvint::plot {

// The least distance between the spring's bending line and the hinge's
// axis that a suspension can be built with, cm.  The hinge is a pair of
// crossed flexures or a pivot some millimetres across, and the bending line
// is the middle of a spring of thickness th: a line nearer than 2 mm to the
// axis runs into the hinge's own parts, or needs it to be unusually small.
inline constexpr double min_hinge_clearance = 0.2;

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
    int line = 0;    // the panel's number, from 1 (the processed line of leaf.in)
    int option = 0;  // of that line: 1 evaluation, 2 astatic search, 3 the same of a circular spring, 4 evaluation
    bool solved = false;                        // the final clamp-force solves converged
    Point first, second;                        // clamps at the central boom angle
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

}  // namespace quelvint::plot
