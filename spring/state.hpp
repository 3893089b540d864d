// The state of the spring model for a whole run: the parameters of the line
// being processed, the fixed numbers of the model, the values derived from
// each line, the counters of bending-line integrations, and the work vectors
// of the frequency evaluation and the search.
//
// Units: lengths in cm from the hinge (the origin), forces in kp, moments in
// kp*cm.  Angles are read in degrees; inside the model they are radians,
// except the start, end and target angles that BLF, KFIT and FRQ exchange,
// which are in units of ten degrees.  Loads inside the spring routines are
// scaled: a force divided by eir, a moment divided by 5*eir.
//
// One SpringState lives for the whole run.  The routines take it explicitly;
// a test builds a fresh one and has the start-up values at once.
#pragma once

#include <array>

namespace quelvint::fmt {
class Printer;
}

namespace quelvint {

using Vec3 = std::array<double, 3>;
using Vec6 = std::array<double, 6>;
// 3x3 matrix stored by columns: element (i, j), counted from 1, is at
// (i - 1) + 3 * (j - 1).
using Mat3 = std::array<double, 9>;

// One line of leaf.in: the option and fifteen reals, in the order of the
// line.  It is the working copy of the line: ax and fk are converted in
// place, option 3 replaces the second clamp and the load estimates, and the
// search moves the first clamp.
struct SpringInput {
    int iopt = 0;     // 0 stop, 1 evaluate, 2 astatic search, 3 same for a circular arc, 4 as 1
    double xu = 0.0;  // first clamp, cm
    double yu = 0.0;
    double wu = 0.0;  // its angle, degrees ccw from the x axis
    double xo = 0.0;  // second clamp, cm (turns with the boom)
    double yo = 0.0;
    double wo = 0.0;   // its angle, degrees
    double fl = 0.0;   // spring length, cm
    double ax = 0.0;   // axis of sensitivity against the vertical: degrees, then radians
    double fk = 0.0;   // unloaded end-to-end turning: degrees, then radians per segment
    double wi = 0.0;   // width, cm
    double th = 0.0;   // thickness, cm
    double em = 0.0;   // elastic modulus, kp/cm^2
    double xki = 0.0;  // estimated clamp force, kp
    double yki = 0.0;
    double di = 0.0;  // estimated clamp moment, kp*cm
};

// What KFIT keeps from one solve to the next for a warm start: the end point
// of its latest bending line and its latest Jacobian.  Meaningful while iok
// is 1.
struct KfitMemory {
    double xe = 0.0;
    double ye = 0.0;
    double we = 0.0;
    Mat3 jac{};
};

struct SpringState {
    SpringState();  // the start-up values

    SpringInput in;

    // Fixed values, set at start-up in this order.
    int itrace = 0;     // trace switch, off in every run
    double strn = 0.0;  // reciprocal of the permitted bending strain
    double zero = 0.0;
    double half = 0.0;
    double pi4 = 0.0;   // pi/4, as atan2(half, half)
    double rad = 0.0;   // pi/180, as pi4/45
    double eps = 0.0;   // convergence tolerance of the clamp-force solve
    double delt = 0.0;  // difference step of its Jacobian
    int maxblf = 0;     // most BLF calls in one clamp-force solve
    int iok = 0;        // 1 while the latest solve succeeded and may be continued
    double dphi = 0.0;  // boom angle step of the frequency evaluation, rad
    double dxy = 0.0;   // clamp position step of the search, cm
    int nseg = 0;       // segments of the bending line
    int nseg1 = 0;      // full passes of BLF's segment loop
    int nsrch = 0;      // passes left to all searches of the run
    int nblf = 0;       // BLF calls of the current clamp-force solve
    // BLF calls of all earlier solves of the run.  Wider than the other
    // counters so that no run, however long, can overflow it; the report's
    // six columns show asterisks past 999999 either way.
    long long nbtot = 0;

    // Per line, first group.
    double rlim = 0.0;  // least radius the strain limit permits, cm
    double eih = 0.0;   // half the bending stiffness E*I, kp*cm^2
    double eir = 0.0;   // E*I times rad
    double ds = 0.0;    // segment length, cm

    // Per line, second group: scaled starting loads for the solves.
    double xks = 0.0;
    double yks = 0.0;
    double dks = 0.0;

    // Circular arc of option 3.
    double warc = 0.0;   // wu in radians: half the arc's turning
    double chord = 0.0;  // chord from the first clamp to the second, cm

    // Exchanged between the spring routines.
    double rmax = 0.0;  // radii of curvature of the load bending of the latest line, cm
    double rmin = 0.0;
    double wus = 0.0;  // start angle of the bending line, ten degrees

    KfitMemory kfit;

    // Work vectors.
    Vec3 frc{};              // xfrc, yfrc (kp), torq (kp*cm)
    Vec6 res{};              // rmax, rmin, rlim, mass, mass the second way, masslim
    double grid[2][3][2]{};  // [i][k][j]: result k at trial point (i, j)
    Vec3 fav{};
    Vec3 fdx{};
    Vec3 fdy{};

    // The latest frequency evaluation: the solved load at each of its boom
    // angles (+0.02 ... -0.02 rad), and the results of the final report.
    Vec3 solved[5]{};
    double fr2 = 0.0;
    double nlin1 = 0.0;
    double nlin2 = 0.0;

    // Where the trace lines go when itrace is 1 (the console only).
    fmt::Printer* trace = nullptr;
};

// Per-line values derived after the parameter echo: rlim, eih, eir, ds.
void derive_first(SpringState& st);

// Per-line values derived after the spring line (and after the arc set-up of
// option 3): ax and fk converted in place, the scaled estimates.
void derive_second(SpringState& st);

}  // namespace quelvint
