// The workshop's results and the physical model's own (quelvint/workshop.hpp,
// quelvint/physical.hpp) as JSON, and back: one to_json and one from_json
// for each type, found by argument-dependent lookup as the library's types'
// are (serial/json.hpp): `serial::Json j = readouts;`, `j.get<Tuning>()`.
// The records of quelvint-design, the explorer's replies and Python's
// as_dict() all write through these.
//
// A part of its own (quelvint_serial_workshop): the legacy program links
// the serialiser of the library's types through the records, and so
// nothing of the workshop or of the physical model.
//
// The keys are the members' names, each figure in its member's unit, with
// these rules:
//  - an enum is its to_string name; a text that is empty (no message), an
//    optional without a value, and a figure that does not exist (the
//    clearance of no line, a window's figures when it did not solve) are
//    null;
//  - what a member function says is written beside the members
//    (succeeded, holds, width_mm);
//  - the hinge clearance and the temperature window are in mm, as every
//    page, record and table shows them (distance_mm, drift_mm_per_K):
//    their members are in cm;
//  - a knob's change is written in the suspension's unit (error,
//    correction, ...) and again in the workshop's (error_workshop, ...,
//    in `unit`: um, mdeg or g), as knob_unit() gives it.
//
// The readers accept the keys that earlier records wrote (a reading's
// "weight", the optimiser's stop as a phrase): see docs/records.md.
//
// A reply of the explorer is the same JSON with its own members beside it:
//   nlohmann::json reply = tuning;  // every key above, sorted
//   reply["model"] = to_string(model.model);
#pragma once

#include "serial/json.hpp"

#include <quelvint/clearance.hpp>
#include <quelvint/instrument_parameters.hpp>
#include <quelvint/physical.hpp>
#include <quelvint/workshop.hpp>

namespace quelvint {
QUELVINT_JSON(HingeClearance);    // found, distance_mm, boom_angle, nearest
QUELVINT_JSON(FlexureClearance);  // found, distance_mm, boom_angle, nearest, on_strip
}  // namespace quelvint

namespace quelvint::workshop {

// The unit a knob's change is shown in at the workshop and its factor from
// the suspension's unit: um, mdeg (workshop_unit), or g for the trim weight (kp).
WorkshopUnit knob_unit(Knob k);

QUELVINT_JSON(SpringFigures);
QUELVINT_JSON(TravelBand);  // band, low_mm, high_mm, width_mm
QUELVINT_JSON(Tolerance);
// evaluation, strain_margin, clearance, travel (its band first),
// tolerances (a list, in the order of the sensitivities), drift_mm_per_K,
// mass_trim_g_per_K, evaluations, flexure_clearance, warnings (a list of
// texts).
// ... temperature (null without a frame named), clamp_period_per_cm,
// clamp_period_per_thickness.
QUELVINT_JSON(Readouts);
// spring, frame (materials), travel_mm, window, compensating_modulus_tc,
// compensating_frame_expansion, recentred_compensating_frame_expansion.
QUELVINT_JSON(TemperatureReadouts);
// found, window_kelvin, travel_mm, compensating, low, high, window_low,
// window_high, message, windows.
QUELVINT_JSON(ModulusHold);
QUELVINT_JSON(Mend);
QUELVINT_JSON(StrainDesign);
QUELVINT_JSON(BandMargins);  // centre, low, high, low_angle, high_angle, least
QUELVINT_JSON(ProportionsFix);
QUELVINT_JSON(Proportions);
QUELVINT_JSON(Reading);
QUELVINT_JSON(Tuning);
QUELVINT_JSON(AsBuiltError);
QUELVINT_JSON(Candidate);
QUELVINT_JSON(Slack);
QUELVINT_JSON(Move);
QUELVINT_JSON(OptimizeResult);
QUELVINT_JSON(ScrewTurn);
QUELVINT_JSON(PartTolerance);
QUELVINT_JSON(BuildSheet);
// The tunable tolerances' knob: knob, low, high (its own unit), unit,
// low_workshop, high_workshop.
QUELVINT_JSON(TuningKnob);
// setting, period (null: no period), retrim_g (null: none).
QUELVINT_JSON(BenchReading);
QUELVINT_JSON(CalibrationResidual);
// outcome, knob, target_period, setting and its uncertainty, the unknowns
// fitted (each in its own unit and the workshop's), the residuals, the
// conditioning, the suspension at the setting and its check.
QUELVINT_JSON(Calibration);
QUELVINT_JSON(CalibrationPoint);  // setting, fr2, period
// The yield study: its request's figures, the fractions, the ranked shares,
// the histograms and every build's period, fr2, setting and re-trim (null
// where NaN); not the deviations, which yield_deviations() makes again from
// the seed.
QUELVINT_JSON(FieldTolerance);
QUELVINT_JSON(YieldShare);
QUELVINT_JSON(Histogram);
QUELVINT_JSON(YieldStudy);

}  // namespace quelvint::workshop

namespace quelvint::physical {

// Each row of instrument_parameters under its name, then mass_shape (its
// name), plate, and flexure (null without one).
QUELVINT_JSON(Instrument);
// Each row of flexure_parameters, then strips, then each of flexure_flags
// (a row with a default of its own, or a flag, may be absent when read).
QUELVINT_JSON(CrossedFlexure);
// name, modulus, poisson, density, modulus_tc, expansion, strain_limit;
// read back by its name from the table of materials().
QUELVINT_JSON(Material);
// status, the drift and the window in mm and K (null unless it converged),
// low_limit and high_limit.
QUELVINT_JSON(TemperatureWindow);
// The physical evaluation's figures with their error estimates: status,
// message, fr2, fr2_error, period, period_error, ... (physical_json's keys).
QUELVINT_JSON(Result);

}  // namespace quelvint::physical
