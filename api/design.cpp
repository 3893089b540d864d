// The thickness for a weight, and the design that alternates it with the
// period search.
#include "api/detail.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace quelvint {

namespace {

// The evaluation at thickness th, its solves started from `from`'s clamp
// load scaled by (th / from.th)^3: between the same clamps the solved load
// scales with E*I, so the scaled start is the solution already found.
Evaluation evaluate_at_thickness(const Suspension& from, const Evaluation& there, double th, Suspension& s,
                                 const ModelOptions& m) {
    const double r = th / from.th;
    const double cube = (r * r) * r;
    s = from;
    s.th = th;
    s.xki = there.xfrc * cube;
    s.yki = there.yfrc * cube;
    s.di = there.torq * cube;
    return evaluate(s, m);
}

}  // namespace

const char* to_string(ThicknessStop s) {
    switch (s) {
        case ThicknessStop::converged:
            return "converged";
        case ThicknessStop::no_weight:
            return "no_weight";
        case ThicknessStop::solve_failed:
            return "solve_failed";
        case ThicknessStop::not_settled:
            return "not_settled";
    }
    return "?";
}

namespace detail {

// The thickness solve from a suspension already evaluated (`e` at `start`,
// `evaluations` made for it).
ThicknessResult thickness_from(const Suspension& start, const Evaluation& e, int evaluations, double mass_kp,
                               const ModelOptions& m) {
    ThicknessResult r;
    r.s = start;
    r.evaluation = e;
    r.evaluations = evaluations;
    if (!r.evaluation.converged()) {
        r.stop = ThicknessStop::solve_failed;
        return r;
    }
    // A spring that pushes the boom the wrong way (or not at all) holds no
    // weight at any thickness: the weight only scales.
    if (!(r.evaluation.mass > 0.0) || !(start.th > 0.0)) {
        r.stop = ThicknessStop::no_weight;
        return r;
    }

    // The bracket: the weight vanishes with the thickness, so lo = 0 holds
    // less than any positive mass; hi is unknown until a trial holds more.
    double lo = 0.0;
    double hi = std::numeric_limits<double>::infinity();
    for (;;) {
        const double th = r.s.th;
        const double mass = r.evaluation.mass;
        if (mass_holds(r.evaluation, mass_kp)) {
            r.stop = ThicknessStop::converged;
            return r;
        }
        if (r.evaluations > tuning::thickness_iterations) {
            r.stop = ThicknessStop::not_settled;
            return r;
        }
        if (mass < mass_kp)
            lo = std::fmax(lo, th);
        else
            hi = std::fmin(hi, th);
        double next = th * std::cbrt(mass_kp / mass);
        if (!(next > lo && next < hi)) next = std::isinf(hi) ? lo * 2.0 : (lo + hi) * 0.5;

        Suspension trial;
        const Evaluation at_next = evaluate_at_thickness(r.s, r.evaluation, next, trial, m);
        r.evaluations += 1;
        if (!at_next.converged()) {
            r.stop = ThicknessStop::solve_failed;
            return r;
        }
        if (!(at_next.mass > 0.0)) {
            r.stop = ThicknessStop::no_weight;
            return r;
        }
        r.s = trial;
        r.evaluation = at_next;
        r.s.xki = at_next.xfrc;
        r.s.yki = at_next.yfrc;
        r.s.di = at_next.torq;
    }
}

bool mass_holds(const Evaluation& e, double mass_kp) {
    const double off = std::fabs(e.mass - mass_kp);
    if (!e.physical) return off <= thickness_rtol * mass_kp;
    return off + e.physical->mass_error <= thickness_rtol * mass_kp;
}

}  // namespace detail

ThicknessResult thickness_search(const Suspension& s, double mass_kp) {
    return thickness_search(s, mass_kp, ModelOptions{});
}

ThicknessResult thickness_search(const Suspension& s, double mass_kp, const ModelOptions& m) {
    check(mass_range, mass_kp);
    m.validate();
    return detail::thickness_from(s, evaluate(s, m), 1, mass_kp, m);
}

Suspension thickness_for_mass(const Suspension& s, double mass_kp) {
    return thickness_for_mass(s, mass_kp, ModelOptions{});
}

Suspension thickness_for_mass(const Suspension& s, double mass_kp, const ModelOptions& m) {
    const ThicknessResult r = thickness_search(s, mass_kp, m);
    switch (r.stop) {
        case ThicknessStop::converged:
            return r.s;
        case ThicknessStop::no_weight:
            throw DesignError("thickness_for_mass: the spring holds no positive weight at this geometry");
        case ThicknessStop::solve_failed:
            throw DesignError("thickness_for_mass: the clamp-force solve gave up at th = " + std::to_string(r.s.th));
        case ThicknessStop::not_settled:
            throw DesignError("thickness_for_mass: the thickness did not settle");
    }
    throw DesignError("thickness_for_mass: unknown outcome");
}

const char* to_string(DesignStop s) {
    switch (s) {
        case DesignStop::converged:
            return "converged";
        case DesignStop::rounds_spent:
            return "rounds_spent";
        case DesignStop::mass_unreachable:
            return "mass_unreachable";
        case DesignStop::period_unreachable:
            return "period_unreachable";
    }
    return "?";
}

DesignResult design(const Suspension& start, double mass_kp, double period_s, int budget) {
    return design(start, mass_kp, period_s, SearchOptions{budget, Shape::given, {}});
}

DesignResult design(const Suspension& start, double mass_kp, double period_s, const SearchOptions& options) {
    check(mass_range, mass_kp);
    check(period_range, period_s);
    options.validate();
    DesignResult d;
    d.design = start;
    auto record = [&](DesignStep::Kind kind, int evaluations, const Suspension& s, const Evaluation& e) {
        d.steps.push_back({kind, evaluations, s.xu, s.yu, s.th, e.fr2, e.nlin1, e.mass});
        d.rounds += 1;
        d.evaluations += evaluations;
    };
    for (int round = 0; round < design_rounds; ++round) {
        const SearchResult p = period_search(d.design, period_s, options);
        record(DesignStep::Kind::period, p.evaluations, p.end, p.final);
        d.period_stop = p.stop;
        d.design = p.end;
        d.evaluation = p.final;
        if (!p.succeeded()) {
            d.stop = DesignStop::period_unreachable;
            return d;
        }
        // The search's own final evaluation is the thickness solve's start.
        const ThicknessResult t = detail::thickness_from(p.end, p.final, 0, mass_kp, options.model);
        record(DesignStep::Kind::thickness, t.evaluations, t.s, t.evaluation);
        d.thickness_stop = t.stop;
        // A failed solve leaves the design where the period holds.
        if (!t.succeeded()) {
            d.stop = DesignStop::mass_unreachable;
            return d;
        }
        d.design = t.s;
        d.evaluation = t.evaluation;
        // The astatic target has no relative test; its search converged
        // and the thickness does not move fr2.
        if (std::isinf(period_s) || detail::period_holds(t.evaluation, period_s, t.s.mass_arm)) {
            d.stop = DesignStop::converged;
            return d;
        }
    }
    d.stop = DesignStop::rounds_spent;
    return d;
}

}  // namespace quelvint
