// The module `quelvint`: the design API of include/quelvint/quelvint.hpp for
// Python.  Every function checks its arguments while it holds the
// interpreter, then releases it for the computation, so that Python threads
// run alongside; nothing is kept between calls.
#include "python/bindings.hpp"
#include "python/temperature.hpp"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <string>

namespace quelvint::python {
namespace {

// A search's result with its final evaluation as evaluate() gives one.
py::object with_final(SearchResult r, const ModelOptions& m) {
    // The cast copies r into the Python object, so it has to come before the next line moves
    // r.final away. Only final is moved, which leaves r.end valid as the suspension that goes with
    // the evaluation.
    py::object out = py::cast(r);
    out.attr("_final") = evaluated(std::move(r.final), r.end, m);
    return out;
}

Shape shape_of(const std::string& name) {
    if (const std::optional<Shape> shape = value_in(shape_names, name)) return *shape;
    throw py::value_error("shape must be 'given' or 'circular_arc', got '" + name + "'");
}

// The library's checks, made while the interpreter is held: a refusal is a
// ValueError with the library's message (std::invalid_argument).
double period_of(double period_s) {
    check(period_range, period_s);
    return period_s;
}

double mass_of(double mass_kp) {
    check(mass_range, mass_kp);
    return mass_kp;
}

// Builds Python objects, so the interpreter must be held: both bending_line bindings call it after
// their release scope has closed. An empty vector gives a BendingLine of two arrays of length
// zero.
py::object bending_line_of(const std::vector<Point>& pts) {
    py::array_t<double> x(static_cast<py::ssize_t>(pts.size())), y(static_cast<py::ssize_t>(pts.size()));
    // The data pointers are taken once and written directly, without a Python call for each
    // element. The coordinates are copied, so the arrays do not depend on pts afterwards.
    double* px = x.mutable_data();
    double* py_ = y.mutable_data();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        px[i] = pts[i].x;
        py_[i] = pts[i].y;
    }
    // The named tuple type is looked up at each call, by the attribute that the module's
    // initialization sets. The module is loaded by then, so the import only finds it again.
    return py::module_::import("quelvint").attr("BendingLine")(x, y);
}

// The docstring of sensitivities(), naming its parameters from the table.
const std::string& sensitivities_doc() {
    // Built once, at the first call, and static so that the returned reference, and the c_str()
    // taken from it, stay valid.
    static const std::string doc = [] {
        std::string names;
        for (const SuspensionParameter* p : sensitivity_parameters)
            names += (names.empty() ? "" : " ") + std::string(p->name);
        return "Central differences of fr2, the period and the balanced weight about s\nfor " + names +
               ", and the building tolerance of\neach: the change within which the period stays within 10 %.  "
               "step_scale\nmultiplies every step, to check that a derivative does not depend on it.\n\n"
               "model \"legacy\" (the default) or \"physical\"; instrument= a quelvint.Instrument for the physical "
               "model.";
    }();
    return doc;
}

// The docstring of travel(), its ranges the library's.
const std::string& travel_doc() {
    static const std::string doc =
        "fr2, period and clamp load at `points` boom angles evenly across [-max_angle, +max_angle] (rad): "
        "max_angle " +
        travel_angle_range.rule() + ", points " + travel_points_range.rule() +
        ".  Ctrl-C stops it.  model \"legacy\" (the default) or \"physical\"; instrument= a "
        "quelvint.Instrument for the physical model.";
    return doc;
}

void register_functions(py::module_& m) {
    using py::arg;
    m.def(
        "evaluate",
        [](const Suspension& s, const py::object& model, const py::object& instrument) {
            const ModelOptions mo = model_options(model, instrument, Model::legacy);
            Evaluation e;
            {
                py::gil_scoped_release nogil;
                e = evaluate(s, mo);
            }
            return evaluated(std::move(e), s, mo);
        },
        arg("s"), py::kw_only(), arg("model") = "legacy", arg("instrument") = py::none(),
        R"(The frequency evaluation at the given geometry.  model "legacy" (the
default): the legacy evaluation, the clamp-force solves started cold from
the load estimate (xki, yki, di).  model "physical": the continuous
elastica with the parts of instrument (a quelvint.Instrument; default
Instrument(), every part off); period is then the small-amplitude period,
fr2 its squared frequency (1/s^2 = Hz^2), mass the balanced weight in kp.
A solve that fails is an Evaluation with status "solve_failed".)");

    m.def(
        "circular_arc",
        [](const Suspension& s) {
            py::gil_scoped_release nogil;
            return circular_arc(s);
        },
        arg("s"),
        "The spring as a circular arc of length fl from the first clamp, turning through 2*wu: the suspension with "
        "the second clamp and the load estimates of that arc.");

    m.def(
        "astatic_search",
        [](const Suspension& start, int budget, const std::string& shape, const py::object& model,
           const py::object& instrument) {
            const SearchOptions o{budget, shape_of(shape), model_options(model, instrument, Model::legacy)};
            o.validate();
            SearchResult r;
            {
                py::gil_scoped_release nogil;
                r = astatic_search(start, o);
            }
            return with_final(std::move(r), o.model);
        },
        arg("start"), arg("budget") = search_budget, arg("shape") = "given", py::kw_only(), arg("model") = py::none(),
        arg("instrument") = py::none(),
        R"(The astatic search: a damped Newton search of the first clamp (xu, yu)
for fr2 = 0 and nlin1 = 0, at most `budget` passes (it always makes one).
shape "circular_arc" makes the spring the arc of circular_arc() first.

model "legacy" (the default) or "physical"; instrument= a quelvint.Instrument
for the physical model.)");

    m.def(
        "period_search",
        [](const Suspension& start, double period_s, int budget, const std::string& shape, const py::object& model,
           const py::object& instrument) {
            period_of(period_s);
            const SearchOptions o{budget, shape_of(shape), model_options(model, instrument, Model::legacy)};
            o.validate();
            SearchResult r;
            {
                py::gil_scoped_release nogil;
                r = period_search(start, period_s, o);
            }
            return with_final(std::move(r), o.model);
        },
        arg("start"), arg("period_s"), arg("budget") = search_budget, arg("shape") = "given", py::kw_only(),
        arg("model") = py::none(), arg("instrument") = py::none(),
        R"(The astatic search's scheme driving fr2 to 1/period_s^2 and nlin1 to 0.
period_s = inf is the astatic search.  A target it cannot reach is stop
"unreachable", not an exception.

model "legacy" (the default) or "physical"; instrument= a quelvint.Instrument
for the physical model.)");

    // As in C++: the search gives its outcome, thickness_for_mass the
    // suspension or DesignError naming why there is none.
    m.def(
        "thickness_search",
        [](const Suspension& s, double mass_kp, const py::object& model, const py::object& instrument) {
            mass_of(mass_kp);
            const ModelOptions mo = model_options(model, instrument, Model::legacy);
            ThicknessResult r;
            {
                py::gil_scoped_release nogil;
                r = thickness_search(s, mass_kp, mo);
            }
            py::object out = py::cast(r);
            out.attr("_evaluation") = evaluated(r.evaluation, r.s, mo);
            return out;
        },
        arg("s"), arg("mass_kp"), py::kw_only(), arg("model") = py::none(), arg("instrument") = py::none(),
        R"(The thickness th at which the balanced weight (mass, from the clamp load)
equals mass_kp at the same geometry: a ThicknessResult, stop "converged"
with s the suspension at that thickness (and the clamp load there as its
estimate), or why no thickness was found ("no_weight", "solve_failed",
"not_settled").  The weight grows as th^3; the period does not change.
model "legacy" (the default) or "physical"; instrument= a quelvint.Instrument
for the physical model.)");
    m.def(
        "thickness_for_mass",
        [](const Suspension& s, double mass_kp, const py::object& model, const py::object& instrument) {
            mass_of(mass_kp);
            const ModelOptions mo = model_options(model, instrument, Model::legacy);
            py::gil_scoped_release nogil;
            return thickness_for_mass(s, mass_kp, mo);
        },
        arg("s"), arg("mass_kp"), py::kw_only(), arg("model") = py::none(), arg("instrument") = py::none(),
        R"(The suspension of thickness_search() where it converged; DesignError
naming why no thickness holds the mass otherwise.  model= and instrument= as
thickness_search().)");

    m.def(
        "period_mismatch",
        [](const Evaluation& e, double period_s, double mass_arm) {
            period_of(period_s);
            check_value("mass_arm", mass_arm, "mass_arm");
            return period_mismatch(e, period_s, mass_arm);
        },
        arg("evaluation"), arg("period_s"), arg("mass_arm") = 5.0,
        "How far an evaluation is from the period period_s, against the period search's stop test.");

    m.def(
        "design",
        [](const Suspension& start, double mass_kp, double period_s, int budget,
           std::optional<double> min_strain_margin, const std::string& unknown, bool mend_length,
           const py::object& model, const py::object& instrument, const py::object& material) -> py::object {
            mass_of(mass_kp);
            period_of(period_s);
            check(budget_range, budget);
            if (min_strain_margin) {
                // The scripts written before strain_design() stood apart.
                if (PyErr_WarnEx(PyExc_DeprecationWarning,
                                 "design(..., min_strain_margin=) is strain_design(...), which gives the "
                                 "StrainDesign; design() gives a DesignResult",
                                 1) != 0)
                    throw py::error_already_set();
                return strain_design(start, mass_kp, period_s, *min_strain_margin, unknown, budget, mend_length,
                                     model_options(model, instrument, Model::physical), material);
            }
            if (!material.is_none())
                throw py::value_error(
                    "design(): material= is a setting of the strain-aware design: give "
                    "min_strain_margin= with it");
            // Without the margin the thickness is the unknown: another would
            // be solved for in name only.
            if (unknown != workshop::to_string(workshop::Unknown::thickness))
                throw py::value_error("design(): unknown=\"" + unknown +
                                      "\" is a setting of the strain-aware design (without it the thickness is "
                                      "solved): give min_strain_margin= with it");
            SearchOptions o;
            o.budget = budget;
            o.model = model_options(model, instrument, Model::legacy);
            o.validate();
            DesignResult d;
            {
                py::gil_scoped_release nogil;
                d = design(start, mass_kp, period_s, o);
            }
            py::object out = py::cast(d);
            out.attr("_evaluation") = evaluated(d.evaluation, d.design, o.model);
            return out;
        },
        arg("start"), arg("mass_kp"), arg("period_s"), arg("budget") = search_budget, py::kw_only(),
        arg("min_strain_margin") = py::none(), arg("unknown") = "thickness", arg("mend_length") = true,
        arg("model") = py::none(), arg("instrument") = py::none(), arg("material") = py::none(),
        R"(Alternates thickness_for_mass and period_search until the mass and the
period both hold; the DesignResult says why it stopped.  model "legacy"
(the default) or "physical"; instrument= a quelvint.Instrument for the
physical model.  (min_strain_margin=, unknown=, mend_length= and material=
are strain_design()'s, which design() gives with a DeprecationWarning.))");

    m.def(
        "strain_design",
        [](const Suspension& start, double mass_kp, double period_s, double min_strain_margin,
           const std::string& unknown, int budget, bool mend_length, const py::object& model,
           const py::object& instrument, const py::object& material) {
            mass_of(mass_kp);
            period_of(period_s);
            check(budget_range, budget);
            return strain_design(start, mass_kp, period_s, min_strain_margin, unknown, budget, mend_length,
                                 model_options(model, instrument, Model::physical), material);
        },
        arg("start"), arg("mass_kp"), arg("period_s"), py::kw_only(),
        arg("min_strain_margin") = workshop::DesignRequest{}.min_strain_margin, arg("unknown") = "thickness",
        arg("budget") = search_budget, arg("mend_length") = true, arg("model") = py::none(),
        arg("instrument") = py::none(), arg("material") = py::none(),
        R"(The workshop's strain-aware design: a StrainDesign holding the period,
the weight and rmin/rlim >= min_strain_margin, the section's unknown
"thickness" (the width given), "width" (the thickness given) or "section"
(both); an overstrained design says in mend what would hold the margin
(mend_length: search a spring length too).  A workshop call: its model is
"physical" by default; instrument= a quelvint.Instrument for it; material=
the name of a spring material (quelvint.materials()): its strain limit, and
the spring made of it (its modulus, on the physical model its Poisson ratio).)");

    m.def(
        "sensitivities",
        [](const Suspension& s, std::optional<double> step_scale, const py::object& model,
           const py::object& instrument) {
            SensitivityOptions o;
            o.step_scale = step_scale.value_or(o.step_scale);
            o.model = model_options(model, instrument, Model::legacy);
            o.validate();
            py::gil_scoped_release nogil;
            return sensitivities(s, o);
        },
        arg("s"), arg("step_scale") = py::none(), py::kw_only(), arg("model") = py::none(),
        arg("instrument") = py::none(), sensitivities_doc().c_str());

    m.def(
        "travel",
        [](const Suspension& s, double max_angle, int points, const py::object& model, const py::object& instrument) {
            TravelOptions o{max_angle, points, 1, {}, model_options(model, instrument, Model::legacy)};
            o.validate();
            py::gil_scoped_release nogil;
            // Ctrl-C between two points: the signal handler only notes it,
            // and it is looked at here, with the interpreter held for that
            // moment, every few points.
            int count = 0;
            o.cancelled = [&count] {
                if (++count % 16 != 0) return false;
                py::gil_scoped_acquire gil;
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                return false;
            };
            return travel(s, o);
        },
        arg("s"), arg("max_angle") = default_travel_angle, arg("points") = default_travel_points, py::kw_only(),
        arg("model") = py::none(), arg("instrument") = py::none(), travel_doc().c_str());

    m.def(
        "bending_line",
        [](const Suspension& s, double boom_angle) {
            finite(boom_angle, "boom_angle");
            std::vector<Point> pts;
            {
                py::gil_scoped_release nogil;
                pts = bending_line(s, boom_angle);
            }
            return bending_line_of(pts);
        },
        arg("s"), arg("boom_angle") = 0.0,
        R"(The bending line with the boom turned by boom_angle (rad), evaluating
first: BendingLine(x, y), numpy arrays in cm from the hinge (the first
clamp, the 64 segment midpoints, the end point).  Empty when the solve
does not converge.)");
    m.def(
        "bending_line",
        [](const Suspension& s, const py::object& evaluation, int angle_index) {
            if (!py::isinstance<Evaluation>(evaluation))
                throw py::type_error("bending_line(): evaluation must be an Evaluation, not " + type_name(evaluation));
            const Evaluation& e = evaluation.cast<const Evaluation&>();
            if (angle_index < 0 || angle_index > 4)
                throw py::value_error("angle_index must be 0 to 4 (an index of boom_angles), got " +
                                      std::to_string(angle_index));
            // The physical model keeps no loads of the legacy spring: its line
            // is solved afresh, with the instrument the evaluation was made with.
            ModelOptions mo;
            mo.model = e.model;
            if (takes_instrument(e.model)) {
                if (!py::hasattr(evaluation, "_evaluated"))
                    throw py::value_error(
                        "bending_line(): this evaluation is on the physical model, whose line is solved afresh with "
                        "the instrument, and it does not say which instrument (it was made again from a state "
                        "alone): bending_line(s, evaluate(s, model=\"physical\", instrument=...)) draws it");
                const py::tuple of = evaluation.attr("_evaluated");
                mo = model_options(py::str(to_string(e.model)), of[2], e.model);
            }
            std::vector<Point> pts;
            {
                py::gil_scoped_release nogil;
                pts = bending_line(s, e, angle_index, mo);
            }
            return bending_line_of(pts);
        },
        arg("s"), arg("evaluation"), arg("angle_index") = 2,
        "The same from the load an evaluation of s solved, at boom_angles[angle_index] (2: the central position); "
        "for an evaluation on the physical model, its line solved afresh with the evaluation's instrument.");
}

}  // namespace

// The classes the module alone makes: the library's results, the
// workshop's and the physical model's (those that pickle among them), and
// what a progress callback is handed.  None has a constructor of Python's.
constexpr const char* made_by_the_module_only[] = {"ScaledLoad",
                                                   "Evaluation",
                                                   "SearchPass",
                                                   "SearchResult",
                                                   "DesignStep",
                                                   "DesignResult",
                                                   "Sensitivity",
                                                   "Sensitivities",
                                                   "TravelPoint",
                                                   "ThicknessResult",
                                                   "PeriodMismatch",
                                                   "RunOutput",
                                                   "PhysicalFigures",
                                                   "HingeClearance",
                                                   "Mend",
                                                   "StrainDesign",
                                                   "Reading",
                                                   "Tuning",
                                                   "AsBuiltError",
                                                   "Candidate",
                                                   "Slack",
                                                   "OptimizeResult",
                                                   "OptimizeProgress",
                                                   "Tolerance",
                                                   "Readouts",
                                                   "TravelBand",
                                                   "TemperatureWindow",
                                                   "Material",
                                                   "BandMargins",
                                                   "Calibration",
                                                   "CalibrationResidual",
                                                   "FittedUnknown",
                                                   "ModulusHold",
                                                   "Proportions",
                                                   "ProportionsFix",
                                                   "TemperatureReadouts",
                                                   "YieldProgress",
                                                   "YieldShare",
                                                   "YieldStudy"};

void made_by_the_module(py::module_& m) {
    py::list names;
    for (const char* name : made_by_the_module_only) names.append(name);
    m.attr("_made_by_the_module_only") = names;
    py::exec(R"(
def _restore(cls, state):
    """A result made again from what pickle kept of it."""
    return cls._from_state(state)


def _made_by_the_module(cls, *args, **kwargs):
    raise TypeError(f"{cls.__module__}.{cls.__name__} is made by the module's functions only, not directly")


for _name in _made_by_the_module_only:
    globals()[_name].__new__ = _made_by_the_module
del _name, _made_by_the_module_only
)",
             m.attr("__dict__"));
    // T.__new__ is closed above; the base's __new__ (pybind11_object.__new__,
    // which a pickle can reach as T.__base__.__new__) would still make one,
    // since Python lets a base's __new__ make a subtype whose own C-level
    // constructor is the base's.  Each class gets a constructor of its own
    // that refuses, so that Python refuses the base's as unsafe; the module
    // makes its results without either.
    for (const char* name : made_by_the_module_only) {
        auto* type = reinterpret_cast<PyTypeObject*>(m.attr(name).ptr());
        type->tp_new = [](PyTypeObject* t, PyObject*, PyObject*) -> PyObject* {
            PyErr_Format(PyExc_TypeError, "%s is made by the module's functions only, not directly", t->tp_name);
            return nullptr;
        };
        PyType_Modified(type);
    }
}

}  // namespace quelvint::python

// Runs once, at import: constants first, then the named tuple and the exceptions, then the classes
// and functions, and at the end the closing of the result classes. An exception thrown on the way
// makes the import fail.
PYBIND11_MODULE(quelvint, m) {
    namespace py = pybind11;
    using namespace quelvint;
    using namespace quelvint::python;

    m.doc() = R"(quelvint: the leaf-spring suspension of a long-period pendulum.

Suspension describes one suspension; evaluate() gives its free frequency,
nonlinearity, weight held and strain; the searches and design() move it to a
target; sweep() evaluates a grid of suspensions on every core; run() is the
legacy program on a leaf.in text.  Lengths in cm, angles in degrees (boom
angles in rad), forces in kp, moments in kp*cm, the modulus in kp/cm^2,
fr2 in 1/s^2, periods in s.)";
    m.attr("__version__") = QUELVINT_VERSION;

    py::list names;
    for (const std::string_view n : field_names) names.append(std::string(n));
    m.attr("field_names") = py::tuple(names);
    m.attr("boom_angles") =
        py::make_tuple(boom_angles[0], boom_angles[1], boom_angles[2], boom_angles[3], boom_angles[4]);
    m.attr("steel_alpha") = steel_alpha;
    m.attr("constant_modulus_alpha") = constant_modulus_alpha;
    m.attr("search_budget") = search_budget;
    m.attr("strain_reciprocal") = strain_reciprocal;
    m.attr("gravity") = gravity;
    m.attr("period_tolerance") = period_tolerance;
    m.attr("fr2_floor") = fr2_floor;
    m.attr("nlin1_floor") = nlin1_floor;
    m.attr("longest_period") = longest_period;
    m.attr("thickness_rtol") = thickness_rtol;
    m.attr("design_rounds") = design_rounds;
    m.attr("length_step") = length_step;
    m.attr("angle_step") = angle_step;
    m.attr("relative_step") = relative_step;

    const py::object line =
        py::module_::import("collections").attr("namedtuple")("BendingLine", py::make_tuple("x", "y"));
    line.attr("__module__") = "quelvint";
    line.attr("__doc__") = "A bending line: x and y, numpy arrays in cm from the hinge.";
    m.attr("BendingLine") = line;

    // A ValueError, as the library's DesignError is an invalid_argument, and
    // a RuntimeError as it was before.
    py::register_exception<DesignError>(m, "DesignError",
                                        py::make_tuple(py::handle(PyExc_ValueError), py::handle(PyExc_RuntimeError)))
        .attr("__doc__") =
        "A design that could not be made of the suspension given (a ValueError): thickness_for_mass() raises it "
        "where no thickness holds the mass.  "
        "The searches and design() report such an outcome as a stop reason (DesignResult.stop, "
        "ThicknessResult.stop) instead.";
    // A declared function whose implementation the library does not have yet.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const std::logic_error& e) {
            const std::string_view what = e.what();
            if (what.ends_with("is not built yet")) {
                PyErr_SetString(PyExc_NotImplementedError, e.what());
                return;
            }
            throw;
        }
    });

    register_suspension(m);
    register_results(m);
    register_physical(m);
    register_functions(m);
    register_workshop(m);
    register_temperature(m);
    register_calibrate(m);
    register_sweep(m);
    register_legacy(m);
    register_yield(m);
    made_by_the_module(m);
}
