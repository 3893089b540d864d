// The sensitivities of a suspension to each of its parameters, and the
// building tolerances that follow from them.
#include "quelvint/quelvint.hpp"

#include <cmath>
#include <limits>

namespace quelvint {

namespace {

double step_of(StepKind kind, double value) {
    switch (kind) {
        case StepKind::length: return length_step;
        case StepKind::angle: return angle_step;
        case StepKind::relative: return relative_step * std::fabs(value);
        case StepKind::none: break;
    }
    return 0.0;
}

// The fraction by which fr2 may fall before the period is 10 % longer.
constexpr double period_fraction = 1.0 - 1.0 / (1.1 * 1.1);

}  // namespace

const Sensitivity* Sensitivities::find(std::string_view name) const {
    for (const Sensitivity& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

Sensitivities sensitivities(const Suspension& s) { return sensitivities(s, 1.0); }

Sensitivities sensitivities(const Suspension& s, double step_scale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Sensitivities r;
    r.base = evaluate(s);
    r.evaluations = 1;
    const double fr2 = r.base.fr2;
    const bool stable = r.base.converged() && fr2 > 0.0;
    for (const SuspensionParameter* p : sensitivity_parameters) {
        Sensitivity q;
        q.name = p->name;
        const double value = p->ref(s);
        q.step = step_of(p->step, value) * step_scale;
        Suspension up = s, down = s;
        p->ref(up) = value + q.step;
        p->ref(down) = value - q.step;
        const Evaluation a = r.base.converged() ? evaluate(up) : Evaluation{};
        const Evaluation b = r.base.converged() ? evaluate(down) : Evaluation{};
        if (r.base.converged()) r.evaluations += 2;
        if (!r.base.converged() || !a.converged() || !b.converged()) {
            q.status = EvalStatus::solve_failed;
            q.dfr2 = q.dperiod = q.dmass = q.tolerance = nan;
            r.parameters.push_back(q);
            continue;
        }
        // The actual distance between the two values, which a step added
        // to a large value need not quite be.
        const double h2 = (value + q.step) - (value - q.step);
        q.dmass = (a.mass - b.mass) / h2;
        // A change of fr2 within the solves' scatter is no derivative: th
        // and em, which do not enter fr2 at the balanced weight, land here.
        q.resolved = std::fabs(a.fr2 - b.fr2) > fr2_floor;
        q.dfr2 = q.resolved ? (a.fr2 - b.fr2) / h2 : 0.0;
        q.dperiod = !stable ? nan : q.resolved ? -q.dfr2 / ((2.0 * fr2) * std::sqrt(fr2)) : 0.0;
        q.tolerance = stable ? (period_fraction * fr2) / std::fabs(q.dfr2) : nan;
        r.parameters.push_back(q);
    }
    return r;
}

}  // namespace quelvint
