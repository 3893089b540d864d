// The analysis of one suspension: its frequency evaluation, the circular-arc
// set-up of option 3 and the astatic search.  Nothing here writes a text
// except the solver's trace, when a trace handle is given.
#pragma once

#include "spring/spring.hpp"

#include <array>
#include <vector>

namespace quelvint::fieldio {
class Printer;
}

namespace quelvint::engine {

// The clamps of one evaluation: the first fixed to the frame, the second on
// the boom at its central position; cm and degrees.
struct Geometry {
    double xu = 0.0, yu = 0.0, wu = 0.0;
    double xo = 0.0, yo = 0.0, wo = 0.0;
};

// What FRQ finds.  On a failed solve every figure is zero and `failed` is
// the index (0 ... 4) of the boom angle whose solve gave up; `solved` holds
// the loads of the angles solved before it.
struct FrqResult {
    int failed = -1;     // -1: every solve converged
    double fr2 = 0.0;    // squared free frequency at the central angle, 1/s^2
    double nlin1 = 0.0;  // its derivative with respect to the mass position, 1/(s^2 cm)
    double nlin2 = 0.0;  // its second derivative, 1/(s^2 cm^2)
    Vec3 frc{};          // xfrc, yfrc (kp), torq (kp*cm) at the central angle
    double rmax = 0.0;   // radii of curvature of the load bending at the central angle, cm
    double rmin = 0.0;
    double mass = 0.0;             // weight from the clamp load, kp
    double mass_energy = 0.0;      // weight from the spring energy, kp
    std::array<Vec3, 5> solved{};  // the scaled load at each boom angle, +0.02 ... -0.02 rad
    bool converged() const { return failed < 0; }
};

// FRQ: evaluates the suspension of spring `sp` with clamps `g`, ro the
// second clamp's distance from the hinge, and the mass at `arm` cm from the
// hinge.  The second clamp is turned with the boom to +0.02, +0.01, 0,
// -0.01, -0.02 rad; at each angle KFIT finds the clamp load, starting from
// `load`, which comes back holding the latest solution (or the last trial of
// a solve that failed).  From the five spring energies, with the weight that
// balances the spring at the central angle added as potential, it forms the
// squared frequency and its derivatives.  It returns at the first solve that
// fails.  The solves run in `ctx`, warm from one angle to the next.
FrqResult FRQ(const Spring& sp, KfitContext& ctx, const Geometry& g, double ro, Vec3& load, double arm);

// The squared frequency and its derivatives from the five spring energies
// ep (+0.02 ... -0.02 rad), the last steps of FRQ.  ep is overwritten with
// the total potential.
struct EnergyResult {
    double fr2 = 0.0, nlin1 = 0.0, nlin2 = 0.0;
    double mass_energy = 0.0;  // kp
};
EnergyResult frq_from_energies(double ax, double arm, double (&ep)[5]);

// Option 3: the spring is a circular arc of length fl from the first clamp,
// turning through 2*wu.  Its chord, from the first clamp to the second, cm.
double arc_chord(const SpringInput& in);
// The input with the second clamp and the load estimates of the arc under a
// pure moment.
SpringInput arc_setup(const Spring& sp, const SpringInput& in);

// The frequency evaluation that closes every line: at the clamps of `in`,
// the solves started cold from `load` (the line's estimate, or what a search
// carried).
FrqResult final_evaluation(const Spring& sp, const SpringInput& in, Vec3& load, double arm, long long& calls,
                           fieldio::Printer* trace);

// The trial results of one search pass: [i][k][j] is result k (fr2, nlin1,
// nlin2) at the trial point (i, j), i along x and j along y, 0 low, 1 high.
using SearchGrid = std::array<std::array<std::array<double, 2>, 3>, 2>;

struct StepResult {
    Vec3 fav{}, fdx{}, fdy{};   // means and slopes of fr2, nlin1, nlin2 over the square
    double xu = 0.0, yu = 0.0;  // the clamp after the step
    bool step_taken = false;    // false: no slopes, or a step that is not finite
    bool more = false;          // the tolerance wants another pass
};

// One search pass after its four evaluations: means and slopes from the
// corner values, the damped Newton step of (xu, yu) towards fr2 = target_fr2
// and nlin1 = 0 in the linear model, and the tolerance test on the means of
// the pass taken from the target.
StepResult search_step(const SearchGrid& grid, double xu, double yu, double target_fr2 = 0.0);

// The four evaluations of one pass about (xu, yu).  For an arc (`arc`), the
// second clamp moves with each trial point and lies at its chord; the
// moved second clamp of the last trial is left in `in`.  `load` carries from
// trial to trial; the solves start cold at the pass's first trial.
SearchGrid search_grid(const Spring& sp, SpringInput& in, bool arc, double chord, double xu, double yu, Vec3& load,
                       double arm, long long& calls, fieldio::Printer* trace);

// The header of the solver's trace lines, written to the console before each
// traced evaluation.
void trace_heading(fieldio::Printer& out);

}  // namespace quelvint::engine
