// The crossed flexure as it is loaded: each strip an elastica clamped in the
// frame and in the boom (the clamp-load solve of solve.hpp), the boom held
// by the strips against the force the hinge carries.
#pragma once

#include "physical/solve.hpp"

#include <array>
#include <string>

namespace quelvint::physical::detail {

// The strips of a crossed flexure, solved with the boom turned by `a` about
// the hinge axis and shifted by what the strips let it: the boom's
// reference point (the crossing, on the hinge axis at the central
// position) moves by `shift` until the strips' forces on the boom add up to
// the force the hinge carries, (hx, hy) kp in the frame's axes.  The
// strips are straight and relaxed at the central position, frame ends
// fixed, boom ends turning and shifting with the boom; they stretch by
// N L/(E A).  The reduced potential of the pivot, Pi(a) = the strips'
// energy + (hx, hy) . shift (the force held as a dead load: its work on
// the boom's shift), has Pi'(a) = -torque (the strips' torque on the boom
// about the reference point), and its higher derivatives are the pivot's
// stiffness and the terms it adds to V''' and V''''.
struct Pivot {
    bool ok = false;
    std::string message;         // why not, naming the strip
    double torque = 0.0;         // the strips' torque on the boom, kp*cm
    double stiffness = 0.0;      // Pi''(a), kp*cm/rad
    double third = 0.0;          // Pi'''(a), kp*cm/rad^2
    double third_error = 0.0;    // its differences' estimated error, kp*cm/rad^2
    double fourth = 0.0;         // Pi''''(a), kp*cm/rad^3
    double shift[2] = {0, 0};    // the reference point's displacement at a, cm, frame axes
    double shift2[2] = {0, 0};   // its second derivative against a over 2: cm/rad^2
    double tension[2] = {0, 0};  // axial force of one strip of each direction at a, kp (negative: compression)
    int integrations = 0;
};

// The strips' modulus `modulus` (E, or the plate modulus the caller takes);
// with `derivatives` the third and fourth derivatives and shift2 too (from
// the pivot solved at a +- h and a +- h/2, extrapolated in h^2).  A strip pushed past its buckling load, or
// one that has no stable line, is a failure naming it.
Pivot solve_pivot(const CrossedFlexure& f, double modulus, double a, double hx, double hy, const elastica::Scheme& sc,
                  int max_newton, bool derivatives);

// The direction of the strips of one set, rad in the frame at the central
// position: orientation + 45 degrees (set 0) or - 45 degrees (set 1).
double strip_direction(const CrossedFlexure& f, int set);
// The strips of each set (they alternate between the two directions).
inline int strips_of_set(const CrossedFlexure& f, int set) { return set == 0 ? (f.strips + 1) / 2 : f.strips / 2; }
// "the strip at orientation + 45 degrees", for messages.
std::string strip_name(int set);

}  // namespace quelvint::physical::detail
