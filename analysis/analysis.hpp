// The analysis of one suspension: its frequency evaluation, the circular-arc
// set-up of option 3, the astatic search and the final report.
#pragma once

#include "spring/state.hpp"

namespace quelvint::fmt {
class Printer;
}

namespace quelvint {

// FRQ: evaluates the suspension with the first clamp at (xu, yu), angle wu,
// and the second at (xo, yo), angle wo (degrees), ro its distance from the
// hinge.  The second clamp is turned with the boom to +0.02, +0.01, 0, -0.01,
// -0.02 rad; at each angle KFIT finds the clamp load, starting from (xk, yk,
// d), which come back holding the latest solution.  From the five spring
// energies, with the weight that balances the spring at the central angle
// added as potential, it forms:
//   fr2    squared free frequency at the central angle, 1/s^2
//   nlin1  its first derivative with respect to the mass position, 1/(s^2 cm)
//   nlin2  its second derivative, 1/(s^2 cm^2)
//   frc    xfrc, yfrc (kp), torq (kp*cm) at the central angle
//   res    rmax, rmin (cm), -, mass from the clamp load, mass from the
//          energy (kp), -   (elements 3 and 6 are the caller's)
// The mass sits at 5 cm from the hinge.  When a solve fails (st.iok = 0) it
// returns at once with every output zero.
void FRQ(SpringState& st, double xu, double yu, double wu, double xo, double yo, double wo, double& fr2, double& nlin1,
         Vec3& frc, Vec6& res, double& nlin2, double& xk, double& yk, double& d, double ro);

// The squared frequency and its derivatives from the five spring energies
// ep (+0.02 ... -0.02 rad), the last steps of FRQ.  ep is overwritten with
// the total potential; res(5) receives the mass from the energy.
void frq_from_energies(const SpringState& st, double (&ep)[5], double& fr2, double& nlin1, double& nlin2, Vec6& res);

// Option 3: the spring is a circular arc of length fl from the first clamp,
// turning through 2*wu.  Replaces xo, yo, wo and the load estimates by those
// of the arc under a pure moment, and writes the notice that says so.
void arc_setup(SpringState& st, fmt::Printer& out);

// Options 2 and 3: the damped Newton search of the first clamp for fr2 = 0
// and nlin1 = 0, writing its heading and one line per pass.
void astatic_search(SpringState& st, fmt::Printer& out);

// One search pass after its four evaluations: means and slopes from the
// corner values in st.grid, the search line, the damped step of (xu, yu).
// Returns whether another pass is wanted by the tolerance (the budget is the
// caller's).
bool search_step(SpringState& st, fmt::Printer& out);

// Every option: the evaluation at the final clamp position and the report
// block, ending with the count of all BLF calls of the run.
void final_report(SpringState& st, fmt::Printer& out);

}  // namespace quelvint
