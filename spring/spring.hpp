// The spring routines: the bending line, the turn of the second clamp about
// the hinge, the small linear algebra and the clamp-force solve.
#pragma once

#include "spring/blf.hpp"
#include "spring/model.hpp"

#include <array>

namespace quelvint::fieldio {
class Printer;
}

namespace quelvint::engine {

// BLF: integrates the bending line of spring `sp` from the first clamp for
// the scaled load (xk, yk, d).  The line leaves the clamp at the start angle
// wus (ten degrees), walks 64 segments of sp.ds and turns at each segment
// midpoint by the unloaded increment sp.fk plus the load increment t =
// (moment at the midpoint) * rad * ds.  Returns the end point relative to the
// first clamp, the end angle, cint (the sum of t^2 over ds) and the radii
// rmax = ds/|t|min, rmin = ds/|t|max.  Allocates nothing and checks nothing:
// infinities and NaN run through.
BlfEnd BLF(const Spring& sp, double wus, double xk, double yk, double d);

// BLF_together: the bending lines of `sp` leaving at wus for each of the
// loads (xk, yk, d), advanced together in one loop, each by exactly the
// steps of BLF: ends[i] is BLF(sp, wus, loads[i]...) bit for bit, NaN and
// infinities included.  A line is a chain of dependent sine-cosine pairs;
// the chains of several lines do not wait for one another, so they cost
// little more than one.
std::array<BlfEnd, 3> BLF_together(const Spring& sp, double wus, const std::array<Vec3, 3>& loads);
std::array<BlfEnd, 4> BLF_together(const Spring& sp, double wus, const std::array<Vec3, 4>& loads);

// A clamp position: cm from the hinge, and the angle in ten degrees.
struct Clamp {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
};

// ROT: turns the clamp at (xo, yo), angle wos (ten degrees), by del radians
// about the hinge.  The turned point is placed at the distance ro the caller
// gives; its angle is wos plus the turn in ten degrees.
Clamp ROT(double xo, double yo, double wos, double del, double ro);

// LIN3: solves A x = b (A by columns) by Gauss-Jordan elimination, the pivot
// searched along each row (the first of equal magnitudes wins).  A and b are
// overwritten.  Returns false, with x untouched, when a pivot row holds no
// usable entry (a zero or not-a-number row): the system has no solution.
bool LIN3(Mat3& a, Vec3& b, Vec3& x);

// DSTEP: the damped least-squares step s solving (J^T J + lam I) s = J^T v.
// When that system has no solution, every element of s is NaN.
void DSTEP(const Mat3& jac, const Vec3& v, double lam, Vec3& s);

// What the clamp-force solver keeps for whoever runs a sequence of solves:
// the end point of its latest bending line and its latest Jacobian (for a
// warm start), the permission to start warm, and the call counts.
struct KfitContext {
    double xe = 0.0;  // end point of the latest bending line, relative to the first clamp
    double ye = 0.0;
    double we = 0.0;
    Mat3 jac{};
    // The next solve may continue from xe, ye, we and jac.  Set by a solve
    // that converged, cleared by one that gave up; whoever starts a new
    // sequence of solves clears it.
    bool warm = false;
    int calls = 0;                      // BLF calls of the latest solve
    long long total = 0;                // BLF calls of all solves run in this context
    fieldio::Printer* trace = nullptr;  // the solver's trace lines go to its console; null: no trace
};

enum class KfitOutcome {
    converged,  // the squared mismatch fell to eps^2 or below
    gave_up,    // maxblf BLF calls were made first
};

// KFIT: finds the scaled load (xk, yk, d) for which the bending line of `sp`,
// leaving at wus, ends at the target (xt, yt) relative to the first clamp
// with the angle wt (ten degrees), to within a squared mismatch of eps^2.
// Damped least squares with a forward-difference Jacobian formed only at
// accepted points; the damping factor starts at 1 and grows by 32 per
// rejected step.  The load comes back holding the last trial, converged or
// not; `last` receives that trial's bending line.
KfitOutcome KFIT(const Spring& sp, KfitContext& ctx, double wus, Vec3& load, const Clamp& target, BlfEnd& last);

}  // namespace quelvint::engine
