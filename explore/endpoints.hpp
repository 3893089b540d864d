// The explorer's endpoints, each a function of the request's members and
// the limits that answers the reply's JSON or throws (BadRequest: 400;
// GivenUp: 503; the library's exceptions as handle() in explore/api.cpp
// answers them).  api.cpp's table gives each its path.  Internal to the
// explorer's library.
#pragma once

#include "explore/api.hpp"
#include "explore/json_io.hpp"

#include <quelvint/physical.hpp>
#include <quelvint/quelvint.hpp>
#include <quelvint/workshop.hpp>

#include <string>

namespace quelvint::explore {

struct Work;

// explore/evaluation.cpp: one suspension, the searches, a sweep.
json do_evaluate(Members& m, const Work& work);
json do_astatic(Members& m, const Work& work);
json do_period(Members& m, const Work& work);
json do_sweep(Members& m, const Work& work);

// explore/design.cpp: the thickness for a weight, the design.
json do_mass(Members& m, const Work& work);
json do_design(Members& m, const Work& work);

// explore/travel.cpp: the sensitivities, the travel.
json do_sensitivities(Members& m, const Work& work);
json do_travel(Members& m, const Work& work);

// explore/files.cpp: leaf.in lines, design files, the forms' tables.
json do_leaf_read(Members& m, const Work& work);
json do_leaf_write(Members& m, const Work& work);
json do_toml_read(Members& m, const Work& work);
json do_toml_write(Members& m, const Work& work);
json do_parameters(Members& m, const Work& work);
json do_instrument(Members& m, const Work& work);

// explore/workshop_tasks.cpp: the tuning, the readouts, the optimiser.
json do_tune(Members& m, const Work& work);
json do_readouts(Members& m, const Work& work);
json do_optimize(Members& m, const Work& work);

// explore/temperature.cpp: the temperature compensation (the window, the
// nulls, the hold of the modulus coefficient).
json do_temperature(Members& m, const Work& work);

// explore/strain.cpp: the strain-aware design.
json do_strain_design(Members& m, const Work& work);

// explore/calibrate.cpp: the calibration from bench readings.
json do_calibrate(Members& m, const Work& work);

// explore/yield.cpp: the yield study; its request's members (the
// optimiser's "yield" for objective "yield").
json do_yield(Members& m, const Work& work);
workshop::YieldRequest read_yield(Members& m, const Work& work);

// explore/picture.cpp: the build sheet, and the pictures of an evaluation.
json do_sheet(Members& m, const Work& work);
// The picture quelvint-plot draws of the suspension, evaluated as option 1
// evaluates it.
std::string picture(const Suspension& s, const Evaluation& e);
// The picture of a physical evaluation: the legacy panel's geometry with
// the physical bending line and figures, the instrument's parts drawn, and
// the legacy period beside the physical one.
std::string physical_picture(const Suspension& s, const Evaluation& legacy, const physical::Instrument& in,
                             const physical::Result& r);

// explore/api.cpp: the endpoints that answer on the physical model, for the page.
json physical_endpoints();

}  // namespace quelvint::explore
