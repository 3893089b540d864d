#include "designfile/design_file.hpp"

#include "designfile/bounds.hpp"

#include "files/errors.hpp"
#include "records/names.hpp"
#include "records/records.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <unordered_map>

namespace quelvint::designs {

const char* to_string(Task t) {
    switch (t) {
        case Task::evaluate:
            return "evaluate";
        case Task::astatic:
            return "astatic";
        case Task::period:
            return "period";
        case Task::mass:
            return "mass";
        case Task::sensitivities:
            return "sensitivities";
        case Task::travel:
            return "travel";
    }
    return "?";
}

namespace {

constexpr Task all_tasks[] = {Task::evaluate, Task::mass,          Task::period,
                              Task::astatic,  Task::sensitivities, Task::travel};

// The values a circular arc computes for itself.
bool arc_computes(std::string_view name) {
    return name == "xo" || name == "yo" || name == "wo" || name == "xki" || name == "yki" || name == "di";
}

// The keys of a design: its settings and targets, then the parameters of
// its suspension; a sweep takes the parameters and the targets.
std::vector<std::string_view> with_parameters(std::vector<std::string_view> keys) {
    keys.insert(keys.end(), parameter_names.begin(), parameter_names.end());
    return keys;
}
const std::vector<std::string_view> design_keys =
    with_parameters({"name", "task", "period", "mass", "alpha", "budget", "shape", "max_angle", "points", "sweep"});
const std::vector<std::string_view> top_keys = {"design", "sweep"};
const std::vector<std::string_view> range_keys = {"from", "to", "steps"};
const std::vector<std::string_view> sweep_keys = with_parameters({"period", "mass"});

std::string shown_number(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return records::number_text(v);
}

class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    [[noreturn]] void fail(const toml::source_region& at, const std::string& message) const {
        throw InputError(source_, at.begin.line, at.begin.column, message);
    }

    void check_keys(const toml::table& t, const std::vector<std::string_view>& known) const {
        // In the order of the file, so that the first fault is the one reported.
        std::vector<const toml::key*> keys;
        for (auto&& [k, v] : t) keys.push_back(&k);
        std::sort(keys.begin(), keys.end(), [](const toml::key* a, const toml::key* b) {
            return std::pair(a->source().begin.line, a->source().begin.column) <
                   std::pair(b->source().begin.line, b->source().begin.column);
        });
        for (const toml::key* k : keys) {
            if (std::find(known.begin(), known.end(), k->str()) != known.end()) continue;
            std::string message = "unknown key '" + std::string(k->str()) + "'";
            const std::string near = records::nearest(k->str(), known);
            if (!near.empty()) message += ", did you mean '" + near + "'?";
            fail(k->source(), message);
        }
    }

    static const char* type_name(const toml::node& n) {
        switch (n.type()) {
            case toml::node_type::string:
                return "a string";
            case toml::node_type::integer:
                return "an integer";
            case toml::node_type::floating_point:
                return "a number";
            case toml::node_type::boolean:
                return "a boolean";
            case toml::node_type::table:
                return "a table";
            case toml::node_type::array:
                return "an array";
            default:
                return "a date or time";
        }
    }

    double number(const toml::node& n, std::string_view name) const {
        if (!n.is_number()) fail(n.source(), std::string(name) + " must be a number, not " + type_name(n));
        // An integer is the double nearest to it, as the same digits with a
        // point would be: beyond 2^53 the exact conversion has no value.
        if (const toml::value<std::int64_t>* i = n.as_integer()) return static_cast<double>(i->get());
        return n.as_floating_point()->get();
    }

    // A physical value: finite, and positive where the physics needs it.
    double physical(const toml::node& n, std::string_view name) const {
        const double v = number(n, name);
        check_physical(n.source(), name, v);
        return v;
    }

    void check_physical(const toml::source_region& at, std::string_view name, double v) const {
        if (const std::string fault = physical_fault(name, v); !fault.empty()) fail(at, fault);
    }

    int integer(const toml::node& n, std::string_view name, long long low, long long high) const {
        if (const toml::value<double>* f = n.as_floating_point();
            f && std::trunc(f->get()) == f->get() && std::fabs(f->get()) < 1e15)
            fail(n.source(), std::string(name) + " must be an integer: write " + std::string(name) + " = " +
                                 std::to_string(static_cast<long long>(f->get())) + ", without a point");
        if (!n.is_integer()) fail(n.source(), std::string(name) + " must be an integer, not " + type_name(n));
        const long long v = n.as_integer()->get();
        if (v < low || v > high)
            fail(n.source(), std::string(name) + " = " + std::to_string(v) + ": must be from " + std::to_string(low) +
                                 " to " + std::to_string(high));
        return static_cast<int>(v);
    }

    std::string text(const toml::node& n, std::string_view name) const {
        if (!n.is_string()) fail(n.source(), std::string(name) + " must be a string, not " + type_name(n));
        return std::string(*n.value<std::string>());
    }

    std::vector<Axis> sweep(const toml::node& n, const Design& d) const {
        if (!n.is_table()) fail(n.source(), std::string("sweep must be a table, not ") + type_name(n));
        const toml::table& t = *n.as_table();
        for (auto&& [k, v] : t)
            if (std::find(sweep_keys.begin(), sweep_keys.end(), k.str()) == sweep_keys.end() &&
                std::find(design_keys.begin(), design_keys.end(), k.str()) != design_keys.end())
                fail(k.source(), "'" + std::string(k.str()) +
                                     "' cannot be swept: a sweep takes the fifteen values of the suspension "
                                     "(xu ... di), mass_arm, period or mass");
        check_keys(t, sweep_keys);
        std::vector<std::pair<toml::source_position, Axis>> axes;
        for (auto&& [k, v] : t) {
            const std::string name(k.str());
            if ((name == "period" && d.task != Task::period && d.task != Task::mass) ||
                (name == "mass" && d.task != Task::mass))
                fail(k.source(), "a sweep of " + name + " needs a task that uses it, not '" + to_string(d.task) + "'");
            // The thickness is what task mass solves for: each point would
            // end at the same spring.
            if (name == "th" && d.task == Task::mass)
                fail(k.source(),
                     "task 'mass' solves for th, so a sweep of th gives the same spring at every point: sweep mass "
                     "instead");
            Axis axis{name, {}};
            if (v.is_array()) {
                const toml::array& a = *v.as_array();
                if (a.empty()) fail(v.source(), "the sweep of " + name + " lists no value");
                for (const toml::node& e : a) {
                    axis.values.push_back(number(e, name));
                    check_physical(e.source(), name, axis.values.back());
                    // The astatic target is a design of its own: a sweep's
                    // values lie on the chart's axis.
                    if (!std::isfinite(axis.values.back()))
                        fail(e.source(), name + " = " + shown_number(axis.values.back()) +
                                             ": a swept value must be finite; for the astatic position give a "
                                             "design of its own with " +
                                             name + " = inf");
                }
            } else if (v.is_table()) {
                const toml::table& r = *v.as_table();
                check_keys(r, range_keys);
                for (const std::string_view need : range_keys)
                    if (!r.contains(need))
                        fail(v.source(), "the sweep of " + name + " lacks " + std::string(need) +
                                             " (a range is { from, to, steps })");
                const double from = number(*r.get("from"), "from");
                const double to = number(*r.get("to"), "to");
                const int steps = integer(*r.get("steps"), "steps", 1, 100'000);
                check_physical(r.get("from")->source(), name, from);
                check_physical(r.get("to")->source(), name, to);
                if (from == to)
                    fail(v.source(), "the sweep of " + name + " runs from " + shown_number(from) + " to " +
                                         shown_number(to) + ": every point would be the same; for one value write " +
                                         name + " = [" + shown_number(from) + "]");
                // steps equal steps from `from` to `to`: steps + 1 values, both ends exact.
                for (int i = 0; i <= steps; ++i) {
                    axis.values.push_back(i == steps ? to : from + (to - from) * i / steps);
                    // A span wider than the largest double overflows on the way.
                    if (!std::isfinite(axis.values.back()))
                        fail(v.source(), "the sweep of " + name + " from " + shown_number(from) + " to " +
                                             shown_number(to) + " in " + std::to_string(steps) +
                                             " steps has no finite value at step " + std::to_string(i) +
                                             ": the span is beyond the range of a double; narrow it");
                    if (i > 0 && i < steps) check_physical(v.source(), name, axis.values.back());
                }
            } else {
                fail(v.source(), "the sweep of " + name + " must be a list of values or { from, to, steps }");
            }
            axes.emplace_back(k.source().begin, std::move(axis));
        }
        if (axes.empty()) fail(n.source(), "the sweep names no parameter");
        if (axes.size() > 2)
            fail(n.source(), "a sweep takes one or two parameters, not " + std::to_string(axes.size()));
        std::sort(axes.begin(), axes.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.line, a.first.column) < std::pair(b.first.line, b.first.column);
        });
        std::vector<Axis> out;
        std::size_t count = 1;
        for (auto& [at, axis] : axes) {
            count *= axis.values.size();
            out.push_back(std::move(axis));
        }
        if (count > max_sweep_points)
            fail(n.source(), "the sweep has " + std::to_string(count) + " points; at most " +
                                 std::to_string(max_sweep_points) + " are taken");
        return out;
    }

    Design design(const toml::table& t, std::size_t index, const toml::node* file_sweep) const {
        check_keys(t, design_keys);
        Design d;
        d.line = t.source().begin.line;
        for (auto&& [k, v] : t) d.keys.emplace_back(k.str());
        d.name = "design " + std::to_string(index + 1);
        if (const toml::node* n = t.get("name")) {
            d.name = text(*n, "name");
            if (d.name.empty()) fail(n->source(), "name is empty: give the design a name, or leave name out");
        }

        // The task: given, or the one the targets imply.
        const toml::node* task = t.get("task");
        if (task) {
            const std::string word = text(*task, "task");
            bool found = false;
            std::vector<std::string_view> names;
            for (const Task k : all_tasks) {
                names.push_back(to_string(k));
                if (word == to_string(k)) d.task = k, found = true;
            }
            if (!found) {
                std::string message = "unknown task '" + word + "'";
                const std::string near = records::nearest(word, names);
                message += near.empty() ? " (evaluate, astatic, period, mass, sensitivities or travel)"
                                        : ", did you mean '" + near + "'?";
                fail(task->source(), message);
            }
        } else if (t.contains("mass")) {
            d.task = Task::mass;
        } else if (t.contains("period")) {
            d.task = Task::period;
        }

        if (const toml::node* n = t.get("period")) {
            if (d.task != Task::period && d.task != Task::mass)
                fail(n->source(), std::string("period is a target, and task '") + to_string(d.task) +
                                      "' has none (use task = \"period\" or \"mass\")");
            d.period = physical(*n, "period");
        }
        if (const toml::node* n = t.get("mass")) {
            if (d.task != Task::mass)
                fail(n->source(), std::string("mass is a target, and task '") + to_string(d.task) +
                                      "' has none (use task = \"mass\")");
            d.mass = physical(*n, "mass");
        }
        if (const toml::node* n = t.get("alpha")) d.alpha = physical(*n, "alpha");
        if (const toml::node* n = t.get("budget")) d.budget = integer(*n, "budget", 1, 100'000);
        if (const toml::node* n = t.get("shape")) {
            const std::string word = text(*n, "shape");
            if (word == "circular_arc")
                d.shape = Shape::circular_arc;
            else if (word != "given") {
                const std::string near = records::nearest(word, {"given", "circular_arc"});
                fail(n->source(), "unknown shape '" + word + "'" +
                                      (near.empty() ? " (given or circular_arc)" : ", did you mean '" + near + "'?"));
            }
            if (d.shape == Shape::circular_arc && d.task == Task::mass)
                fail(n->source(),
                     "task 'mass' keeps the second clamp where it is: shape = \"circular_arc\" is not "
                     "available with it");
        }
        const bool travel = d.task == Task::travel;
        for (const char* key : {"max_angle", "points"})
            if (const toml::node* n = t.get(key); n && !travel)
                fail(n->source(), std::string(key) + " belongs to task 'travel', not '" + to_string(d.task) + "'");
        if (const toml::node* n = t.get("max_angle")) {
            d.max_angle = number(*n, "max_angle");
            // Beyond a quarter turn the boom would carry the mass past the
            // hinge's vertical: no suspension travels that far.
            if (!(d.max_angle > 0.0 && d.max_angle <= std::numbers::pi / 2))
                fail(n->source(), "max_angle = " + shown_number(d.max_angle) +
                                      ": must be greater than 0 rad and at most a quarter turn, 1.5708 rad");
        }
        if (const toml::node* n = t.get("points")) d.points = integer(*n, "points", 2, 10'000);

        if (d.task == Task::period && !d.period)
            fail(t.source(), "design '" + d.name + "': task 'period' needs period (the target period, s)");
        if (d.task == Task::mass && !d.mass)
            fail(t.source(), "design '" + d.name + "': task 'mass' needs mass (the target mass, kp)");

        const toml::node* sweep_node = t.get("sweep");
        if (!sweep_node && file_sweep) {
            sweep_node = file_sweep;
            d.file_sweep = true;
        }
        if (sweep_node) d.sweep = sweep(*sweep_node, d);

        for (const SuspensionParameter& p : suspension_parameters) {
            if (const toml::node* n = t.get(p.name)) {
                p.ref(d.s) = physical(*n, p.name);
                continue;
            }
            const bool swept =
                std::any_of(d.sweep.begin(), d.sweep.end(), [&](const Axis& a) { return a.name == p.name; });
            if (!p.required() || swept || (d.shape == Shape::circular_arc && arc_computes(p.name))) continue;
            fail(t.source(), "design '" + d.name + "' lacks " + std::string(p.name) + " (" + p.noun() + ", " +
                                 std::string(p.unit) + ")");
        }
        return d;
    }

    DesignFile file(std::string_view text) const {
        if (const std::optional<BoundFault> f = beyond_bounds(text))
            throw InputError(source_, f->line, f->column, f->message);
        toml::table root;
        try {
            root = toml::parse(text, source_);
        } catch (const toml::parse_error& e) {
            fail(e.source(), std::string(e.description()));
        }
        // In the order of the file, as check_keys reports.
        const toml::key* loose = nullptr;
        for (auto&& [k, v] : root)
            if (k.str() != "sweep" && std::find(design_keys.begin(), design_keys.end(), k.str()) != design_keys.end() &&
                (!loose || std::pair(k.source().begin.line, k.source().begin.column) <
                               std::pair(loose->source().begin.line, loose->source().begin.column)))
                loose = &k;
        if (loose)
            fail(loose->source(), "'" + std::string(loose->str()) +
                                      "' belongs in a [[design]] table: write [[design]] on a line of its own above "
                                      "the design's keys");
        check_keys(root, top_keys);
        const toml::node* designs = root.get("design");
        if (!designs)
            fail(root.source(),
                 "no [[design]] table: a design file holds one or more, each a suspension with its task "
                 "(examples/design/fifteen_seconds.toml is one; --from-leaf makes one from a leaf.in)");
        if (!designs->is_array_of_tables())
            fail(designs->source(), "design must be an array of tables: write each as [[design]]");
        const toml::node* file_sweep = root.get("sweep");
        DesignFile out;
        // The name is all that tells rows, records and found designs apart:
        // each name and the line of the design that has it.
        std::unordered_map<std::string, std::size_t> names;
        std::size_t i = 0;
        for (const toml::node& n : *designs->as_array()) {
            const toml::table& t = *n.as_table();
            Design d = design(t, i++, file_sweep);
            if (const auto [at, fresh] = names.emplace(d.name, d.line); !fresh) {
                const toml::node* name = t.get("name");
                fail(name ? name->source() : t.source(), "design '" + d.name + "' has the name of the design at line " +
                                                             std::to_string(at->second) +
                                                             ": give each design a name of its own");
            }
            out.designs.push_back(std::move(d));
        }
        return out;
    }

private:
    std::string source_;
};

}  // namespace

DesignFile parse_design_file(std::string_view text, const std::string& source) { return Reader(source).file(text); }

DesignFile read_design_file(const std::string& path) {
    // A folder opens like a file here and reads as nothing.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw InputError(path + ": cannot be read: it is a folder");
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot be read: " + files::reason(errno));
    // One byte beyond the bound tells a file that passes it.
    std::string text;
    char chunk[1 << 16];
    while (in && text.size() <= max_file_bytes) {
        errno = 0;
        in.read(chunk, sizeof chunk);
        if (in.bad()) throw InputError(path + ": cannot be read: " + files::reason(errno));
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    return parse_design_file(text, path);
}

std::string physical_fault(std::string_view name, double v) {
    const std::string shown = std::string(name) + " = " + shown_number(v);
    if (name == "period") {
        // inf is the astatic target.
        if (!(v > 0.0)) return shown + ": the target period must be greater than 0 s";
        // Beyond it fr^2 is within the scatter of the solves: the search
        // could not tell the target from its neighbours or from no period.
        if (std::isfinite(v) && v > longest_period)
            return shown + ": a period longer than " + shown_number(longest_period) +
                   " s cannot be told from no period at all; for the astatic position write period = inf";
        return {};
    }
    if (!std::isfinite(v)) return shown + ": must be a finite number";
    if (name == "mass" && !(v > 0.0)) return shown + ": the target mass must be greater than 0 kp";
    if (const SuspensionParameter* p = find_parameter(name); p && !p->admits(v))
        return shown + ": " + p->noun() + " must be greater than 0 " + std::string(p->unit);
    return {};
}

std::string_view field_unit(std::string_view name) {
    const SuspensionParameter* p = find_parameter(name);
    return p ? p->unit : std::string_view{};
}

void set_parameter(Design& d, std::string_view name, double value) {
    if (name == "period")
        d.period = value;
    else if (name == "mass")
        d.mass = value;
    else if (double* f = field(d.s, name))
        *f = value;
    else
        throw std::logic_error("set_parameter: unknown parameter " + std::string(name));
}

std::size_t point_count(const Design& d) {
    std::size_t n = 1;
    for (const Axis& a : d.sweep) n *= a.values.size();
    return n;
}

PointsOf::PointsOf(const Design& d) : design_(&d), count_(point_count(d)) {
    // A point is one suspension: a copy of the axes in each would make the
    // points of a sweep take memory as the square of their number.
    unswept_ = d;
    unswept_.sweep.clear();
    unswept_.sweep.shrink_to_fit();
}

DesignPoint PointsOf::operator[](std::size_t k) const {
    const Design& d = *design_;
    if (d.sweep.empty()) return {d, {}, 0};
    const Axis& a = d.sweep[0];
    const Axis* b = d.sweep.size() > 1 ? &d.sweep[1] : nullptr;
    const std::size_t nb = b ? b->values.size() : 1;
    const std::size_t i = k / nb, j = k % nb;
    DesignPoint p{unswept_, {{a.name, a.values[i]}}, k};
    set_parameter(p.design, a.name, a.values[i]);
    if (b) {
        p.sweep.emplace_back(b->name, b->values[j]);
        set_parameter(p.design, b->name, b->values[j]);
    }
    return p;
}

std::vector<DesignPoint> points_of(const Design& d) {
    std::vector<DesignPoint> out;
    const PointsOf points(d);
    out.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) out.push_back(points[k]);
    return out;
}

}  // namespace quelvint::designs
