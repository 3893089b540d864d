// quelvint.sweep: a grid of suspensions about a base, evaluated by the batch
// (evaluate_all) on every core with the interpreter released, returned as
// numpy arrays over the grid.
//
// The grid is walked in chunks of a few hundred points per thread: between
// chunks the interpreter is taken back to look for Ctrl-C and to report
// progress, and only one chunk of suspensions and evaluations is held at a
// time, whatever the size of the grid.  The points are laid out in C order
// (the last axis varies fastest), and each is evaluated exactly as
// evaluate() evaluates it alone.
#include "python/bindings.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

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
    {"drift_per_kelvin", [](const Evaluation& e) { return e.drift_per_kelvin(); }},
    {"failed_angle", [](const Evaluation& e) { return e.failed_angle; }},
};
constexpr std::size_t column_count = sizeof columns / sizeof columns[0];

// The values of one axis: a 1-D sequence of real numbers, each a valid
// value of its field.
Axis axis_of(const std::string& name, py::handle value) {
    const py::module_ np = py::module_::import("numpy");
    const py::array raw = np.attr("asarray")(value);
    const std::string kind = py::str(raw.dtype().attr("kind"));
    if (kind != "i" && kind != "u" && kind != "f")
        throw py::type_error("sweep axis " + name + " must hold real numbers, not " +
                             py::str(raw.dtype()).cast<std::string>());
    if (raw.ndim() != 1)
        throw py::value_error("sweep axis " + name + " must be a 1-D sequence of values, got " +
                              std::to_string(raw.ndim()) + " dimensions");
    const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(raw);
    Axis a{name, std::vector<double>(values.data(), values.data() + values.size())};
    for (std::size_t i = 0; i < a.values.size(); ++i)
        check_value(name, a.values[i], name + "[" + std::to_string(i) + "]");
    return a;
}

py::dict sweep(const Suspension& base, const py::kwargs& kwargs) {
    unsigned jobs = 0;
    py::object progress = py::none();
    std::vector<Axis> axes;
    const std::vector<std::string_view> keys = suspension_keys();
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key);
        if (name == "jobs") {
            const double j = number(value, "jobs");
            if (!(j >= 0.0) || j != std::floor(j) || j > 4096.0)
                throw py::value_error("jobs must be 0 (every hardware thread) or a count of threads");
            jobs = static_cast<unsigned>(j);
        } else if (name == "progress") {
            if (!value.is_none() && !PyCallable_Check(value.ptr()))
                throw py::type_error("progress must be a callable progress(done, total) or None");
            progress = py::reinterpret_borrow<py::object>(value);
        } else {
            if (!field(base, name)) {
                std::vector<std::string_view> known = keys;
                known.push_back("jobs");
                known.push_back("progress");
                throw unknown_keyword("sweep()", name, known);
            }
            axes.push_back(axis_of(name, value));
        }
    }

    std::vector<py::ssize_t> shape;
    std::size_t total = 1;
    for (const Axis& a : axes) {
        const std::size_t n = a.values.size();
        if (n != 0 && total > std::numeric_limits<std::size_t>::max() / 16 / n)
            throw py::value_error("the sweep's grid has too many points");
        total *= n;
        shape.push_back(static_cast<py::ssize_t>(n));
    }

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

    const unsigned threads = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t chunk = static_cast<std::size_t>(threads) * 256;
    std::vector<Suspension> batch;
    for (std::size_t first = 0; first < total; first += chunk) {
        const std::size_t count = std::min(chunk, total - first);
        {
            py::gil_scoped_release nogil;
            batch.assign(count, base);
            for (std::size_t k = 0; k < count; ++k) {
                std::size_t rest = first + k;
                for (std::size_t a = axes.size(); a-- > 0;) {
                    const std::size_t n = axes[a].values.size();
                    const double v = axes[a].values[rest % n];
                    rest /= n;
                    *field(batch[k], axes[a].name) = v;
                    grid_data[a][first + k] = v;
                }
            }
            const std::vector<Evaluation> evaluations = evaluate_all(batch, jobs);
            for (std::size_t k = 0; k < count; ++k) {
                const Evaluation& e = evaluations[k];
                for (std::size_t c = 0; c < column_count; ++c) figure_data[c][first + k] = columns[c].get(e);
                conv[first + k] = e.converged();
                code[first + k] = e.converged() ? 0 : 1;
                failed[first + k] = e.failed_index;
                calls[first + k] = e.blf_calls;
            }
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (!progress.is_none()) progress(first + count, total);
    }

    py::dict out;
    for (std::size_t a = 0; a < axes.size(); ++a) out[py::str(axes[a].name)] = grids[a];
    for (std::size_t c = 0; c < column_count; ++c) out[columns[c].key] = figures[c];
    const py::module_ np = py::module_::import("numpy");
    const py::object names = np.attr("array")(py::make_tuple(to_string(EvalStatus::converged),
                                                             to_string(EvalStatus::solve_failed)));
    out["status"] = names[status_code];
    out["converged"] = converged;
    out["failed_index"] = failed_index;
    out["blf_calls"] = blf_calls;
    return out;
}

}  // namespace

void register_sweep(py::module_& m) {
    m.def("sweep", &sweep, py::arg("base"), R"(Evaluates a grid of suspensions about `base`.

    sweep(base, *, jobs=0, progress=None, **axes)

Each axis is a keyword naming a field (xu ... di, mass_arm) with a 1-D
sequence of its values; the grid is every combination, the first axis
slowest, and its shape is the axes' lengths in the order given.  Returns a
dict of numpy arrays of that shape: the swept fields' values under their
names; fr2, period (NaN unless fr2 > 0), nlin1, nlin2, rmax, rmin, rlim,
strain_margin, mass, mass_energy, masslim, xfrc, yfrc, torq,
drift_per_kelvin (steel), failed_angle; status ("converged" or
"solve_failed"), converged, failed_index, blf_calls.  Every point is
identical to evaluate() of that suspension.

jobs: threads (0: every hardware thread).  progress: called as
progress(done, total) as the grid is worked through.  Ctrl-C stops the
sweep.)");
}

}  // namespace quelvint::python
