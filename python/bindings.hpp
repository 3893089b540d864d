// What the files of the Python module share: the checks on values that
// arrive from Python, the conversions of the library's values to Python
// objects, and the registration of each part of the module.
#pragma once

#include "quelvint/physical.hpp"
#include "quelvint/quelvint.hpp"
#include "quelvint/workshop.hpp"

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelvint::python {

namespace py = pybind11;

// The fifteen fields of a leaf.in line and the mass arm: every name a
// keyword of Suspension, replace() and sweep() may carry.
std::vector<std::string_view> suspension_keys();

// The TypeError for a keyword that is none of `known`, naming the nearest
// known one when it is a slip of one or two characters.
py::type_error unknown_keyword(std::string_view where, std::string_view name,
                               const std::vector<std::string_view>& known);

// The name of a value's type, for messages.
std::string type_name(py::handle value);

// A Python or numpy number as a double; TypeError naming `name` for anything
// else (a string is not read as a number, nor is a bool, a complex number or
// an array), ValueError for an integer beyond the range of a double.
double number(py::handle value, std::string_view name);

// A value the functions take: ValueError naming `name` unless finite.
double finite(double value, std::string_view name);

// Every field finite, and the spring's length, width, thickness and modulus
// and the mass arm above zero: else ValueError naming the field.
void check(const Suspension& s);
// The same for the value of one field, the message naming it as `label`
// ("xu[3]" for a value of a sweep's axis).
void check_value(std::string_view name, double value, std::string_view label);

// The suspension as a dict of its sixteen values, in the order of a line.
py::dict as_dict(const Suspension& s);
py::dict as_dict(const Evaluation& e);
py::dict as_dict(const SearchResult& r);
py::dict as_dict(const Sensitivities& s);
py::dict as_dict(const PhysicalFigures& f);

// The member of one of the module's string enums (EvalStatus, SearchStop,
// DesignStop, Shape) named `value`.
py::object enum_member(const char* enum_name, const char* value);

// The leaf.in line of a suspension and back, with the roundings that five
// columns force reported as RoundingWarning.
std::string to_leaf_line(const Suspension& s, int iopt);
Suspension from_leaf_line(const std::string& text);

// The results are made by the module alone.  Each class of them gets
// __reduce__, which hands pickle and copy quelvint._restore(cls, state(x)),
// and the static _from_state, which makes the value again from that state;
// made_by_the_module() then closes T.__new__(T), which would give an object
// whose C++ value was never constructed, and reading it would crash.
template <class T, class State, class Restore>
void restorable(State state, Restore restore) {
    py::class_<T> cls = py::reinterpret_borrow<py::class_<T>>(py::type::of<T>());
    cls.def("__reduce__", [state](const T& x) {
        return py::make_tuple(py::module_::import("quelvint").attr("_restore"),
                              py::make_tuple(py::type::of<T>(), state(x)));
    });
    cls.def_static("_from_state", restore);
}
void made_by_the_module(py::module_& m);

// The model a call evaluates with: model= "legacy" or "physical" (None: the
// call's default), instrument= a quelvint.Instrument for the physical one
// (TypeError for another type, ValueError with the legacy model).
ModelOptions model_options(const py::object& model, const py::object& instrument, Model default_model);
// The workshop's table of calls for that model.
workshop::Model workshop_model(const ModelOptions& m);
// The spring material of a workshop call: material= None or the name of a
// spring material of quelvint.materials().  None: the strain limit of the
// model (the instrument's on the physical model, 1/strain_reciprocal on the
// legacy one) and steel's modulus coefficient.  A name: its strain limit and
// modulus coefficient, and the spring made of it: its modulus into s.em, on
// the physical model its Poisson ratio and strain limit into the instrument.
// ValueError for an unknown name or a frame material.
workshop::Material workshop_material(const py::object& material, Suspension& s, ModelOptions& m);
// workshop::design() for design(..., min_strain_margin=...); ValueError for a bad request.
workshop::StrainDesign strain_design(const Suspension& start, double mass_kp, double period_s, double min_strain_margin,
                                     const std::string& unknown, int budget, bool mend_length, ModelOptions m,
                                     const py::object& material);

void register_suspension(py::module_& m);
void register_physical(py::module_& m);
void register_workshop(py::module_& m);
void register_results(py::module_& m);
void register_sweep(py::module_& m);
void register_legacy(py::module_& m);

}  // namespace quelvint::python
