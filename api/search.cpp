#include "api/detail.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace quelvint {
namespace detail {

SearchResult search(const Suspension& start, int budget, Shape shape, double target_fr2,
                    const std::function<void()>& checkpoint) {
    const bool arc = shape == Shape::circular_arc;
    SpringInput in = to_input(start, arc ? 3 : 2);
    const Spring sp = make_spring(in);
    double chord = 0.0;
    if (arc) {
        in = arc_setup(sp, in);
        chord = arc_chord(in);
    }
    // The load estimate carries through every trial of every pass and into
    // the final evaluation: each solve starts from the previous solution.
    Vec3 load = scaled_estimate(sp, in);

    SearchResult r;
    long long calls = 0;
    int left = budget;
    StepResult step;
    for (;;) {
        if (checkpoint) checkpoint();
        const SearchGrid grid = search_grid(sp, in, arc, chord, in.xu, in.yu, load, start.mass_arm, calls, nullptr);
        step = search_step(grid, in.xu, in.yu, target_fr2);
        r.passes.push_back({in.xu, in.yu, step.fav[0], step.fav[1], step.step_taken});
        in.xu = step.xu;
        in.yu = step.yu;
        left = left - 1;
        if (!(step.more && left > 0)) break;
    }
    if (!step.step_taken)
        r.stop = SearchStop::no_step;
    else if (!step.more)
        r.stop = SearchStop::converged;
    else
        r.stop = SearchStop::budget_spent;
    r.budget_left = left;

    if (arc) {
        in.xo = in.xu + chord;
        in.yo = in.yu;
    }
    long long final_calls = 0;
    const FrqResult f = final_evaluation(sp, in, load, start.mass_arm, final_calls, nullptr);
    r.final = make_evaluation(sp, in, f, final_calls);
    r.blf_calls = calls + final_calls;
    r.evaluations = 4 * static_cast<int>(r.passes.size()) + 1;

    // Where it ended, with the clamp load found there as the next estimate.
    r.end = to_suspension(in, start.mass_arm);
    if (r.final.converged()) {
        r.end.xki = r.final.xfrc;
        r.end.yki = r.final.yfrc;
        r.end.di = r.final.torq;
    }
    return r;
}

namespace {

// A failed evaluation leaves every figure zero: a trial point of the grid
// whose fr2, nlin1 and nlin2 are all exactly zero is one whose solve gave
// up (a converged evaluation does not land on three exact zeros).
bool any_trial_failed(const SearchGrid& g) {
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 2; ++j)
            if (g[i][0][j] == 0.0 && g[i][1][j] == 0.0 && g[i][2][j] == 0.0) return true;
    return false;
}

}  // namespace

bool Staleness::gives_up(double size) {
    if (size < best) {
        best = size;
        stale = 0;
        return false;
    }
    return ++stale >= tuning::period_stale_passes;
}

void shift_to_point(SearchGrid& grid, const double (&at)[3], double (&mean)[3]) {
    for (std::size_t k = 0; k < 3; ++k) {
        mean[k] = (grid[0][k][0] + grid[1][k][0] + grid[0][k][1] + grid[1][k][1]) * 0.25;
        const double shift = at[k] - mean[k];
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) grid[i][k][j] = grid[i][k][j] + shift;
    }
}

SearchResult period_search_finite(const Suspension& start, int budget, Shape shape, double period_s,
                                  const std::function<void()>& checkpoint) {
    const bool arc = shape == Shape::circular_arc;
    SpringInput in = to_input(start, arc ? 3 : 2);
    const Spring sp = make_spring(in);
    double chord = 0.0;
    if (arc) {
        in = arc_setup(sp, in);
        chord = arc_chord(in);
    }
    Vec3 load = scaled_estimate(sp, in);

    SearchResult r;
    long long calls = 0;
    // The point itself, cold from the carried load: the stop test is on
    // what an evaluation there gives, not on the means of a pass, which
    // differ from it by the curvature of fr2 and nlin1 over the square
    // (about 2e-5 1/s^2 and 7e-4 1/(s^2 cm) for the example).
    auto point = [&] {
        if (checkpoint) checkpoint();
        if (arc) {
            in.xo = in.xu + chord;
            in.yo = in.yu;
        }
        long long here = 0;
        const FrqResult f = final_evaluation(sp, in, load, start.mass_arm, here, nullptr);
        calls += here;
        r.evaluations += 1;
        return make_evaluation(sp, in, f, here);
    };
    auto holds = [&](const Evaluation& e) { return period_mismatch(e, period_s, start.mass_arm).holds(); };
    auto grid = [&](SearchGrid& g) {
        g = search_grid(sp, in, arc, chord, in.xu, in.yu, load, start.mass_arm, calls, nullptr);
        r.evaluations += 4;
        return any_trial_failed(g);
    };
    auto clamp = [&] { return std::pair{in.xu, in.yu}; };
    auto move = [&](double xu, double yu) {
        in.xu = xu;
        in.yu = yu;
    };
    r.budget_left = period_passes(r, period_s, start.mass_arm, budget, point, holds, grid, clamp, move);
    r.blf_calls = calls;
    // The grid of an arc leaves the second clamp at its last trial point.
    if (arc) {
        in.xo = in.xu + chord;
        in.yo = in.yu;
    }
    r.end = to_suspension(in, start.mass_arm);
    if (r.final.converged()) {
        r.end.xki = r.final.xfrc;
        r.end.yki = r.final.yfrc;
        r.end.di = r.final.torq;
    }
    return r;
}

}  // namespace detail

PeriodMismatch period_mismatch(const Evaluation& e, double period_s, double mass_arm) {
    const double t2 = period_s * period_s;  // 1 / target
    // The mass travels +-boom_angles[0] * arm over the evaluation's angles.
    const double travel = boom_angles[0] * mass_arm;
    PeriodMismatch m;
    m.fr2 = e.fr2 * t2 - 1.0;
    m.nlin1 = (e.nlin1 * travel) * t2;
    m.fr2_bound = period_tolerance;
    m.nlin1_bound = std::fmax(period_tolerance, (nlin1_floor * travel) * t2);
    m.weight_held = e.converged() && e.mass > 0.0;
    m.resolved = period_s > 0.0 && period_s <= longest_period;
    return m;
}

bool PeriodMismatch::holds() const {
    return resolved && weight_held && std::fabs(fr2) <= fr2_bound && std::fabs(nlin1) <= nlin1_bound;
}

double PeriodMismatch::size() const {
    const double s = std::fmax(std::fabs(fr2) / fr2_bound, std::fabs(nlin1) / nlin1_bound);
    return weight_held && std::isfinite(s) ? s : std::numeric_limits<double>::infinity();
}

SearchResult period_search(const Suspension& start, double period_s, int budget, Shape shape) {
    check(period_range, period_s);
    if (std::isinf(period_s)) return detail::search(start, budget, shape, 0.0);
    return detail::period_search_finite(start, budget, shape, period_s);
}

const char* to_string(SearchStop s) { return name_in(names_of(s), s); }

SearchResult astatic_search(const Suspension& start, int budget, Shape shape) {
    return detail::search(start, budget, shape, 0.0);
}

SearchResult astatic_search(const Suspension& start, const SearchOptions& options) {
    options.validate();
    return detail::calls_of(options.model.model).search(start, std::numeric_limits<double>::infinity(), options);
}

SearchResult period_search(const Suspension& start, double period_s, const SearchOptions& options) {
    check(period_range, period_s);
    options.validate();
    return detail::calls_of(options.model.model).search(start, period_s, options);
}

}  // namespace quelvint
