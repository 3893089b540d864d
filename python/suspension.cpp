// quelvint.Suspension: the sixteen values of one suspension, given by name,
// checked once on the way in and immutable afterwards, so that every
// function can take one without checking again.
#include "python/bindings.hpp"

#include "records/names.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace quelvint::python {
namespace {

// The docstring of a parameter's attribute: its meaning, unit and rule.
std::string doc_of(const SuspensionParameter& p) {
    std::string doc = std::string(p.description) + ", " + std::string(p.unit);
    std::string rule = p.positive() ? "> 0" : "";
    // Both rules share one pair of brackets: a parameter that must be positive and has a fallback
    // of 5 ends in "(> 0; default 5.0)", and one with neither gets no brackets at all.
    if (p.fallback)
        rule += (rule.empty() ? "" : "; ") + ("default " + py::repr(py::float_(*p.fallback)).cast<std::string>());
    return rule.empty() ? doc : doc + " (" + rule + ")";
}

std::string repr_of(double v) { return py::repr(py::float_(v)).cast<std::string>(); }

// Sets the keywords of `kwargs` on `s`; `named` (when given) collects which
// parameters were named, in the order of the table.
void apply(Suspension& s, const py::kwargs& kwargs, std::string_view where, std::vector<bool>* named) {
    const std::vector<std::string_view> keys = suspension_keys();
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key);
        // The pointer leads into `s` itself, so the assignment below changes the suspension; null
        // means there is no such field.
        double* const f = field(s, name);
        if (!f) throw unknown_keyword(where, name, keys);
        *f = number(value, name);
        // The index is not tested against the end: this relies on field() accepting only names
        // that suspension_keys() lists.
        if (named) {
            const auto at = std::find(keys.begin(), keys.end(), name) - keys.begin();
            (*named)[static_cast<std::size_t>(at)] = true;
        }
    }
}

// Builds a suspension in three steps, each with its own error: apply() refuses unknown names and
// non-numbers, then missing names are reported together, and only then are the values checked for
// range. Unpickling comes through here too.
Suspension make(const py::args& args, const py::kwargs& kwargs) {
    if (!args.empty())
        throw py::type_error("Suspension() takes keyword arguments only, e.g. Suspension(xu=-1.8, yu=-0.6, ...)");
    Suspension s;
    std::vector<bool> named(suspension_keys().size(), false);
    apply(s, kwargs, "Suspension()", &named);
    std::vector<std::string_view> missing;
    // `named` is indexed by position in suspension_keys() and the table by its own, so both must
    // keep the same order and length. A parameter with a fallback is never reported as missing.
    for (std::size_t i = 0; i < suspension_parameters.size(); ++i)
        if (suspension_parameters[i].required() && !named[i]) missing.push_back(suspension_parameters[i].name);
    if (!missing.empty()) {
        // The wording of Python's own message for a missing keyword-only argument.
        std::string msg = "Suspension() missing " + std::to_string(missing.size()) + " required keyword-only argument" +
                          (missing.size() > 1 ? "s" : "") + ": ";
        // The joints follow Python's style: 'a' alone, 'a' and 'b' for two, 'a', 'b', and 'c' for
        // three, where the comma before "and" appears only from three names up.
        for (std::size_t i = 0; i < missing.size(); ++i) {
            if (i > 0) msg += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
            msg += "'" + std::string(missing[i]) + "'";
        }
        throw py::type_error(msg);
    }
    // apply() only converts, so a NaN, an infinity or a forbidden zero is still in `s` up to this
    // point.
    check(s);
    return s;
}

// The text is itself a valid constructor call: every value is given by keyword and its digits read
// back exactly, so evaluating it yields an equal suspension.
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

// The vector is new on each call but holds views, not copies of the text, so the characters behind
// parameter_names must outlive every use of it.
std::vector<std::string_view> suspension_keys() { return {parameter_names.begin(), parameter_names.end()}; }

// Returns the exception instead of throwing it, so the throw stays visible at the call. `known` is
// passed in because a caller may accept more than the field names, as sweep() does with jobs and
// progress.
py::type_error unknown_keyword(std::string_view where, std::string_view name,
                               const std::vector<std::string_view>& known) {
    std::string msg = std::string(where) + " got an unexpected keyword argument '" + std::string(name) + "'";
    if (const std::string near = records::nearest(name, known); !near.empty()) msg += " (did you mean '" + near + "'?)";
    return py::type_error(msg);
}

std::string type_name(py::handle value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

// Accepts Python floats and ints and objects offering __float__, and returns the double. NaN and
// infinities pass; finite() and check_value() are what refuse them.
double number(py::handle value, std::string_view name) {
    PyObject* const v = value.ptr();
    // bool is a subclass of int in Python, so it has to be excluded by name or True would be read
    // as 1.0.
    bool is_number = PyFloat_Check(v) || (PyLong_Check(v) && !PyBool_Check(v)) ||
                     (!PyUnicode_Check(v) && !PyBytes_Check(v) && !PyBool_Check(v) && !PyComplex_Check(v) &&
                      py::hasattr(value, "__float__"));
    // numpy's scalars and arrays convert to float whatever they hold: a bool
    // to 1.0, a complex by dropping its imaginary part, an array of one
    // element to that element.  Their dtype says whether they hold a number.
    if (is_number && !PyFloat_Check(v) && !PyLong_Check(v)) {
        // Looks numpy up among the modules already loaded and does not import it: if it is not
        // loaded, the value cannot be one of its objects. The call returns a new reference or
        // null, hence the steal and the test below.
        const py::object numpy = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str("numpy").ptr()));
        if (numpy && (py::isinstance(value, numpy.attr("generic")) || py::isinstance(value, numpy.attr("ndarray")))) {
            // An array is not a number, not even one of no dimensions
            // (numpy.array(0.05)): numpy's scalars (numpy.float64(0.05))
            // are.
            if (py::isinstance(value, numpy.attr("ndarray"))) {
                if (py::int_(value.attr("ndim")).cast<long>() == 0)
                    throw py::type_error(std::string(name) + " must be a number, not a 0-d array (its .item() is one)");
                throw py::type_error(std::string(name) + " must be a number, not an array of shape " +
                                     py::str(value.attr("shape")).cast<std::string>() +
                                     " (sweep() takes a sequence of values)");
            }
            // The kinds let through are signed integers, unsigned integers and floats; a numpy
            // bool or complex ends in the error below.
            const std::string kind = py::str(value.attr("dtype").attr("kind"));
            is_number = kind == "i" || kind == "u" || kind == "f";
            if (!is_number)
                throw py::type_error(std::string(name) + " must be a number, not " +
                                     py::str(value.attr("dtype")).cast<std::string>());
        }
    }
    if (!is_number) throw py::type_error(std::string(name) + " must be a number, not " + type_name(value));
    const double d = PyFloat_AsDouble(v);
    // -1.0 is both the failure signal and a legitimate value, such as xu=-1.0, so only a pending
    // Python error tells them apart.
    if (d == -1.0 && PyErr_Occurred()) {
        // An integer beyond the range of a double is a value, not a type, at fault.
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            // The pending OverflowError, from an int such as 10**400, must be cleared before a
            // different exception takes its place.
            PyErr_Clear();
            throw py::value_error(std::string(name) + " must be a finite number, got " + type_name(value) +
                                  " beyond the range of a double");
        }
        // Whatever else the conversion raised, for instance inside an object's own __float__,
        // reaches the caller unchanged.
        throw py::error_already_set();
    }
    return d;
}

double finite(double value, std::string_view name) {
    if (!std::isfinite(value))
        throw py::value_error(std::string(name) + " must be a finite number, got " + repr_of(value));
    return value;
}

// `name` selects the rule and `label` is what the message calls the value: a sweep passes th and
// th[3]. Finiteness is tested first, and a name that is not in the table gets that test alone.
void check_value(std::string_view name, double value, std::string_view label) {
    finite(value, label);
    if (const SuspensionParameter* p = find_parameter(name); p && !p->admits(value))
        throw py::value_error(std::string(label) + " must be above zero (" + p->noun() + "), got " + repr_of(value));
}

// Stops at the first value that breaks its rule, in table order, so only one field is named even
// when several are wrong.
void check(const Suspension& s) {
    for (const SuspensionParameter& p : suspension_parameters) check_value(p.name, p.ref(s), p.name);
}

// The keys are the constructor's own keywords, which is what lets the pickled state be handed
// straight back to make().
py::dict as_dict(const Suspension& s) {
    py::dict d;
    for (const SuspensionParameter& p : suspension_parameters) d[py::str(std::string(p.name))] = p.ref(s);
    return d;
}

void register_suspension(py::module_& m) {
    // The docstrings are made from the parameter table and kept for the
    // life of the module.
    static std::deque<std::string> docs;  // a deque: its strings stay where they are
    std::string required, positive, defaults;
    for (const SuspensionParameter& p : suspension_parameters) {
        const std::string name(p.name);
        if (p.required()) {
            required += (required.empty() ? "" : ", ") + name;
        } else {
            defaults +=
                (defaults.empty() ? "" : ", ") + name + "=" + py::repr(py::float_(*p.fallback)).cast<std::string>();
        }
        if (p.positive()) positive += (positive.empty() ? "" : ", ") + name;
    }
    // Turns the last comma into a word, so "a, b, c" becomes "a, b and c"; a single name has no
    // comma and stays as it is.
    const std::size_t last = positive.rfind(", ");
    if (last != std::string::npos) positive.replace(last, 2, " and ");
    docs.push_back(
        "One leaf-spring suspension: the fifteen values of a leaf.in line and the\n"
        "distance of the mass from the hinge, at full double precision.\n\n"
        "    Suspension(*, " +
        required + ",\n               " + defaults +
        ")\n\n"
        "Every field is a keyword without a default (a missing one is a TypeError\n"
        "naming it).  Lengths in cm, angles in degrees counter-clockwise from the x\n"
        "axis, forces in kp, moments in kp*cm, the modulus in kp/cm^2.  Values must\n"
        "be finite, and " +
        positive +
        " above zero (else ValueError\n"
        "naming the field).  A Suspension is immutable: replace() makes a changed\n"
        "copy.");
    py::class_<Suspension> cls(m, "Suspension", docs.back().c_str());

    cls.def(py::init(&make));
    for (const SuspensionParameter& p : suspension_parameters) {
        docs.push_back(doc_of(p));
        // The getter keeps a reference to the table entry, not a copy, and is called long after
        // this function returns, so suspension_parameters must live as long as the module.
        cls.def_property_readonly(
            std::string(p.name).c_str(), [&p](const Suspension& s) { return p.ref(s); }, docs.back().c_str());
    }
    cls.def("__repr__", &repr);
    cls.def(
        "__eq__",
        [](const Suspension& a, py::object b) -> py::object {
            // NotImplemented lets Python try the other operand and then fall back to identity, so
            // comparing with a foreign type gives False and not a TypeError.
            if (!py::isinstance<Suspension>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(a == b.cast<const Suspension&>());
        },
        py::is_operator());
    // Hashes the field values as a tuple, so that equal suspensions hash alike and can serve as
    // dict keys; a field that counts in == but is missing from suspension_keys() would not enter
    // the hash.
    cls.def("__hash__", [](const Suspension& s) {
        py::list values;
        for (const std::string_view name : suspension_keys()) values.append(*field(s, name));
        return py::hash(py::tuple(values));
    });
    cls.def(
        "replace",
        [](const Suspension& s, const py::kwargs& changes) {
            // The changes go into a copy, which keeps the original immutable. Nothing can be
            // missing here, hence the null `named`, and the check runs once all changes are in.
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
    // Restoring runs the full constructor, so a pickled state is checked like any other input. The
    // parameter names are thereby part of the pickle format: a state holding a name the table no
    // longer has is refused.
    cls.def(py::pickle([](const Suspension& s) { return as_dict(s); },
                       [](const py::dict& d) { return make(py::args(), py::kwargs(d)); }));
}

}  // namespace quelvint::python
