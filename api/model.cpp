// The model switch: one table of calls per model, behind one evaluate()
// and the design functions built on it; and the limits of what the calls
// take, with the options' validate().
#include "api/detail.hpp"
#include "quelvint/physical.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace quelvint {

// ---------------------------------------------------------------------------
// The limits.

bool Range::contains(double v) const {
    if (std::isnan(v)) return false;
    if (finite && !std::isfinite(v)) return false;
    if (above_least ? !(v > least) : !(v >= least)) return false;
    return below_most ? v < most : v <= most;
}

namespace {

// The shortest decimal that reads back as v ("inf", "-inf", "nan" for
// those), a whole number below 1e15 in all its digits.
std::string shortest(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0.0 ? "inf" : "-inf";
    char b[32];
    const bool whole = std::trunc(v) == v && std::fabs(v) < 1e15;
    const auto r =
        whole ? std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 0) : std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

}  // namespace

std::string Range::rule() const {
    std::string r;
    const bool low = std::isfinite(least);
    const bool high = std::isfinite(most);
    if (finite && !high) r = "finite";
    if (low) r += (r.empty() ? "" : " and ") + std::string(above_least ? "above " : "at least ") + shortest(least);
    if (high) r += (r.empty() ? "" : " and ") + std::string(below_most ? "below " : "at most ") + shortest(most);
    if (!unit.empty()) r += " " + std::string(unit);
    if (!note.empty()) r += " (" + std::string(note) + ")";
    return r;
}

std::string refusal(const Range& r, double value, std::string_view name) {
    return std::string(name.empty() ? r.name : name) + " = " + shortest(value) + ": " + std::string(r.noun) +
           " must be " + r.rule();
}

void check(const Range& r, double value, std::string_view name) {
    if (!r.contains(value)) throw Refusal(refusal(r, value, name), std::string(name.empty() ? r.name : name), r.rule());
}

// ---------------------------------------------------------------------------
// The table of calls.

namespace detail {

namespace {

// The legacy frequency evaluation (spring/, analysis/).
const ModelCalls legacy_calls{
    Model::legacy,
    "legacy",
    false,
    [](const Suspension& s, const ModelOptions&) { return evaluate(s); },
    [](const Suspension& s, double angle, const ModelOptions&) { return evaluate(legacy_turned(s, angle)); },
    [](const Suspension& s, double period_s, const SearchOptions& o) {
        if (std::isinf(period_s)) return search(s, o.budget, o.shape, 0.0, o.checkpoint);
        return period_search_finite(s, o.budget, o.shape, period_s, o.checkpoint);
    },
    [](const Suspension& s, const Evaluation& e, int i, const ModelOptions&) { return bending_line(s, e, i); },
    [](const Suspension& s, double angle, const ModelOptions& m, int& evaluations) {
        // The point of travel(): the centre first, the turned boom's solves
        // started from its load.
        if (angle == 0.0) {
            evaluations = 1;
            return travel_point(0.0, evaluate(s));
        }
        const std::vector<TravelPoint> p = travel_points(s, std::fabs(angle), 2, 0, {}, m);
        evaluations = 3;
        TravelPoint q = angle > 0.0 ? p[1] : p[0];
        q.angle = angle;
        return q;
    },
    // Its figures follow its start: always the cold one.
    [](const Suspension& s, const Evaluation&, const ModelOptions&) { return evaluate(s); },
};

// The physical model (physical/): the elastica with the instrument's parts.
const ModelCalls physical_calls{
    Model::physical,
    "physical",
    true,
    [](const Suspension& s, const ModelOptions& m) { return physical_turned(s, 0.0, m); },
    // It turns the boom itself, the hinge's torque with it; its clamp load
    // is in the frame's axes, so the estimate carries over unturned.
    [](const Suspension& s, double angle, const ModelOptions& m) { return physical_turned(s, angle, m); },
    [](const Suspension& s, double period_s, const SearchOptions& o) { return search_on_model(s, period_s, o); },
    [](const Suspension& s, const Evaluation&, int i, const ModelOptions& m) {
        if (i < 0 || i > 4) return std::vector<Point>{};
        return physical::bending_line(s, m.instrument, boom_angles[static_cast<std::size_t>(i)], 65, m.numeric);
    },
    [](const Suspension& s, double angle, const ModelOptions& m, int& evaluations) {
        evaluations = 1;
        return travel_point(angle, physical_turned(s, angle, m));
    },
    [](const Suspension& s, const Evaluation& near, const ModelOptions& m) {
        if (!near.converged() || near.model != Model::physical) return physical_turned(s, 0.0, m);
        return physical_from(s, {near.xfrc, near.yfrc, near.torq}, m);
    },
};

// In the order of the enum.
const std::array<const ModelCalls*, 2> table{&legacy_calls, &physical_calls};
const std::array<Model, 2> all_models{Model::legacy, Model::physical};

}  // namespace

const ModelCalls& calls_of(Model m) {
    const auto i = static_cast<std::size_t>(m);
    if (i >= table.size() || table[i]->model != m)
        throw Refusal("model = " + std::to_string(static_cast<int>(m)) + ": no such model", "model", model_names());
    return *table[i];
}

}  // namespace detail

std::span<const Model> models() { return detail::all_models; }

const char* to_string(Model m) {
    const auto i = static_cast<std::size_t>(m);
    return i < detail::table.size() ? detail::table[i]->name : "?";
}

std::optional<Model> model_from_string(std::string_view name) {
    for (const Model m : models())
        if (name == to_string(m)) return m;
    return std::nullopt;
}

std::string model_names() {
    std::string names;
    for (const Model m : models()) names += (names.empty() ? "\"" : " or \"") + std::string(to_string(m)) + "\"";
    return names;
}

bool takes_instrument(Model m) { return detail::calls_of(m).takes_instrument; }

// ---------------------------------------------------------------------------
// The options.

void ModelOptions::validate() const { detail::calls_of(model); }

void SearchOptions::validate() const {
    check(budget_range, budget);
    if (shape != Shape::given && shape != Shape::circular_arc)
        throw Refusal("shape = " + std::to_string(static_cast<int>(shape)) + ": no such shape", "shape",
                      "\"given\" or \"circular_arc\"");
    model.validate();
}

void SensitivityOptions::validate() const {
    check(step_scale_range, step_scale);
    check(jobs_range, jobs);
    model.validate();
}

void TravelOptions::validate() const {
    check(travel_angle_range, max_angle);
    check(travel_points_range, points);
    check(jobs_range, jobs);
    model.validate();
}

void BatchOptions::validate() const {
    check(jobs_range, jobs);
    model.validate();
}

// ---------------------------------------------------------------------------
// The calls on a model.

Evaluation evaluate(const Suspension& s, const ModelOptions& m) { return detail::calls_of(m.model).evaluate(s, m); }

Evaluation evaluate_near(const Suspension& s, const Evaluation& neighbour, const ModelOptions& m) {
    return detail::calls_of(m.model).evaluate_near(s, neighbour, m);
}

std::vector<Point> bending_line(const Suspension& s, const Evaluation& e, int angle_index, const ModelOptions& m) {
    return detail::calls_of(m.model).bending_line(s, e, angle_index, m);
}

TravelPoint boom_turned(const Suspension& s, double angle, const ModelOptions& m, int* evaluations) {
    int n = 0;
    TravelPoint p = detail::calls_of(m.model).boom_turned(s, angle, m, n);
    if (evaluations != nullptr) *evaluations = n;
    return p;
}

namespace detail {

namespace {

// Where each of physical_figures comes from in the physical model's Result,
// in the table's order (the check below holds the two to the same members).
using FigureSource = double (*)(const physical::Result&);
constexpr std::pair<double PhysicalFigures::*, FigureSource> figure_from[] = {
    {&PhysicalFigures::fr2_error, [](const physical::Result& r) { return r.error.fr2; }},
    {&PhysicalFigures::nlin1_error, [](const physical::Result& r) { return r.error.nlin1; }},
    {&PhysicalFigures::mass_error, [](const physical::Result& r) { return r.error.mass; }},
    {&PhysicalFigures::rmin_error, [](const physical::Result& r) { return r.error.rmin; }},
    {&PhysicalFigures::stiffness, [](const physical::Result& r) { return r.stiffness; }},
    {&PhysicalFigures::spring_stiffness, [](const physical::Result& r) { return r.spring_stiffness; }},
    {&PhysicalFigures::gravity_stiffness, [](const physical::Result& r) { return r.gravity_stiffness; }},
    {&PhysicalFigures::hinge_stiffness, [](const physical::Result& r) { return r.hinge_stiffness; }},
    {&PhysicalFigures::inertia, [](const physical::Result& r) { return r.inertia; }},
    {&PhysicalFigures::spring_inertia, [](const physical::Result& r) { return r.spring_inertia; }},
    {&PhysicalFigures::hinge_x, [](const physical::Result& r) { return r.hinge_x; }},
    {&PhysicalFigures::hinge_y, [](const physical::Result& r) { return r.hinge_y; }},
    {&PhysicalFigures::flexure_load, [](const physical::Result& r) { return r.flexure_load; }},
    {&PhysicalFigures::pivot_shift_x, [](const physical::Result& r) { return r.pivot_shift_x; }},
    {&PhysicalFigures::pivot_shift_y, [](const physical::Result& r) { return r.pivot_shift_y; }},
};
constexpr bool sources_follow_the_table() {
    if (std::size(figure_from) != physical_figures.size()) return false;
    for (std::size_t i = 0; i < physical_figures.size(); ++i)
        if (figure_from[i].first != physical_figures[i].member) return false;
    return true;
}
static_assert(sources_follow_the_table(), "a figure of physical_figures without its source in physical::Result");

}  // namespace

namespace {

Evaluation physical_evaluation(const Suspension& s, const physical::Result& r) {
    Evaluation e = physical::to_evaluation(s, r);
    if (!r.converged())
        e.message = std::string(physical::to_string(r.status)) + (r.message.empty() ? "" : ": " + r.message);
    PhysicalFigures f;
    for (std::size_t i = 0; i < physical_figures.size(); ++i) f.*figure_from[i].first = figure_from[i].second(r);
    e.physical = f;
    return e;
}

}  // namespace

Evaluation physical_turned(const Suspension& s, double angle, const ModelOptions& m) {
    return physical_evaluation(s, physical::evaluate_turned(s, angle, m.instrument, m.numeric));
}

Evaluation physical_from(const Suspension& s, const std::array<double, 3>& load, const ModelOptions& m) {
    return physical_evaluation(s, physical::evaluate_from(s, load, 0.0, m.instrument, m.numeric));
}

namespace {

// An error estimate of a physical evaluation (0 for a legacy one).
double error_of(const Evaluation& e, double PhysicalFigures::*figure) {
    return e.physical ? (*e.physical).*figure : 0.0;
}

}  // namespace

// A physical evaluation must pass twice: first on its plain figures, then with the error estimates
// added to them, so uncertainty can only make the test stricter.
bool period_holds(const Evaluation& e, double period_s, double arm) {
    const PeriodMismatch m = period_mismatch(e, period_s, arm);
    if (!m.holds() || !e.physical) return m.holds();
    const double t2 = period_s * period_s;
    const double travel = boom_angles[0] * arm;
    // The mismatch |fr2 * t2 - 1| in another form, so that the error can be added in fr2's own
    // units before scaling. For 20 s, an offset of 1e-6 and an error of 1e-6 give 2e-6 * 400 =
    // 8e-4.
    const double fr2 = (std::fabs(e.fr2 - 1.0 / t2) + error_of(e, &PhysicalFigures::fr2_error)) * t2;
    const double nlin1 = ((std::fabs(e.nlin1) + error_of(e, &PhysicalFigures::nlin1_error)) * travel) * t2;
    return fr2 <= m.fr2_bound && nlin1 <= m.nlin1_bound;
}

bool astatic_holds(const Evaluation& e) {
    // Must come first: figures left at zero by a failed solve would pass the sum below.
    if (!e.converged()) return false;
    const double f0 = std::fabs(e.fr2) + error_of(e, &PhysicalFigures::fr2_error);
    const double f1 = std::fabs(e.nlin1) + error_of(e, &PhysicalFigures::nlin1_error);
    // 2e-5 for both terms gives 8e-10 and holds; 3e-5 and 2e-5 give 1.3e-9 and do not.
    return f0 * f0 + f1 * f1 <= 1e-9;
}

SearchResult search_on_model(const Suspension& start, double period_s, const SearchOptions& options) {
    const ModelOptions& model = options.model;
    const bool astatic = std::isinf(period_s);
    const bool arc = options.shape == Shape::circular_arc;
    Suspension s = arc ? circular_arc(start) : start;
    const double chord = arc ? arc_chord(to_input(s)) : 0.0;
    auto place = [&](Suspension& p, double xu, double yu) {
        p.xu = xu;
        p.yu = yu;
        if (arc) {
            p.xo = xu + chord;
            p.yo = yu;
        }
    };
    // Each evaluation starts from the clamp load found last.
    auto carry = [](Suspension& p, const Evaluation& e) {
        if (!e.converged()) return;
        p.xki = e.xfrc;
        p.yki = e.yfrc;
        p.di = e.torq;
    };

    SearchResult r;
    // The point itself: the stop test is on what an evaluation there gives.
    Evaluation centre;
    auto point = [&] {
        if (options.checkpoint) options.checkpoint();
        place(s, s.xu, s.yu);
        const Evaluation e = evaluate(s, model);
        r.evaluations += 1;
        r.blf_calls += e.blf_calls;
        carry(s, e);
        centre = e;
        return e;
    };
    // The trial points give only the slopes: solved from the point's load,
    // without the error estimate that no figure of theirs reports (on the
    // model's own scheme, or one refined from a coarser).
    ModelOptions trial = model;
    if (trial.numeric.steps >= physical::Options{}.steps) trial.numeric.error_estimate = false;
    auto holds = [&](const Evaluation& e) {
        return astatic ? astatic_holds(e) : period_holds(e, period_s, start.mass_arm);
    };
    // The four trial points 0.005 cm about the clamp, as the legacy pass.
    auto grid = [&](SearchGrid& g) {
        bool failed = false;
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) {
                Suspension q = s;
                place(q, (static_cast<double>(i) - 0.5) * model::dxy + s.xu,
                      (static_cast<double>(j) - 0.5) * model::dxy + s.yu);
                const Evaluation e = evaluate_near(q, centre, trial);
                r.evaluations += 1;
                r.blf_calls += e.blf_calls;
                failed = failed || !e.converged();
                g[i][0][j] = e.fr2;
                g[i][1][j] = e.nlin1;
                g[i][2][j] = e.nlin2;
            }
        return failed;
    };
    auto clamp = [&] { return std::pair{s.xu, s.yu}; };
    auto move = [&](double xu, double yu) {
        s.xu = xu;
        s.yu = yu;
    };
    r.budget_left = period_passes(r, period_s, start.mass_arm, options.budget, point, holds, grid, clamp, move);
    r.end = s;
    return r;
}

}  // namespace detail

}  // namespace quelvint
