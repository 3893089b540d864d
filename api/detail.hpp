// Between the public types and the spring model: conversions, and the
// evaluation and search as the run and the design tools share them.
#pragma once

#include "analysis/analysis.hpp"
#include "quelvint/quelvint.hpp"

#include <array>
#include <cmath>
#include <limits>

// The spring model and the analysis are the engine behind the API: its
// names stand in quelvint::engine, out of the public namespace.
namespace quelvint {
using namespace engine;
}

namespace quelvint::detail {

SpringInput to_input(const Suspension& s, int iopt = 1);
Suspension to_suspension(const SpringInput& in, double mass_arm);

// The public evaluation of an FRQ at the clamps of `in`.
Evaluation make_evaluation(const Spring& sp, const SpringInput& in, const FrqResult& r, long long calls);

// The evaluation at the clamps of `in`, the solves started cold from the
// scaled `load`, which comes back holding the last solution.
Evaluation evaluate_from(const Spring& sp, const SpringInput& in, Vec3& load, double arm);

// The damped Newton search of the first clamp for fr2 = target_fr2 and
// nlin1 = 0 with the legacy stop test on the means of each pass,
// (fr2 - target)^2 + nlin1^2 <= 1e-9; target 0 is the astatic search.
// `checkpoint`, when given, is called before each pass (SearchOptions').
SearchResult search(const Suspension& start, int budget, Shape shape, double target_fr2,
                    const std::function<void()>& checkpoint = {});

// The same scheme driving fr2 to the finite target 1/period_s^2, with the
// stop test and the unreachable verdicts of period_search: each pass
// evaluates the clamp itself first and stops there when that evaluation
// holds the period; otherwise the four trial points give the slopes.
SearchResult period_search_finite(const Suspension& start, int budget, Shape shape, double period_s,
                                  const std::function<void()>& checkpoint = {});

// One clamp-force solve, cold from `load`, with the boom turned by `angle`
// rad from the central position: the second clamp of `in` turned about the
// hinge.  Returns whether it converged; `load` holds the solved load and
// `line` (when given) receives the bending line in cm from the hinge.
bool solve_at(const Spring& sp, const SpringInput& in, double angle, Vec3& load, std::vector<Point>* line,
              long long& calls);

// The period search gives the target up once tuning::period_stale_passes
// steps in a row come no nearer to it (PeriodMismatch::size) than the
// nearest point so far.
struct Staleness {
    double best = std::numeric_limits<double>::infinity();
    int stale = 0;
    bool gives_up(double size);
};

// A pass's corners shifted so that their means (into `mean`) are the values
// `at` the point: the slopes stay those of the square, and search_step's
// Cramer step and damping then start from where the clamp is.
void shift_to_point(SearchGrid& grid, const double (&at)[3], double (&mean)[3]);

// The passes of the period search, one rule for both models (the legacy
// period_search_finite and the physical search_on_model; period_s infinite:
// the astatic search on the physical model).  Each pass evaluates the clamp
// itself first (`point`: the evaluation there, counted by the caller) and
// stops there when `holds` holds on it; it gives the target up on a failed
// evaluation (no_step when astatic, else unreachable), and for a finite
// period when period_mismatch finds it not resolved or after
// tuning::period_stale_passes passes that came no nearer; it stops with the
// budget spent once a pass has been made and none is left.  Otherwise
// `grid` fills the four trial points about the clamp (true when one of them
// failed), shifted so that their means are the point's, search_step gives
// the step from `clamp()` (the clamp's xu, yu) to the target, and `move`
// takes the clamp there (a step not taken or a failed trial gives up).
// Sets r.final, r.passes and r.stop; returns the budget left.
template <class Point, class Holds, class Grid, class Clamp, class Move>
int period_passes(SearchResult& r, double period_s, double arm, int budget, Point point, Holds holds, Grid grid,
                  Clamp clamp, Move move) {
    const bool astatic = std::isinf(period_s);
    const double target = astatic ? 0.0 : 1.0 / (period_s * period_s);
    const SearchStop gives_up = astatic ? SearchStop::no_step : SearchStop::unreachable;
    int left = budget;
    Staleness staleness;
    for (;;) {
        r.final = point();
        if (holds(r.final)) {
            r.stop = SearchStop::converged;
            break;
        }
        if (!r.final.converged()) {
            r.stop = gives_up;
            break;
        }
        if (!astatic) {
            const PeriodMismatch m = period_mismatch(r.final, period_s, arm);
            if (!m.resolved || staleness.gives_up(m.size())) {
                r.stop = SearchStop::unreachable;
                break;
            }
        }
        if (!r.passes.empty() && left <= 0) {
            r.stop = SearchStop::budget_spent;
            break;
        }
        SearchGrid g{};
        const bool failed = grid(g);
        const double at[3] = {r.final.fr2, r.final.nlin1, r.final.nlin2};
        double mean[3];
        shift_to_point(g, at, mean);
        const auto [xu, yu] = clamp();
        const StepResult step = search_step(g, xu, yu, target);
        const bool stepped = step.step_taken && !failed;
        r.passes.push_back({xu, yu, mean[0], mean[1], stepped});
        left = left - 1;
        if (!stepped) {
            r.stop = gives_up;
            break;
        }
        move(step.xu, step.yu);
    }
    return left;
}

// The stop tests on one evaluation, of whichever model made it.  A legacy
// evaluation is tested on its figures as they are (the tests were set to
// the legacy solves' scatter).  A physical one solves to machine precision
// and says how far off each figure may be: it is tested on its figures
// moved the wrong way by their error estimates, so that no test is looser
// than on the figures alone.
//   period_holds: period_mismatch(e, period_s, arm).holds(), and the same
//     with |fr2 - 1/T^2| + fr2_error and |nlin1| + nlin1_error;
//   astatic_holds (physical only): (|fr2| + fr2_error)^2 + (|nlin1| +
//     nlin1_error)^2 <= 1e-9, the astatic search's test, on the point;
//   mass_holds: |mass - mass_kp| (+ mass_error) <= thickness_rtol * mass_kp.
bool period_holds(const Evaluation& e, double period_s, double arm);
bool astatic_holds(const Evaluation& e);
bool mass_holds(const Evaluation& e, double mass_kp);

// The period search (period_s infinite: astatic) on the physical model, the
// scheme of period_search_finite with each evaluation on `options.model`
// and the physical stop tests above.
SearchResult search_on_model(const Suspension& start, double period_s, const SearchOptions& options);

// The physical evaluation of `s` on the instrument and numeric options of
// `m` with the boom turned by `angle` rad and at rest there
// (physical::evaluate_turned: the hinge holds -k*angle), in the legacy
// form with the physical model's own figures; angle 0 is evaluate(s, m).
Evaluation physical_turned(const Suspension& s, double angle, const ModelOptions& m);
// The same at the central position with the solves started from `load`
// first (physical::evaluate_from).
Evaluation physical_from(const Suspension& s, const std::array<double, 3>& load, const ModelOptions& m);

// The suspension with the boom turned by `angle` rad as the legacy
// evaluation turns it: the second clamp turned about the hinge as FRQ turns
// it, and the boom's angle against the weight with it.
Suspension legacy_turned(const Suspension& s, double angle);

// travel()'s points, the options taken as they are (boom_turned turns the
// boom by any angle).
std::vector<TravelPoint> travel_points(const Suspension& s, double max_angle, int points, unsigned jobs,
                                       const Cancelled& cancelled, const ModelOptions& m);

// The calls of one model: all that differs between the models, one row
// each in api/model.cpp.  Every call on a model goes through its row.
struct ModelCalls {
    Model model;
    const char* name;       // to_string(model)
    bool takes_instrument;  // ModelOptions::instrument is its (takes_instrument())
    // The evaluation at the central boom position (evaluate(s, m)).
    Evaluation (*evaluate)(const Suspension& s, const ModelOptions& m);
    // travel()'s point at boom angle `angle` (not 0) rad, at rest with the
    // weight that holds it there, its solves started from the load
    // estimate of s (the central suspension's, carrying the neighbour's load).
    Evaluation (*travel_turned)(const Suspension& s, double angle, const ModelOptions& m);
    // The period search for period_s (infinity: the astatic search), the
    // options already checked.
    SearchResult (*search)(const Suspension& s, double period_s, const SearchOptions& o);
    // bending_line(s, e, angle_index, m).
    std::vector<Point> (*bending_line)(const Suspension& s, const Evaluation& e, int angle_index,
                                       const ModelOptions& m);
    // boom_turned(s, angle, m, &evaluations).
    TravelPoint (*boom_turned)(const Suspension& s, double angle, const ModelOptions& m, int& evaluations);
    // evaluate_near(s, neighbour, m).
    Evaluation (*evaluate_near)(const Suspension& s, const Evaluation& neighbour, const ModelOptions& m);
};

// The row of model m; std::invalid_argument for a value none of Model's.
const ModelCalls& calls_of(Model m);

// The thickness solve from `e` at `start` (`evaluations` made for it) on the model of `m`.
ThicknessResult thickness_from(const Suspension& start, const Evaluation& e, int evaluations, double mass_kp,
                               const ModelOptions& m);

}  // namespace quelvint::detail
