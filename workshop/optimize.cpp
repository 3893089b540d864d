// The design optimiser: COBYLA of NLopt over the bounded fields.
#include "workshop/calls.hpp"

#include <nlopt.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

namespace quelvint::workshop {

using detail::num;

const char* to_string(Objective o) { return name_in(names_of(o), o); }

const char* to_string(OptimizeOutcome o) { return name_in(names_of(o), o); }

const char* to_string(GlobalPhase g) { return name_in(names_of(g), g); }

namespace {

// Stands for an objective that was not computed. Any ordered comparison with it is false, so
// keep() and nlopt_objective test with isfinite first.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The tolerances the objective takes the least of: the clamps, the length
// and the angles a builder sets.
constexpr std::array<std::string_view, 8> built_parameters = {"xu", "yu", "xo", "yo", "fl", "wu", "wo", "ax"};

// Dereferences without a test, so the name must be one that field() knows; check_request lets only
// the names of is_free and is_result into the bounds.
double value_of(const Suspension& s, std::string_view name) { return *field(s, name); }

double objective_of(const Candidate& k, const OptimizeRequest& r) {
    switch (r.objective) {
        case Objective::tolerance:
            return std::log(k.least_tolerance);
        case Objective::travel:
            return std::log(k.travel_mm);
        case Objective::both:
            return std::log(k.least_tolerance) + std::log(k.travel_mm);
        case Objective::custom:
        case Objective::yield:
            return r.custom ? r.custom(k) : nan;
    }
    return nan;
}

// The candidate at s: with `full` false only what the constraints need
// (the period, the section, the margin, the clearance and the travel band),
// as the global phase screens it: no tolerances, no objective.
Candidate assess_with(detail::Calls& c, const Suspension& s, const OptimizeRequest& r, bool full = true) {
    const long long before = c.evaluations;
    Candidate k;
    k.suspension = s;
    k.objective = nan;
    if (const auto& in = c.model().instrument; in && in->flexure)
        k.flexure = !flexure_strip_segments(*in->flexure).empty();
    auto done = [&](std::string message) {
        k.message = std::move(message);
        k.evaluations = static_cast<int>(c.evaluations - before);
        return k;
    };
    // The period search, then the section by its laws.  Where every force
    // scales with E*I (the legacy model, the physical one without a hinge,
    // bodies or spring weight) the section moves neither the period nor the
    // lines, and one round holds; a hinge stiffness, a boom's weight or the
    // spring's own do not scale, so the period is searched again from the
    // solved section until both hold, as the strain-aware design does.
    // With hold_band the margin is the least over the travel band
    // (band_margins), and the section is solved for it: the centre's asked
    // for is raised by centre/least, which the geometry alone sets.
    Suspension sec = s;
    double raise = 1.0, margin = nan;
    for (int round = 0;; ++round) {
        const SearchResult p = c.period_search(sec, r.period_s, r.budget);
        k.suspension = p.end;
        k.evaluation = p.final;
        if (!p.succeeded())
            return done(std::string("the period search stopped (") + to_string(p.stop) + ") at xu " + num(p.end.xu, 9) +
                        ", yu " + num(p.end.yu, 9) + " cm");
        sec = p.end;
        if (!detail::solve_section(sec, p.final, r.mass_kp, r.unknown, r.min_strain_margin * raise, r.material))
            return done("the spring holds no weight at this geometry");
        k.suspension = sec;
        k.evaluation = c.evaluate(sec);
        if (!k.evaluation.converged()) return done("the evaluation at the solved section failed");
        const bool held = period_mismatch(k.evaluation, r.period_s, sec.mass_arm).holds();
        if (held && r.hold_band) {
            const BandMargins b = detail::band_margins(c, sec, k.evaluation, r.material);
            margin = b.least();
            if (r.unknown != Unknown::section || !(margin < r.min_strain_margin * (1.0 - 1e-9))) break;
            raise *= b.centre / margin * (1.0 + 1e-9);
        } else if (held) {
            break;
        }
        if (round + 1 == design_rounds)
            return done("the period and the section did not settle together in " + std::to_string(design_rounds) +
                        " rounds: " +
                        (k.evaluation.period() ? num(*k.evaluation.period(), 6) + " s" : std::string("no period")) +
                        " at the solved section against the " + num(r.period_s) + " s asked");
    }
    k.period_held = true;
    k.strain_margin = std::isfinite(margin) ? margin : strain_margin(k.evaluation, sec.th, r.material);
    const HingeClearance h = hinge_clearance(sec, k.evaluation, c.model());
    k.clearance = h.found ? h.distance : 0.0;
    if (k.flexure) {
        const FlexureClearance f = flexure_clearance(sec, k.evaluation, c.model());
        k.flexure_clearance = f.found ? f.distance : 0.0;
    }
    if (!full) {
        k.travel_mm = travel_band(k.evaluation, r.period_band).width_mm();
        return done("");
    }
    const Sensitivities sens = c.sensitivities(sec);
    k.least_tolerance = inf;
    for (const std::string_view name : built_parameters) {
        const Sensitivity* q = sens.find(name);
        if (!q || !q->resolved || !q->tolerance) continue;
        const double t = *q->tolerance * workshop_unit(name).factor;
        if (!(t >= k.least_tolerance)) {
            k.least_tolerance = t;
            k.least_tolerance_of = q->name;
        }
    }
    k.travel_mm = travel_band(k.evaluation, r.period_band).width_mm();
    k.objective = objective_of(k, r);
    return done("");
}

// The constraints a candidate must meet, as slacks (positive: held).
std::vector<Slack> slacks_of(const Candidate& k, const OptimizeRequest& r) {
    std::vector<Slack> out;
    out.push_back({"strain_margin", k.strain_margin, r.min_strain_margin, k.strain_margin - r.min_strain_margin});
    out.push_back({"clearance", k.clearance, r.min_clearance, k.clearance - r.min_clearance});
    if (k.flexure)
        out.push_back({"flexure_clearance", k.flexure_clearance, r.min_flexure_clearance,
                       k.flexure_clearance - r.min_flexure_clearance});
    for (const auto& [name, range] : r.bounds) {
        const double v = value_of(k.suspension, name);
        const double s = std::min(v - range.lo, range.hi - v);
        out.push_back({name, v, v - range.lo < range.hi - v ? range.lo : range.hi, s});
    }
    if (!k.period_held)
        for (Slack& s : out) s.slack = -inf;
    return out;
}

bool feasible(const std::vector<Slack>& s) {
    return std::all_of(s.begin(), s.end(), [](const Slack& x) { return x.holds(); });
}

// How far a candidate is from meeting its constraints, each relative to its bound or range.
double violation(const Candidate& k, const OptimizeRequest& r) {
    if (!k.period_held) return inf;
    double v = 0.0;
    for (const Slack& s : slacks_of(k, r)) {
        if (s.holds()) continue;
        // Dividing by the width of the range makes misses of different units addable: 5 against
        // [1, 4] misses by 1/3. The floor of 1e-12 keeps a range of a single value from dividing
        // by zero. The margin and the clearance have no range and use their bound.
        const auto b = r.bounds.find(s.name);
        const double scale = b != r.bounds.end() ? std::max(b->second.hi - b->second.lo, 1e-12) : std::fabs(s.bound);
        v += -s.slack / scale;
    }
    return v;
}

// The least slack of the constraints that the free fields' ranges do not
// hold by themselves (the margin, the clearance, the ranges of the result),
// each relative to its range or bound: what the global phase maximises,
// positive where all of them hold, -inf where the period did not.
double least_slack(const Candidate& k, const OptimizeRequest& r) {
    if (!k.period_held) return -inf;
    double least = inf;
    for (const Slack& s : slacks_of(k, r)) {
        if (may_free(s.name, r.unknown)) continue;
        const auto b = r.bounds.find(s.name);
        const double scale = b != r.bounds.end() ? std::max(b->second.hi - b->second.lo, 1e-12)
                             : s.bound != 0.0    ? std::fabs(s.bound)
                                                 : 1.0;
        least = std::min(least, s.slack / scale);
    }
    return least;
}

struct Run {
    const OptimizeRequest& r;
    detail::Calls& calls;
    std::vector<std::string> free;  // the fields NLopt moves, each scaled to [0, 1] of its range
    Suspension base;                // the last suspension whose period held: the next search starts there
    std::vector<double> last_x{};
    Candidate last{};
    bool assessed = false;            // last holds a candidate (with no field free, last_x is empty from the start)
    std::optional<Candidate> best{};  // meeting every constraint
    std::optional<Candidate> least_bad{};  // otherwise
    int candidates = 0;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    bool stopped = false;
    // What a model's call or the custom objective threw (a caller's
    // cancellation, a deadline): the run stops there.  Thrown at the start
    // it leaves optimize(); amid NLopt's candidates the best so far is the
    // answer, its stop saying what was thrown.
    std::exception_ptr raised{};

    const Candidate& at(const double* x, unsigned n) {
        if (assessed && last_x.size() == n && std::equal(last_x.begin(), last_x.end(), x)) return last;
        assessed = true;
        last_x.assign(x, x + n);
        Suspension s = base;
        for (unsigned i = 0; i < n; ++i) {
            const Range& g = r.bounds.find(free[i])->second;
            *field(s, free[i]) = g.lo + x[i] * (g.hi - g.lo);
        }
        try {
            last = assess_with(calls, s, r);
        } catch (...) {
            raised = std::current_exception();
            stopped = true;
            return last;
        }
        ++candidates;
        if (last.period_held) {
            Suspension next = last.suspension;
            base.xu = next.xu;
            base.yu = next.yu;
            base.xki = next.xki;
            base.yki = next.yki;
            base.di = next.di;
            held.push_back({last_x, next});
        }
        switch (keep(last)) {
            case Kept::best:
                best_x = last_x;
                break;
            case Kept::least_bad:
                least_bad_x = last_x;
                break;
            case Kept::no:
                break;
        }
        report(last);
        return last;
    }

    void report(const Candidate& k) {
        if (!r.progress) return;
        OptimizeProgress p;
        p.candidates = candidates;
        p.evaluations = calls.evaluations;
        p.seconds = seconds();
        p.best_objective = best ? best->objective : nan;
        p.last = &k;
        p.screened = screened;
        if (!r.progress(p)) stopped = true;
    }

    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }

    // The global phase's candidates: each from the clamp and the section of
    // the nearest candidate in the box whose period held (the period search
    // from afar may not find the period a near one holds).
    struct Held {
        std::vector<double> x;
        Suspension s;
    };
    std::vector<Held> held{};
    struct Screened {
        std::vector<double> x;
        Candidate k;
        double merit;
    };
    std::vector<Screened> screens{};
    int screened = 0;
    // The screened candidates the global phase assessed in full, best first:
    // the local search starts again from each while none is feasible.
    std::vector<const Screened*> restarts{};

    double screen(const double* x, unsigned n) {
        Suspension s = base;
        double nearest = inf;
        for (const Held& h : held) {
            double d = 0.0;
            for (unsigned i = 0; i < n; ++i) d += (h.x[i] - x[i]) * (h.x[i] - x[i]);
            if (d < nearest) {
                nearest = d;
                s = h.s;
            }
        }
        const Suspension near = s;
        for (unsigned i = 0; i < n; ++i) {
            const Range& g = r.bounds.find(free[i])->second;
            *field(s, free[i]) = g.lo + x[i] * (g.hi - g.lo);
        }
        // The first clamp where the near candidate's lies from its second
        // clamp, scaled with the spring's length: a shorter spring would
        // often not span the near one's clamps at all.
        s.xu = s.xo + (near.xu - near.xo) * (s.fl / near.fl);
        s.yu = s.yo + (near.yu - near.yo) * (s.fl / near.fl);
        Candidate k;
        try {
            k = assess_with(calls, s, r, false);
        } catch (...) {
            raised = std::current_exception();
            stopped = true;
            return nan;
        }
        ++candidates;
        ++screened;
        std::vector<double> at_x(x, x + n);
        if (k.period_held) held.push_back({at_x, k.suspension});
        const double merit = least_slack(k, r);
        screens.push_back({std::move(at_x), k, merit});
        report(screens.back().k);
        return merit;
    }

    enum class Kept { no, best, least_bad };
    Kept keep(const Candidate& k) {
        if (!k.period_held || !std::isfinite(k.objective)) {
            if (least_bad) return Kept::no;
            least_bad = k;
            return Kept::least_bad;
        }
        if (feasible(slacks_of(k, r))) {
            if (best && !(k.objective > best->objective)) return Kept::no;
            best = k;
            return Kept::best;
        }
        if (least_bad && !(violation(k, r) < violation(*least_bad, r))) return Kept::no;
        least_bad = k;
        return Kept::least_bad;
    }
    std::vector<double> best_x{}, least_bad_x{};  // where best and least_bad lie in the box
};

// A value far worse than any candidate's, for NLopt where a candidate fails.
constexpr double failed_objective = -1e3;
// Positive, because NLopt takes a constraint as met at 0 or below.
constexpr double failed_constraint = 1e3;

// The global phase's local searches: their step, their end, their length.
constexpr double global_step = 0.1;
constexpr double global_xtol = 0.01;
constexpr int global_local_candidates = 12;
// The screened candidates assessed in full at its end, each this far at
// least from the others in the box (scaled to [0, 1] each way).
constexpr int global_assessed = 3;
constexpr double global_apart = 0.05;

// The gradient is not filled in because COBYLA works without derivatives.
double nlopt_objective(unsigned n, const double* x, double* grad, void* data) {
    (void)grad;
    Run& run = *static_cast<Run*>(data);
    const Candidate& k = run.at(x, n);
    // NLopt's way for a callback to end the run; optimize() catches it and still reports the
    // candidates found so far.
    if (run.stopped) throw nlopt::forced_stop();
    return k.period_held && std::isfinite(k.objective) ? k.objective : failed_objective;
}

double nlopt_screen(unsigned n, const double* x, double* grad, void* data) {
    (void)grad;
    Run& run = *static_cast<Run*>(data);
    const double merit = run.screen(x, n);
    if (run.stopped) throw nlopt::forced_stop();
    return std::isfinite(merit) ? std::min(merit, 1.0) : failed_objective;
}

// Gives NLopt all constraints at once, in the order of slacks_of, with the sign turned: a positive
// slack becomes a negative result.
void nlopt_constraints(unsigned m, double* result, unsigned n, const double* x, double* grad, void* data) {
    (void)grad;
    Run& run = *static_cast<Run*>(data);
    const Candidate& k = run.at(x, n);
    if (run.stopped) throw nlopt::forced_stop();
    const std::vector<Slack> s = slacks_of(k, run.r);
    for (unsigned i = 0; i < m; ++i) {
        if (!k.period_held) {
            result[i] = failed_constraint;
            continue;
        }
        const auto b = run.r.bounds.find(s[i].name);
        // The same scale as in violation(), so that the nearest miss is judged by the measure
        // NLopt sees; change both together. A margin of 1.8 against 2.0 gives 0.1.
        const double scale =
            b != run.r.bounds.end() ? std::max(b->second.hi - b->second.lo, 1e-12) : std::fabs(s[i].bound);
        result[i] = -s[i].slack / scale;
    }
}

// The fields the optimiser moves: those of the bounds it may free, each
// with a range wider than a point (the request validate()d).
std::vector<std::string> free_fields(const OptimizeRequest& r) {
    std::vector<std::string> free;
    for (const auto& [name, g] : r.bounds)
        if (may_free(name, r.unknown) && g.hi > g.lo) free.push_back(name);
    return free;
}

// The global phase: MLSL of NLopt on its low-discrepancy sequence over the
// box, each local search COBYLA, on the screened candidates' least slack;
// then the best few screened candidates (by that slack, apart in the box,
// better than the start) are assessed in full, and x becomes the place of
// the best candidate so far, from which the local search starts.
void global_phase(Run& run, unsigned n, int budget, std::vector<double>& x) {
    const OptimizeRequest& r = run.r;
    const double start_merit = least_slack(run.last, r);
    nlopt::srand(r.seed);
    nlopt::opt g(nlopt::G_MLSL_LDS, n);
    nlopt::opt local(nlopt::LN_COBYLA, n);
    local.set_xtol_abs(global_xtol);
    local.set_initial_step(std::vector<double>(n, global_step));
    local.set_maxeval(global_local_candidates);
    g.set_local_optimizer(local);
    g.set_lower_bounds(std::vector<double>(n, 0.0));
    g.set_upper_bounds(std::vector<double>(n, 1.0));
    g.set_max_objective(nlopt_screen, &run);
    g.set_maxeval(budget);
    g.set_maxtime(r.max_seconds);
    std::vector<double> gx = x;
    double f = 0.0;
    try {
        (void)g.optimize(gx, f);
    } catch (const std::exception&) {
        // A stop asked for, or the global method's own end: what was
        // screened stands.
    }
    if (run.stopped) return;
    std::vector<const Run::Screened*> order;
    for (const Run::Screened& sc : run.screens)
        if (sc.merit > start_merit) order.push_back(&sc);
    std::stable_sort(order.begin(), order.end(),
                     [](const Run::Screened* a, const Run::Screened* b) { return a->merit > b->merit; });
    std::vector<const std::vector<double>*> taken;
    for (const Run::Screened* sc : order) {
        if (static_cast<int>(taken.size()) == global_assessed || run.candidates >= r.max_candidates) break;
        const bool near = std::any_of(taken.begin(), taken.end(), [&](const std::vector<double>* t) {
            double d = 0.0;
            for (unsigned i = 0; i < n; ++i) d += ((*t)[i] - sc->x[i]) * ((*t)[i] - sc->x[i]);
            return d < global_apart * global_apart;
        });
        if (near) continue;
        taken.push_back(&sc->x);
        run.restarts.push_back(sc);
        // Each from the screened candidate's own clamp.
        run.base = sc->k.suspension;
        (void)run.at(sc->x.data(), n);
        if (run.stopped) return;
    }
    // The local search from the best so far: Run::at gives it again.
    const bool have_best = run.best.has_value();
    if (!have_best && !run.least_bad) return;
    const Candidate& from = have_best ? *run.best : *run.least_bad;
    x = have_best ? run.best_x : run.least_bad_x;
    run.last = from;
    run.last_x = x;
    if (from.period_held) {
        run.base.xu = from.suspension.xu;
        run.base.yu = from.suspension.yu;
        run.base.xki = from.suspension.xki;
        run.base.yki = from.suspension.yki;
        run.base.di = from.suspension.di;
    }
}

}  // namespace

Candidate assess(const Suspension& s, const OptimizeRequest& request, const ModelCalls& model) {
    detail::Calls c(model);
    return assess_with(c, s, request);
}

OptimizeResult optimize(const Suspension& start, const OptimizeRequest& r, const ModelCalls& model) {
    OptimizeResult out;
    out.suspension = start;
    validate(r, start);
    const std::vector<std::string> free = free_fields(r);
    detail::Calls calls(model);
    Run run{.r = r, .calls = calls, .free = free, .base = start};

    const unsigned n = static_cast<unsigned>(free.size());
    std::vector<double> x(n);
    for (unsigned i = 0; i < n; ++i) {
        const Range& g = r.bounds.find(free[i])->second;
        x[i] = (value_of(start, free[i]) - g.lo) / (g.hi - g.lo);
    }
    out.start = run.at(x.data(), n);
    if (run.raised) std::rethrow_exception(run.raised);
    std::string gave_up;  // what the optimiser failed on
    const bool start_holds = out.start.period_held && feasible(slacks_of(out.start, r));
    const int global_budget = std::min(r.global_candidates, r.max_candidates / 2);
    if (n > 0 && !run.stopped && global_budget > 0 &&
        (r.global == GlobalPhase::always || (r.global == GlobalPhase::infeasible_start && !start_holds)))
        global_phase(run, n, global_budget, x);
    if (n == 0 || run.stopped) {
        out.stop = !run.stopped ? OptimizeStop::nothing_free
                   : run.raised ? OptimizeStop::gave_up
                                : OptimizeStop::progress;
        if (run.raised) gave_up = "a model's call threw, the candidate under way was dropped";
    }
    // The local search; where it ends with no candidate meeting every
    // constraint, again from the next of the global phase's best screened
    // candidates, while candidates and time are left.
    for (std::size_t next = 0; n > 0 && !run.stopped;) {
        const int local_budget = r.max_candidates - (run.candidates - 1);
        const double local_seconds = r.max_seconds - run.seconds();
        if (local_budget < 1 || !(local_seconds > 0.0)) {
            out.stop = local_budget < 1 ? OptimizeStop::max_candidates : OptimizeStop::max_seconds;
            break;
        }
        nlopt::opt opt(nlopt::LN_COBYLA, n);
        opt.set_lower_bounds(std::vector<double>(n, 0.0));
        opt.set_upper_bounds(std::vector<double>(n, 1.0));
        opt.set_max_objective(nlopt_objective, &run);
        const std::size_t m = slacks_of(out.start, r).size();
        opt.add_inequality_mconstraint(nlopt_constraints, &run, std::vector<double>(m, 1e-9));
        opt.set_xtol_abs(r.xtol);
        // NLopt's first evaluation is the start, which Run::at gives again
        // without assessing it: max_candidates evaluations of NLopt's are
        // that many candidates with the start.
        opt.set_maxeval(local_budget);
        opt.set_maxtime(local_seconds);
        opt.set_initial_step(std::vector<double>(n, 0.1));
        double f = 0.0;
        try {
            switch (opt.optimize(x, f)) {
                case nlopt::XTOL_REACHED:
                    out.stop = OptimizeStop::xtol;
                    break;
                case nlopt::FTOL_REACHED:
                    out.stop = OptimizeStop::settled;
                    break;
                case nlopt::MAXEVAL_REACHED:
                    out.stop = OptimizeStop::max_candidates;
                    break;
                case nlopt::MAXTIME_REACHED:
                    out.stop = OptimizeStop::max_seconds;
                    break;
                default:
                    out.stop = OptimizeStop::stopped;
                    break;
            }
        } catch (const nlopt::forced_stop&) {
            out.stop = OptimizeStop::progress;
        } catch (const std::exception& e) {
            out.stop = OptimizeStop::gave_up;
            gave_up = e.what();
        }
        if (run.raised) {
            out.stop = OptimizeStop::gave_up;
            gave_up = "a model's call threw, the candidate under way was dropped";
        }
        if (run.best || run.stopped || !gave_up.empty()) break;
        while (next < run.restarts.size() && run.restarts[next]->x == x) ++next;
        if (next == run.restarts.size()) break;
        const Run::Screened& again = *run.restarts[next++];
        x = again.x;
        run.base = again.k.suspension;
    }
    out.candidates = run.candidates;
    out.screened = run.screened;
    out.evaluations = calls.evaluations;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.t0).count();

    out.best = run.best ? *run.best : run.least_bad ? *run.least_bad : out.start;
    out.suspension = out.best.suspension;
    out.slacks = slacks_of(out.best, r);
    out.outcome = run.best ? OptimizeOutcome::optimised : OptimizeOutcome::infeasible;
    std::vector<std::string> moved = free;
    for (const std::string_view f : {"xu", "yu", "th", "wi"})
        if (std::find(moved.begin(), moved.end(), f) == moved.end()) moved.emplace_back(f);
    for (const std::string& f : moved) out.moved.push_back({f, value_of(start, f), value_of(out.best.suspension, f)});
    if (!run.best) {
        if (!out.best.period_held) {
            out.message =
                "optimize: no candidate held the period of " + num(r.period_s) + " s (" + out.best.message + ")";
        } else {
            out.message = "optimize: no candidate met every constraint; the nearest misses";
            for (const Slack& s : out.slacks)
                if (!s.holds())
                    out.message += " " + s.name + " (" + num(s.value) + " against " + num(s.bound) + ", short by " +
                                   num(-s.slack) + ")";
        }
    }
    if (!gave_up.empty())
        out.message += (out.message.empty() ? "" : "; ") + std::string(describe(out.stop)) + ": " + gave_up;
    return out;
}

}  // namespace quelvint::workshop
