#include "api/detail.hpp"

namespace quelvint {
namespace detail {

SearchResult search(const Suspension& start, int budget, Shape shape, double target_fr2) {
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

    // Where it ended, with the clamp load found there as the next estimate.
    r.end = to_suspension(in, start.mass_arm);
    if (r.final.converged()) {
        r.end.xki = r.final.xfrc;
        r.end.yki = r.final.yfrc;
        r.end.di = r.final.torq;
    }
    return r;
}

}  // namespace detail

const char* to_string(SearchStop s) {
    switch (s) {
        case SearchStop::converged: return "converged";
        case SearchStop::budget_spent: return "budget_spent";
        case SearchStop::no_step: return "no_step";
        case SearchStop::unreachable: return "unreachable";
    }
    return "?";
}

SearchResult astatic_search(const Suspension& start, int budget, Shape shape) {
    return detail::search(start, budget, shape, 0.0);
}

}  // namespace quelvint
