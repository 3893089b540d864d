// The conversions between the units the library computes in and those it
// shows: a suspension is in cm, degrees, kp and kp/cm^2 (the unit column of
// parameters.hpp), the spring routines turn angles in ten degrees, and the
// workshop shows lengths in mm or um, angles in millidegrees and weights in
// grams.  Each is the one multiplication or division it has always been, in
// the same place of its expression (x * 10.0 is cm_to_mm(x)), so that a
// figure computed through one is the same to the last bit.
#pragma once

namespace quelvint::units {

// Lengths.
constexpr double cm_to_mm(double cm) { return cm * 10.0; }
constexpr double mm_to_cm(double mm) { return mm / 10.0; }
constexpr double cm_to_um(double cm) { return cm * 1e4; }

// Angles: millidegrees at the workshop; ten degrees in the spring routines
// (spring/, analysis/), which the library converts to and from at its edge.
constexpr double degrees_to_mdeg(double degrees) { return degrees * 1e3; }
constexpr double degrees_to_tens(double degrees) { return degrees / 10.0; }
constexpr double tens_to_degrees(double tens) { return tens * 10.0; }

// Weights: the kilopond's weight as grams of mass.
constexpr double kp_to_g(double kp) { return kp * 1e3; }
constexpr double g_to_kp(double g) { return g / 1e3; }

// A fraction as a percentage.
constexpr double to_percent(double fraction) { return fraction * 100.0; }

}  // namespace quelvint::units
