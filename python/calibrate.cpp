// The workshop's calibration for Python: the as-built instrument fitted to
// several bench readings, and the setting of the knob that brings it to the
// target (workshop::calibrate).  model= and instrument= as the workshop's
// other calls; the physical model by default.
#include "python/bindings.hpp"

#include "serial/workshop/json.hpp"

#include <quelvint/workshop.hpp>

#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

namespace quelvint::python {
namespace {

namespace ws = quelvint::workshop;

// One reading from Python: (setting, period or None) or (setting, period
// or None, retrim_g or None).
ws::BenchReading reading_of(py::handle item, std::size_t i) {
    const std::string where = "readings[" + std::to_string(i) + "]";
    if (!py::isinstance<py::sequence>(item) || py::isinstance<py::str>(item))
        throw py::type_error(where + " must be a tuple (setting, period or None[, retrim_g]), not " + type_name(item));
    const py::sequence t = py::reinterpret_borrow<py::sequence>(item);
    if (py::len(t) != 2 && py::len(t) != 3)
        throw py::value_error(where + " must hold 2 or 3 values (setting, period or None[, retrim_g]), not " +
                              std::to_string(py::len(t)));
    ws::BenchReading r;
    r.setting = number(t[0], where + " setting");
    if (!t[1].is_none()) r.period = number(t[1], where + " period");
    if (py::len(t) == 3 && !t[2].is_none()) r.retrim_g = number(t[2], where + " retrim_g");
    return r;
}

template <class T>
void picklable() {
    restorable<T>([](const T& x) -> py::object { return json_dict(x); },
                  [](const py::object& state) {
                      try {
                          return from_python(state).get<T>();
                      } catch (const std::exception& e) {
                          throw py::value_error(std::string("not a state of ") +
                                                py::str(py::type::of<T>().attr("__name__")).cast<std::string>() + ": " +
                                                e.what());
                      }
                  });
}

}  // namespace

void register_calibrate(py::module_& m) {
    using py::arg;
    make_enum(m, "CalibrationOutcome", ws::calibration_outcome_names, "How a calibration ended.");

    py::class_<ws::CalibrationResidual>(m, "CalibrationResidual", "A bench reading against the fitted instrument.")
        .def_readonly("setting", &ws::CalibrationResidual::setting, "the knob's setting of the reading")
        .def_readonly("measured", &ws::CalibrationResidual::measured, "the period read, s (None: no period)")
        .def_readonly("fitted", &ws::CalibrationResidual::fitted,
                      "the fitted instrument's period there, s (None: it has none)")
        .def_readonly("residual", &ws::CalibrationResidual::residual, "fitted - measured, s")
        .def_readonly("sigmas", &ws::CalibrationResidual::sigmas, "the residual in the reading's precision")
        .def_readonly("retrim_g", &ws::CalibrationResidual::retrim_g, "the re-trim read, g (None: none)")
        .def_readonly("fitted_retrim_g", &ws::CalibrationResidual::fitted_retrim_g,
                      "the fitted instrument's weight at its centre, g from the design's")
        .def("__float__", [](const ws::CalibrationResidual& r) { return r.residual; })
        .def("__repr__", [](const ws::CalibrationResidual& r) {
            return "<CalibrationResidual setting=" + py::repr(py::float_(r.setting)).cast<std::string>() +
                   ", residual=" + py::repr(py::float_(r.residual)).cast<std::string>() + " s>";
        });

    py::class_<ws::FittedUnknown>(m, "FittedUnknown", "One unknown of the calibration as fitted.")
        .def_readonly("name", &ws::FittedUnknown::name, "\"offset\" (the knob's) or a field of the suspension")
        .def_property_readonly(
            "unit", [](const ws::FittedUnknown& u) { return std::string(u.unit); }, "the workshop's unit of it")
        .def_readonly("value", &ws::FittedUnknown::value, "in the field's own unit (degrees, cm)")
        .def_readonly("uncertainty", &ws::FittedUnknown::uncertainty, "one standard deviation, the same unit");

    py::class_<ws::Calibration>(m, "Calibration",
                                "The as-built instrument fitted to the bench readings, and the setting of the knob "
                                "that brings it to the target.  outcome \"calibrated\", \"unexplained\" (no "
                                "instrument near the design explains the readings: message says by how much) or "
                                "\"unreachable\".")
        .def_property_readonly(
            "outcome",
            [](const ws::Calibration& c) { return enum_member("CalibrationOutcome", ws::to_string(c.outcome)); },
            "\"calibrated\", \"unexplained\" or \"unreachable\"")
        .def_property_readonly(
            "knob", [](const ws::Calibration& c) { return enum_member("Knob", ws::to_string(c.knob)); }, "the knob set")
        .def_readonly("target_period", &ws::Calibration::target_period, "s")
        .def_readonly("setting", &ws::Calibration::setting,
                      "the knob's absolute setting that brings the instrument to the target (degrees, cm)")
        .def_readonly("setting_uncertainty", &ws::Calibration::setting_uncertainty,
                      "one standard deviation of the setting, from the fit's")
        .def_readonly("suspension", &ws::Calibration::suspension, "the fitted as-built instrument at that setting")
        .def_readonly("check", &ws::Calibration::check, "it re-evaluated there (a Reading)")
        .def_readonly("retrim_g", &ws::Calibration::retrim_g, "its weight at the centre, g from the design's")
        .def_readonly("residuals", &ws::Calibration::residuals, "a CalibrationResidual for each reading, in order")
        .def_readonly("unknowns", &ws::Calibration::unknowns, "a FittedUnknown for each unknown")
        .def_readonly("rms_sigmas", &ws::Calibration::rms_sigmas, "the residuals' root mean square, in precisions")
        .def_readonly("condition", &ws::Calibration::condition, "the fit's condition number")
        .def_readonly("separable", &ws::Calibration::separable, "whether the readings tell the unknowns apart")
        .def_readonly("iterations", &ws::Calibration::iterations, "of the fit")
        .def_readonly("evaluations", &ws::Calibration::evaluations, "frequency evaluations made")
        .def_readonly("message", &ws::Calibration::message,
                      "why it did not calibrate, or what the readings cannot tell apart")
        .def_property_readonly("succeeded", &ws::Calibration::succeeded, "outcome == \"calibrated\"")
        .def("__repr__", [](const ws::Calibration& c) {
            return "<Calibration outcome='" + std::string(ws::to_string(c.outcome)) + "', " + ws::to_string(c.knob) +
                   "=" + py::repr(py::float_(c.setting)).cast<std::string>() + " +- " +
                   py::repr(py::float_(c.setting_uncertainty)).cast<std::string>() + ">";
        });
    def_as_dict<ws::CalibrationResidual, ws::Calibration>();
    picklable<ws::CalibrationResidual>();
    picklable<ws::Calibration>();

    m.def(
        "calibrate",
        [](const Suspension& design, const py::sequence& readings, const std::string& knob,
           std::optional<double> target_period, std::optional<std::vector<std::string>> unknowns,
           std::optional<double> period_precision, const py::object& model, const py::object& instrument) {
            ws::CalibrationRequest r;
            if (py::isinstance<py::str>(readings)) throw py::type_error("readings must be a list of tuples, not a str");
            for (std::size_t i = 0; i < py::len(readings); ++i) r.readings.push_back(reading_of(readings[i], i));
            const std::optional<ws::Knob> k = ws::knob_from(knob);
            if (!k) throw py::value_error("knob must be " + ws::choices_text(ws::knobs) + ", got '" + knob + "'");
            r.knob = *k;
            r.target_period = target_period;
            if (unknowns) r.unknowns = *unknowns;
            if (period_precision) r.period_precision = *period_precision;
            ws::validate(r);  // the library's Refusal, a ValueError
            const workshop::ModelCalls wm = interruptible(model_options(model, instrument, Model::physical));
            ws::Calibration c;
            {
                py::gil_scoped_release nogil;
                c = ws::calibrate(design, r, wm);
            }
            return c;
        },
        arg("design"), py::kw_only(), arg("readings"), arg("knob") = "ax", arg("target_period") = py::none(),
        arg("unknowns") = py::none(), arg("period_precision") = py::none(), arg("model") = py::none(),
        arg("instrument") = py::none(),
        (std::string(
             "The as-built instrument fitted by least squares to bench readings [(setting, period or None), ...] (the "
             "knob's absolute setting, degrees or cm, and the period read there with the boom trimmed to its centre, "
             "s; "
             "None: no period; a third value the re-trim in g from the design's weight), with the unknowns named "
             "(\"offset\", the knob's, by default; fields of the suspension beside it), and the setting that brings it "
             "to "
             "target_period (default: the design's own), checked by re-evaluation: a Calibration.  Iterate by calling "
             "it again with every reading so far.  period_precision: the relative precision of a period (default " +
             py::repr(py::float_(ws::default_period_precision)).cast<std::string>() +
             ").  model= \"physical\" (the default) or \"legacy\"; instrument= a quelvint.Instrument.")
             .c_str()));
}

}  // namespace quelvint::python
