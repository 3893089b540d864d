// The model switch: the legacy frequency evaluation or the physical model,
// behind one evaluate() and the design functions built on it.
#include "api/detail.hpp"
#include "quelvint/physical.hpp"

#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace quelvint {

const char* to_string(Model m) { return name_in(names_of(m), m); }

std::optional<Model> model_from_string(std::string_view name) { return value_in(model_names, name); }

Evaluation evaluate(const Suspension& s, const ModelOptions& m) {
    if (m.model == Model::legacy) return evaluate(s);
    return detail::physical_turned(s, 0.0, m);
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
};
constexpr bool sources_follow_the_table() {
    if (std::size(figure_from) != physical_figures.size()) return false;
    for (std::size_t i = 0; i < physical_figures.size(); ++i)
        if (figure_from[i].first != physical_figures[i].member) return false;
    return true;
}
static_assert(sources_follow_the_table(), "a figure of physical_figures without its source in physical::Result");

}  // namespace

Evaluation physical_turned(const Suspension& s, double angle, const ModelOptions& m) {
    const physical::Result r = physical::evaluate_turned(s, angle, m.instrument, m.numeric);
    Evaluation e = physical::to_evaluation(s, r);
    PhysicalFigures f;
    for (std::size_t i = 0; i < physical_figures.size(); ++i) f.*figure_from[i].first = figure_from[i].second(r);
    e.physical = f;
    return e;
}

namespace {

// An error estimate of a physical evaluation (0 for a legacy one).
double error_of(const Evaluation& e, double PhysicalFigures::*figure) {
    return e.physical ? (*e.physical).*figure : 0.0;
}

}  // namespace

bool period_holds(const Evaluation& e, double period_s, double arm) {
    const PeriodMismatch m = period_mismatch(e, period_s, arm);
    if (!m.holds() || !e.physical) return m.holds();
    const double t2 = period_s * period_s;
    const double travel = boom_angles[0] * arm;
    const double fr2 = (std::fabs(e.fr2 - 1.0 / t2) + error_of(e, &PhysicalFigures::fr2_error)) * t2;
    const double nlin1 = ((std::fabs(e.nlin1) + error_of(e, &PhysicalFigures::nlin1_error)) * travel) * t2;
    return fr2 <= m.fr2_bound && nlin1 <= m.nlin1_bound;
}

bool astatic_holds(const Evaluation& e) {
    if (!e.converged()) return false;
    const double f0 = std::fabs(e.fr2) + error_of(e, &PhysicalFigures::fr2_error);
    const double f1 = std::fabs(e.nlin1) + error_of(e, &PhysicalFigures::nlin1_error);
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
    auto point = [&] {
        place(s, s.xu, s.yu);
        const Evaluation e = evaluate(s, model);
        r.evaluations += 1;
        r.blf_calls += e.blf_calls;
        carry(s, e);
        return e;
    };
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
                const Evaluation e = evaluate(q, model);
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
