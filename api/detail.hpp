// Between the public types and the spring model: conversions, and the
// evaluation and search as the run and the design tools share them.
#pragma once

#include "analysis/analysis.hpp"
#include "quelvint/quelvint.hpp"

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
SearchResult search(const Suspension& start, int budget, Shape shape, double target_fr2);

// The same scheme driving fr2 to the finite target 1/period_s^2, with the
// stop test and the unreachable verdicts of period_search: each pass
// evaluates the clamp itself first and stops there when that evaluation
// holds the period; otherwise the four trial points give the slopes.
SearchResult period_search_finite(const Suspension& start, int budget, Shape shape, double period_s);

// One clamp-force solve, cold from `load`, with the boom turned by `angle`
// rad from the central position: the second clamp of `in` turned about the
// hinge.  Returns whether it converged; `load` holds the solved load and
// `line` (when given) receives the bending line in cm from the hinge.
bool solve_at(const Spring& sp, const SpringInput& in, double angle, Vec3& load, std::vector<Point>* line,
              long long& calls);

}  // namespace quelvint::detail
