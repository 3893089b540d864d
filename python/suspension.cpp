// quelvint.Suspension: the sixteen values of one suspension, given by name,
// checked once on the way in and immutable afterwards, so that every
// function can take one without checking again.
#include "python/bindings.hpp"

#include "records/names.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>

namespace quelvint::python {
namespace {

struct FieldDoc {
    std::string_view name;
    const char* doc;
};

// In the order of a leaf.in line; the mass arm last.
const FieldDoc field_docs[] = {
    {"xu", "x of the first clamp (fixed to the frame), cm"},
    {"yu", "y of the first clamp, cm"},
    {"wu", "angle of the spring at the first clamp, degrees counter-clockwise from the x axis"},
    {"xo", "x of the second clamp at the central boom position, cm (turns with the boom)"},
    {"yo", "y of the second clamp, cm"},
    {"wo", "angle of the spring at the second clamp, degrees"},
    {"fl", "length of the spring, cm (> 0)"},
    {"ax", "axis of sensitivity against the vertical, degrees"},
    {"fk", "unloaded curvature: end-to-end turning without load, degrees"},
    {"wi", "width of the spring, cm (> 0)"},
    {"th", "thickness of the spring, cm (> 0)"},
    {"em", "elastic modulus, kp/cm^2 (> 0)"},
    {"xki", "estimated clamp force, x, kp (the solves start from it)"},
    {"yki", "estimated clamp force, y, kp"},
    {"di", "estimated clamp moment, kp*cm"},
    {"mass_arm", "distance of the mass from the hinge, cm (> 0; default 5)"},
};

// The quantities that are a size of the spring or of the boom: zero or a
// negative value describes no spring at all.
constexpr std::string_view positive_fields[] = {"fl", "wi", "th", "em", "mass_arm"};

const char* positive_meaning(std::string_view name) {
    if (name == "fl") return "the spring's length";
    if (name == "wi") return "the spring's width";
    if (name == "th") return "the spring's thickness";
    if (name == "em") return "the elastic modulus";
    return "the distance of the mass from the hinge";
}

std::string repr_of(double v) { return py::repr(py::float_(v)).cast<std::string>(); }

// Sets the keywords of `kwargs` on `s`; `required` (when given) collects
// which of the fifteen fields were named.
void apply(Suspension& s, const py::kwargs& kwargs, std::string_view where, std::vector<bool>* named) {
    const std::vector<std::string_view> keys = suspension_keys();
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key);
        double* const f = field(s, name);
        if (!f) throw unknown_keyword(where, name, keys);
        *f = number(value, name);
        if (named) {
            const auto at = std::find(keys.begin(), keys.end(), name) - keys.begin();
            (*named)[static_cast<std::size_t>(at)] = true;
        }
    }
}

Suspension make(const py::args& args, const py::kwargs& kwargs) {
    if (!args.empty())
        throw py::type_error("Suspension() takes keyword arguments only, e.g. Suspension(xu=-1.8, yu=-0.6, ...)");
    Suspension s;
    std::vector<bool> named(suspension_keys().size(), false);
    apply(s, kwargs, "Suspension()", &named);
    std::vector<std::string_view> missing;
    for (std::size_t i = 0; i < field_names.size(); ++i)
        if (!named[i]) missing.push_back(field_names[i]);
    if (!missing.empty()) {
        // The wording of Python's own message for a missing keyword-only argument.
        std::string msg = "Suspension() missing " + std::to_string(missing.size()) + " required keyword-only argument" +
                          (missing.size() > 1 ? "s" : "") + ": ";
        for (std::size_t i = 0; i < missing.size(); ++i) {
            if (i > 0) msg += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
            msg += "'" + std::string(missing[i]) + "'";
        }
        throw py::type_error(msg);
    }
    check(s);
    return s;
}

std::string repr(const Suspension& s) {
    std::string r = "Suspension(";
    bool first = true;
    for (const std::string_view name : suspension_keys()) {
        if (!first) r += ", ";
        first = false;
        r += std::string(name) + "=" + repr_of(*field(s, name));
    }
    return r + ")";
}

}  // namespace

std::vector<std::string_view> suspension_keys() {
    std::vector<std::string_view> keys(field_names.begin(), field_names.end());
    keys.push_back("mass_arm");
    return keys;
}

py::type_error unknown_keyword(std::string_view where, std::string_view name,
                               const std::vector<std::string_view>& known) {
    std::string msg = std::string(where) + " got an unexpected keyword argument '" + std::string(name) + "'";
    if (const std::string near = records::nearest(name, known); !near.empty()) msg += " (did you mean '" + near + "'?)";
    return py::type_error(msg);
}

std::string type_name(py::handle value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

double number(py::handle value, std::string_view name) {
    PyObject* const v = value.ptr();
    bool is_number = PyFloat_Check(v) || (PyLong_Check(v) && !PyBool_Check(v)) ||
                     (!PyUnicode_Check(v) && !PyBytes_Check(v) && !PyBool_Check(v) && !PyComplex_Check(v) &&
                      py::hasattr(value, "__float__"));
    // numpy's scalars and arrays convert to float whatever they hold: a bool
    // to 1.0, a complex by dropping its imaginary part, an array of one
    // element to that element.  Their dtype says whether they hold a number.
    if (is_number && !PyFloat_Check(v) && !PyLong_Check(v)) {
        const py::object numpy = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str("numpy").ptr()));
        if (numpy && (py::isinstance(value, numpy.attr("generic")) || py::isinstance(value, numpy.attr("ndarray")))) {
            if (py::int_(value.attr("ndim")).cast<long>() != 0)
                throw py::type_error(std::string(name) + " must be a number, not an array of shape " +
                                     py::str(value.attr("shape")).cast<std::string>() +
                                     " (sweep() takes a sequence of values)");
            const std::string kind = py::str(value.attr("dtype").attr("kind"));
            is_number = kind == "i" || kind == "u" || kind == "f";
            if (!is_number)
                throw py::type_error(std::string(name) + " must be a number, not " +
                                     py::str(value.attr("dtype")).cast<std::string>());
        }
    }
    if (!is_number) throw py::type_error(std::string(name) + " must be a number, not " + type_name(value));
    const double d = PyFloat_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) {
        // An integer beyond the range of a double is a value, not a type, at fault.
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            throw py::value_error(std::string(name) + " must be a finite number, got " + type_name(value) +
                                  " beyond the range of a double");
        }
        throw py::error_already_set();
    }
    return d;
}

double finite(double value, std::string_view name) {
    if (!std::isfinite(value))
        throw py::value_error(std::string(name) + " must be a finite number, got " + repr_of(value));
    return value;
}

void check_value(std::string_view name, double value, std::string_view label) {
    finite(value, label);
    if (std::find(std::begin(positive_fields), std::end(positive_fields), name) != std::end(positive_fields) &&
        !(value > 0.0))
        throw py::value_error(std::string(label) + " must be above zero (" + positive_meaning(name) + "), got " +
                              repr_of(value));
}

void check(const Suspension& s) {
    for (const std::string_view name : suspension_keys()) check_value(name, *field(s, name), name);
}

py::dict as_dict(const Suspension& s) {
    py::dict d;
    for (const std::string_view name : suspension_keys()) d[py::str(std::string(name))] = *field(s, name);
    return d;
}

void register_suspension(py::module_& m) {
    py::class_<Suspension> cls(m, "Suspension",
                               R"(One leaf-spring suspension: the fifteen values of a leaf.in line and the
distance of the mass from the hinge, at full double precision.

    Suspension(*, xu, yu, wu, xo, yo, wo, fl, ax, fk, wi, th, em, xki, yki, di,
               mass_arm=5.0)

Every field is a keyword without a default (a missing one is a TypeError
naming it).  Lengths in cm, angles in degrees counter-clockwise from the x
axis, forces in kp, moments in kp*cm, the modulus in kp/cm^2.  Values must
be finite, and fl, wi, th, em and mass_arm above zero (else ValueError
naming the field).  A Suspension is immutable: replace() makes a changed
copy.)");

    cls.def(py::init(&make));
    for (const FieldDoc& f : field_docs) {
        const std::string_view name = f.name;
        cls.def_property_readonly(
            std::string(name).c_str(), [name](const Suspension& s) { return *field(s, name); }, f.doc);
    }
    cls.def("__repr__", &repr);
    cls.def(
        "__eq__",
        [](const Suspension& a, py::object b) -> py::object {
            if (!py::isinstance<Suspension>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(a == b.cast<const Suspension&>());
        },
        py::is_operator());
    cls.def("__hash__", [](const Suspension& s) {
        py::list values;
        for (const std::string_view name : suspension_keys()) values.append(*field(s, name));
        return py::hash(py::tuple(values));
    });
    cls.def(
        "replace",
        [](const Suspension& s, const py::kwargs& changes) {
            Suspension r = s;
            apply(r, changes, "replace()", nullptr);
            check(r);
            return r;
        },
        "A copy with the named fields changed: s.replace(xu=-1.9, th=0.06).");
    cls.def("as_dict", py::overload_cast<const Suspension&>(&as_dict),
            "The sixteen values as a dict, in the order of a leaf.in line, mass_arm last.");
    cls.def("to_leaf_line", &to_leaf_line, py::arg("iopt") = 1,
            R"(The suspension as a leaf.in line: the option digit, a blank and fifteen
5-column fields, without a line end.  mass_arm cannot be written (the legacy
program fixes it at 5 cm).  Each value that five columns cannot hold exactly
is written as close as they allow and reported as a RoundingWarning.)");
    cls.def_static("from_leaf_line", &from_leaf_line, py::arg("text"),
                   R"(The suspension of one leaf.in line, read as the legacy program reads it
(the option digit in column 1 is not part of the suspension; mass_arm is
5 cm).  ValueError naming the field and its columns when a field is not a
number, or when a value is out of range.)");
    cls.def(py::pickle([](const Suspension& s) { return as_dict(s); },
                       [](const py::dict& d) { return make(py::args(), py::kwargs(d)); }));
}

}  // namespace quelvint::python
