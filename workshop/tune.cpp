// Tuning a built suspension with one knob, and the reverse question.
#include "workshop/calls.hpp"

#include <quelvint/units.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvint::workshop {

using detail::num;

const char* to_string(Knob k) { return name_in(names_of(k), k); }

std::optional<Knob> knob_from(std::string_view name) { return choice_from(knobs, name); }

const char* to_string(TuneOutcome o) { return name_in(names_of(o), o); }

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The boom at rest is looked for within this turn of the centre, rad.
constexpr double max_rest_angle = 0.3;
// A root in fr2 is taken as found within this of it, relative: some 100
// times the scatter of the solves at 20 s, well inside period_tolerance.
// The bound never below a tenth of fr2_floor (the solves' scatter), which
// keeps the long periods resolvable.
constexpr double fr2_rtol = 1e-7;
// fr2 is one over the period squared, so for a wanted period of 20 s it is 0.0025 and the relative
// bound is 2.5e-10. For small values the tenth of fr2_floor takes over. A NaN on either side
// compares false and so counts as not close.
bool close(double fr2, double want) {
    return std::fabs(fr2 - want) <= std::max(fr2_rtol * std::fabs(want), fr2_floor / 10.0);
}

Suspension with(const Suspension& s, Knob k, double delta) {
    Suspension t = s;
    // Trim is a weight on the boom and not part of the geometry, so for it the copy goes back
    // unchanged; read() adds that error to the weight instead.
    if (k != Knob::trim) *field(t, to_string(k)) += delta;
    return t;
}

Reading reading_of(const TravelPoint& p, double mass_arm, int evaluations) {
    Reading r;
    r.found = p.status == EvalStatus::converged;
    r.fr2 = p.fr2;
    r.period = p.period;
    r.offset_mm = units::cm_to_mm(p.angle * mass_arm);
    r.weight_kp = p.mass;
    r.evaluations = evaluations;
    if (!r.found) r.message = "a solve gave up with the boom at " + num(p.angle, 4) + " rad";
    return r;
}

// Where the boom of s comes to rest under `weight`: the boom angle at which
// the weight that holds it equals `weight` (it falls as the boom rises).
// Secant steps out from the centre until the angle is bracketed, then
// regula falsi (Illinois) within the bracket.
Reading rest(detail::Calls& c, const Suspension& s, double weight) {
    // The counter in c runs on over the whole request, so the difference from here gives the
    // solves of this search alone.
    const long long before = c.evaluations;
    auto done = [&](const TravelPoint& p) {
        return reading_of(p, s.mass_arm, static_cast<int>(c.evaluations - before));
    };
    TravelPoint a = c.turned(s, 0.0);
    if (a.status != EvalStatus::converged) return done(a);
    double fa = a.mass - weight;
    const double tol = 1e-11 * std::fabs(weight);
    if (std::fabs(fa) <= tol) return done(a);
    // The weight held falls as the boom rises. If the spring holds more than `weight` at the
    // centre (fa > 0), the rest angle lies above, so the first step goes up; otherwise it goes
    // down.
    TravelPoint b = c.turned(s, fa > 0.0 ? 1e-3 : -1e-3);
    if (b.status != EvalStatus::converged) return done(b);
    double fb = b.mass - weight;
    // Out from the centre while a and b lie on one side of the root.
    while (fa * fb > 0.0) {
        double next = b.angle - fb * (b.angle - a.angle) / (fb - fa);
        // Three times the last step beyond b: from a = 0 and b = 0.001 this gives 0.004, and from
        // 0.001 and 0.004 it gives 0.013.
        const double far = 4.0 * b.angle - 3.0 * a.angle;  // at most three steps' worth further
        // The secant step is dropped when equal residuals make it infinite or NaN, when it turns
        // back towards a, or when it overshoots far. The search thus keeps moving outward until
        // the signs differ or max_rest_angle stops it.
        if (!std::isfinite(next) || (next - b.angle) * (b.angle - a.angle) <= 0.0 || std::fabs(next) > std::fabs(far))
            next = far;
        if (std::fabs(next) > max_rest_angle) {
            Reading r = done(b);
            r.found = false;
            r.message = "the boom finds no rest within " + num(max_rest_angle) + " rad of its centre under " +
                        num(weight, 8) + " kp (the spring holds " + num(b.mass, 8) + " kp at " + num(b.angle, 4) +
                        " rad)";
            return r;
        }
        // The old b must move to a before b is solved anew, so that the two stay neighbours and
        // bracket the root once their signs differ.
        a = b;
        fa = fb;
        b = c.turned(s, next);
        if (b.status != EvalStatus::converged) return done(b);
        fb = b.mass - weight;
    }
    // Set to 1 once a step has left the end a in place.
    int side = 0;
    // Sixty steps bound the work; when they run out, the end with the smaller residual is
    // returned.
    for (int i = 0; i < 60; ++i) {
        if (std::fabs(fb) <= tol) return done(b);
        if (std::fabs(fa) <= tol) return done(a);
        if (std::fabs(b.angle - a.angle) <= 1e-12) return done(std::fabs(fa) < std::fabs(fb) ? a : b);
        const double x = b.angle - fb * (b.angle - a.angle) / (fb - fa);
        const TravelPoint p = c.turned(s, x);
        if (p.status != EvalStatus::converged) return done(p);
        const double fp = p.mass - weight;
        // A sign change between p and b puts the root between them, so the old b becomes the far
        // end. Otherwise a stays, and from the second such step in a row its residual is halved,
        // say 0.8 to 0.4. That pulls the next x towards a, where plain regula falsi would creep in
        // from one side.
        if (fp * fb < 0.0) {
            a = b;
            fa = fb;
            side = 0;
        } else if (side == 1) {
            fa /= 2.0;
        } else {
            side = 1;
        }
        b = p;
        fb = fp;
    }
    return done(std::fabs(fa) < std::fabs(fb) ? a : b);
}

// Reads the suspension as if freshly trimmed: the weight reported is the one that balances this
// geometry at its centre, not one carried over from before.
Reading centred_reading(detail::Calls& c, const Suspension& s) {
    const long long before = c.evaluations;
    const Evaluation e = c.evaluate(s);
    TravelPoint p;
    p.status = e.status;
    p.fr2 = e.fr2;
    p.period = e.period();
    p.mass = e.mass;
    return reading_of(p, s.mass_arm, static_cast<int>(c.evaluations - before));
}

// What `built` with the knob off by `error` reads (see reading()).
Reading read(detail::Calls& c, const Suspension& built, Knob k, double error, bool centred, double weight0) {
    // For trim the error is a weight added to weight0, and `centred` plays no part.
    if (k == Knob::trim) return rest(c, built, weight0 + error);
    const Suspension s = with(built, k, error);
    // A centred boom has had its weight adjusted to the changed geometry. An uncentred one still
    // carries weight0 and settles wherever the spring holds that.
    return centred ? centred_reading(c, s) : rest(c, s, weight0);
}

// d fr2 / d knob at the balanced suspension, by central differences with
// the steps of sensitivities().
double slope(detail::Calls& c, const Suspension& s, Knob k) {
    const double h = k == Knob::ax ? angle_step : length_step;
    const Evaluation up = c.evaluate(with(s, k, h)), down = c.evaluate(with(s, k, -h));
    if (!up.converged() || !down.converged()) return nan;
    return (up.fr2 - down.fr2) / ((h + h));
}

// A root of g(x) = fr2_want by the secant from two points (x0, g0) and x1.
struct Root {
    bool found = false;
    double x = 0.0;
    Reading at;
};
template <class G>
Root secant(G g, double x0, double g0, double x1, double fr2_want) {
    Root r;
    Reading r1 = g(x1);
    for (int i = 0; i < 20; ++i) {
        if (!r1.found) {
            // Back towards the last good point.
            x1 = (x0 + x1) / 2.0;
            r1 = g(x1);
            continue;
        }
        const double g1 = r1.fr2;
        if (close(g1, fr2_want)) return {true, x1, r1};
        const double x2 = x1 - (g1 - fr2_want) * (x1 - x0) / (g1 - g0);
        if (!std::isfinite(x2)) break;
        x0 = x1;
        g0 = g1;
        x1 = x2;
        r1 = g(x1);
    }
    r.x = x1;
    r.at = r1;
    return r;
}

// The error is a weight in kp for trim and in the knob's own unit otherwise. When found is false,
// message says why.
struct Explained {
    bool found = false;
    double error = 0.0;
    double angle = 0.0;  // trim: the rest angle
    Reading at;
    std::string message;
};

// For trim: the rest angle on one side at which the boom reads fr2_want,
// by the secant in the angle from a first guess of the expansion
// fr2 + nlin2 x^2/2 (nlin1 is small at a designed period).
Root trim_angle(detail::Calls& c, const Suspension& s, const Evaluation& base, double fr2_want, double from_angle,
                int side) {
    auto g = [&](double angle) {
        const long long before = c.evaluations;
        // Searching in the angle gives the weight as a by-product of each solve, so no inner
        // search for the rest position is needed.
        return reading_of(c.turned(s, angle), s.mass_arm, static_cast<int>(c.evaluations - before));
    };
    // The expansion solved for x squared. With base.fr2 = 0.0025, fr2_want = 0.0029 and nlin2 =
    // 0.0002 it is 4, so x is 2, and on an arm of 20 the angle is 0.1 rad. Where the result is not
    // positive the search starts from 0.001 rad instead.
    double guess = 2.0 * (fr2_want - base.fr2) / base.nlin2;
    guess = guess > 0.0 ? side * std::sqrt(guess) / s.mass_arm : side * 1e-3;
    const Reading r0 = g(from_angle);
    if (!r0.found) return {};
    if (close(r0.fr2, fr2_want)) return {true, from_angle, r0};
    // The secant needs two different points, so a guess equal to the start is nudged: 0.01 becomes
    // 0.011001.
    return secant(g, from_angle, r0.fr2, guess == from_angle ? guess * 1.1 + 1e-6 : guess, fr2_want);
}

Explained explain(detail::Calls& c, const Suspension& built, const Evaluation& base, Knob k, double fr2_m, bool centred,
                  double dfr2) {
    Explained x;
    if (k == Knob::trim) {
        if (centred) {
            if (close(base.fr2, fr2_m)) return {true, 0.0, 0.0, centred_reading(c, built), ""};
            x.message = "a boom trimmed to its centre reads the period of its geometry, " + num(*base.period()) +
                        " s: no trim weight explains another";
            return x;
        }
        std::optional<Explained> best;
        // A boom off its centre to either side can read the same period, so both are tried and the
        // smaller weight error wins; a tie keeps the positive side.
        for (const int side : {1, -1}) {
            const Root r = trim_angle(c, built, base, fr2_m, 0.0, side);
            if (!r.found) continue;
            Explained e{true, r.at.weight_kp - base.mass, r.x, r.at, ""};
            if (!best || std::fabs(e.error) < std::fabs(best->error)) best = e;
        }
        if (best) return *best;
        x.message = "no weight off the balanced one brings the boom to rest where it reads " +
                    num(1.0 / std::sqrt(fr2_m)) + " s";
        return x;
    }
    // The first guess below divides by dfr2, so a zero slope, or the NaN of a failed one, has to
    // stop here.
    if (!std::isfinite(dfr2) || dfr2 == 0.0) {
        x.message = std::string("the period does not move with ") + to_string(k) + " here";
        return x;
    }
    auto g = [&](double e) { return read(c, built, k, e, centred, base.mass); };
    // The linear guess: 0.0025 at the design, 0.0029 measured and a slope of 0.002 give a first
    // error of 0.2.
    const Root r = secant(g, 0.0, base.fr2, (fr2_m - base.fr2) / dfr2, fr2_m);
    if (r.found) return {true, r.x, 0.0, r.at, ""};
    x.message = std::string("no as-built error of ") + to_string(k) + " near " + num((fr2_m - base.fr2) / dfr2) +
                " makes the suspension read " + num(1.0 / std::sqrt(fr2_m)) + " s" +
                (r.at.message.empty() ? "" : " (" + r.at.message + ")");
    if (!centred && fr2_m < base.fr2)
        x.message += "; a boom off its centre reads less than it would centred: centre it and measure again";
    return x;
}

bool positive(double v) { return v > 0.0 && std::isfinite(v); }

// A period whose frequency fr2 = 1/T^2 is a finite number: a period so short
// that T^2 underflows or 1/T^2 overflows (below some 1e-154 s) means no
// measurement, as one beyond longest_period does.
bool has_frequency(double period) { return positive(period) && std::isfinite(1.0 / (period * period)); }
std::string too_short(const char* which, double period) {
    return std::string("the ") + which + " period " + num(period) +
           " s is so short that its frequency 1/T^2 is not a finite number";
}

}  // namespace

Reading reading(const Suspension& built, Knob knob, double error, bool centred, const ModelCalls& model) {
    detail::Calls c(model);
    const Evaluation base = c.evaluate(built);
    Reading r;
    if (!base.converged()) {
        r.message = "the built suspension does not evaluate";
        r.evaluations = 1;
        return r;
    }
    r = read(c, built, knob, error, centred, base.mass);
    r.evaluations = static_cast<int>(c.evaluations);
    return r;
}

std::vector<AsBuiltError> as_built_errors(const Suspension& built, double measured_period, bool centred,
                                          const ModelCalls& model) {
    std::vector<AsBuiltError> out;
    detail::Calls c(model);
    const Evaluation base = c.evaluate(built);
    for (const Knob k : knobs) {
        AsBuiltError a;
        a.knob = k;
        if (!base.converged() || !(base.fr2 > 0.0) || !positive(measured_period)) {
            a.message = "the built suspension has no period, or the measured one is not positive";
            out.push_back(a);
            continue;
        }
        if (!has_frequency(measured_period)) {
            a.message = too_short("measured", measured_period);
            out.push_back(a);
            continue;
        }
        const double fr2_m = 1.0 / (measured_period * measured_period);
        const Explained x = explain(c, built, base, k, fr2_m, centred, k == Knob::trim ? 0.0 : slope(c, built, k));
        a.found = x.found;
        a.error = x.error;
        a.check = x.at;
        a.message = x.message;
        out.push_back(a);
    }
    return out;
}

Tuning tune(const Suspension& built, const TuneRequest& req, const ModelCalls& model) {
    Tuning t;
    t.knob = req.knob;
    t.as_built = t.suspension = built;
    detail::Calls c(model);
    auto finish = [&](TuneOutcome o, std::string message) {
        t.outcome = o;
        t.message = message.empty() ? "" : "tune: " + message;
        t.evaluations = static_cast<int>(c.evaluations);
        return t;
    };
    validate(req);
    const Evaluation base = c.evaluate(built);
    if (!base.converged() || !base.period())
        throw Refusal("tune: the built suspension has no period to tune", "suspension", "a suspension with a period");
    t.target_period = req.target_period.value_or(*base.period());
    const double fr2_m = 1.0 / (req.measured_period * req.measured_period);
    const double fr2_t = 1.0 / (t.target_period * t.target_period);
    const Knob k = req.knob;
    t.dfr2 = k == Knob::trim ? 0.0 : detail::knob_slope(c, built, k);

    const Explained x = explain(c, built, base, k, fr2_m, req.centred, t.dfr2);
    if (!x.found) return finish(TuneOutcome::unexplained, x.message);
    t.error = x.error;

    if (k == Knob::trim) {
        // The weight on the boom is base.mass + error, at rest at x.angle;
        // the trim moves the rest angle on the same side.
        const int side = x.angle >= 0.0 ? 1 : -1;
        if (t.target_period > *base.period() * (1.0 + period_tolerance / 2.0) && base.nlin2 > 0.0)
            return finish(TuneOutcome::unreachable,
                          "a trim weight moves the boom off its centre, where the period is "
                          "longest, " +
                              num(*base.period()) + " s: it cannot reach " + num(t.target_period) + " s");
        const Root r = trim_angle(c, built, base, fr2_t, x.angle, side);
        if (!r.found)
            return finish(TuneOutcome::unreachable,
                          "no trim weight brings the boom to rest where it reads " + num(t.target_period) + " s");
        t.correction = t.linear_correction = r.at.weight_kp - (base.mass + t.error);
        t.check = t.untrimmed = r.at;
        return finish(std::fabs(*r.at.period / t.target_period - 1.0) <= period_tolerance / 2.0
                          ? TuneOutcome::tuned
                          : TuneOutcome::unreachable,
                      "");
    }

    t.as_built = with(built, k, t.error);
    const Reading now = centred_reading(c, t.as_built);
    const double weight_now = req.centred ? now.weight_kp : base.mass;
    // On fr2 from the as-built instrument read at its centre (for a centred
    // measurement that is the measured fr2 itself).
    t.linear_correction = (fr2_t - now.fr2) / t.dfr2;
    const detail::CentredTurn r = detail::centred_turn(c, t.as_built, k, now.fr2, t.linear_correction, fr2_t);
    if (!r.found)
        return finish(TuneOutcome::unreachable, std::string("no turn of ") + to_string(k) + " near " +
                                                    num(t.linear_correction) + " brings the period to " +
                                                    num(t.target_period) + " s");
    t.correction = r.change;
    t.suspension = with(t.as_built, k, t.correction);
    t.check = r.at;
    t.retrim = r.at.weight_kp - weight_now;
    t.untrimmed = rest(c, t.suspension, weight_now);
    const bool held = r.at.period && std::fabs(*r.at.period / t.target_period - 1.0) <= period_tolerance / 2.0;
    return finish(held ? TuneOutcome::tuned : TuneOutcome::unreachable,
                  held ? "" : "the check does not read the target");
}

namespace detail {

double knob_slope(Calls& c, const Suspension& s, Knob k) { return slope(c, s, k); }

CentredTurn centred_turn(Calls& c, const Suspension& s, Knob k, double fr2_now, double linear, double fr2_target) {
    auto g = [&](double d) { return centred_reading(c, with(s, k, d)); };
    const Root r = secant(g, 0.0, fr2_now, linear, fr2_target);
    return {r.found, r.x, r.at};
}

}  // namespace detail

}  // namespace quelvint::workshop
