// The fixed numbers of the spring model, and the spring of one line.
//
// Units: lengths in cm from the hinge (the origin), forces in kp, moments in
// kp*cm.  Angles are read in degrees; inside the model they are radians,
// except the start, end and target angles that BLF, KFIT and FRQ exchange,
// which are in units of ten degrees.  Loads inside the spring routines are
// scaled: a force divided by eir, a moment divided by 5*eir.
#pragma once

#include <array>
#include <numbers>

namespace quelvint::engine {

using Vec3 = std::array<double, 3>;
// 3x3 matrix stored by columns: element (i, j), counted from 1, is at
// (i - 1) + 3 * (j - 1).
using Mat3 = std::array<double, 9>;

namespace model {

inline constexpr double strn = 280.0;  // reciprocal of the permitted bending strain
// pi/4 and pi/180.  The quarter of pi is the one atan2(0.5, 0.5) gives, the
// correctly rounded value; the degree follows from it by one division.
inline constexpr double pi4 = std::numbers::pi / 4.0;
inline constexpr double rad = pi4 / 45.0;
inline constexpr double eps = 1e-10;    // convergence tolerance of the clamp-force solve
inline constexpr double delt = 1e-4;    // difference step of its Jacobian
inline constexpr int maxblf = 333;      // most BLF calls in one clamp-force solve
inline constexpr double dphi = 0.01;    // boom angle step of the frequency evaluation, rad
inline constexpr double dxy = 0.01;     // clamp position step of the search, cm
inline constexpr int nseg = 64;         // segments of the bending line
inline constexpr int nseg1 = nseg - 1;  // full passes of BLF's segment loop
inline constexpr int nsrch = 17;        // search passes of a whole run

}  // namespace model

// One line of leaf.in as read: the option and fifteen reals, in the order of
// the line and in its units.
struct SpringInput {
    int iopt = 0;     // 0 stop, 1 evaluate, 2 astatic search, 3 same for a circular arc, 4 as 1
    double xu = 0.0;  // first clamp, cm
    double yu = 0.0;
    double wu = 0.0;  // its angle, degrees ccw from the x axis
    double xo = 0.0;  // second clamp, cm (turns with the boom)
    double yo = 0.0;
    double wo = 0.0;   // its angle, degrees
    double fl = 0.0;   // spring length, cm
    double ax = 0.0;   // axis of sensitivity against the vertical, degrees
    double fk = 0.0;   // unloaded end-to-end turning, degrees
    double wi = 0.0;   // width, cm
    double th = 0.0;   // thickness, cm
    double em = 0.0;   // elastic modulus, kp/cm^2
    double xki = 0.0;  // estimated clamp force, kp
    double yki = 0.0;
    double di = 0.0;  // estimated clamp moment, kp*cm
};

// The spring of one line: what the routines read and never write.  The
// derived values depend only on the spring itself (length, section,
// modulus, curvature, axis), not on where its clamps are.
struct Spring {
    double rlim = 0.0;  // least radius the strain limit permits, cm
    double eih = 0.0;   // half the bending stiffness E*I, kp*cm^2
    double eir = 0.0;   // E*I times rad
    double ds = 0.0;    // segment length, cm
    double ax = 0.0;    // axis of sensitivity, radians
    double fk = 0.0;    // unloaded turning per segment, radians
};

Spring make_spring(const SpringInput& in);

// The load estimate of a line, scaled for the spring routines.
Vec3 scaled_estimate(const Spring& sp, const SpringInput& in);

}  // namespace quelvint::engine
