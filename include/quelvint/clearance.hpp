// quelvint: the hinge clearance, the least distance between the hinge (the
// origin) and a spring's bending lines, taken over the segments between their
// points, and the clearance to a crossed flexure's strips.  The workshop's
// readouts take them over a model's lines (workshop::hinge_clearance,
// workshop::flexure_clearance), the picture over the lines it draws: one
// rule, one least figure each.  Units as in quelvint.hpp (cm, rad).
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

// ---------------------------------------------------------------------------
// The clearance to a crossed flexure's strips.

// A straight piece, cm.
struct Segment {
    Point a, b;
};

// The angle at which a crossed flexure's two strips cross at the hinge axis,
// degrees: each lies at half of it either side of the flexure's orientation
// (physical::CrossedFlexure::orientation, from the boom's direction).
inline constexpr double flexure_crossing = 90.0;

// The least distance between the spring's bending line and a flexure's
// strips that a suspension can be built with, cm: a line nearer than 0.5 mm
// to a strip leaves no room for the spring's half thickness, the strip's and
// the play of assembly.
inline constexpr double default_min_flexure_clearance = 0.05;

// The strips of a crossed flexure in a side view at the central boom
// position (the boom along +x), cm: each of its free length, from its
// frame's end to its boom's end, crossing the hinge axis at `crossing` of
// its length from the frame's end, its boom's end at orientation +-45
// degrees.  Two for two strips or more (more strips than two lie over these
// two in a side view), one for one, none with a free length that is not
// positive and finite.
std::vector<Segment> flexure_strip_segments(const physical::CrossedFlexure& f);

struct FlexureClearance {
    bool found = false;       // false: no strip, or no line has a finite segment
    double distance = 0.0;    // cm
    Point nearest;            // the point of the bending line nearest a strip
    Point on_strip;           // the point of the strip nearest it
    double boom_angle = 0.0;  // rad, of that line
};

// The least distance between the lines (segments between their points) and
// the strips, in the lines' order as nearest_to_hinge takes them; 0 where a
// line crosses a strip.  The strips stay where they are at the central
// position for every line: at +-0.02 rad their ends move by a hundredth of
// a millimetre.
FlexureClearance nearest_to_strips(std::span<const BoomLine> lines, std::span<const Segment> strips);

}  // namespace quelvint
