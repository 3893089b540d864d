// The yield study for Python (include/quelvint/workshop.hpp): quelvint.yield_study()
// and its YieldStudy, every build's figures as numpy arrays; and the study's
// request as optimize(objective="yield", yield_study={...}) reads it.
#include "python/bindings.hpp"

#include "serial/workshop/json.hpp"

#include <quelvint/workshop.hpp>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <exception>
#include <memory>
#include <string>

namespace quelvint::python {
namespace {

namespace ws = quelvint::workshop;
using py::arg;

py::array_t<double> array_of(const std::vector<double>& v) {
    py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
}

// {field: half-width} or {field: ("normal", sigma)} (or ("uniform", half-width)).
std::vector<ws::FieldTolerance> tolerances_of(const py::handle& tolerances) {
    if (!py::isinstance<py::dict>(tolerances))
        throw py::type_error("tolerances must be a dict {field: half-width or (\"normal\", sigma)}, not " +
                             type_name(tolerances));
    std::vector<ws::FieldTolerance> out;
    for (const auto& [key, value] : tolerances.cast<py::dict>()) {
        if (!py::isinstance<py::str>(key))
            throw py::type_error("a tolerance's field must be a str, not " + type_name(key));
        ws::FieldTolerance t;
        t.field = key.cast<std::string>();
        const std::string where = "tolerances['" + t.field + "']";
        if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
            const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
            if (py::len(pair) != 2 || !py::isinstance<py::str>(pair[0]))
                throw py::type_error(where + " must be a half-width or a pair (\"normal\", sigma)");
            const std::string kind = pair[0].cast<std::string>();
            const std::optional<ws::Scatter> s = ws::choice_from(ws::scatters, kind);
            if (!s)
                throw py::value_error(where + ": the scatter must be " + ws::choices_text(ws::scatters) + ", got '" +
                                      kind + "'");
            t.scatter = *s;
            t.size = number(pair[1], where + "[1]");
        } else {
            t.size = number(value, where);
        }
        out.push_back(t);
    }
    return out;
}

ws::Knob knob_named(const std::string& name) {
    if (const std::optional<ws::Knob> k = ws::knob_from(name)) return *k;
    throw py::value_error("knob must be one of " + ws::choices_text(ws::knobs) + ", got '" + name + "'");
}

ws::YieldRequest request_of(const py::handle& tolerances, int builds, std::uint64_t seed, const std::string& knob,
                            const py::object& knob_range, const py::object& target_period, const py::object& jobs) {
    ws::YieldRequest r;
    r.tolerances = tolerances_of(tolerances);
    r.builds = builds;
    r.seed = seed;
    r.knob = knob_named(knob);
    if (!knob_range.is_none()) {
        const py::sequence range = py::reinterpret_borrow<py::sequence>(knob_range);
        if (!py::isinstance<py::sequence>(knob_range) || py::len(range) != 2)
            throw py::type_error("knob_range must be a pair (lo, hi), not " + type_name(knob_range));
        r.knob_range = {number(range[0], "knob_range[0]"), number(range[1], "knob_range[1]")};
    }
    if (!target_period.is_none()) r.target_period = number(target_period, "target_period");
    if (!jobs.is_none()) r.jobs = static_cast<unsigned>(count(jobs, "jobs", 0));
    return r;
}

// The study with the interpreter released; Ctrl-C (and what progress
// raises) stops it after the build under way and is raised once it has
// returned.
ws::YieldStudy run(const Suspension& design, ws::YieldRequest r, const ModelOptions& mo, const py::object& progress) {
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress must be callable or None");
    std::exception_ptr raised;
    r.progress = [&progress, &raised](const ws::YieldProgress& p) {
        const py::gil_scoped_acquire gil;
        try {
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (progress.is_none()) return true;
            const py::object go = progress(p);
            if (go.is_none()) return true;
            const int truth = PyObject_IsTrue(go.ptr());
            if (truth < 0) throw py::error_already_set();
            return truth != 0;
        } catch (...) {
            raised = std::current_exception();
            return false;
        }
    };
    ws::YieldStudy st;
    {
        const py::gil_scoped_release nogil;
        st = ws::yield_study(design, r, mo);
    }
    if (raised) std::rethrow_exception(raised);
    return st;
}

// What pickle keeps of a study: its JSON (serial/workshop/json.hpp), and the
// draws and statuses of every build, which the JSON leaves out.
py::object state_of(const ws::YieldStudy& y) {
    py::dict d = json_dict(y);
    py::list draws, status;
    for (const std::vector<double>& row : y.deviations) draws.append(py::cast(row));
    for (const EvalStatus s : y.status) status.append(to_string(s));
    d["deviations"] = draws;
    d["status"] = status;
    return d;
}

ws::YieldStudy from_state(const py::object& state) {
    ws::YieldStudy y;
    try {
        py::dict d = state.cast<py::dict>();
        y = from_python(d).get<ws::YieldStudy>();
        for (const py::handle row : d["deviations"]) y.deviations.push_back(row.cast<std::vector<double>>());
        for (const py::handle s : d["status"])
            y.status.push_back(value_in(names_of(EvalStatus{}), s.cast<std::string>()).value());
    } catch (const std::exception& e) {
        throw py::value_error(std::string("not a state of YieldStudy: ") + e.what());
    }
    return y;
}

}  // namespace

// optimize(objective="yield", yield_study={...}): the study's keywords as a dict.
std::function<double(const ws::Candidate&)> yield_objective_of(const py::dict& args, const ModelOptions& mo) {
    const std::vector<std::string_view> known = {"tolerances", "builds",        "seed", "knob",
                                                 "knob_range", "target_period", "jobs"};
    for (const auto& [key, value] : args) {
        const std::string k = py::str(key);
        if (std::find(known.begin(), known.end(), k) == known.end()) throw unknown_keyword("yield_study", k, known);
    }
    if (!args.contains("tolerances")) throw py::type_error("yield_study needs its 'tolerances'");
    const auto get = [&](const char* k, py::object fallback) {
        return args.contains(k) ? py::reinterpret_borrow<py::object>(args[k]) : fallback;
    };
    const ws::YieldRequest r = request_of(args["tolerances"], count(get("builds", py::int_(1000)), "builds", 0),
                                          get("seed", py::int_(ws::default_seed)).cast<std::uint64_t>(),
                                          get("knob", py::str("ax")).cast<std::string>(), get("knob_range", py::none()),
                                          get("target_period", py::none()), get("jobs", py::none()));
    return ws::yield_objective(r, mo);
}

void register_yield(py::module_& m) {
    py::class_<ws::YieldProgress>(m, "YieldProgress", "What progress= is called with after each build, in order.")
        .def_readonly("done", &ws::YieldProgress::done, "builds done")
        .def_readonly("total", &ws::YieldProgress::total, "builds asked")
        .def_readonly("seconds", &ws::YieldProgress::seconds, "time so far, s");

    py::class_<ws::YieldShare>(m, "YieldShare", "One tolerance's first-order share of the spread of fr2.")
        .def_readonly("field", &ws::YieldShare::field, "the toleranced field")
        .def_readonly("unit", &ws::YieldShare::unit, "its own unit")
        .def_readonly("share", &ws::YieldShare::share, "0 ... 1; the shares sum to 1")
        .def_readonly("dfr2", &ws::YieldShare::dfr2, "d fr2 / d field at the design, 1/s^2 per unit")
        .def_readonly("setting", &ws::YieldShare::setting, "the knob's change that undoes +tolerance of it")
        .def_readonly("period_change", &ws::YieldShare::period_change, "s, for +tolerance, to first order")
        .def("__repr__", [](const ws::YieldShare& s) {
            return "<YieldShare " + s.field + " share=" + py::repr(py::float_(s.share)).cast<std::string>() + ">";
        });

    py::class_<ws::YieldStudy>(m, "YieldStudy",
                               "Many builds of a design within the tolerances: each build's period before tuning, "
                               "the knob's setting that brings it to the target, the fractions and the shares.")
        .def_property_readonly(
            "periods", [](const ws::YieldStudy& y) { return array_of(y.periods); },
            "numpy array: each build's period before tuning, read with the boom at its centre (NaN: none)")
        .def_property_readonly(
            "settings", [](const ws::YieldStudy& y) { return array_of(y.settings); },
            "numpy array: the knob's change each build needs to reach the target with the boom re-trimmed to its "
            "centre (NaN: none within the range)")
        .def_property_readonly(
            "retrims_g", [](const ws::YieldStudy& y) { return array_of(y.retrims_g); },
            "numpy array: the weight added after the setting so that the boom sits at its centre, g")
        .def_property_readonly(
            "fr2", [](const ws::YieldStudy& y) { return array_of(y.fr2); },
            "numpy array: each build's fr2 before tuning, 1/s^2 (NaN: the solve failed)")
        .def_property_readonly(
            "deviations",
            [](const ws::YieldStudy& y) {
                const std::size_t n = y.deviations.size(), k = y.tolerances.size();
                py::array_t<double> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(k)});
                auto w = a.mutable_unchecked<2>();
                for (std::size_t i = 0; i < n; ++i)
                    for (std::size_t j = 0; j < k; ++j)
                        w(static_cast<py::ssize_t>(i), static_cast<py::ssize_t>(j)) = y.deviations[i][j];
                return a;
            },
            "numpy array (builds, fields): each build's draw of each field, in the order of fields")
        .def_property_readonly(
            "fields",
            [](const ws::YieldStudy& y) {
                py::list l;
                for (const ws::FieldTolerance& t : y.tolerances) l.append(t.field);
                return l;
            },
            "the toleranced fields, in the order of the deviations' columns")
        .def_readonly("fraction_unstable", &ws::YieldStudy::fraction_unstable,
                      "of all builds, those with no period before tuning")
        .def_readonly("fraction_failed", &ws::YieldStudy::fraction_failed, "of all builds, those whose solve failed")
        .def_readonly("fraction_tunable", &ws::YieldStudy::fraction_tunable,
                      "of all builds (the unstable ones included), those a setting within the range brings to the "
                      "target")
        .def_property_readonly(
            "shares",
            [](const ws::YieldStudy& y) {
                py::dict d;
                for (const ws::YieldShare& s : y.shares) d[py::str(s.field)] = s.share;
                return d;
            },
            "{field: share of the spread}, ranked, largest first")
        .def_readonly("ranked", &ws::YieldStudy::shares, "each YieldShare, largest first")
        .def_readonly("target_period", &ws::YieldStudy::target_period, "s")
        .def_readonly("design_period", &ws::YieldStudy::design_period, "s")
        .def_readonly("dfr2", &ws::YieldStudy::dfr2, "d fr2 / d knob at the design")
        .def_readonly("builds", &ws::YieldStudy::builds_done, "builds done")
        .def_readonly("stopped", &ws::YieldStudy::stopped, "progress returned a false value")
        .def_readonly("evaluations", &ws::YieldStudy::evaluations, "frequency evaluations made")
        .def_readonly("seconds", &ws::YieldStudy::seconds, "time of the study, s")
        .def_readonly("message", &ws::YieldStudy::message, "why there are no builds")
        .def(
            "as_dict", [](const ws::YieldStudy& y) { return json_dict(y); },
            "The figures as a dict, under the keys of the library's JSON (docs/records.md).")
        .def("__repr__", [](const ws::YieldStudy& y) {
            const auto f = [](double v) { return py::repr(py::float_(v)).cast<std::string>(); };
            return "<YieldStudy builds=" + std::to_string(y.builds_done) +
                   ", fraction_unstable=" + f(y.fraction_unstable) + ", fraction_tunable=" + f(y.fraction_tunable) +
                   ">";
        });
    restorable<ws::YieldStudy>(&state_of, &from_state);

    m.def(
        "yield_study",
        [](const Suspension& design, const py::object& tolerances, int builds, std::uint64_t seed,
           const std::string& knob, const py::object& knob_range, const py::object& target_period,
           const py::object& jobs, const py::object& progress, const py::object& model, const py::object& instrument) {
            const ModelOptions mo = model_options(model, instrument, Model::physical);
            return run(design, request_of(tolerances, builds, seed, knob, knob_range, target_period, jobs), mo,
                       progress);
        },
        arg("design"), py::kw_only(), arg("tolerances"), arg("builds") = ws::default_builds,
        arg("seed") = ws::default_seed, arg("knob") = "ax", arg("knob_range") = py::none(),
        arg("target_period") = py::none(), arg("jobs") = py::none(), arg("progress") = py::none(),
        arg("model") = py::none(), arg("instrument") = py::none(),
        "Many builds of design within tolerances ({field: half-width} uniform, or {field: (\"normal\", sigma)}, in "
        "the field's own unit; instrument parts by dotted names, \"flexure.thickness\"), each read before tuning and "
        "tuned by the knob within knob_range (its change from the design's setting; None: -0.2 ... 0.2) to "
        "target_period (None: the design's own period on the model).  The same figures from the seed on any count "
        "of jobs (None: every core).  progress(YieldProgress) after each build; a false value stops.  A YieldStudy.  "
        "model= \"physical\" (the default) or \"legacy\"; instrument= a quelvint.Instrument.");
}

}  // namespace quelvint::python
