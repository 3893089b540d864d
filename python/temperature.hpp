// Temperature for Python (python/temperature.cpp): the materials of a
// drift, as a Material or a name, and the registration of its calls.
#pragma once

#include "python/bindings.hpp"

namespace quelvint::python {

// A Material, or the material of the table of that name; TypeError for
// another type, ValueError (after "what: ") for an unknown name.
physical::Material material_of(const py::object& v, const char* what);

// The workshop's material of readouts(): material= None, a spring
// material's name (workshop_material) or a Material (its own modulus,
// coefficient and strain limit), and frame_material= None, a name or a
// Material: both named, the readouts' drift is the frame-inclusive one.
// ValueError for a frame without a spring's material.
workshop::SpringFigures readouts_materials(const py::object& material, const py::object& frame_material, Suspension& s,
                                           ModelOptions& m);

// Material.replace, temperature_window, temperature_readouts,
// modulus_hold, and the temperature members of Readouts and
// TemperatureWindow: after register_physical and register_workshop.
void register_temperature(py::module_& m);

}  // namespace quelvint::python
