// Many suspensions at once: quelvint.evaluate_all on a list, and
// quelvint.sweep on a grid of suspensions about a base, returned as numpy
// arrays over the grid.  Both run the batch (evaluate_all) on every core with
// the interpreter released.
//
// Each is one call of evaluate_all, so that no thread waits for the others
// at the end of a part of the batch; after every few hundred points per
// thread the interpreter is taken back to look for Ctrl-C and to report
// progress.  A sweep holds the suspension and the evaluation of every point
// of its grid until the batch is done.  The points of a grid are laid out in
// C order (the last axis varies fastest), and each is evaluated exactly as
// evaluate() evaluates it alone.
#include "python/bindings.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include <unistd.h>

namespace quelvint::python {
namespace {

struct Axis {
    std::string name;
    std::vector<double> values;
};

// The figures of an evaluation a sweep returns as float arrays, in the
// order of the dict; period NaN where fr2 <= 0, drift at the steel figure.
struct Column {
    const char* key;
    double (*get)(const Evaluation&);
};
const Column columns[] = {
    {"fr2", [](const Evaluation& e) { return e.fr2; }},
    {"period", [](const Evaluation& e) { return e.period().value_or(std::numeric_limits<double>::quiet_NaN()); }},
    {"nlin1", [](const Evaluation& e) { return e.nlin1; }},
    {"nlin2", [](const Evaluation& e) { return e.nlin2; }},
    {"rmax", [](const Evaluation& e) { return e.rmax; }},
    {"rmin", [](const Evaluation& e) { return e.rmin; }},
    {"rlim", [](const Evaluation& e) { return e.rlim; }},
    {"strain_margin", [](const Evaluation& e) { return e.strain_margin(); }},
    {"mass", [](const Evaluation& e) { return e.mass; }},
    {"mass_energy", [](const Evaluation& e) { return e.mass_energy; }},
    {"masslim", [](const Evaluation& e) { return e.masslim; }},
    {"xfrc", [](const Evaluation& e) { return e.xfrc; }},
    {"yfrc", [](const Evaluation& e) { return e.yfrc; }},
    {"torq", [](const Evaluation& e) { return e.torq; }},
    {"drift_per_kelvin",
     [](const Evaluation& e) { return e.drift_per_kelvin().value_or(std::numeric_limits<double>::quiet_NaN()); }},
    {"failed_angle", [](const Evaluation& e) { return e.failed_angle; }},
};
constexpr std::size_t column_count = sizeof columns / sizeof columns[0];

// The count of threads a batch runs on: a whole number, 0 for every
// hardware thread.
unsigned jobs_of(py::handle value) {
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error("jobs must be a whole number of threads (0: every hardware thread), not " +
                             type_name(value));
    const py::int_ n = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!n) throw py::error_already_set();
    // The library's range, and its message (a count past a double's range
    // said as infinite).
    double v = PyLong_AsDouble(n.ptr());
    if (v == -1.0 && PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        v = n < py::int_(0) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    check(jobs_range, v);
    return static_cast<unsigned>(v);
}

// evaluate_all of the batch in one call, with the interpreter released; the
// calling thread takes it back after every few hundred points per thread, so
// that a pending Ctrl-C stops the batch as KeyboardInterrupt and `progress`
// (unless None) hears how far it got.
std::vector<Evaluation> evaluate_released(std::span<const Suspension> batch, unsigned jobs, const py::object& progress,
                                          const ModelOptions& model) {
    const unsigned threads = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t step = static_cast<std::size_t>(threads) * 256;
    std::size_t next_look = step;
    const py::gil_scoped_release nogil;
    const Progress look = [&](std::size_t done, std::size_t total) {
        if (done < next_look && done < total) return;
        next_look = done + step;
        const py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (!progress.is_none()) progress(done, total);
    };
    return evaluate_all(batch, BatchOptions{jobs, look, {}, model});
}

// The values of one axis: a 1-D sequence of real numbers, each a valid
// value of its field.
Axis axis_of(const std::string& name, py::handle value) {
    const std::string where = "sweep axis " + name;
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()))
        throw py::type_error(where + " must be a sequence of numbers, not " + type_name(value));
    const py::module_ np = py::module_::import("numpy");
    py::array raw;
    try {
        raw = np.attr("asarray")(value);
    } catch (py::error_already_set& e) {
        // Rows of different lengths, or a sequence numpy cannot read.
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
        py::raise_from(e, PyExc_ValueError, (where + " must be a 1-D sequence of values").c_str());
        throw py::error_already_set();
    }
    const std::string kind = py::str(raw.dtype().attr("kind"));
    if (kind == "O" && raw.ndim() == 0)
        throw py::type_error(where + " must be a sequence of values (a list, tuple, range or numpy array), not " +
                             type_name(value));
    if (raw.ndim() != 1)
        throw py::value_error(where + " must be a 1-D sequence of values, got " + std::to_string(raw.ndim()) +
                              " dimensions");
    Axis a{name, {}};
    if (kind == "O") {
        // Numbers of different kinds side by side (an int too large for
        // numpy's integers among them), or something that is no number: each
        // value on its own, as Suspension() reads it.
        for (py::ssize_t i = 0; i < raw.shape(0); ++i)
            a.values.push_back(number(raw[py::int_(i)], name + "[" + std::to_string(i) + "]"));
    } else if (kind == "i" || kind == "u" || kind == "f") {
        const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(raw);
        a.values.assign(values.data(), values.data() + values.size());
    } else {
        throw py::type_error(where + " must hold real numbers, not " + py::str(raw.dtype()).cast<std::string>());
    }
    for (std::size_t i = 0; i < a.values.size(); ++i)
        check_value(name, a.values[i], name + "[" + std::to_string(i) + "]");
    return a;
}

// What a grid's results take per point: the figures and the swept values as
// doubles, converged and the status code a byte each, failed_index and
// blf_calls eight bytes each, the status as numpy text of its longest name
// (four bytes a character), and while the batch runs the point's suspension
// and evaluation.
std::size_t bytes_per_point(std::size_t axes) {
    const std::size_t status_text = 4 * std::string_view(to_string(EvalStatus::solve_failed)).size();
    return sizeof(double) * (column_count + axes) + 2 + 2 * sizeof(std::int64_t) + status_text + sizeof(Suspension) +
           sizeof(Evaluation);
}

// The results of a grid are refused before the first evaluation when they
// would take more than half of the machine's memory: such a sweep would
// end, hours later, by running out of it.
std::size_t memory_for_results() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page);
}

std::string gigabytes(double bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g GB", bytes / 1e9);
    return buf;
}

// The count of points of the grid; ValueError when its results would not
// fit in memory.
std::size_t grid_points(const std::vector<Axis>& axes) {
    std::string shape;
    bool empty = false;
    double points = 1.0;  // exact up to 2^53 points; beyond that only compared
    for (const Axis& a : axes) {
        shape += (shape.empty() ? "" : " x ") + std::to_string(a.values.size());
        empty = empty || a.values.empty();
        points *= static_cast<double>(a.values.size());
    }
    if (empty) return 0;
    const std::size_t per_point = bytes_per_point(axes.size());
    const std::size_t memory = memory_for_results();
    const double need = points * static_cast<double>(per_point);
    if (need > static_cast<double>(memory)) {
        char count[64];
        std::snprintf(count, sizeof count, points < 1e15 ? "%.0f" : "%.3g", points);
        throw py::value_error("sweep() of " + std::string(count) + " points (" + shape + ") would need " +
                              gigabytes(need) + " for its results, more than half of this machine's memory (" +
                              gigabytes(2.0 * static_cast<double>(memory)) + "): sweep at most " +
                              std::to_string(memory / per_point) +
                              " points in one call, e.g. one call per value of the first axis");
    }
    return static_cast<std::size_t>(points);
}

py::dict sweep(const Suspension& base, const py::kwargs& kwargs) {
    unsigned jobs = 0;
    py::object progress = py::none();
    py::object model = py::none(), instrument = py::none();
    std::vector<Axis> axes;
    const std::vector<std::string_view> keys = suspension_keys();
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key);
        if (name == "jobs") {
            jobs = jobs_of(value);
        } else if (name == "progress") {
            if (!value.is_none() && !PyCallable_Check(value.ptr()))
                throw py::type_error("progress must be a callable progress(done, total) or None");
            progress = py::reinterpret_borrow<py::object>(value);
        } else if (name == "model") {
            model = py::reinterpret_borrow<py::object>(value);
        } else if (name == "instrument") {
            instrument = py::reinterpret_borrow<py::object>(value);
        } else {
            if (!field(base, name)) {
                std::vector<std::string_view> known = keys;
                known.push_back("jobs");
                known.push_back("progress");
                known.push_back("model");
                known.push_back("instrument");
                throw unknown_keyword("sweep()", name, known);
            }
            axes.push_back(axis_of(name, value));
        }
    }

    const std::size_t total = grid_points(axes);
    std::vector<py::ssize_t> shape;
    for (const Axis& a : axes) shape.push_back(static_cast<py::ssize_t>(a.values.size()));

    // Every output array exists before the first evaluation: the workers'
    // results go straight into them.
    std::vector<py::array_t<double>> figures;
    std::vector<double*> figure_data;
    for (std::size_t c = 0; c < column_count; ++c) {
        figures.emplace_back(shape);
        figure_data.push_back(figures.back().mutable_data());
    }
    py::array_t<bool> converged(shape);
    py::array_t<std::int8_t> status_code(shape);
    py::array_t<std::int64_t> failed_index(shape), blf_calls(shape);
    std::vector<py::array_t<double>> grids;
    std::vector<double*> grid_data;
    for (std::size_t a = 0; a < axes.size(); ++a) {
        grids.emplace_back(shape);
        grid_data.push_back(grids.back().mutable_data());
    }
    bool* const conv = converged.mutable_data();
    std::int8_t* const code = status_code.mutable_data();
    std::int64_t* const failed = failed_index.mutable_data();
    std::int64_t* const calls = blf_calls.mutable_data();

    std::vector<Suspension> batch(total, base);
    for (std::size_t k = 0; k < total; ++k) {
        std::size_t rest = k;
        for (std::size_t a = axes.size(); a-- > 0;) {
            const std::size_t n = axes[a].values.size();
            const double v = axes[a].values[rest % n];
            rest /= n;
            *field(batch[k], axes[a].name) = v;
            grid_data[a][k] = v;
        }
    }
    const std::vector<Evaluation> evaluations =
        evaluate_released(batch, jobs, progress, model_options(model, instrument, Model::legacy));
    for (std::size_t k = 0; k < total; ++k) {
        const Evaluation& e = evaluations[k];
        for (std::size_t c = 0; c < column_count; ++c) figure_data[c][k] = columns[c].get(e);
        conv[k] = e.converged();
        code[k] = e.converged() ? 0 : 1;
        failed[k] = e.failed_index;
        calls[k] = e.blf_calls;
    }

    py::dict out;
    for (std::size_t a = 0; a < axes.size(); ++a) out[py::str(axes[a].name)] = grids[a];
    for (std::size_t c = 0; c < column_count; ++c) out[columns[c].key] = figures[c];
    const py::module_ np = py::module_::import("numpy");
    const py::object names =
        np.attr("array")(py::make_tuple(to_string(EvalStatus::converged), to_string(EvalStatus::solve_failed)));
    out["status"] = names[status_code];
    out["succeeded"] = converged;
    out["converged"] = converged;  // its older name
    out["failed_index"] = failed_index;
    out["blf_calls"] = blf_calls;
    return out;
}

}  // namespace

void register_sweep(py::module_& m) {
    m.def(
        "evaluate_all",
        [](const py::object& suspensions, py::handle jobs_arg, const py::object& model, const py::object& instrument) {
            // The caller's Suspension objects (they do not change) are what
            // each evaluation's hinge clearance is found from.
            if (PyUnicode_Check(suspensions.ptr()) || PyBytes_Check(suspensions.ptr()) ||
                !PySequence_Check(suspensions.ptr()))
                throw py::type_error("evaluate_all(): suspensions must be a sequence of quelvint.Suspension, not " +
                                     type_name(suspensions));
            const py::list given(suspensions);
            std::vector<Suspension> batch;
            batch.reserve(given.size());
            for (std::size_t k = 0; k < given.size(); ++k) {
                if (!py::isinstance<Suspension>(given[k]))
                    throw py::type_error("evaluate_all(): suspensions[" + std::to_string(k) +
                                         "] must be a quelvint.Suspension, not " + type_name(given[k]));
                batch.push_back(given[k].cast<Suspension>());
            }
            const unsigned jobs = jobs_of(jobs_arg);
            const ModelOptions mo = model_options(model, instrument, Model::legacy);
            std::vector<Evaluation> found = evaluate_released(batch, jobs, py::none(), mo);
            const py::tuple with = made_with(mo);
            py::list out(found.size());
            for (std::size_t k = 0; k < found.size(); ++k) out[k] = evaluated(std::move(found[k]), given[k], with);
            return out;
        },
        py::arg("suspensions"), py::kw_only(), py::arg("jobs") = 0, py::arg("model") = py::none(),
        py::arg("instrument") = py::none(),
        "evaluate() of every suspension, on `jobs` threads (0: every hardware thread); the results in input order, "
        "identical to evaluating one by one (on the physical model to the error estimates: each point solved from "
        "the one before it).  Ctrl-C stops it.  model \"legacy\" (the default) or \"physical\"; "
        "instrument= a quelvint.Instrument for the physical model.");

    static const std::string sweep_doc = std::string(R"(Evaluates a grid of suspensions about `base`.

    sweep(base, *, jobs=0, progress=None, model="legacy", instrument=None, **axes)

Each axis is a keyword naming a field (xu ... di, mass_arm) with a 1-D
sequence of its values (a list, tuple, range or numpy array of real
numbers); the grid is every combination, the first axis slowest, and its
shape is the axes' lengths in the order given.  Returns a dict of numpy
arrays of that shape: the swept fields' values under their
names; fr2, period (NaN unless fr2 > 0), nlin1, nlin2, rmax, rmin, rlim,
strain_margin, mass, mass_energy, masslim, xfrc, yfrc, torq,
drift_per_kelvin (steel; NaN unless fr2 > 0), failed_angle; status ("converged" or
"solve_failed"), succeeded (converged: its older name), failed_index, blf_calls.  Every point is
identical to evaluate() of that suspension, figures that overflow under
status "converged" included (see Evaluation).

jobs: threads, )") + jobs_range.rule() + R"(.  progress: called
as progress(done, total) as the grid is worked through, after every few
hundred points per thread; an exception it raises stops the sweep and
reaches the caller.  Ctrl-C stops the sweep.  A grid whose results would
take more than half of the machine's memory (some 600 bytes a point while
it runs, 200 of them kept) is a ValueError before the first evaluation.
model "legacy" (the default) or "physical", instrument= a
quelvint.Instrument for the physical model: every point is then
evaluate(s, model="physical", instrument=instrument).)";
    m.def("sweep", &sweep, py::arg("base"), sweep_doc.c_str());
}

}  // namespace quelvint::python
