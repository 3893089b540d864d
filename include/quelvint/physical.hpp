// quelvint physical model: the suspension of quelvint.hpp solved as the
// continuous elastica to machine precision, with the instrument's own parts.
//
// The legacy evaluation (evaluate() in quelvint.hpp) integrates the bending
// line in 64 segments, fits the clamp load to 1e-10 and takes the stiffness
// as a +-0.01 rad difference quotient of the spring energy.  Near the
// astatic point the net stiffness is a small difference of two large terms,
// so each of these approximations moves fr2 by tens of per cent.  This
// model integrates the continuous bending line with a high-order
// extrapolation scheme, solves the clamp load by Newton's method on the
// exact Jacobian of that integration (forward-mode derivatives), and takes
// the stiffness and its derivatives along the boom's path from Taylor
// coefficients of the solution, not from differences.  Every figure
// carries an error estimate.  docs/physical-model.md has the methods.
//
// With every part of Instrument left at its default the model is the legacy
// suspension itself in its continuum limit: a point mass at mass_arm, no
// hinge stiffness, a massless spring of modulus em, g = 981 cm/s^2.
//
// Units are quelvint.hpp's: lengths cm, angles degrees in a Suspension and
// radians for boom angles, forces kp, moments kp*cm, modulus kp/cm^2, fr2
// in 1/s^2.  One kp is the weight of 1 kg under standard gravity,
// 980.665 cm/s^2 (9.80665 N); a body of m kg weighs m*g/980.665 kp at the
// local gravity g.  Masses of bodies are given in g, moments of inertia in
// kg*cm^2, densities in g/cm^3.
//
// The instrument's parts, the materials and the numeric options are in
// quelvint/instrument.hpp, which quelvint.hpp includes too: the library's
// model switch (ModelOptions) carries them.
//
// Every function is pure: no state between calls, safe on many threads.
#pragma once

#include <quelvint/instrument.hpp>
#include <quelvint/quelvint.hpp>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::physical {

// Standard gravity, the definition of the kilopond: cm/s^2.
inline constexpr double standard_gravity = 980.665;

// ---------------------------------------------------------------------------
// The evaluation.

enum class Status {
    converged,
    solve_failed,  // the clamp-load solve found no bending line ending in the second clamp
    invalid,       // a length, width, thickness, modulus or arm that is not positive, a value not finite,
                   // the axis at or past the horizontal (|ax + boom angle| >= 90 degrees)
    unstable,      // every bending line found has a conjugate point: with the boom held it would snap to
                   // another shape (message: where the point lies along the spring)
    no_weight,     // the balance asks for a negative weight at the arm (the figures are kept; the message
                   // gives the weight)
};
const char* to_string(Status);
inline constexpr std::array<EnumName<Status>, 5> status_names = {{{Status::converged, "converged"},
                                                                  {Status::solve_failed, "solve_failed"},
                                                                  {Status::invalid, "invalid"},
                                                                  {Status::unstable, "unstable"},
                                                                  {Status::no_weight, "no_weight"}}};
constexpr const auto& names_of(Status) { return status_names; }

// Estimated absolute errors of the figures: the integration's (the change
// from the scheme at half the steps, scaled by its order) plus the rounding
// of the stiffness's cancellation.
struct Errors {
    double fr2 = 0.0;    // 1/s^2
    double nlin1 = 0.0;  // 1/(s^2 cm)
    double mass = 0.0;   // kp
    double rmin = 0.0;   // cm
};

struct Result {
    Status status = Status::converged;
    std::string message;  // what failed, when not converged

    // The small-amplitude figures at the central boom position, meant as the
    // legacy Evaluation's: fr2 = stiffness / inertia / (2 pi)^2, 1/s^2
    // (negative: unstable); nlin1 = d fr2/dz and nlin2 = d^2 fr2/dz^2 along
    // the mass's path z = -mass_arm * boom angle (the legacy sign), with the
    // weight held fixed; in 1/(s^2 cm) and 1/(s^2 cm^2).
    double fr2 = 0.0;
    double nlin1 = 0.0;
    double nlin2 = 0.0;

    // The weight at mass_arm that holds the boom at the central position,
    // kp: from the torque of the clamp load, and from the derivative of the
    // potential (the two agree to the integration's accuracy).
    double mass = 0.0;
    double mass_energy = 0.0;

    // The net stiffness V'' about the hinge, kp*cm/rad, and its parts: the
    // spring's (elastic, and its own weight), the weights' (the second
    // derivative of the mass's and the boom's gravity potential), the hinge's.
    double stiffness = 0.0;
    double spring_stiffness = 0.0;
    double gravity_stiffness = 0.0;
    double hinge_stiffness = 0.0;
    double stiffness_energy = 0.0;  // V'' from the energy's own Taylor coefficient (a check)
    double inertia = 0.0;           // about the hinge, kg*cm^2: mass, its own, boom, spring
    double spring_inertia = 0.0;    // the spring's share: its points move with the boom, kg*cm^2

    // Load of the first clamp on the spring at the central position (the
    // legacy xfrc, yfrc, torq), kp and kp*cm.
    double xfrc = 0.0, yfrc = 0.0, torq = 0.0;

    // Radii of curvature of the load bending, cm (rmax infinite when the
    // bending moment passes through zero), and the strain limit's radius.
    double rmax = 0.0, rmin = 0.0, rlim = 0.0;
    double masslim = 0.0;  // mass * (rmin/rlim)^3, kp (exact for a massless spring)

    double spring_weight = 0.0;  // kp
    double boom_weight = 0.0;    // kp
    // The force of the hinge on the boom at the central position, kp: what
    // the hinge carries, (mass + boom + spring) weight up less the first
    // clamp's force.  flexure_load = |hinge force| / strips * L^2 / (E I) of
    // the flexure's strips: the unloaded flexure stiffness holds while it is
    // small against 1 (0 without a flexure).
    double hinge_x = 0.0, hinge_y = 0.0;
    double flexure_load = 0.0;
    // With a loaded flexure, the shift of the boom's point on the hinge axis
    // (the strips' crossing at the central position) as the boom turns, per
    // rad^2 of its turn about the position evaluated, cm/rad^2 in the
    // frame's axes (the shift at a turn t is about t^2 times it); 0 otherwise.
    double pivot_shift_x = 0.0, pivot_shift_y = 0.0;

    Errors error;
    double residual = 0.0;  // end mismatch of the final solve (cm, rad)
    int newton_iterations = 0;
    int integrations = 0;  // bending-line integrations made (each with its derivatives)
    int steps = 0;         // the integration steps the figures were made with

    bool succeeded() const { return status == Status::converged; }  // the results' one predicate
    bool converged() const { return succeeded(); }                  // the same (its older name)
    std::optional<double> period() const;                           // 1/sqrt(fr2), s; none unless fr2 > 0
    double strain_margin() const { return rmin / rlim; }
    bool overstrained() const { return converged() && rmin < rlim; }
};

// The plate switch forced against the members' proportions (plate = True or
// False where the spring's Searle parameter at the central position gives
// a modulus farther than a tenth of the gap from the one forced, or the
// flexure's strips, straight there and so beams, taken as plates), in
// words, each with the figure and the remedy; none with
// Instrument::plate_by_proportions.
std::vector<std::string> plate_warnings(const Suspension& s, const Instrument& in, const Options& o = {});

// The physical evaluation: a pure function of its arguments.  The solves
// start from the load estimate (xki, yki, di), but no figure depends on it
// beyond rounding: the solve runs to machine precision.
Result evaluate(const Suspension& s, const Instrument& in = {}, const Options& o = {});

// The same with the boom turned by `boom_angle` rad from its central
// position (positive raises the mass) and at rest there: the second clamp
// turned about the hinge, the mass and the boom turned with it (the
// weights' potential at ax + boom_angle), the spring's own weight along the
// frame's down.  The hinge holds the torque -k*boom_angle (k the hinge
// stiffness and the flexure's, none at the central position), so that
// `mass` is the weight at mass_arm that holds the boom at rest there,
//   mass = (tau - k*boom_angle - boom's moment) / (mass_arm*cos(ax + boom_angle))
// with tau the spring's torque on the boom; fr2, nlin1, nlin2, the stiffness
// and the inertia are those of that position with that weight, the clamp
// load and the hinge's force in the frame's axes.  At boom_angle 0 it is
// evaluate(s, in, o) bit for bit.  A boom angle that is not finite is
// invalid.
Result evaluate_turned(const Suspension& s, double boom_angle, const Instrument& in = {}, const Options& o = {});

// evaluate_turned with the solves started from `load` first, by Newton's
// steps: a neighbour's solved clamp load (xfrc, yfrc in kp, torq in kp*cm,
// as its Result gives them: a sweep's previous point); should they end in
// no stable line, the solves start as evaluate_turned's do, from the load
// estimate of s among others.  A start changes the iterations, not the
// answer: where both end on the same bending line the figures are
// evaluate_turned's to the solve's tolerance (its rounding, well within
// the error estimates).
Result evaluate_from(const Suspension& s, const std::array<double, 3>& load, double boom_angle = 0.0,
                     const Instrument& in = {}, const Options& o = {});

// The result in the legacy Evaluation's form, for whatever consumes one
// (period_mismatch, the design steps), marked as this model's (`model` is
// Model::physical; the library adds its own figures, `physical`): fr2,
// nlin1, nlin2, the clamp load, the radii, the masses, the second clamp and
// ax of `s`; blf_calls counts the integrations.  A result that is not converged becomes solve_failed at
// the central angle with every figure zero but rlim, as a failed legacy
// evaluation.  `loads` stay zero: draw the line with physical::bending_line.
Evaluation to_evaluation(const Suspension& s, const Result& r);

// The spring's bending line at boom angle `boom_angle` (rad): `points`
// points evenly along it, cm from the hinge.  Empty when the solve fails.
std::vector<Point> bending_line(const Suspension& s, const Instrument& in = {}, double boom_angle = 0.0,
                                int points = 65, const Options& o = {});

// ---------------------------------------------------------------------------
// Period against amplitude.

struct AmplitudePoint {
    double amplitude = 0.0;   // release displacement of the mass along its path, cm (positive: up)
    double other_turn = 0.0;  // where the swing turns on the other side, cm
    double period = 0.0;      // s; NaN when the potential has no well there
};

// The free oscillation of the boom with the weight fixed at its balanced
// value: released from rest at each amplitude, the period of the swing in
// the potential along the travel (the spring solved exactly at Chebyshev
// nodes across it), with the inertia of the central position.
std::vector<AmplitudePoint> period_vs_amplitude(const Suspension& s, std::span<const double> amplitudes_cm,
                                                const Instrument& in = {}, const Options& o = {});

// ---------------------------------------------------------------------------
// Temperature.

struct Thermal {
    double modulus_tc = 0.0;        // (1/E) dE/dT of the spring, 1/K
    double spring_expansion = 0.0;  // 1/K: length, width, thickness of the spring
    double frame_expansion = 0.0;   // 1/K: the clamps' positions and the boom
};
// From the spring's material and the frame's.
Thermal thermal(const Material& spring, const Material& frame);

// What ends a side of the temperature window.
enum class WindowLimit {
    none,    // nothing: the window reaches max_kelvin
    travel,  // the boom's rest position leaves +-travel at the mass
    period,  // the period leaves +-10 %
    tips,    // no rest position, or no solve, there
};
inline constexpr std::array<EnumName<WindowLimit>, 4> window_limit_names = {{{WindowLimit::none, "none"},
                                                                             {WindowLimit::travel, "travel"},
                                                                             {WindowLimit::period, "period"},
                                                                             {WindowLimit::tips, "tips"}}};
constexpr const auto& names_of(WindowLimit) { return window_limit_names; }
inline const char* to_string(WindowLimit l) { return name_in(names_of(l), l); }

struct TemperatureWindow {
    Status status = Status::converged;
    // Linear figures at the design temperature, the weight fixed.
    double drift_per_kelvin = 0.0;          // displacement of the mass along its path, cm/K (positive up)
    double modulus_drift_per_kelvin = 0.0;  // the same with the modulus alone
    double fr2_per_kelvin = 0.0;            // d fr2/dT at the displaced rest position, 1/(s^2 K)
    double period_per_kelvin = 0.0;         // s/K
    // How far the temperature may go, K, each way, before the boom's rest
    // position leaves +-travel at the mass or the period leaves +-10 %:
    double linear_low = 0.0, linear_high = 0.0;  // from the linear figures
    double low = 0.0, high = 0.0;                // re-evaluated (the nonlinear window)
    // What ends each side.
    WindowLimit low_limit = WindowLimit::none, high_limit = WindowLimit::none;
    // The other view, the boom re-centred: the weight re-trimmed at each
    // temperature so that the boom stays at its central position.
    double recentred_fr2_per_kelvin = 0.0;     // d fr2/dT at the central position, 1/(s^2 K)
    double recentred_period_per_kelvin = 0.0;  // s/K
    double recentred_mass_per_kelvin = 0.0;    // the re-trim, kp/K (the weight to add)
};

// The drift from re-evaluating at T +- dT (dT = 1 K) with the modulus and the
// expansions of `t`, and the window within +-max_kelvin.  status invalid for
// an invalid suspension, solve_failed when the design temperature has no
// solve or no period (fr2 <= 0).
TemperatureWindow temperature_window(const Suspension& s, const Thermal& t, double travel_cm, const Instrument& in = {},
                                     const Options& o = {}, double max_kelvin = 10.0);
// The linear figures alone (both views), without the window: its members
// low ... high_limit left at their defaults.
TemperatureWindow temperature_drift(const Suspension& s, const Thermal& t, const Instrument& in = {},
                                    const Options& o = {});

// The boom's rest position and small-amplitude period at temperature offset
// dT with the weight of the design temperature held: the mass's displacement
// along its path, cm, and fr2 there.
struct Displaced {
    Status status = Status::converged;
    double displacement = 0.0;  // cm, positive up
    double fr2 = 0.0;
};
Displaced at_temperature(const Suspension& s, const Thermal& t, double dT, const Instrument& in = {},
                         const Options& o = {});

}  // namespace quelvint::physical
