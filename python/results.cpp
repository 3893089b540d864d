// The library's results as Python objects: read-only attributes under the
// API's names, statuses as string enums (so that `e.status == "converged"`
// holds), and as_dict() for tables and JSON.
#include "python/bindings.hpp"

#include "serial/json.hpp"

#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace quelvint::python {

// The library's JSON of a value (serial/json.hpp) as Python's own objects,
// every double as it is (NaN and infinity included), and back.  Pickles
// keep a result so, the derived figures (period, strain_margin, holds ...)
// computed again from the stored ones.
py::object to_python(const serial::Json& j) {
    // Goes down the value by recursion and builds new Python objects on the way. The branch
    // follows the stored JSON type, not the value, so a double that happens to be whole, such as
    // 2.0, comes out as the float 2.0 and not as the int 2.
    switch (j.type()) {
        case serial::Json::value_t::object: {
            py::dict d;
            for (const auto& [key, value] : j.items()) d[py::str(key)] = to_python(value);
            return d;
        }
        case serial::Json::value_t::array: {
            py::list l;
            for (const serial::Json& value : j) l.append(to_python(value));
            return l;
        }
        case serial::Json::value_t::number_float:
            return py::float_(j.get<double>());
        // Signed and unsigned integers are stored as separate types and read in their own width.
        // Reading an unsigned value above 2^63 - 1 as long long would turn it negative.
        case serial::Json::value_t::number_integer:
            return py::int_(j.get<long long>());
        case serial::Json::value_t::number_unsigned:
            return py::int_(j.get<unsigned long long>());
        case serial::Json::value_t::boolean:
            return py::bool_(j.get<bool>());
        case serial::Json::value_t::string:
            return py::str(j.get<std::string>());
        // JSON null arrives here and becomes None, which from_python() turns into null again.
        default:
            return py::none();
    }
}

serial::Json from_python(py::handle v) {
    if (v.is_none()) return nullptr;
    if (PyBool_Check(v.ptr())) return v.cast<bool>();
    if (PyLong_Check(v.ptr())) {
        // An integer beyond a long long is a double's, or no result's at all.
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
        if (overflow == 0) return n;
        const double d = PyLong_AsDouble(v.ptr());
        if (d == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            throw py::value_error(
                "a result's state holds an integer beyond the range of a double, which no result "
                "holds");
        }
        return d;
    }
    if (PyFloat_Check(v.ptr())) return v.cast<double>();
    if (PyUnicode_Check(v.ptr())) return v.cast<std::string>();
    if (py::isinstance<py::dict>(v)) {
        serial::Json j = serial::Json::object();
        for (const auto& [key, value] : v.cast<py::dict>()) j[py::str(key).cast<std::string>()] = from_python(value);
        return j;
    }
    if (py::isinstance<py::list>(v) || py::isinstance<py::tuple>(v)) {
        serial::Json j = serial::Json::array();
        for (const py::handle item : v) j.push_back(from_python(item));
        return j;
    }
    throw py::value_error("a result's state holds a " + type_name(v) + ", which no result holds");
}

namespace {

using python::as_dict;  // the suspension's, the evaluation's and the search's, beside those below

// A figure to six digits in a repr, the values that are not finite as
// Python writes them (nan without a sign).
std::string fixed(double v) {
    // NaN is taken first and by itself, because printf may write it as "-nan" when its sign bit is
    // set. It would also fail the comparison v > 0 below and so pass for a negative value.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // The longest text "%.6g" gives is about 13 characters, as in -1.23457e-308, so the buffer has
    // ample room. The format drops trailing zeros and turns to an exponent for large values: 0.5
    // stays "0.5", and 1234567 becomes "1.23457e+06".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Both arms are brought to py::object, since py::float_ and py::none are different types and the
// conditional needs a common one. An empty optional becomes None, and NaN or infinity in a filled
// one passes through as a float.
py::object optional_float(const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::none(); }
// The counterpart of optional_float() for the repr texts: an empty optional is written as Python's
// None, so that it can be told from a figure that is nan.
std::string optional_fixed(const std::optional<double>& v) { return v ? fixed(*v) : "None"; }

// The thermal drift where there is a period to drift with, as the records
// of quelvint --json give it.
std::optional<double> drift(const Evaluation& e, double alpha) {
    // Written as a negated comparison so that NaN is caught as well: NaN <= 0.0 is false and would
    // let it through. A failed evaluation, whose fr2 is 0, and an unstable one, whose fr2 is
    // negative, also end here without a drift.
    if (!(e.fr2 > 0.0)) return std::nullopt;
    return e.drift_per_kelvin(alpha);
}

const char* kind_name(DesignStep::Kind k) { return name_in(names_of(k), k); }

// The parts whose dict is their JSON, key for key.
py::dict as_dict(const ScaledLoad& l) { return json_dict(l); }
py::dict as_dict(const SearchPass& p) { return json_dict(p); }
py::dict as_dict(const DesignStep& s) { return json_dict(s); }
py::dict as_dict(const DesignResult& r) { return json_dict(r); }
py::dict as_dict(const ThicknessResult& r) { return json_dict(r); }
py::dict as_dict(const PeriodMismatch& m) { return json_dict(m); }
py::dict as_dict(const Sensitivity& p) { return json_dict(p); }
py::dict as_dict(const TravelPoint& p) { return json_dict(p); }

}  // namespace

py::dict as_dict(const Sensitivities& s) { return json_dict(s); }

// Indexing the enum class looks a member up by name, so enum_member("EvalStatus", "converged")
// gives what quelvint.EvalStatus["converged"] does. A name the enum lacks raises KeyError, hence
// the lists in register_results() must match to_string(). The import runs on every call, but after
// the first it only fetches the loaded module.
py::object enum_member(const char* enum_name, const char* value) {
    return py::module_::import("quelvint").attr(enum_name)[py::str(value)];
}

py::dict as_dict(const Evaluation& e) { return json_dict(e); }
py::dict as_dict(const SearchResult& r) { return json_dict(r); }

namespace {

// A result as pickle keeps it, and back: the library's JSON of it, as
// Python's own objects (to_python above).
template <class T>
py::object state_of(const T& x) {
    // Goes through the JSON form and not through as_dict(), whose derived entries are not part of
    // the stored state. It uses no text on the way, so doubles are not rounded and NaN and
    // infinity, which JSON text has no notation for, survive.
    return to_python(serial::to_json(x));
}

// The inverse of state_of(), in two steps: from_python() checks that the Python types can be JSON
// at all, then from_json() checks that the value has the shape of a T.
template <class T>
T from_state(const py::object& state) {
    try {
        return serial::from_json<T>(from_python(state));
    } catch (const serial::BadJson& e) {
        // The name is read from the registered Python class, so the message names the type the
        // user knows. That requires T to be registered with pybind11 by the time a state is
        // restored.
        const std::string name = py::str(py::type::of<T>().attr("__name__"));
        throw py::value_error("not a state of " + name + ": " + e.what());
    }
}

// The fold over the comma operator calls restorable() once for each listed type, from left to
// right, so a new result class needs no more than its name in the list at the end of
// register_results().
template <class... T>
void restorable_results() {
    (restorable<T>(&state_of<T>, &from_state<T>), ...);
}

}  // namespace

void register_results(py::module_& m) {
    make_enum(m, "EvalStatus", eval_status_names,
              "How the clamp-force solves of an evaluation ended: converged, or solve_failed (the figures are zeros, "
              "rlim excepted).  Converged figures may still overflow to inf or NaN at the edge of the double range: "
              "see Evaluation.");
    make_enum(m, "SearchStop", search_stop_names, "Why a search stopped.");
    make_enum(m, "DesignStop", design_stop_names, "Why a design stopped.");
    make_enum(m, "ThicknessStop", thickness_stop_names, "How the thickness solve for a mass ended.");
    make_enum(m, "Shape", shape_names,
              "How the second clamp behaves while a search moves the first: it stays (given), or the spring is the "
              "circular arc of circular_arc() and the second clamp moves with the first.");

    py::class_<ScaledLoad>(m, "ScaledLoad",
                           "A solved clamp load as the spring routines use it: force over E*I*rad, moment over "
                           "5*E*I*rad.")
        .def_readonly("xk", &ScaledLoad::xk, "x of the clamp force over E*I*rad")
        .def_readonly("yk", &ScaledLoad::yk, "y of the clamp force over E*I*rad")
        .def_readonly("d", &ScaledLoad::d, "the clamp moment over 5*E*I*rad")
        .def("as_dict", [](const ScaledLoad& l) { return as_dict(l); })
        .def("__repr__", [](const ScaledLoad& l) {
            return "<ScaledLoad xk=" + fixed(l.xk) + ", yk=" + fixed(l.yk) + ", d=" + fixed(l.d) + ">";
        });

    py::class_<Evaluation>(m, "Evaluation", py::dynamic_attr(),
                           R"(The frequency evaluation of one suspension at full precision: what the
final report shows.  Units: fr2 1/s^2, nlin1 1/(s^2 cm), nlin2 1/(s^2 cm^2),
xo/yo cm, wo degrees, xfrc/yfrc kp, torq kp*cm, rmax/rmin/rlim cm, masses kp.
A failed solve is status "solve_failed" with zeros (rlim excepted), not an
exception.

"converged" says that every clamp-force solve fitted the spring between
its clamps, not that every figure is finite: at the edge of the double
range (a modulus near 1e308, a mass arm near 1e-300) the arithmetic after
the solves overflows, and the figures it touches are inf or NaN under
status "converged".  period is then None (fr2 NaN) or 0.0 (fr2 infinite),
a search from there stops "no_step" or "unreachable", and a sweep holds
the same values.  Test math.isfinite(e.fr2) where such values may come.

Results pickle and copy; repr() is a summary to six digits, as_dict()
gives every figure at full precision.)")
        .def_property_readonly(
            "status", [](const Evaluation& e) { return enum_member("EvalStatus", to_string(e.status)); },
            "an EvalStatus: converged, or solve_failed")
        .def_property_readonly(
            "hinge_clearance",
            [](const py::object& self) -> py::object {
                // evaluate() leaves the suspension and the model it evaluated
                // with; the clearance takes the bending lines at the travel's
                // boom angles (three more solves on the physical model), so it
                // is found when first asked for and kept.
                if (py::hasattr(self, "_hinge_clearance")) return self.attr("_hinge_clearance");
                if (!py::hasattr(self, "_evaluated")) {
                    throw py::attribute_error(
                        "this evaluation does not know the suspension it is of (it was made again from a state "
                        "alone); for its hinge clearance, quelvint.hinge_clearance(s, evaluation)");
                }
                const py::tuple of = self.attr("_evaluated");
                const py::object c =
                    py::module_::import("quelvint")
                        .attr("hinge_clearance")(of[0], self, py::arg("model") = of[1], py::arg("instrument") = of[2]);
                py::object d = py::none();
                if (c.attr("found").cast<bool>()) d = c.attr("distance");
                self.attr("_hinge_clearance") = d;
                return d;
            },
            "the least distance from the hinge to the spring's bending lines at the travel's boom angles, cm (None "
            "when the evaluation failed); found when first asked for, from the suspension and the model the "
            "evaluation was made with")
        .def_readonly("failed_angle", &Evaluation::failed_angle,
                      "boom angle whose solve gave up, rad (0 when every solve converged; None in as_dict())")
        .def_readonly("failed_index", &Evaluation::failed_index, "its index in boom_angles; -1 when all converged")
        .def_readonly("fr2", &Evaluation::fr2, "squared free frequency, 1/s^2 (negative: unstable)")
        .def_readonly("nlin1", &Evaluation::nlin1, "d fr2 / d(mass position), 1/(s^2 cm)")
        .def_readonly("nlin2", &Evaluation::nlin2, "second derivative, 1/(s^2 cm^2)")
        .def_readonly("xo", &Evaluation::xo, "x of the second clamp at the central boom position, cm")
        .def_readonly("yo", &Evaluation::yo, "y of the second clamp at the central boom position, cm")
        .def_readonly("wo", &Evaluation::wo, "angle of the spring at the second clamp, degrees")
        .def_readonly("ax", &Evaluation::ax, "axis of sensitivity against the vertical, degrees (the drift needs it)")
        .def_readonly("xfrc", &Evaluation::xfrc, "clamp force at the central position, kp")
        .def_readonly("yfrc", &Evaluation::yfrc, "clamp force at the central position, y, kp")
        .def_readonly("torq", &Evaluation::torq, "clamp moment, kp*cm")
        .def_readonly("rmax", &Evaluation::rmax, "largest radius of curvature of the load bending, cm")
        .def_readonly("rmin", &Evaluation::rmin, "smallest, cm")
        .def_readonly("rlim", &Evaluation::rlim, "smallest radius the strain limit 1/280 permits, cm")
        .def_readonly("mass", &Evaluation::mass, "weight held in balance, from the clamp load, kp")
        .def_readonly("mass_energy", &Evaluation::mass_energy, "the same from the spring energy, kp")
        .def_readonly("masslim", &Evaluation::masslim, "weight at the thickness where rmin just reaches rlim, kp")
        .def_readonly("blf_calls", &Evaluation::blf_calls, "bending-line integrations of this evaluation")
        .def_property_readonly(
            "loads",
            [](const Evaluation& e) {
                py::tuple t(e.loads.size());
                for (std::size_t i = 0; i < e.loads.size(); ++i) t[i] = py::cast(e.loads[i]);
                return t;
            },
            "the solved load at each of boom_angles")
        .def_property_readonly("succeeded", &Evaluation::succeeded,
                               "status == \"converged\": every clamp-force solve fitted the spring")
        .def_property_readonly("converged", &Evaluation::converged, "the same as succeeded (its older name)")
        .def_property_readonly(
            "message",
            [](const Evaluation& e) { return e.message.empty() ? py::object(py::none()) : py::str(e.message); },
            "why the evaluation failed, in the words of the model that made it (the physical model's status and "
            "message); None when it converged, and from the legacy model")
        .def_property_readonly("period", &Evaluation::period,
                               "1/sqrt(fr2), s; None unless fr2 > 0 (so for fr2 NaN too; 0.0 for fr2 infinite)")
        .def_property_readonly("strain_margin", &Evaluation::strain_margin,
                               "rmin / rlim: below 1 the spring is strained past its limit")
        .def_property_readonly("overstrained", &Evaluation::overstrained,
                               "converged with rmin below rlim (a failed evaluation is not called overstrained)")
        .def(
            "drift_per_kelvin",
            [](const Evaluation& e, double alpha) { return optional_float(drift(e, finite(alpha, "alpha"))); },
            py::arg("alpha") = steel_alpha,
            "Displacement of the mass along the axis of sensitivity per kelvin, cm/K (positive where the spring lifts "
            "it), for the modulus coefficient alpha, 1/K: alpha * g * cos(ax) / ((2 pi)^2 fr2).  None unless "
            "fr2 > 0, as period is: without a restoring force the mass has no position to drift from.")
        .def(
            "mass_trim_per_kelvin",
            [](const Evaluation& e, double alpha) { return e.mass_trim_per_kelvin(finite(alpha, "alpha")); },
            py::arg("alpha") = steel_alpha,
            "The change of the mass per kelvin that holds the boom where it is, kp/K: mass * alpha.")
        .def("as_dict", py::overload_cast<const Evaluation&>(&as_dict))
        .def("__repr__", [](const Evaluation& e) {
            const std::optional<double> t = e.period();
            return std::string("<Evaluation status='") + to_string(e.status) + "', fr2=" + fixed(e.fr2) +
                   ", period=" + (t ? fixed(*t) : std::string("None")) + ", nlin1=" + fixed(e.nlin1) +
                   ", mass=" + fixed(e.mass) + ", strain_margin=" + fixed(e.strain_margin()) + ">";
        });

    py::class_<SearchPass>(m, "SearchPass",
                           "One pass of a search: the clamp position at its start (cm) and the means of fr2 (1/s^2) "
                           "and nlin1 (1/(s^2 cm)) over its four trial points.")
        .def_readonly("xu", &SearchPass::xu, "x of the first clamp at the start of the pass, cm")
        .def_readonly("yu", &SearchPass::yu, "y of the first clamp at the start of the pass, cm")
        .def_readonly("fr2", &SearchPass::fr2, "mean fr2 over the four trial points, 1/s^2")
        .def_readonly("nlin", &SearchPass::nlin, "mean nlin1 over the four trial points, 1/(s^2 cm)")
        .def_readonly("step_taken", &SearchPass::step_taken,
                      "False: no slopes (its solves failed), or a step that is not finite")
        .def("as_dict", [](const SearchPass& p) { return as_dict(p); })
        .def("__repr__", [](const SearchPass& p) {
            return "<SearchPass xu=" + fixed(p.xu) + ", yu=" + fixed(p.yu) + ", fr2=" + fixed(p.fr2) +
                   ", nlin=" + fixed(p.nlin) + ">";
        });

    py::class_<SearchResult> search_result(
        m, "SearchResult", py::dynamic_attr(),
        "A search of the first clamp: its passes, why it stopped, where it left the suspension "
        "and the evaluation there.  A search that misses is a stop reason, not an exception.");
    search_result.def_readonly("passes", &SearchResult::passes, "the passes made, a list of SearchPass")
        .def_property_readonly(
            "stop", [](const SearchResult& r) { return enum_member("SearchStop", to_string(r.stop)); },
            "a SearchStop: why the search stopped")
        .def_readonly("end", &SearchResult::end,
                      "the Suspension where the search left the first clamp (and, for an arc, the second)")
        .def_readonly("budget_left", &SearchResult::budget_left, "the budget of passes after the search")
        .def_readonly("blf_calls", &SearchResult::blf_calls,
                      "bending-line integrations of the passes and the final evaluation")
        .def_readonly("evaluations", &SearchResult::evaluations, "frequency evaluations made")
        .def_property_readonly("succeeded", &SearchResult::succeeded,
                               "stop \"converged\" and the final evaluation converged")
        .def("as_dict", py::overload_cast<const SearchResult&>(&as_dict))
        .def("__repr__", [](const SearchResult& r) {
            return std::string("<SearchResult stop='") + to_string(r.stop) +
                   "', passes=" + std::to_string(r.passes.size()) +
                   ", final=" + py::repr(py::cast(r.final)).cast<std::string>() + ">";
        });
    def_kept(search_result, "final", &SearchResult::final,
             "the Evaluation at end, from the load estimates the search carried");

    py::class_<DesignStep>(m, "DesignStep",
                           "One step of design(): a period search or a thickness solve, and the figures after it.")
        .def_property_readonly(
            "kind", [](const DesignStep& s) { return kind_name(s.kind); },
            "\"period\" (a period search) or \"thickness\" (a thickness solve)")
        .def_readonly("evaluations", &DesignStep::evaluations, "frequency evaluations this step made")
        .def_readonly("xu", &DesignStep::xu, "x of the first clamp after the step, cm")
        .def_readonly("yu", &DesignStep::yu, "y of the first clamp after the step, cm")
        .def_readonly("th", &DesignStep::th, "thickness after the step, cm")
        .def_readonly("fr2", &DesignStep::fr2, "fr2 after the step, 1/s^2")
        .def_readonly("nlin1", &DesignStep::nlin1, "nlin1 after the step, 1/(s^2 cm)")
        .def_readonly("mass", &DesignStep::mass, "weight held after the step, kp")
        .def("as_dict", [](const DesignStep& s) { return as_dict(s); })
        .def("__repr__", [](const DesignStep& s) {
            return std::string("<DesignStep kind='") + kind_name(s.kind) + "', xu=" + fixed(s.xu) +
                   ", yu=" + fixed(s.yu) + ", th=" + fixed(s.th) + ", fr2=" + fixed(s.fr2) + ", mass=" + fixed(s.mass) +
                   ">";
        });

    py::class_<DesignResult> design_result(m, "DesignResult", py::dynamic_attr(),
                                           "A design for a mass and a period, and why it stopped.");
    def_kept(design_result, "evaluation", &DesignResult::evaluation, "the Evaluation of design");
    design_result
        .def_property_readonly(
            "stop", [](const DesignResult& r) { return enum_member("DesignStop", to_string(r.stop)); },
            "a DesignStop: why the design stopped")
        .def_readonly("design", &DesignResult::design, "the Suspension found (or where the alternation stopped)")
        .def_readonly("rounds", &DesignResult::rounds, "thickness solves and period searches made, alternated")
        .def_readonly("evaluations", &DesignResult::evaluations, "frequency evaluations of all steps")
        .def_readonly("steps", &DesignResult::steps, "the steps in the order made, a list of DesignStep")
        .def_property_readonly(
            "period_stop", [](const DesignResult& r) { return enum_member("SearchStop", to_string(r.period_stop)); },
            "the last period search's SearchStop")
        .def_property_readonly(
            "thickness_stop",
            [](const DesignResult& r) { return enum_member("ThicknessStop", to_string(r.thickness_stop)); },
            "the last thickness solve's ThicknessStop")
        .def_property_readonly("strain_margin", &DesignResult::strain_margin, "the evaluation's rmin / rlim")
        .def_property_readonly(
            "overstrained", &DesignResult::overstrained,
            "the design exceeds the strain limit: converged says nothing about the strain, this does")
        .def_property_readonly("succeeded", &DesignResult::succeeded, "stop \"converged\": mass and period both hold")
        .def("as_dict", [](const DesignResult& r) { return as_dict(r); })
        .def("__repr__", [](const DesignResult& r) {
            return std::string("<DesignResult stop='") + to_string(r.stop) + "', rounds=" + std::to_string(r.rounds) +
                   ", evaluation=" + py::repr(py::cast(r.evaluation)).cast<std::string>() + ">";
        });

    py::class_<Sensitivity>(m, "Sensitivity",
                            "The sensitivity of the period to one parameter: the central-difference step, d fr2/dp, "
                            "dT/dp and the change of p that moves the period by 10 %.")
        .def_property_readonly(
            "name", [](const Sensitivity& p) { return std::string(p.name); },
            "the parameter: xu yu wu xo yo wo fl ax th em mass_arm fk")
        .def_readonly("step", &Sensitivity::step, "the central-difference step used, in the parameter's unit")
        .def_property_readonly(
            "status", [](const Sensitivity& p) { return enum_member("EvalStatus", to_string(p.status)); },
            "solve_failed: a solve at p +- step gave up, the figures NaN")
        .def_readonly("resolved", &Sensitivity::resolved,
                      "False: fr2 moved by no more than fr2_floor over the two steps; dfr2 and dperiod are then 0 and "
                      "the tolerance infinite")
        .def_readonly("dfr2", &Sensitivity::dfr2, "d fr2 / dp, 1/s^2 per unit of the parameter")
        .def_property_readonly(
            "dperiod", [](const Sensitivity& p) { return optional_float(p.dperiod); },
            "d T / dp, s per unit (None unless fr2 > 0)")
        .def_readonly("dmass", &Sensitivity::dmass, "d mass / dp, kp per unit: the trim the change asks for")
        .def_property_readonly(
            "tolerance", [](const Sensitivity& p) { return optional_float(p.tolerance); },
            "the change of the parameter, either way, within which the period stays within 10 % (None unless fr2 > 0 "
            "and the solves converged)")
        .def("as_dict", [](const Sensitivity& p) { return as_dict(p); })
        .def("__repr__", [](const Sensitivity& p) {
            return "<Sensitivity name='" + std::string(p.name) + "', dfr2=" + fixed(p.dfr2) +
                   ", dperiod=" + optional_fixed(p.dperiod) + ", tolerance=" + optional_fixed(p.tolerance) + ">";
        });

    py::class_<Sensitivities>(m, "Sensitivities",
                              "The evaluation at the suspension and the sensitivity to each parameter.")
        .def_readonly("base", &Sensitivities::base, "the Evaluation at the suspension itself")
        .def_readonly("parameters", &Sensitivities::parameters,
                      "a Sensitivity for each of xu yu wu xo yo wo fl ax th em mass_arm fk, in that order")
        .def_readonly("evaluations", &Sensitivities::evaluations,
                      "frequency evaluations made: two per parameter and the base")
        .def(
            "find", [](const Sensitivities& s, const std::string& name) { return s.find(name); },
            py::return_value_policy::copy, py::arg("name"), "The sensitivity to the named parameter, or None.")
        .def(
            "__getitem__",
            [](const Sensitivities& s, const std::string& name) {
                const Sensitivity* p = s.find(name);
                if (!p) throw py::key_error(name);
                return *p;
            },
            py::arg("name"), "s[name]: the sensitivity to the named parameter; KeyError for another name.")
        .def("__len__", [](const Sensitivities& s) { return s.parameters.size(); })
        .def(
            "__iter__", [](const Sensitivities& s) { return py::iter(py::cast(s.parameters)); },
            "The sensitivities in the order of parameters, as `for p in s` reads them.")
        .def("as_dict", [](const Sensitivities& s) { return as_dict(s); })
        .def("__repr__", [](const Sensitivities& s) {
            return "<Sensitivities parameters=" + std::to_string(s.parameters.size()) +
                   ", base=" + py::repr(py::cast(s.base)).cast<std::string>() + ">";
        });

    py::class_<TravelPoint>(m, "TravelPoint", "fr2, period and clamp load at one boom angle (rad) of the travel.")
        .def_readonly("angle", &TravelPoint::angle,
                      "boom angle from the central position, rad (positive raises the mass)")
        .def_property_readonly(
            "status", [](const TravelPoint& p) { return enum_member("EvalStatus", to_string(p.status)); },
            "an EvalStatus: whether the solves there converged")
        .def_readonly("fr2", &TravelPoint::fr2, "fr2 at that position, 1/s^2")
        .def_readonly("period", &TravelPoint::period, "1/sqrt(fr2) there, s; None unless fr2 > 0")
        .def_readonly("nlin1", &TravelPoint::nlin1, "nlin1 there, 1/(s^2 cm)")
        .def_readonly("mass", &TravelPoint::mass, "the weight that holds the boom there, kp")
        .def_readonly("xfrc", &TravelPoint::xfrc, "clamp force there, x, kp")
        .def_readonly("yfrc", &TravelPoint::yfrc, "clamp force there, y, kp")
        .def_readonly("torq", &TravelPoint::torq, "clamp moment there, kp*cm")
        .def("as_dict", [](const TravelPoint& p) { return as_dict(p); })
        .def("__repr__", [](const TravelPoint& p) {
            return "<TravelPoint angle=" + fixed(p.angle) + ", status='" + to_string(p.status) +
                   "', fr2=" + fixed(p.fr2) + ">";
        });

    py::class_<ThicknessResult> thickness_result(
        m, "ThicknessResult", py::dynamic_attr(),
        R"(The thickness at which the spring holds a mass: stop "converged" with s
the suspension at that thickness, or why not (no_weight, solve_failed,
not_settled), and the evaluation at s.)");
    def_kept(thickness_result, "evaluation", &ThicknessResult::evaluation, "the Evaluation at s");
    thickness_result
        .def_property_readonly(
            "stop", [](const ThicknessResult& r) { return enum_member("ThicknessStop", to_string(r.stop)); },
            "a ThicknessStop: how the thickness solve ended")
        .def_readonly("s", &ThicknessResult::s,
                      "the Suspension with the thickness found, and the clamp load there as its estimate")
        .def_readonly("evaluations", &ThicknessResult::evaluations,
                      "frequency evaluations made, the one at the given thickness included")
        .def_property_readonly("succeeded", &ThicknessResult::succeeded, "stop \"converged\"")
        .def("as_dict", [](const ThicknessResult& r) { return as_dict(r); })
        .def("__repr__", [](const ThicknessResult& r) {
            return std::string("<ThicknessResult stop='") + to_string(r.stop) +
                   "', th=" + py::repr(py::float_(r.s.th)).cast<std::string>() + ", mass=" + fixed(r.evaluation.mass) +
                   ">";
        });

    py::class_<PeriodMismatch>(m, "PeriodMismatch",
                               "How far an evaluation is from a finite period T, relative to 1/T^2, against the period "
                               "search's stop test.")
        .def_readonly("fr2", &PeriodMismatch::fr2, "(fr2 - 1/T^2) * T^2")
        .def_readonly("nlin1", &PeriodMismatch::nlin1,
                      "nlin1 * 0.02 * mass_arm * T^2: the change of fr2 over the travel, relative")
        .def_readonly("fr2_bound", &PeriodMismatch::fr2_bound, "period_tolerance")
        .def_readonly("nlin1_bound", &PeriodMismatch::nlin1_bound,
                      "max(period_tolerance, nlin1_floor * 0.02 * mass_arm * T^2)")
        .def_readonly("weight_held", &PeriodMismatch::weight_held,
                      "the solves converged and the balanced weight is positive")
        .def_readonly("resolved", &PeriodMismatch::resolved, "0 < T <= longest_period")
        .def_property_readonly("succeeded", &PeriodMismatch::succeeded,
                               "resolved, weight_held, |fr2| <= fr2_bound and |nlin1| <= nlin1_bound")
        .def_property_readonly("holds", &PeriodMismatch::holds, "the same as succeeded (its older name)")
        .def_property_readonly("size", &PeriodMismatch::size,
                               "the larger of |fr2| / fr2_bound and |nlin1| / nlin1_bound: at most 1 where the test "
                               "holds; inf where no weight is held or a figure is not finite")
        .def("as_dict", [](const PeriodMismatch& pm) { return as_dict(pm); })
        .def("__repr__", [](const PeriodMismatch& pm) {
            return std::string("<PeriodMismatch holds=") + (pm.holds() ? "True" : "False") + ", fr2=" + fixed(pm.fr2) +
                   ", nlin1=" + fixed(pm.nlin1) + ">";
        });

    restorable_results<ScaledLoad, Evaluation, SearchPass, SearchResult, DesignStep, DesignResult, Sensitivity,
                       Sensitivities, TravelPoint, ThicknessResult, PeriodMismatch>();
    // An evaluation keeps, beside its figures, what its hinge clearance is
    // found from, and a result the evaluation it holds: a pickle or a copy
    // keeps that too.
    for (const py::handle cls : {py::type::of<Evaluation>(), py::type::of<SearchResult>(), py::type::of<DesignResult>(),
                                 py::type::of<ThicknessResult>()})
        keep_attributes(cls);
}

void keep_attributes(py::handle cls) {
    // Taken before the class attribute is replaced. The lambda below captures this reference by
    // value, which keeps the first function alive and callable for as long as the new one exists.
    const py::object plain = cls.attr("__reduce__");
    // Set in place of the plain one, not beside it as an overload that the
    // plain one, matching first, would always win.
    cls.attr("__reduce__") = py::cpp_function(
        [plain](const py::object& self) -> py::object {
            // The plain __reduce__ gives a tuple whose first two entries are a callable and its
            // arguments, enough to make the object again from its figures.
            const py::tuple r = plain(self);
            const py::dict kept = self.attr("__dict__");
            // With no attributes set there is nothing to add, and the plain tuple goes back
            // unchanged.
            if (kept.empty()) return r;
            // The third entry is the state in Python's reduce protocol. For a class without
            // __setstate__, pickle and copy put a dict given there into the __dict__ of the new
            // object. So a copy of an evaluation that has _evaluated has it too and can still
            // answer hinge_clearance. copy.copy() shares the values, copy.deepcopy() copies them.
            return py::make_tuple(r[0], r[1], kept);
        },
        py::name("__reduce__"), py::is_method(cls));
}

py::tuple made_with(const ModelOptions& m) {
    return py::make_tuple(to_string(m.model), takes_instrument(m.model) ? py::cast(m.instrument) : py::none());
}

// Takes a suspension that is already a Python object, and the pair from made_with() or one of the
// same form: with must have two entries, the model and the instrument.
py::object evaluated(Evaluation e, py::handle s, const py::tuple& with) {
    // The evaluation is moved into the new Python object, which spares a copy of its loads; e is
    // not to be used after this.
    py::object out = py::cast(std::move(e));
    // The tuple holds a reference to the caller's own suspension object, not a copy, and keeps it
    // alive as long as the evaluation. The assignment works because Evaluation is registered with
    // dynamic_attr.
    out.attr("_evaluated") = py::make_tuple(s, with[0], with[1]);
    return out;
}

// For callers that have the C++ suspension: py::cast makes a Python copy of it, so the evaluation
// does not depend on how long s lives. The temporary lasts until the call returns, by which time
// the tuple has its own reference.
py::object evaluated(Evaluation e, const Suspension& s, const ModelOptions& m) {
    return evaluated(std::move(e), py::cast(s), made_with(m));
}

}  // namespace quelvint::python
