// What the files of the Python module share: the checks on values that
// arrive from Python, the conversions of the library's values to Python
// objects, and the registration of each part of the module.
#pragma once

#include "quelvint/physical.hpp"
#include "quelvint/quelvint.hpp"
#include "quelvint/workshop.hpp"
#include "serial/json.hpp"

#include <pybind11/pybind11.h>

#include <exception>
#include <functional>
#include <memory>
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

// A count: a Python int (not a bool), TypeError naming `name` otherwise;
// ValueError for one below `least` or beyond a C int.
int count(py::handle value, std::string_view name, int least);

// A value the functions take: ValueError naming `name` unless finite.
double finite(double value, std::string_view name);

// Every field finite, and the spring's length, width, thickness and modulus
// and the mass arm above zero: else ValueError naming the field.
void check(const Suspension& s);
// The same for the value of one field, the message naming it as `label`
// ("xu[3]" for a value of a sweep's axis).
void check_value(std::string_view name, double value, std::string_view label);

// The library's JSON of a value (serial/) as Python's own objects, every
// double as it is (NaN and infinity included), and back.
py::object to_python(const serial::Json& j);
serial::Json from_python(py::handle v);
// as_dict(): the serialiser's JSON of a value (its to_json, found by
// argument-dependent lookup), key for key.
template <class T>
py::dict json_dict(const T& x) {
    return to_python(serial::Json(x));
}
// as_dict() on the registered classes of each of Ts, by json_dict.
template <class... Ts>
void def_as_dict() {
    (py::reinterpret_borrow<py::class_<Ts>>(py::type::of<Ts>())
         .def(
             "as_dict", [](const Ts& x) { return json_dict(x); },
             "The figures as a dict, under the keys of the library's JSON (docs/records.md)."),
     ...);
}

// The suspension as a dict of its sixteen values, in the order of a line.
py::dict as_dict(const Suspension& s);
py::dict as_dict(const Evaluation& e);
py::dict as_dict(const SearchResult& r);
py::dict as_dict(const Sensitivities& s);
py::dict as_dict(const PhysicalFigures& f);

// A string enum: its members are the library's names of the enum's members
// (its table, names_of), and each compares equal to its name.
template <class E, std::size_t N>
inline void make_enum(py::module_& m, const char* name, const std::array<EnumName<E>, N>& table, const char* doc) {
    const py::module_ enum_module = py::module_::import("enum");
    py::list members;
    for (const EnumName<E>& v : table) members.append(py::make_tuple(v.name, v.name));
    py::object cls;
    if (py::hasattr(enum_module, "StrEnum")) {
        cls = enum_module.attr("StrEnum")(name, members, py::arg("module") = m.attr("__name__"));
    } else {
        const py::object str_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyUnicode_Type));
        cls =
            enum_module.attr("Enum")(name, members, py::arg("module") = m.attr("__name__"), py::arg("type") = str_type);
    }
    cls.attr("__doc__") = doc;
    m.attr(name) = cls;
}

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
workshop::ModelCalls workshop_model(const ModelOptions& m);
// The same, each call first asking the interpreter whether Ctrl-C was
// pressed (python/workshop.cpp): its KeyboardInterrupt leaves the workshop
// function; `interrupted`, when given, receives it as well.
workshop::ModelCalls interruptible(const ModelOptions& m, std::shared_ptr<std::exception_ptr> interrupted = nullptr);
// The material of the table named `name`; ValueError naming the known
// ones otherwise, after "what: " when given.
physical::Material material_named(const std::string& name, const char* what = nullptr);
// The spring material of a workshop call: material= None or the name of a
// spring material of quelvint.materials().  None: the strain limit of the
// model (the instrument's on the physical model, 1/strain_reciprocal on the
// legacy one) and steel's modulus coefficient.  A name: its strain limit and
// modulus coefficient, and the spring made of it: its modulus into s.em, on
// the physical model its Poisson ratio and strain limit into the instrument.
// ValueError for an unknown name or a frame material.
workshop::SpringFigures workshop_material(const py::object& material, Suspension& s, ModelOptions& m);
// workshop::strain_design() for design(..., min_strain_margin=...), a StrainDesign
// whose evaluation knows its clearance; ValueError for a bad request.
py::object strain_design(const Suspension& start, double mass_kp, double period_s, double min_strain_margin,
                         const std::string& unknown, int budget, bool mend_length, ModelOptions m,
                         const py::object& material);

// An evaluation as evaluate() gives it: beside its figures, what its
// hinge_clearance is found from when asked (the suspension it is of, the
// model and the instrument of the call).  The results that hold an
// evaluation keep such a one for Python under "_" + the member's name
// (def_kept), so that every evaluation the module gives knows its clearance.
py::object evaluated(Evaluation e, const Suspension& s, const ModelOptions& m);
// The same for many evaluations of one call: the suspension as the caller's
// own object, and the call's model as made_with() gives it once.
py::tuple made_with(const ModelOptions& m);
py::object evaluated(Evaluation e, py::handle s, const py::tuple& with);

// A result's member as Python reads it: the object the result's maker kept
// under "_" + name (an evaluation from evaluated(), a part holding one) when
// there is one, else the member itself.  The result's class needs
// py::dynamic_attr(), and keep_attributes() for its pickles and copies.
template <class R, class M>
void def_kept(py::class_<R>& cls, const char* name, M R::*member, const char* doc) {
    const std::string kept = std::string("_") + name;
    cls.def_property_readonly(
        name,
        [member, kept](const py::object& self) -> py::object {
            if (py::hasattr(self, kept.c_str())) return self.attr(kept.c_str());
            return py::cast(self.cast<const R&>().*member, py::return_value_policy::reference_internal, self);
        },
        doc);
}

// A result of one of these classes with what its maker kept beside it (its
// attributes): its pickles and copies keep them too.
void keep_attributes(py::handle cls);

void register_suspension(py::module_& m);
void register_physical(py::module_& m);
void register_workshop(py::module_& m);
void register_calibrate(py::module_& m);
void register_results(py::module_& m);
void register_sweep(py::module_& m);
void register_legacy(py::module_& m);
void register_yield(py::module_& m);
// optimize(objective="yield", yield_study={...}): the study's keywords as
// the optimiser's objective (python/yield.cpp).
std::function<double(const workshop::Candidate&)> yield_objective_of(const py::dict& args, const ModelOptions& mo);

}  // namespace quelvint::python
