// The spring routines: the bending line, the turn of the second clamp about
// the hinge, the small linear algebra and the clamp-force solve.
#pragma once

#include "spring/state.hpp"

namespace quelvint {

// BLF: integrates the bending line from the first clamp for the scaled load
// (xk, yk, d).  The line leaves the clamp at the start angle st.wus, walks
// 64 segments of st.ds and turns at each segment midpoint by the unloaded
// increment st.in.fk plus the load increment t = (moment at the midpoint) *
// rad * ds.  Returns the end point (xe, ye), relative to the first clamp, in
// cm; the end angle we in ten degrees; cint, the sum of t^2 divided by ds.
// Leaves rmax = ds/|t|min and rmin = ds/|t|max in the state and counts the
// call in st.nblf.  Allocates nothing and checks nothing: infinities and NaN
// run through.
void BLF(SpringState& st, double xk, double yk, double d, double& xe, double& ye, double& we, double& cint);

// ROT: turns the clamp at (xo, yo), angle wos (ten degrees), by del radians
// about the hinge.  The turned point is placed at the distance ro the caller
// gives; its angle is wos plus the turn in ten degrees.
void ROT(const SpringState& st, double xo, double yo, double wos, double del, double& xr, double& yr, double& wr,
         double ro);

// LIN3: solves A x = b (A by columns) by Gauss-Jordan elimination, the pivot
// searched along each row (the first of equal magnitudes wins).  A and b are
// overwritten.  Returns false, with x untouched, when a pivot row holds no
// usable entry (a zero or not-a-number row): the system has no solution.
bool LIN3(Mat3& a, Vec3& b, Vec3& x);

// DSTEP: the damped least-squares step s solving (J^T J + lam I) s = J^T v.
// When that system has no solution, every element of s is NaN.
void DSTEP(const Mat3& jac, const Vec3& v, double lam, Vec3& s);

// KFIT: finds the scaled load (xk, yk, d) for which the bending line ends at
// (xt, yt), relative to the first clamp, with the angle wt (ten degrees),
// to within a squared mismatch of eps^2.  Damped least squares with a
// forward-difference Jacobian formed only at accepted points; the damping
// factor starts at 1 and grows by 32 per rejected step.  With st.iok = 1 it
// continues from the end point and Jacobian its previous solve left.
// Outcome: st.iok = 1 converged, 0 gave up at maxblf BLF calls.  cint is that
// of the last BLF call.  At entry the previous solve's calls are added to
// st.nbtot; this solve's calls are in st.nblf.
void KFIT(SpringState& st, double& xk, double& yk, double& d, double xt, double yt, double wt, double& cint);

}  // namespace quelvint
