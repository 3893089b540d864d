// The workshop functions for Python: the strain-aware design, the tuning of
// a built instrument, the optimiser, the build sheet and the hinge
// clearance (include/quelvint/workshop.hpp).  Each takes model= and
// instrument= as evaluate() does; their default is the physical model.
#include "python/bindings.hpp"
#include "python/temperature.hpp"

#include "serial/workshop/json.hpp"

#include <quelvint/workshop.hpp>

#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quelvint::python {
namespace {

namespace ws = quelvint::workshop;

// Goes through Python's own float repr, so messages and __repr__ texts show the shortest digits
// that read back as the same value: 0.1 prints as 0.1, not 0.100000, and a NaN as nan. It creates
// Python objects, so the caller must hold the interpreter lock.
std::string repr_of(double v) { return py::repr(py::float_(v)).cast<std::string>(); }

// The choice among `choices` that `word` names; ValueError listing them
// otherwise.
template <class Choice, std::size_t N>
Choice choice_of(const std::array<Choice, N>& choices, const std::string& word, const char* what) {
    // An empty optional means that no choice has this name, and control then falls through to the
    // error, which quotes the word as it was given.
    if (const std::optional<Choice> c = ws::choice_from(choices, word)) return *c;
    throw py::value_error(std::string(what) + " must be " + ws::choices_text(choices) + ", got '" + word + "'");
}

// The accepted words come from the ws::unknowns array, and so does the list in the error text; a
// new choice there needs no change here. optimize() and strain_design() both pass their unknown=
// through this.
ws::Unknown unknown_of(const std::string& name) { return choice_of(ws::unknowns, name, "unknown"); }

// Does for knobs what choice_of() does for the other words, with knob_from() as its lookup and its
// own list of names for the error. tune() and reading() call it before they release the
// interpreter lock, since it may throw a Python exception.
ws::Knob knob_of(const std::string& name) {
    if (const std::optional<ws::Knob> k = ws::knob_from(name)) return *k;
    std::string known;
    // The separator goes in front of each name except the first, as known is still empty then: the
    // knobs ax and xu would give "ax, xu", with no comma at either end.
    for (ws::Knob k : ws::knobs) known += (known.empty() ? "" : ", ") + std::string(ws::to_string(k));
    throw py::value_error("knob must be one of " + known + ", got '" + name + "'");
}

// The text is matched against ws::objectives, so the default "both" that optimize() declares has
// to stay one of the names there; otherwise a call that leaves objective= out would raise
// ValueError.
ws::Objective objective_of(const std::string& name) { return choice_of(ws::objectives, name, "objective"); }

// The workshop's table of calls for the model of m, each call first asking
// the interpreter (held for that moment) whether Ctrl-C was pressed: its
// KeyboardInterrupt, thrown between two of the model's calls, leaves the
// workshop function (include/quelvint/workshop.hpp), so that every call here
// stops within one of the model's calls of Ctrl-C.  The optimiser, past its
// start, keeps its best candidate instead of letting it go: `interrupted`
// (when given) receives the exception, to be raised once it has returned.
}  // namespace

workshop::ModelCalls interruptible(const ModelOptions& m, std::shared_ptr<std::exception_ptr> interrupted) {
    workshop::ModelCalls w = workshop_model(m);
    const auto look = [interrupted] {
        const py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() == 0) return;
        try {
            throw py::error_already_set();
        } catch (...) {
            if (interrupted) *interrupted = std::current_exception();
            throw;
        }
    };
    w.evaluate = [f = std::move(w.evaluate), look](const Suspension& s) {
        look();
        return f(s);
    };
    w.evaluate_turned = [f = std::move(w.evaluate_turned), look](const Suspension& s, double angle, int& n) {
        look();
        return f(s, angle, n);
    };
    w.period_search = [f = std::move(w.period_search), look](const Suspension& s, double period, int budget) {
        look();
        return f(s, period, budget);
    };
    w.thickness_search = [f = std::move(w.thickness_search), look](const Suspension& s, double mass) {
        look();
        return f(s, mass);
    };
    w.sensitivities = [f = std::move(w.sensitivities), look](const Suspension& s) {
        look();
        return f(s);
    };
    w.bending_line = [f = std::move(w.bending_line), look](const Suspension& s, const Evaluation& e, int angle) {
        look();
        return f(s, e, angle);
    };
    return w;
}

namespace {

// Shared by the docstrings of readouts(), optimize() and build_sheet(). It ends in two spaces
// because model_doc is appended straight after it. The joined string is a temporary that lives to
// the end of its m.def() statement, by which time pybind11 has made its own copy.
const char* const material_doc =
    "material= the name of a spring material (quelvint.materials()): its strain limit and modulus coefficient, and the "
    "spring made of it (its modulus; on the physical model its Poisson ratio); None: the model's strain limit and "
    "steel's coefficient.  ";

const char* const model_doc =
    "model= \"physical\" (the default of the workshop functions) or \"legacy\"; instrument= a quelvint.Instrument "
    "for the physical model.";

// A result of the workshop or of the physical model as pickle keeps it, and
// back: the serialiser's JSON of it (serial/workshop/json.hpp), as the
// library's other results are kept (python/results.cpp).  The JSON gives
// the hinge clearance and the drift in mm, their members are in cm, and
// x * 10 / 10 is not always x: the state keeps those members as they are
// beside it ("exact_cm"), so that every figure comes back to the bit.
std::vector<double*> in_cm(ws::HingeClearance& c) { return {&c.distance}; }
std::vector<double*> in_cm(ws::Readouts& r) {
    if (!r.temperature) return {&r.clearance.distance, &r.flexure_clearance.distance};
    return {&r.clearance.distance,
            &r.flexure_clearance.distance,
            &r.temperature->travel_cm,
            &r.temperature->window.drift_per_kelvin,
            &r.temperature->window.modulus_drift_per_kelvin,
            &r.temperature->window.recentred_mass_per_kelvin};
}
std::vector<double*> in_cm(physical::TemperatureWindow& w) {
    return {&w.drift_per_kelvin, &w.modulus_drift_per_kelvin, &w.recentred_mass_per_kelvin};
}
template <class T>
std::vector<double*> in_cm(T&) {
    return {};
}

template <class T>
py::object state_of(const T& x) {
    py::dict d = to_python(serial::Json(x));
    T copy = x;
    py::list exact;
    for (const double* v : in_cm(copy)) exact.append(*v);
    if (!exact.empty()) d["exact_cm"] = exact;
    return d;
}

template <class T>
T from_state(const py::object& state) {
    const auto refused = [](const std::string& why) {
        const std::string name = py::str(py::type::of<T>().attr("__name__"));
        return py::value_error("not a state of " + name + ": " + why);
    };
    T x;
    try {
        x = from_python(state).get<T>();
    } catch (const serial::BadJson& e) {
        throw refused(e.what());
    } catch (const serial::Json::exception& e) {
        throw refused(e.what());
    }
    const std::vector<double*> cm = in_cm(x);
    if (cm.empty()) return x;
    const py::dict d = state.cast<py::dict>();
    if (!d.contains("exact_cm")) return x;  // a state written without them: the JSON's figures
    const py::list exact = d["exact_cm"];
    if (py::len(exact) != cm.size()) throw refused("\"exact_cm\" holds " + std::to_string(py::len(exact)) + " figures");
    for (std::size_t i = 0; i < cm.size(); ++i) *cm[i] = number(exact[i], "exact_cm");
    return x;
}

template <class... T>
void restorable_results() {
    (restorable<T>(&state_of<T>, &from_state<T>), ...);
}

}  // namespace

int count(py::handle value, std::string_view name, int least) {
    if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an int, not " + type_name(value));
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow == 0 && v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow < 0 || (overflow == 0 && v < least))
        throw py::value_error(std::string(name) + " must be " + std::to_string(least) + " or more, got " +
                              py::repr(value).cast<std::string>());
    if (overflow > 0 || v > std::numeric_limits<int>::max())
        throw py::value_error(std::string(name) + " must be at most " +
                              std::to_string(std::numeric_limits<int>::max()) + ", got " +
                              py::repr(value).cast<std::string>());
    return static_cast<int>(v);
}

void register_workshop(py::module_& m) {
    // The workshop's outcomes and choices as string enums, from their tables.
    make_enum(m, "DesignOutcome", ws::design_outcome_names, "How a strain-aware design ended.");
    make_enum(m, "TuneOutcome", ws::tune_outcome_names, "How a tuning ended.");
    make_enum(m, "OptimizeOutcome", ws::optimize_outcome_names, "How the optimiser ended.");
    make_enum(m, "OptimizeStop", ws::optimize_stop_names, "Why the optimiser stopped.");
    make_enum(m, "Knob", ws::knob_names, "The one adjustment a tuning turns.");
    make_enum(m, "Unknown", ws::unknown_names, "The unknown of the spring's section.");
    make_enum(m, "Objective", ws::objective_names, "What the optimiser maximises.");
    using py::arg;

    py::class_<ws::HingeClearance>(m, "HingeClearance",
                                   "The least distance between the hinge (the origin) and the spring's bending lines "
                                   "at the evaluation's boom angles, cm.")
        .def_property_readonly("succeeded", &ws::HingeClearance::succeeded, "False: no line (the evaluation failed)")
        .def_readonly("found", &ws::HingeClearance::found, "the same as succeeded (its older name)")
        .def_readonly("distance", &ws::HingeClearance::distance, "cm")
        .def_property_readonly(
            "nearest", [](const ws::HingeClearance& c) { return py::make_tuple(c.nearest.x, c.nearest.y); },
            "(x, y) of the point of the bending line nearest the hinge, cm")
        .def_readonly("boom_angle", &ws::HingeClearance::boom_angle, "rad, of that line")
        .def("__float__", [](const ws::HingeClearance& c) { return c.distance; })
        .def("__repr__", [](const ws::HingeClearance& c) {
            return "<HingeClearance distance=" + repr_of(c.distance) + " cm" + (c.found ? "" : " (no line)") + ">";
        });

    py::class_<ws::Mend>(m, "Mend", "What would mend an overstrained design at the same period and weight.")
        .def_readonly("thickness", &ws::Mend::thickness, "cm: the thickest spring that holds the margin ...")
        .def_readonly("width", &ws::Mend::width, "cm: ... and the width at which it then holds the weight")
        .def_readonly("length", &ws::Mend::length, "cm: a spring length that holds the margin, or None")
        .def_readonly("at_length", &ws::Mend::at_length, "the design at that length")
        .def_readonly("length_note", &ws::Mend::length_note, "what the length search found when no length did")
        .def_readonly("evaluations", &ws::Mend::evaluations, "frequency evaluations of the mend");

    py::class_<ws::BandMargins>(
        m, "BandMargins", "The strain margin at the centre and at the ends of the travel band the readouts report.")
        .def_readonly("centre", &ws::BandMargins::centre, "at the central position")
        .def_readonly("low", &ws::BandMargins::low, "at the band's low end (the mass lowered)")
        .def_readonly("high", &ws::BandMargins::high, "at its high end")
        .def_readonly("low_angle", &ws::BandMargins::low_angle, "rad, the boom turned to the low end")
        .def_readonly("high_angle", &ws::BandMargins::high_angle, "rad, the boom turned to the high end")
        .def_property_readonly("least", &ws::BandMargins::least, "the least of the three");
    py::class_<ws::ProportionsFix>(m, "ProportionsFix",
                                   "A field that alone brings the solved width within sensible proportions.")
        .def_readonly("field", &ws::ProportionsFix::field, "\"fl\", \"fk\" or \"mass_arm\"")
        .def_readonly("value", &ws::ProportionsFix::value, "its value there")
        .def_readonly("width", &ws::ProportionsFix::width, "cm, the width there")
        .def_readonly("strain_margin", &ws::ProportionsFix::strain_margin, "the margin there")
        .def_readonly("at", &ws::ProportionsFix::at, "the design there");
    py::class_<ws::Proportions>(m, "Proportions",
                                "A solved width past sensible proportions (wider than long), and what would mend it.")
        .def_readonly("width_to_length", &ws::Proportions::width_to_length, "wi / fl of the design")
        .def_readonly("fixes", &ws::Proportions::fixes, "a ProportionsFix for each field that reaches it")
        .def_readonly("note", &ws::Proportions::note, "the fields that found no such value, and why")
        .def_readonly("evaluations", &ws::Proportions::evaluations, "frequency evaluations of the search");

    py::class_<ws::StrainDesign> strain_design_result(
        m, "StrainDesign", py::dynamic_attr(),
        "A design holding period, weight and strain margin (outcome \"converged\"), or why not: \"overstrained\" "
        "(see mend), \"period_unreachable\", \"mass_unreachable\"; message names the requirement missed and by how "
        "much.");
    def_kept(strain_design_result, "evaluation", &ws::StrainDesign::evaluation, "the Evaluation of suspension");
    strain_design_result
        .def_property_readonly(
            "outcome", [](const ws::StrainDesign& d) { return enum_member("DesignOutcome", ws::to_string(d.outcome)); },
            "\"converged\", \"overstrained\", \"period_unreachable\" or \"mass_unreachable\"")
        .def_readonly("suspension", &ws::StrainDesign::suspension, "the design (where it stopped when it failed)")
        .def_readonly("strain_margin", &ws::StrainDesign::strain_margin, "rmin / rlim with the strain limit")
        .def_readonly("mend", &ws::StrainDesign::mend, "a Mend when overstrained, else None")
        .def_readonly("band", &ws::StrainDesign::band, "the margin over the travel band, a BandMargins")
        .def_readonly("proportions", &ws::StrainDesign::proportions,
                      "Proportions when the solved width is past sensible proportions, else None")
        .def_readonly("warning", &ws::StrainDesign::warning,
                      "for a design that holds: its proportions past sense and the remedy, else \"\"")
        .def_readonly("message", &ws::StrainDesign::message,
                      "for a failure: the requirement not met, by how much, the remedy")
        .def_readonly("evaluations", &ws::StrainDesign::evaluations, "frequency evaluations of the design")
        .def_property_readonly("succeeded", &ws::StrainDesign::succeeded, "outcome == \"converged\"")
        .def("__repr__", [](const ws::StrainDesign& d) {
            return "<StrainDesign outcome='" + std::string(ws::to_string(d.outcome)) +
                   "', th=" + repr_of(d.suspension.th) + ", wi=" + repr_of(d.suspension.wi) +
                   ", strain_margin=" + repr_of(d.strain_margin) + ">";
        });

    py::class_<ws::Reading>(m, "Reading", "What the builder reads: the period and where the boom rests.")
        .def_property_readonly("succeeded", &ws::Reading::succeeded, "False: no rest position, or a solve gave up")
        .def_readonly("found", &ws::Reading::found, "the same as succeeded (its older name)")
        .def_readonly("period", &ws::Reading::period, "s, or None")
        .def_readonly("fr2", &ws::Reading::fr2, "1/s^2")
        .def_readonly("offset_mm", &ws::Reading::offset_mm, "the boom's rest position, mm at the mass")
        .def_readonly("weight_kp", &ws::Reading::weight_kp, "the weight on the boom, kp")
        .def_readonly("evaluations", &ws::Reading::evaluations, "frequency evaluations of the reading")
        .def_readonly("message", &ws::Reading::message, "why there is no reading");

    py::class_<ws::Tuning>(m, "Tuning",
                           "The correction of one knob after the built instrument was measured.  outcome \"tuned\", "
                           "\"unexplained\" or \"unreachable\" (message says why).")
        .def_property_readonly(
            "outcome", [](const ws::Tuning& t) { return enum_member("TuneOutcome", ws::to_string(t.outcome)); },
            "\"tuned\", \"unexplained\" or \"unreachable\"")
        .def_property_readonly(
            "knob", [](const ws::Tuning& t) { return enum_member("Knob", ws::to_string(t.knob)); }, "the knob turned")
        .def_readonly("target_period", &ws::Tuning::target_period, "s")
        .def_readonly("error", &ws::Tuning::error, "the as-built error of the knob the measurement means")
        .def_readonly("as_built", &ws::Tuning::as_built, "built with that error")
        .def_readonly("linear_correction", &ws::Tuning::linear_correction, "the first, linear step of the correction")
        .def_readonly("correction", &ws::Tuning::correction,
                      "the change of the knob (cm, degrees, or kp for trim) that reaches the target")
        .def_readonly("dfr2", &ws::Tuning::dfr2, "d fr2 / d knob at built")
        .def_readonly("suspension", &ws::Tuning::suspension, "tuned: as_built with only the knob's field changed")
        .def_readonly("retrim", &ws::Tuning::retrim, "the weight to add after the turn to centre the boom, kp")
        .def_readonly("untrimmed", &ws::Tuning::untrimmed, "where the boom rests without the re-trim (a Reading)")
        .def_readonly("check", &ws::Tuning::check, "the tuned suspension read as the target assumes (a Reading)")
        .def_readonly("evaluations", &ws::Tuning::evaluations, "frequency evaluations of the tuning")
        .def_readonly("message", &ws::Tuning::message, "why it did not tune")
        .def_property_readonly("succeeded", &ws::Tuning::succeeded, "outcome == \"tuned\"")
        .def("__repr__", [](const ws::Tuning& t) {
            return "<Tuning outcome='" + std::string(ws::to_string(t.outcome)) + "', knob='" + ws::to_string(t.knob) +
                   "', correction=" + repr_of(t.correction) + ", retrim=" + repr_of(t.retrim) + ">";
        });

    py::class_<ws::AsBuiltError>(m, "AsBuiltError",
                                 "The as-built error of one knob that a measured period would mean, the rest as "
                                 "built (found False: none of this knob explains it; message says why).")
        .def_property_readonly(
            "knob", [](const ws::AsBuiltError& e) { return enum_member("Knob", ws::to_string(e.knob)); }, "the knob")
        .def_property_readonly("succeeded", &ws::AsBuiltError::succeeded,
                               "whether an error of this knob explains the period")
        .def_readonly("found", &ws::AsBuiltError::found, "the same as succeeded (its older name)")
        .def_readonly("error", &ws::AsBuiltError::error,
                      "the error in the knob's own unit (cm, degrees, or kp for trim)")
        .def_readonly("check", &ws::AsBuiltError::check, "reading(built, knob, error, centred): a Reading")
        .def_readonly("message", &ws::AsBuiltError::message, "why none was found")
        .def("__repr__", [](const ws::AsBuiltError& e) {
            return "<AsBuiltError knob='" + std::string(ws::to_string(e.knob)) + "', " +
                   (e.found ? "error=" + repr_of(e.error) : std::string("none")) + ">";
        });

    py::class_<ws::Candidate> candidate(m, "Candidate", py::dynamic_attr(),
                                        "One suspension as the optimiser assesses it.");
    def_kept(candidate, "evaluation", &ws::Candidate::evaluation, "the Evaluation of suspension");
    candidate
        .def_readonly("suspension", &ws::Candidate::suspension, "with the first clamp searched and the section solved")
        .def_readonly("period_held", &ws::Candidate::period_held, "whether the period search reached the period")
        .def_readonly("strain_margin", &ws::Candidate::strain_margin, "rmin / rlim with the strain limit")
        .def_readonly("clearance", &ws::Candidate::clearance, "cm")
        .def_readonly("least_tolerance", &ws::Candidate::least_tolerance, "um or mdeg")
        .def_property_readonly(
            "least_tolerance_of", [](const ws::Candidate& c) { return std::string(c.least_tolerance_of); },
            "the parameter of the least tolerance")
        .def_readonly("travel_mm", &ws::Candidate::travel_mm, "width of the travel band within the period band, mm")
        .def_readonly("objective", &ws::Candidate::objective, "the value maximised")
        .def_readonly("evaluations", &ws::Candidate::evaluations, "frequency evaluations of this candidate")
        .def_readonly("message", &ws::Candidate::message, "why the period or the section did not hold");

    py::class_<ws::OptimizeProgress>(m, "OptimizeProgress", "What progress= is called with after each candidate.")
        .def_readonly("candidates", &ws::OptimizeProgress::candidates, "candidates assessed so far")
        .def_readonly("evaluations", &ws::OptimizeProgress::evaluations, "frequency evaluations so far")
        .def_readonly("seconds", &ws::OptimizeProgress::seconds, "time so far, s")
        .def_readonly("best_objective", &ws::OptimizeProgress::best_objective, "NaN while none meets every constraint")
        .def_readonly("screened", &ws::OptimizeProgress::screened,
                      "of the candidates, those the global phase screened");

    py::class_<ws::Slack>(m, "Slack", "One constraint at the optimum: value, bound, slack (positive: held).")
        .def_readonly("name", &ws::Slack::name, "strain_margin, clearance, or a field's range")
        .def_readonly("value", &ws::Slack::value, "the value at the optimum")
        .def_readonly("bound", &ws::Slack::bound, "the bound it must keep")
        .def_readonly("slack", &ws::Slack::slack, "positive: held with that much to spare, in the value's unit")
        .def_property_readonly("succeeded", &ws::Slack::succeeded, "slack >= 0: the constraint holds")
        .def_property_readonly("holds", &ws::Slack::holds, "the same as succeeded (its older name)")
        .def("__repr__", [](const ws::Slack& s) {
            return "<Slack " + s.name + " value=" + repr_of(s.value) + ", bound=" + repr_of(s.bound) +
                   ", slack=" + repr_of(s.slack) + ">";
        });

    py::class_<ws::OptimizeResult> optimize_result(
        m, "OptimizeResult", py::dynamic_attr(),
        "The best suspension within the ranges: outcome \"optimised\", or \"infeasible\" (message names each "
        "constraint missed and by how much).");
    def_kept(optimize_result, "best", &ws::OptimizeResult::best, "the best Candidate");
    def_kept(optimize_result, "start", &ws::OptimizeResult::start, "the start assessed the same way, a Candidate");
    optimize_result
        .def_property_readonly(
            "outcome",
            [](const ws::OptimizeResult& r) { return enum_member("OptimizeOutcome", ws::to_string(r.outcome)); },
            "\"optimised\" or \"infeasible\"")
        .def_readonly("suspension", &ws::OptimizeResult::suspension, "the best candidate's suspension")
        .def_readonly("slacks", &ws::OptimizeResult::slacks, "each constraint's Slack at the optimum")
        .def_property_readonly(
            "moved",
            [](const ws::OptimizeResult& r) {
                py::dict d;
                for (const ws::Move& mv : r.moved) d[py::str(mv.name)] = py::make_tuple(mv.from, mv.to);
                return d;
            },
            "{field: (start, result)}")
        .def_readonly("candidates", &ws::OptimizeResult::candidates, "candidates assessed")
        .def_readonly("screened", &ws::OptimizeResult::screened,
                      "of the candidates, those the global phase screened (the period, the section, the margin and "
                      "the clearance only)")
        .def_readonly("evaluations", &ws::OptimizeResult::evaluations, "frequency evaluations of the run")
        .def_readonly("seconds", &ws::OptimizeResult::seconds, "time of the run, s")
        .def_property_readonly(
            "stop", [](const ws::OptimizeResult& r) { return enum_member("OptimizeStop", ws::to_string(r.stop)); },
            "why the optimiser stopped: \"xtol\", \"settled\", \"max_candidates\", \"max_seconds\", \"stopped\", "
            "\"progress\", \"gave_up\" (message says why) or \"nothing_free\"")
        .def_property_readonly(
            "stop_text", [](const ws::OptimizeResult& r) { return std::string(ws::describe(r.stop)); },
            "the same in words: \"max_candidates assessed\", ...")
        .def_readonly("message", &ws::OptimizeResult::message,
                      "for infeasible: each constraint missed, its value, bound and shortfall")
        .def_property_readonly("succeeded", &ws::OptimizeResult::succeeded, "outcome == \"optimised\"")
        .def(
            "slack",
            [](const ws::OptimizeResult& r, const std::string& name) -> py::object {
                for (const ws::Slack& s : r.slacks)
                    if (s.name == name) return py::cast(s);
                throw py::key_error(name);
            },
            arg("name"), "The Slack of the constraint of that name.")
        .def("__repr__", [](const ws::OptimizeResult& r) {
            return "<OptimizeResult outcome='" + std::string(ws::to_string(r.outcome)) +
                   "', candidates=" + std::to_string(r.candidates) + ", evaluations=" + std::to_string(r.evaluations) +
                   ">";
        });

    py::class_<ws::Tolerance>(m, "Tolerance",
                              "A building tolerance in workshop units: lengths in um, angles in millidegrees, the "
                              "modulus relative.")
        .def_property_readonly(
            "name", [](const ws::Tolerance& x) { return std::string(x.name); }, "the parameter")
        .def_property_readonly(
            "unit", [](const ws::Tolerance& x) { return std::string(x.unit()); }, "\"um\", \"mdeg\" or \"1\"")
        .def_readonly("value", &ws::Tolerance::value, "+- this keeps the period within 10 %; inf when not resolved")
        .def_readonly("per_unit", &ws::Tolerance::per_unit, "d period / d p, s per unit")
        .def_readonly("dmass_g", &ws::Tolerance::dmass_g, "the re-trim per unit, g")
        .def_readonly("tunable", &ws::Tolerance::tunable,
                      "+- this error the tuning knob within its range (Readouts.tuning) brings back to the period, in "
                      "unit; inf where the period does not move with the parameter")
        .def_readonly("knob_per_unit", &ws::Tolerance::knob_per_unit,
                      "the knob's change that brings back one unit of the error, in the knob's workshop unit")
        .def("__repr__", [](const ws::Tolerance& x) {
            return "<Tolerance " + std::string(x.name) + " +-" + repr_of(x.value) + " " + std::string(x.unit()) + ">";
        });

    py::class_<ws::TravelBand>(m, "TravelBand",
                               "The travel of the mass within which the period stays within +-band of its central "
                               "value, mm at the mass.")
        .def_readonly("low_mm", &ws::TravelBand::low_mm, "the lower side, mm (<= 0)")
        .def_readonly("high_mm", &ws::TravelBand::high_mm, "the upper side, mm (>= 0)")
        .def_property_readonly("width_mm", &ws::TravelBand::width_mm, "high_mm - low_mm")
        .def_readonly("band", &ws::TravelBand::band, "the band of the period, relative (0.1: +-10 %)")
        .def("__repr__", [](const ws::TravelBand& t) {
            return "<TravelBand low_mm=" + repr_of(t.low_mm) + ", high_mm=" + repr_of(t.high_mm) +
                   ", band=" + repr_of(t.band) + ">";
        });

    py::class_<ws::Readouts> readouts(m, "Readouts", py::dynamic_attr(),
                                      "The workshop's figures of a design: the hinge clearance, the travel within +-10 "
                                      "% of the period in mm at the mass, the tolerances in um and millidegrees, the "
                                      "drift in mm/K.");
    def_kept(readouts, "evaluation", &ws::Readouts::evaluation, "the Evaluation at the central position");
    readouts.def_readonly("strain_margin", &ws::Readouts::strain_margin, "rmin / rlim with the material's strain limit")
        .def_readonly("clearance", &ws::Readouts::clearance, "the HingeClearance")
        .def_readonly("travel", &ws::Readouts::travel, "the TravelBand within +-10 % of the period")
        .def_property_readonly(
            "travel_low_mm", [](const ws::Readouts& r) { return r.travel.low_mm; },
            "travel.low_mm (kept for scripts that read it)")
        .def_property_readonly(
            "travel_high_mm", [](const ws::Readouts& r) { return r.travel.high_mm; },
            "travel.high_mm (kept for scripts that read it)")
        .def_property_readonly(
            "travel_mm", [](const ws::Readouts& r) { return r.travel.width_mm(); },
            "travel.width_mm (kept for scripts that read it)")
        .def_readonly("tolerances", &ws::Readouts::tolerances, "a Tolerance for each parameter")
        .def_property_readonly(
            "tuning",
            [](const ws::Readouts& r) {
                return py::make_tuple(enum_member("Knob", ws::to_string(r.tuning.knob)), r.tuning.low, r.tuning.high);
            },
            "(knob, low, high): the knob of the tunable tolerances and its range, in its own unit")
        .def_readonly("drift_mm_per_K", &ws::Readouts::drift_mm_per_K,
                      "the mass's drift along its path per kelvin, mm/K (the modulus coefficient)")
        .def_readonly("mass_trim_g_per_K", &ws::Readouts::mass_trim_g_per_K, "the re-trim that holds the boom, g/K")
        .def_readonly("evaluations", &ws::Readouts::evaluations, "frequency evaluations made")
        .def_property_readonly(
            "flexure_clearance",
            [](const ws::Readouts& r) -> py::object {
                if (!r.flexure_clearance.found) return py::none();
                return py::float_(r.flexure_clearance.distance);
            },
            "the least distance from the spring's bending lines to the crossed flexure's strips, cm (None without a "
            "flexure)")
        .def_readonly("warnings", &ws::Readouts::warnings,
                      "a list of texts: each a figure past the range the design or the model holds in, and what "
                      "would bring the design back")
        .def(
            "tolerance",
            [](const ws::Readouts& r, const std::string& name) {
                if (const ws::Tolerance* t = r.find(name)) return *t;
                throw py::key_error(name);
            },
            arg("name"), "The Tolerance of that parameter (KeyError for another name).")
        .def("__repr__", [](const ws::Readouts& r) {
            return "<Readouts clearance=" + repr_of(r.clearance.distance) +
                   " cm, travel=" + repr_of(r.travel.width_mm()) + " mm, drift=" + repr_of(r.drift_mm_per_K) + " mm/K>";
        });

    // as_dict(): the serialiser's JSON of each result (serial/workshop/json.hpp).
    def_as_dict<ws::HingeClearance, ws::Mend, ws::StrainDesign, ws::Reading, ws::Tuning, ws::AsBuiltError,
                ws::Candidate, ws::Slack, ws::OptimizeResult, ws::Tolerance, ws::Readouts, ws::TravelBand>();

    // Pickles and copies (for caches, process pools, clusters): each result
    // made again from the serialiser's JSON of it, every figure to the bit,
    // the physical model's temperature window and materials with them.  A
    // result that holds an evaluation keeps what the module kept beside it.
    restorable_results<ws::HingeClearance, ws::Mend, ws::StrainDesign, ws::Reading, ws::Tuning, ws::AsBuiltError,
                       ws::Candidate, ws::Slack, ws::OptimizeResult, ws::Tolerance, ws::Readouts, ws::TravelBand,
                       physical::TemperatureWindow, physical::Material>();
    for (const py::handle cls : {py::type::of<ws::StrainDesign>(), py::type::of<ws::Candidate>(),
                                 py::type::of<ws::OptimizeResult>(), py::type::of<ws::Readouts>()})
        keep_attributes(cls);

    m.def(
        "readouts",
        [](const Suspension& start, const py::object& model, const py::object& instrument, const py::object& material,
           const py::object& frame_material, const std::string& knob,
           std::optional<std::pair<double, double>> knob_range) {
            ModelOptions mo = model_options(model, instrument, Model::physical);
            Suspension s = start;
            const ws::SpringFigures mat = readouts_materials(material, frame_material, s, mo);
            ws::TuningKnob tuning;
            tuning.knob = knob_of(knob);
            if (knob_range) std::tie(tuning.low, tuning.high) = *knob_range;
            try {
                tuning.validate();
            } catch (const std::invalid_argument& e) {
                throw py::value_error(std::string("readouts(): ") + e.what());
            }
            const workshop::ModelCalls wm = interruptible(mo);
            ws::Readouts r;
            {
                py::gil_scoped_release nogil;
                r = ws::readouts(s, mat, wm, tuning);
            }
            py::object out = py::cast(r);
            py::object e = evaluated(r.evaluation, s, mo);
            e.attr("_hinge_clearance") = r.clearance.found ? py::cast(r.clearance.distance) : py::none();
            out.attr("_evaluation") = e;
            return out;
        },
        arg("s"), py::kw_only(), arg("model") = py::none(), arg("instrument") = py::none(),
        arg("material") = py::none(), arg("frame_material") = py::none(), arg("knob") = "ax",
        arg("knob_range") = py::none(),
        (std::string("The workshop's readouts of a design (Readouts): the hinge clearance, the travel band, the "
                     "tolerances in um and millidegrees, each with the error the tuning knob (knob=, within "
                     "knob_range=(lo, hi) of the design's setting in its own unit; the tilt +-0.2 degrees by "
                     "default) brings back, the drift in mm/K, the period's sensitivity to the clamps' "
                     "compliance.  ") +
         material_doc +
         "A Material (quelvint.material(NAME).replace(modulus_tc=...)) is a spring of the builder's own.  "
         "frame_material= a frame's Material or name: the drift is then the frame-inclusive one, with the "
         "temperature window (Readouts.window) and compensating_modulus_tc.  " +
         model_doc)
            .c_str());

    m.def(
        "hinge_clearance",
        [](const Suspension& s, const Evaluation& e, const py::object& model, const py::object& instrument) {
            // The model of the evaluation unless one is named.
            const workshop::ModelCalls wm = interruptible(model_options(model, instrument, e.model));
            py::gil_scoped_release nogil;
            return ws::hinge_clearance(s, e, wm);
        },
        arg("s"), arg("evaluation"), arg("model") = py::none(), arg("instrument") = py::none(),
        (std::string("The least distance from the hinge to the spring's bending lines at the evaluation's boom angles "
                     "(HingeClearance; float() of it is the distance, cm).  The evaluation must be of s in the same "
                     "model (its model by default; model= and instrument= as evaluate())."))
            .c_str());

    m.def(
        "band_margins",
        [](const Suspension& s, const Evaluation& e, const py::object& model, const py::object& instrument,
           const py::object& material) {
            ModelOptions mo = model_options(model, instrument, e.model);
            Suspension s2 = s;
            const ws::SpringFigures mat = workshop_material(material, s2, mo);
            const workshop::ModelCalls wm = interruptible(mo);
            py::gil_scoped_release nogil;
            return ws::band_margins(s, e, mat, wm);
        },
        arg("s"), arg("evaluation"), arg("model") = py::none(), arg("instrument") = py::none(),
        arg("material") = py::none(),
        (std::string("The strain margin at the centre and at the ends of the travel band the readouts report "
                     "(BandMargins: centre, low, high, least), each the peak strain of that bending line.  The "
                     "evaluation must be of s in the same model (its model by default).  ") +
         material_doc)
            .c_str());

    m.def(
        "tune",
        [](const Suspension& built, double measured_period, std::optional<double> target_period,
           const std::string& knob, bool centred, const py::object& model, const py::object& instrument) {
            ws::TuneRequest r;
            r.measured_period = measured_period;
            r.target_period = target_period;
            r.knob = knob_of(knob);
            r.centred = centred;
            const workshop::ModelCalls wm = interruptible(model_options(model, instrument, Model::physical));
            ws::Tuning t;
            {
                py::gil_scoped_release nogil;
                t = ws::tune(built, r, wm);
            }
            return t;
        },
        arg("built"), py::kw_only(), arg("measured_period"), arg("target_period") = py::none(), arg("knob") = "ax",
        arg("centred") = true, arg("model") = py::none(), arg("instrument") = py::none(),
        (std::string("The turn of one knob (ax, xu, yu, xo, yo, mass_arm, trim) that brings the built instrument, "
                     "measured at measured_period (s; centred: with the boom trimmed to its centre), to "
                     "target_period (default: built's own period).  A Tuning: the tuned suspension (only the "
                     "knob's field changed), the correction, the retrim (kp).  ") +
         model_doc)
            .c_str());

    m.def(
        "as_built_errors",
        [](const Suspension& built, double measured_period, bool centred, const py::object& model,
           const py::object& instrument) {
            ws::validate(ws::TuneRequest{.measured_period = measured_period});
            const workshop::ModelCalls wm = interruptible(model_options(model, instrument, Model::physical));
            py::gil_scoped_release nogil;
            return ws::as_built_errors(built, measured_period, centred, wm);
        },
        arg("built"), py::kw_only(), arg("measured_period"), arg("centred") = true, arg("model") = py::none(),
        arg("instrument") = py::none(),
        (std::string("The reverse question of tune(): for every knob (ax, xu, yu, xo, yo, mass_arm, trim), the "
                     "as-built error that alone would make the built instrument read measured_period (s; centred: "
                     "with the boom trimmed to its centre), a list of AsBuiltError.  ") +
         model_doc)
            .c_str());

    m.def(
        "reading",
        [](const Suspension& built, const std::string& knob, double error, bool centred, const py::object& model,
           const py::object& instrument) {
            finite(error, "error");
            const ws::Knob k = knob_of(knob);
            const workshop::ModelCalls wm = interruptible(model_options(model, instrument, Model::physical));
            py::gil_scoped_release nogil;
            return ws::reading(built, k, error, centred, wm);
        },
        arg("built"), arg("knob"), arg("error"), py::kw_only(), arg("centred") = true, arg("model") = py::none(),
        arg("instrument") = py::none(),
        (std::string("What the builder would read with one knob off by error (its own unit: cm, degrees, kp for "
                     "trim), the rest as built: a Reading (period, fr2, offset_mm, weight_kp).  ") +
         model_doc)
            .c_str());

    m.def(
        "optimize",
        [](const Suspension& start, double mass_kp, double period_s, double min_strain_margin, double min_clearance,
           const py::dict& bounds, const std::string& unknown, const std::string& objective,
           const py::object& max_candidates, double max_seconds, const py::object& progress, const py::object& model,
           const py::object& instrument, const py::object& material, const py::object& yield_study) {
            ws::OptimizeRequest r;
            ModelOptions mo = model_options(model, instrument, Model::physical);
            Suspension s = start;
            r.material = workshop_material(material, s, mo);
            r.mass_kp = mass_kp;
            r.period_s = period_s;
            r.min_strain_margin = min_strain_margin;
            r.min_clearance = min_clearance;
            r.unknown = unknown_of(unknown);
            r.objective = objective_of(objective);
            if (!yield_study.is_none()) {
                if (!py::isinstance<py::dict>(yield_study))
                    throw py::type_error("yield_study must be a dict of yield_study()'s keywords, not " +
                                         type_name(yield_study));
                if (r.objective == ws::Objective::yield)
                    r.custom = yield_objective_of(yield_study.cast<py::dict>(), mo);
            }
            r.max_candidates = count(max_candidates, "max_candidates", std::numeric_limits<int>::min());
            r.max_seconds = max_seconds;
            for (const auto& [key, value] : bounds) {
                const std::string name = py::str(key);
                const py::sequence range = py::reinterpret_borrow<py::sequence>(value);
                if (!py::isinstance<py::sequence>(value) || py::len(range) != 2)
                    throw py::type_error("bounds['" + name + "'] must be a pair (lo, hi), not " + type_name(value));
                r.bounds[name] = {number(range[0], "bounds['" + name + "'][0]"),
                                  number(range[1], "bounds['" + name + "'][1]")};
            }
            const auto interrupted = std::make_shared<std::exception_ptr>();
            const workshop::ModelCalls wm = interruptible(mo, interrupted);
            // The callback runs with the interpreter held; an exception in it
            // stops the run and is raised once the optimiser has returned.
            std::exception_ptr raised;
            if (!progress.is_none()) {
                if (!PyCallable_Check(progress.ptr())) throw py::type_error("progress must be callable or None");
                r.progress = [&progress, &raised](const ws::OptimizeProgress& p) {
                    py::gil_scoped_acquire gil;
                    try {
                        const py::object go = progress(p);
                        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                        // Python's truth: None (no return) or a true value goes on.
                        if (go.is_none()) return true;
                        const int truth = PyObject_IsTrue(go.ptr());
                        if (truth < 0) throw py::error_already_set();
                        return truth != 0;
                    } catch (...) {
                        raised = std::current_exception();
                        return false;
                    }
                };
            }
            ws::OptimizeResult o;
            {
                py::gil_scoped_release nogil;
                o = ws::optimize(s, r, wm);
            }
            if (*interrupted) std::rethrow_exception(*interrupted);
            if (raised) std::rethrow_exception(raised);
            py::object out = py::cast(o);
            for (const auto& [name, c] : {std::pair{"_best", &o.best}, std::pair{"_start", &o.start}}) {
                py::object kept = py::cast(*c);
                kept.attr("_evaluation") = evaluated(c->evaluation, c->suspension, mo);
                out.attr(name) = kept;
            }
            return out;
        },
        arg("start"), py::kw_only(), arg("mass_kp"), arg("period_s"), arg("min_strain_margin") = 1.0,
        arg("min_clearance") = ws::default_min_clearance, arg("bounds") = py::dict(), arg("unknown") = "thickness",
        arg("objective") = "both", arg("max_candidates") = 400, arg("max_seconds") = 120.0,
        arg("progress") = py::none(), arg("model") = py::none(), arg("instrument") = py::none(),
        arg("material") = py::none(), arg("yield_study") = py::none(),
        (std::string("The suspension that best meets the builder's constraints (COBYLA over the fields of bounds, "
                     "{name: (lo, hi)}): strain margin >= min_strain_margin, hinge clearance >= min_clearance (cm), "
                     "the ranges of the solved fields.  progress(OptimizeProgress) after each candidate; a false "
                     "value returned (False, 0, '') stops, None or a true one goes on.  objective=\"yield\" maximises "
                     "the fraction tunable of yield_study(candidate, **yield_study), the same draws for every "
                     "candidate.  An OptimizeResult with suspension, slacks (slack(name)), evaluations.  ") +
         material_doc + model_doc)
            .c_str());

    m.def(
        "build_sheet",
        [](const Suspension& start, double screw_pitch_mm, double tilt_lever_mm, const std::string& title,
           const py::object& model, const py::object& instrument, const py::object& material, double clamp_grip_mm) {
            ws::SheetOptions o;
            o.screw_pitch_mm = screw_pitch_mm;
            o.tilt_lever_mm = tilt_lever_mm;
            o.clamp_grip_mm = clamp_grip_mm;
            o.title = title;
            ModelOptions mo = model_options(model, instrument, Model::physical);
            Suspension s = start;
            o.material = workshop_material(material, s, mo);
            const workshop::ModelCalls wm = interruptible(mo);
            ws::BuildSheet b;
            {
                py::gil_scoped_release nogil;
                b = ws::build_sheet(s, o, wm);
            }
            if (b.svg.empty()) throw py::value_error("build_sheet(): the suspension does not evaluate: no sheet");
            return b.svg;
        },
        arg("s"), py::kw_only(), arg("screw_pitch_mm") = 0.5, arg("tilt_lever_mm") = 100.0,
        arg("title") = "leaf-spring suspension", arg("model") = py::none(), arg("instrument") = py::none(),
        arg("material") = py::none(), arg("clamp_grip_mm") = ws::SheetOptions{}.clamp_grip_mm,
        (std::string("One printable A4 page of a finished design, the SVG text (in mm, its @page A4: printed at "
                     "100 % the drawing is to its scale); clamp_grip_mm the blank's length held in each clamp.  "
                     "ValueError when the suspension does not evaluate.  ") +
         material_doc + model_doc)
            .c_str());
}

py::object strain_design(const Suspension& start, double mass_kp, double period_s, double min_strain_margin,
                         const std::string& unknown, int budget, bool mend_length, ModelOptions m,
                         const py::object& material) {
    Suspension s = start;
    ws::DesignRequest r;
    r.material = workshop_material(material, s, m);
    const workshop::ModelCalls wm = interruptible(m);
    r.mass_kp = mass_kp;
    r.period_s = period_s;
    r.min_strain_margin = min_strain_margin;
    r.unknown = unknown_of(unknown);
    r.budget = budget;
    r.mend_length = mend_length;
    ws::StrainDesign d;
    {
        py::gil_scoped_release nogil;
        d = ws::strain_design(s, r, wm);
    }
    py::object out = py::cast(d);
    out.attr("_evaluation") = evaluated(d.evaluation, d.suspension, m);
    return out;
}

}  // namespace quelvint::python
