// quelvint: the hinge clearance, the least distance between the hinge (the
// origin) and a spring's bending lines, taken over the segments between their
// points.  The workshop's readouts take it over a model's lines
// (workshop::hinge_clearance), the picture over the lines it draws: one
// rule, one least figure.  Units as in quelvint.hpp (cm, rad).
#pragma once

#include "quelvint/quelvint.hpp"

#include <span>
#include <vector>

namespace quelvint {

struct HingeClearance {
    bool found = false;                       // false: no line has a finite segment (the evaluation failed)
    double distance = 0.0;                    // cm
    Point nearest;                            // the point of the bending line nearest the hinge
    double boom_angle = 0.0;                  // rad, of that line
    bool succeeded() const { return found; }  // the results' one predicate (found: its older name)
};

// The least hinge clearance a suspension is built with by default, cm: the
// hinge is a pair of crossed flexures or a pivot some millimetres across.
inline constexpr double default_min_clearance = 0.2;

// A bending line at the boom angle it was solved at.
struct BoomLine {
    double boom_angle = 0.0;  // rad
    std::vector<Point> points;
};

// The least distance over the lines, in their order: a later line or segment
// is taken only when it is nearer.  Segments with a point that is not finite
// are passed over.
HingeClearance nearest_to_hinge(std::span<const BoomLine> lines);

}  // namespace quelvint
