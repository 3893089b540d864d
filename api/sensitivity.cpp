// The sensitivities of a suspension to each of its parameters, and the
// building tolerances that follow from them.
#include "quelvint/quelvint.hpp"

#include "batch/pipeline.hpp"
#include "batch/pool.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>

namespace quelvint {

namespace {

double step_of(StepKind kind, double value) {
    switch (kind) {
        case StepKind::length:
            return length_step;
        case StepKind::angle:
            return angle_step;
        case StepKind::relative:
            return relative_step * std::fabs(value);
        case StepKind::none:
            break;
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

Sensitivities sensitivities(const Suspension& s) { return sensitivities(s, SensitivityOptions{}); }

Sensitivities sensitivities(const Suspension& s, double step_scale, unsigned jobs) {
    return sensitivities(s, SensitivityOptions{step_scale, jobs, {}});
}

Sensitivities sensitivities(const Suspension& s, double step_scale, unsigned jobs, const ModelOptions& m) {
    return sensitivities(s, SensitivityOptions{step_scale, jobs, m});
}

Sensitivities sensitivities(const Suspension& s, const SensitivityOptions& o) {
    o.validate();
    const double step_scale = o.step_scale;
    const unsigned jobs = o.jobs;
    const ModelOptions& m = o.model;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr std::size_t count = sensitivity_parameters.size();

    // The evaluations: the base, then each parameter stepped up and down.
    // They are independent of one another.  One after another, the steps
    // are evaluated only when the base converged; on several threads all
    // of them start at once and those of a failed base are dropped, so the
    // results, and a fault (the first in that order), are the same.
    std::array<Suspension, 1 + 2 * count> points;
    std::array<double, count> steps{};
    points.fill(s);
    for (std::size_t i = 0; i < count; ++i) {
        const SuspensionParameter& p = *sensitivity_parameters[i];
        const double value = p.ref(s);
        steps[i] = step_of(p.step, value) * step_scale;
        p.ref(points[1 + 2 * i]) = value + steps[i];
        p.ref(points[2 + 2 * i]) = value - steps[i];
    }
    std::array<Evaluation, points.size()> results;
    std::array<std::exception_ptr, points.size()> faults;
    // Every thread `jobs` allows, up to one per evaluation: the threads
    // take evaluations as they come free, so on a busy machine the ones
    // that start late leave theirs to those that started in time.
    const std::size_t most = batch::workers_for(jobs);
    const auto workers = static_cast<unsigned>(std::min(most, points.size()));
    if (workers <= 1) {
        results[0] = evaluate(s, m);
        if (results[0].converged())
            for (std::size_t i = 1; i < points.size(); ++i) results[i] = evaluate(points[i], m);
    } else {
        batch::run_tasks(points.size(), workers, [&](const std::size_t& job) {
            try {
                results[job] = evaluate(points[job], m);
            } catch (...) {
                faults[job] = std::current_exception();
            }
        });
        if (faults[0]) std::rethrow_exception(faults[0]);
        if (results[0].converged())
            for (const std::exception_ptr& f : faults)
                if (f) std::rethrow_exception(f);
    }

    Sensitivities r;
    r.base = results[0];
    r.evaluations = r.base.converged() ? static_cast<int>(points.size()) : 1;
    const double fr2 = r.base.fr2;
    const bool stable = r.base.converged() && fr2 > 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const SuspensionParameter& p = *sensitivity_parameters[i];
        Sensitivity q;
        q.name = p.name;
        const double value = p.ref(s);
        q.step = steps[i];
        const Evaluation& a = results[1 + 2 * i];
        const Evaluation& b = results[2 + 2 * i];
        if (!r.base.converged() || !a.converged() || !b.converged()) {
            q.status = EvalStatus::solve_failed;
            q.dfr2 = q.dmass = nan;
            q.dperiod = q.tolerance = std::nullopt;
            r.parameters.push_back(q);
            continue;
        }
        // The actual distance between the two values, which a step added
        // to a large value need not quite be.
        const double h2 = (value + q.step) - (value - q.step);
        q.dmass = (a.mass - b.mass) / h2;
        // A change of fr2 within the solves' scatter is no derivative: th
        // and em, which do not enter fr2 at the balanced weight, land here.
        // On the physical model the change must also stand clear of ten
        // times the two evaluations' error estimates.
        double floor = fr2_floor;
        if (a.physical && b.physical) floor = std::fmax(floor, 10.0 * (a.physical->fr2_error + b.physical->fr2_error));
        q.resolved = std::fabs(a.fr2 - b.fr2) > floor;
        q.dfr2 = q.resolved ? (a.fr2 - b.fr2) / h2 : 0.0;
        if (stable) {
            q.dperiod = q.resolved ? -q.dfr2 / ((2.0 * fr2) * std::sqrt(fr2)) : 0.0;
            q.tolerance = (period_fraction * fr2) / std::fabs(q.dfr2);
        } else {
            q.dperiod = q.tolerance = std::nullopt;
        }
        r.parameters.push_back(q);
    }
    return r;
}

}  // namespace quelvint
