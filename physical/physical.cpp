#include "physical/flexure.hpp"
#include "physical/plate.hpp"
#include "physical/solve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quelvint::physical {
namespace {

using detail::Local;
using detail::Model;
using Vec = std::array<double, 3>;
constexpr double two_pi2 = 4.0 * std::numbers::pi * std::numbers::pi;

std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

elastica::Scheme scheme(const Options& o) {
    return {std::max(1, o.steps), std::clamp(o.levels, 1, elastica::max_levels)};
}

// The clamp-load solve at boom angle a: a stable bending line, one with no
// conjugate point with the boom held.  Damped least squares from `start`
// (which stays on the branch of the start), from the model's own load
// estimate (the design's start, when `start` is another) and from the pure
// moment that bends the unloaded spring to the second clamp's angle; should
// none end in a stable line, Newton's steps from each, and when a line was
// found unstable, both from the start scaled down (the stable line of a
// strip between clamps carries less load than the unstable ones beside
// it).  When every line found is unstable the first of them is returned,
// not ok, with its conjugate point.
// A warm start (a neighbour's solved load) takes Newton's steps from it
// first.
Local solve(const Model& m, double a, const Vec& start, const Options& o, int order = 3, bool warm = false) {
    const elastica::Scheme sc = scheme(o);
    const Vec design{m.start[0], m.start[1], m.start[2]};
    const Vec moment{0.0, 0.0, -((m.wo + a) - m.line.phi0 - m.line.k0)};
    std::vector<Vec> starts{start};
    if (design != start) starts.push_back(design);
    starts.push_back(moment);
    using detail::Method;
    // Newton's steps converge within some tens of steps or not at all.
    const int newton_steps = std::min(o.max_newton, 50);
    Local first, unstable;
    bool any = false, found_unstable = false;
    int integrations = 0, iterations = 0;
    auto attempt = [&](const Vec& from, Method method) {
        Local l =
            detail::solve_local(m, a, from, sc, method == Method::damped ? o.max_newton : newton_steps, order, method);
        integrations += l.integrations;
        iterations += l.iterations;
        if (l.ok && l.stable()) {
            l.integrations = integrations;
            l.iterations = iterations;
            first = l;
            return true;
        }
        if (!any) first = l, any = true;
        if (l.ok && !found_unstable) unstable = l, found_unstable = true;
        return false;
    };
    if (warm && attempt(start, Method::newton)) return first;
    for (const Method method : {Method::damped, Method::newton})
        for (const Vec& from : starts)
            if (attempt(from, method)) return first;
    if (found_unstable)
        for (const double f : {0.7, 0.5, 0.35})
            for (const Method method : {Method::damped, Method::newton})
                if (attempt(Vec{f * start[0], f * start[1], f * start[2]}, method)) return first;
    Local out = found_unstable ? unstable : first;
    out.integrations = integrations;
    out.iterations = iterations;
    if (found_unstable) {
        out.ok = false;
        out.message = "no stable bending line ends in the second clamp: the line found has a conjugate point at " +
                      number(out.conjugate) + " of its length (with the boom held it would snap to another shape)";
    } else {
        out.message = first.message;
    }
    return out;
}

// The weights' potential about the hinge, A sin(a + ax) + B cos(a + ax),
// with the weight at the arm held.
struct Weights {
    double A = 0, B = 0, ax = 0;
    double G(double a) const { return A * std::sin(a + ax) + B * std::cos(a + ax); }
    double G1(double a) const { return A * std::cos(a + ax) - B * std::sin(a + ax); }
};
Weights weights(const Model& m, double W) { return {W * m.arm + m.boom_weight * m.cgx, m.boom_weight * m.cgy, m.ax}; }

// The weight at the arm that holds the boom at rest at boom angle a, where
// the spring's torque on it is `tau`: V'(a) = -tau + G'(a) + k a = 0, the
// hinge's torque -k a (none at the central position) taking its share.
double balance(const Model& m, double tau, double a, double k) {
    const double c = std::cos(a + m.ax), s = std::sin(a + m.ax);
    const double boom = m.boom_weight * (m.cgx * c - m.cgy * s);
    return ((tau - k * a) - boom) / (m.arm * c);
}

// Moment of inertia about the hinge, kg*cm^2, for the weight W at the arm.
double inertia(const Model& m, const Instrument& in, double W) {
    const double kg = W * standard_gravity / in.gravity;
    double own = 0.0;
    double d = in.mass_diameter;
    if (in.mass_shape == MassShape::sphere && d <= 0.0 && in.mass_density > 0.0)
        d = std::cbrt(6.0 * (1e3 * std::fabs(kg) / in.mass_density) / std::numbers::pi);
    if (in.mass_shape == MassShape::cylinder) own = kg * d * d / 8.0;
    if (in.mass_shape == MassShape::sphere) own = kg * d * d / 10.0;
    return kg * m.arm * m.arm + own + m.fixed_inertia;
}

// The spring's own moment of inertia about the hinge as the boom turns, kg*cm^2:
// its mass per length times the square of each point's speed per unit
// angular speed of the boom, dr/dt = L (d rho/d p) p1 along the path, over
// the length: the trapezoidal sums on 4*steps intervals (or more) and on
// every halving of them, extrapolated in h^2 (Romberg) to the order of the
// integration, 2*levels (Simpson's rule, of order 4, left the period's
// error on a weighed spring far above its estimate).
double spring_inertia(const Model& m, const Local& l, const Options& o) {
    if (m.spring_mass == 0.0) return 0.0;
    using namespace elastica;
    using D1 = ad::Dual<1>;
    D1 f[3];
    for (int i = 0; i < 3; ++i) {
        f[i].v = l.p[i];
        f[i].d[0] = l.p1[i];
    }
    const Load<D1> load{f[0], f[1], f[2]};
    const int levels = std::clamp(o.levels, 1, max_levels);
    // At least 2^(levels - 1) intervals, so that the extrapolation reaches
    // the integration's order.
    int n = 4 * std::max(1, o.steps);
    while (n < (1 << (levels - 1))) n *= 2;
    const double H = 1.0 / n;
    std::vector<double> v(n + 1);
    with_layout<false>(m.line, [&](auto lay) {
        using L = decltype(lay);
        auto speed2 = [](const LeanState<D1, L>& y) { return y[LX].d[0] * y[LX].d[0] + y[LY].d[0] * y[LY].d[0]; };
        v[0] = speed2(start<L>(m.line, f[2]));
        integrate<L>(m.line, Scheme{n, levels}, load,
                     [&](int i, double, const LeanState<D1, L>& z) { v[i + 1] = speed2(z); });
    });
    std::array<double, max_levels> T{};
    int rows = 0;
    for (int stride = 1; rows < levels && n % stride == 0; stride *= 2) {
        double sum = 0.5 * (v[0] + v[n]);
        for (int i = stride; i < n; i += stride) sum += v[i];
        T[rows++] = sum * stride * H;
    }
    for (int k = 1; k < rows; ++k) {
        const double w = 1.0 / (std::ldexp(1.0, 2 * k) - 1.0);
        for (int j = 0; j + k < rows; ++j) T[j] += (T[j] - T[j + 1]) * w;
    }
    return m.spring_mass * m.L * m.L * T[0];
}

// The radii of curvature of the load bending: the bending moment's extremes
// over the length, at the ends or where m' = 0, each located by Newton's
// method on m' with the same integration.
void strain(const Model& m, const Vec& p, const Options& o, double& rmin, double& rmax) {
    using namespace elastica;
    const Line& l = m.line;
    const int n = 4 * std::max(1, o.steps);
    const int levels = std::clamp(o.levels, 1, max_levels);
    const double H = 1.0 / n;
    const Load<double> load{p[0], p[1], p[2]};
    with_layout<false>(l, [&](auto lay) {
        using L = decltype(lay);
        using Z = LeanState<double, L>;
        // m' = gy xi' - gx eta', and m'' of the inextensible rod: with the
        // rod's strains (of the order of (t/L)^2) Newton's method still
        // converges on their m' = 0.
        auto dm = [&](double sig, const Z& z, double& second) {
            const double s = std::sin(z[LPHI]), c = std::cos(z[LPHI]);
            const double gx = p[0] + l.wx * sig, gy = p[1] + l.wy * sig;
            second = (moment<L>(l, sig, z, load) + l.k0) * (-s * gy - c * gx) + (c * l.wy - s * l.wx);
            if (!l.strains()) return c * gy - s * gx;
            Z r;
            rhs<L>(l, sig, z, load, r);
            return gy * r[LX] - gx * r[LY];
        };
        std::vector<Z> z(n + 1);
        z[0] = start<L>(l, p[2]);
        integrate<L>(l, Scheme{n, levels}, load, [&](int i, double, const Z& y) { z[i + 1] = y; });
        auto mom = [&](int i) { return moment<L>(l, i * H, z[i], load); };
        double big = 0.0, small = INFINITY;
        bool crosses = false;
        auto see = [&](double v) {
            big = std::max(big, std::fabs(v));
            small = std::min(small, std::fabs(v));
        };
        see(mom(0));
        see(mom(n));
        for (int i = 0; i < n; ++i) {
            if ((mom(i) < 0.0) != (mom(i + 1) < 0.0)) crosses = true;
            double s0, s1;
            const double d0 = dm(i * H, z[i], s0), d1 = dm((i + 1) * H, z[i + 1], s1);
            if ((d0 < 0.0) == (d1 < 0.0)) continue;
            double t = H * d0 / (d0 - d1);  // from the node, by the secant
            auto at = [&](double tt) {
                Z y = z[i];
                step<L>(l, y, i * H, tt, levels, load);
                return y;
            };
            for (int it = 0; it < 8; ++it) {
                const Z y = at(t);
                double sec;
                const double d = dm(i * H + t, y, sec);
                const double nt = std::clamp(t - d / sec, 0.0, H);
                if (!std::isfinite(nt) || std::fabs(nt - t) < 1e-15) break;
                t = nt;
            }
            see(moment<L>(l, i * H + t, at(t), load));
        }
        rmin = m.L / big;
        rmax = crosses ? INFINITY : m.L / small;
    });
}

// The figures of the spring solved at boom angle a, the boom at rest there.
// The hinge's force on the boom at boom angle a with the weight W, kp, in
// the frame's axes: what the hinge carries, the weights up less the first
// clamp's force.
std::array<double, 2> hinge_force(const Model& m, const Local& l, double W) {
    const double up = W + m.boom_weight + m.spring_weight;
    return {up * std::sin(m.ax) - l.p[0] * m.EI / (m.L * m.L), up * std::cos(m.ax) - l.p[1] * m.EI / (m.L * m.L)};
}

// The hinge's part at boom angle a with the weight W: the instrument's own
// stiffness and the flexure's, unloaded, or with a loaded flexure its
// strips solved as elastica under the force the boom puts on the hinge,
// which gives the strips' torque on the boom and the derivatives of the
// pivot's potential.
struct HingePart {
    double k = 0.0;                      // kp*cm/rad
    double torque = 0.0;                 // the strips' torque on the boom, kp*cm
    double third = 0.0, fourth = 0.0;    // added to V''' and V''''
    std::optional<detail::Pivot> pivot;  // the loaded flexure's
};
HingePart hinge_at(const Model& m, const Instrument& in, const Options& o, const Local& l, double a, double W,
                   bool derivatives) {
    HingePart h;
    h.k = m.hinge;
    if (!m.loaded) return h;
    const std::array<double, 2> f = hinge_force(m, l, W);
    const CrossedFlexure& x = *m.loaded;
    h.pivot = detail::solve_pivot(x, detail::strip_modulus(x, in), a, f[0], f[1], scheme(o), o.max_newton, derivatives);
    h.k = in.hinge_stiffness + h.pivot->stiffness;
    h.torque = h.pivot->torque;
    h.third = h.pivot->third;
    h.fourth = h.pivot->fourth;
    return h;
}

void figures(const Model& m, const Instrument& in, const Options& o, const Local& l, double a, Result& r) {
    // With a loaded flexure the strips' torque and stiffness follow the
    // weight they help hold: a few rounds of both, the last with the
    // pivot's derivatives.
    const double plain = m.loaded ? in.hinge_stiffness : m.hinge;
    double W = balance(m, l.tau[0], a, plain);
    HingePart h = hinge_at(m, in, o, l, a, W, false);
    for (int round = 0; m.loaded && h.pivot->ok && round < 50; ++round) {
        const double next = balance(m, l.tau[0] + h.torque, a, plain);
        const bool settled = std::fabs(next - W) <= 1e-15 * std::fabs(W) || round == 49;
        W = next;
        h = hinge_at(m, in, o, l, a, W, settled);
        if (settled) break;
    }
    if (h.pivot && !h.pivot->ok) {
        r.status = Status::invalid;
        r.message = h.pivot->message;
    }
    const double k = h.k;
    const Weights w = weights(m, W);
    r.mass = W;
    r.mass_energy = balance(m, -l.U[1] + h.torque, a, plain);
    r.spring_stiffness = -l.tau[1];
    r.gravity_stiffness = -w.G(a);
    r.hinge_stiffness = k;
    r.stiffness = (r.spring_stiffness + r.gravity_stiffness) + k;
    r.stiffness_energy = (l.U[2] - w.G(a)) + k;
    const double V3 = (-l.tau[2] - w.G1(a)) + h.third;
    const double V4 = (-l.tau[3] + w.G(a)) + h.fourth;
    r.spring_inertia = spring_inertia(m, l, o);
    r.inertia = inertia(m, in, W) + r.spring_inertia;
    const double c = standard_gravity / (r.inertia * two_pi2);
    r.fr2 = r.stiffness * c;
    r.nlin1 = -V3 * c / m.arm;
    // The loaded flexure's third derivative by differences: its error, estimated.
    if (h.pivot) r.error.nlin1 = h.pivot->third_error * c / m.arm;
    r.nlin2 = V4 * c / (m.arm * m.arm);
    r.xfrc = l.p[0] * m.EI / (m.L * m.L);
    r.yfrc = l.p[1] * m.EI / (m.L * m.L);
    r.torq = l.p[2] * m.EI / m.L;
    r.spring_weight = m.spring_weight;
    r.boom_weight = m.boom_weight;
    const std::array<double, 2> force = hinge_force(m, l, W);
    r.hinge_x = force[0];
    r.hinge_y = force[1];
    if (in.flexure) {
        const CrossedFlexure& f = *in.flexure;
        const double ei = detail::strip_modulus(f, in) * f.width * f.thickness * f.thickness * f.thickness / 12.0;
        r.flexure_load = std::hypot(r.hinge_x, r.hinge_y) / f.strips * f.length * f.length / ei;
    }
    if (h.pivot && h.pivot->ok) r.pivot_shift_x = h.pivot->shift2[0], r.pivot_shift_y = h.pivot->shift2[1];
}

}  // namespace

const char* to_string(Status s) { return name_in(names_of(s), s); }

std::optional<double> Result::period() const {
    if (fr2 > 0.0) return 1.0 / std::sqrt(fr2);
    return std::nullopt;
}

void use_material(const Material& mat, Suspension& s, Instrument& in, bool weigh_spring) {
    s.em = mat.modulus;
    in.poisson = mat.poisson;
    if (mat.strain_limit > 0.0) in.strain_limit = mat.strain_limit;
    if (weigh_spring) in.spring_density = mat.density;
}

Thermal thermal(const Material& spring, const Material& frame) {
    return {spring.modulus_tc, spring.expansion, frame.expansion};
}

namespace {

// How much more rounding the scheme of `o` gathers than the default one
// (8 steps, 6 levels): the extrapolation's Lebesgue constant relative to
// 6 levels' times the square root of the steps relative to 8, at least 1.
double rounding_growth(const Options& o) {
    const int levels = std::clamp(o.levels, 1, elastica::max_levels);
    auto lebesgue = [](int n) {
        double sum = 0.0;
        for (int j = 1; j <= n; ++j) {
            double w = 1.0;
            for (int k = 1; k <= n; ++k)
                if (k != j) w *= double(j * j) / double(j * j - k * k);
            sum += std::fabs(w);
        }
        return sum;
    };
    return std::max(1.0, lebesgue(levels) / lebesgue(6) * std::sqrt(std::max(1, o.steps) / 8.0));
}

// One evaluation at boom angle a at the scheme of `o`, its error estimated
// at half the steps.  `refine` says whether the integration's share of the
// error exceeds the tolerance for any figure the result reports, each
// against the size of its parts (fr2 and nlin1 are small differences of
// large terms near the astatic point; the weight is none), or whether the
// scheme has no half to compare with; `load` is the solved scaled load.
// `half`, when given, is the evaluation at half the steps already made (a
// refinement's previous scheme): the estimate takes its figures instead of
// solving again.
Result evaluate_once(const Model& m, const Suspension& s, const Instrument& in, const Options& o, double a, Vec start,
                     bool& refine, Vec& load, const Result* half = nullptr, bool warm = false) {
    refine = false;
    Result r;
    r.rlim = s.th / (2.0 * in.strain_limit);
    r.steps = o.steps;
    // To order 2 first: fr2, nlin1 and the weight say whether the scheme is
    // refined; the third order (nlin2, the energy's figures) and the
    // coarse radii are made only on the scheme the evaluation ends with.
    Local l = solve(m, a, start, o, 2, warm);
    r.integrations = l.integrations;
    r.newton_iterations = l.iterations;
    r.residual = l.residual;
    if (!l.ok) {
        r.status = l.conjugate >= 0.0 ? Status::unstable : Status::solve_failed;
        r.message = l.message;
        return r;
    }
    load = l.p;
    figures(m, in, o, l, a, r);
    if (r.status != Status::converged) return r;
    strain(m, l.p, o, r.rmin, r.rmax);
    r.masslim = r.mass * std::pow(r.rmin / r.rlim, 3);
    // A weight below zero by more than the rounding of the torque's terms:
    // the spring pulls the boom down, and no weight at the arm holds it.
    auto weighed = [&] {
        const double lever = m.arm * std::cos(m.ax + a);
        const double terms =
            (std::fabs(r.xfrc) + std::fabs(r.yfrc)) * (std::hypot(m.xo, m.yo) + m.L) + std::fabs(r.torq);
        if (!(r.mass >= -1e-12 * terms / lever)) {
            r.status = Status::no_weight;
            r.message = "no weight at the arm holds the boom here: the balance asks for " + number(r.mass) + " kp";
        }
        return r;
    };

    const double c = standard_gravity / (r.inertia * two_pi2);
    auto parts = [&] {
        return (std::fabs(r.spring_stiffness) + std::fabs(r.gravity_stiffness) + std::fabs(r.hinge_stiffness)) * c;
    };
    const double nlin1_parts = (std::fabs(l.tau[2]) + std::fabs(weights(m, r.mass).G1(a))) * c / m.arm;
    Errors integration{INFINITY, INFINITY, INFINITY, INFINITY};
    Options coarse = o;
    coarse.steps = o.steps / 2;
    Result rc;
    Local lc;
    bool compared = false, solved_here = false;
    if (o.error_estimate && o.steps >= 2) {
        compared = half && half->converged() && half->steps == coarse.steps;
        if (compared) {
            rc = *half;
        } else {
            // The coarse line lies within the integration's error of this
            // one: Newton's steps from its load, no polish, no stability
            // test (the figures are only compared).
            lc = detail::solve_local(m, a, l.p, scheme(coarse), 4, 2, detail::Method::newton, 0);
            r.integrations += lc.integrations;
            compared = solved_here = lc.ok;
            if (compared) figures(m, in, coarse, lc, a, rc);
        }
    }
    // The scheme's error falls as steps^-(2 levels).
    const double ratio = std::ldexp(1.0, 2 * std::clamp(o.levels, 1, elastica::max_levels)) - 1.0;
    if (compared)
        integration = {std::fabs(rc.fr2 - r.fr2) / ratio, std::fabs(rc.nlin1 - r.nlin1) / ratio,
                       std::fabs(rc.mass - r.mass) / ratio, INFINITY};
    if (o.error_estimate) {
        refine = !(integration.mass <= o.tolerance * std::fabs(r.mass)) ||
                 !(integration.fr2 <= o.tolerance * parts()) ||
                 !(integration.nlin1 <= o.tolerance * nlin1_parts + 3.0 * r.error.nlin1);
        // Refined: this scheme's figures serve as the finer one's coarse line.
        if (refine && o.steps * 2 <= o.max_steps) return weighed();
    }

    if (!detail::third_order(m, a, scheme(o), l)) {
        r.status = Status::solve_failed;
        r.message = l.message;
        return r;
    }
    ++r.integrations;
    figures(m, in, o, l, a, r);
    if (r.status != Status::converged) return r;

    // Rounding: the stiffness is a difference of terms much larger than
    // itself, each good to some 1e-13 after the solve at the default scheme;
    // more steps add more roundings, and more levels amplify them through
    // the extrapolation (its Lebesgue constant, 26.4 at 6 levels, 119 at 8).
    // The solve leaves the load's rounding magnified by the condition of
    // the end's Jacobian, and the spring's stiffness, made of the load and
    // the Jacobian both, by about its square: over starts from a neighbour's
    // load and from the estimate the stiffness scatters within 1e-13 of the
    // parts at a condition of 1e3 (the 15 s design's), within 1e-10 of
    // itself at 5e4 (a thin spring beside a flexure's stiffness), and the
    // weight within some 5e-14 of itself; the torque's second derivative,
    // nlin1's, grows about as the condition.
    const double more = rounding_growth(o);
    const double conditioned = std::max(1.0, (l.condition / 1e3) * (l.condition / 1e3));
    r.error.fr2 = 1e-13 * parts() * more * conditioned;
    // On the loaded flexure's share (its differences' error, in the
    // comparison of the schemes as well: no refinement shrinks it).
    const double differences = r.error.nlin1;
    r.error.nlin1 = differences + 1e-11 * std::fabs(l.tau[2]) * c / m.arm * more * std::max(1.0, l.condition / 1e4);
    r.error.mass = 1e-13 * std::fabs(r.mass) * more;
    r.error.rmin = 1e-12 * r.rmin * more;
    if (!o.error_estimate) {
        // Not estimated: no figure claims an accuracy its scheme may not have.
        r.error = {NAN, NAN, NAN, NAN};
        return weighed();
    }
    if (compared) {
        if (solved_here) strain(m, lc.p, coarse, rc.rmin, rc.rmax);
        integration.rmin = std::fabs(rc.rmin - r.rmin) / ratio;
    }
    r.error.fr2 += integration.fr2;
    r.error.nlin1 += integration.nlin1;
    r.error.mass += integration.mass;
    r.error.rmin += integration.rmin;
    return weighed();
}

// The evaluation at boom angle a with its steps doubled, up to max_steps,
// while its error estimate asks for it; each finer solve starts from the
// coarser one's load.  `load` is the final scaled load; `warm`, when
// given, the scaled load to start from (a neighbour's).
Result refined(const Model& m, const Suspension& s, const Instrument& in, const Options& o, double a, Vec& load,
               const Vec* warm = nullptr) {
    Options cur = o;
    cur.steps = std::max(1, o.steps);
    Vec start = warm ? *warm : Vec{m.start[0], m.start[1], m.start[2]};
    bool from_warm = warm != nullptr;
    int integrations = 0;
    Result before;
    for (;;) {
        bool refine = false;
        Result r = evaluate_once(m, s, in, cur, a, start, refine, load, before.steps ? &before : nullptr, from_warm);
        integrations += r.integrations;
        r.integrations = integrations;
        const bool solved = r.converged() || r.status == Status::no_weight;
        if (solved) before = r;
        // A scheme coarser than the default that finds no line may be too
        // coarse to hold one: it is refined too, from the design's start.
        const bool coarse = o.error_estimate && !solved && r.status != Status::invalid && cur.steps < Options{}.steps;
        if (!((solved && refine) || coarse) || cur.steps * 2 > o.max_steps) return r;
        cur.steps *= 2;
        if (solved) start = load, from_warm = true;
    }
}

}  // namespace

Result evaluate(const Suspension& s, const Instrument& in, const Options& o) { return evaluate_turned(s, 0.0, in, o); }

namespace {

Result turned(const Suspension& s, double boom_angle, const Instrument& in, const Options& o,
              const std::array<double, 3>* warm) {
    const Model m = detail::member_model(s, in, o);
    if (!m.invalid.empty()) {
        Result r;
        r.rlim = s.th / (2.0 * in.strain_limit);
        r.status = Status::invalid;
        r.message = m.invalid;
        return r;
    }
    if (!std::isfinite(boom_angle)) {
        Result r;
        r.rlim = s.th / (2.0 * in.strain_limit);
        r.status = Status::invalid;
        r.message = "the boom angle must be finite";
        return r;
    }
    // The weight's lever arm about the hinge is mass_arm cos(ax + angle):
    // with the axis at or past the horizontal no weight holds the boom.
    const double tilt = s.ax + boom_angle / (std::numbers::pi / 180.0);
    if (!(std::fabs(tilt) < 90.0)) {
        Result r;
        r.rlim = s.th / (2.0 * in.strain_limit);
        r.status = Status::invalid;
        r.message = "the axis at " + number(tilt) +
                    " degrees from the vertical is at or past the horizontal: no weight at the arm holds the boom";
        return r;
    }
    Vec load{};
    if (!warm) return refined(m, s, in, o, boom_angle, load);
    // The load scaled as the estimate is.
    const Vec from{(*warm)[0] * m.L * m.L / m.EI, (*warm)[1] * m.L * m.L / m.EI, (*warm)[2] * m.L / m.EI};
    return refined(m, s, in, o, boom_angle, load, &from);
}

}  // namespace

Result evaluate_turned(const Suspension& s, double boom_angle, const Instrument& in, const Options& o) {
    return turned(s, boom_angle, in, o, nullptr);
}

Result evaluate_from(const Suspension& s, const std::array<double, 3>& load, double boom_angle, const Instrument& in,
                     const Options& o) {
    for (const double v : load)
        if (!std::isfinite(v)) return turned(s, boom_angle, in, o, nullptr);
    return turned(s, boom_angle, in, o, &load);
}

Evaluation to_evaluation(const Suspension& s, const Result& r) {
    Evaluation e;
    e.model = quelvint::Model::physical;
    e.xo = s.xo;
    e.yo = s.yo;
    e.wo = s.wo;
    e.ax = s.ax;
    e.rlim = r.rlim;
    e.blf_calls = r.integrations;
    if (!r.converged()) {
        e.status = EvalStatus::solve_failed;
        e.failed_index = 2;
        e.failed_angle = boom_angles[2];
        return e;
    }
    e.fr2 = r.fr2;
    e.nlin1 = r.nlin1;
    e.nlin2 = r.nlin2;
    e.xfrc = r.xfrc;
    e.yfrc = r.yfrc;
    e.torq = r.torq;
    e.rmax = r.rmax;
    e.rmin = r.rmin;
    e.mass = r.mass;
    e.mass_energy = r.mass_energy;
    e.masslim = r.masslim;
    return e;
}

std::vector<Point> bending_line(const Suspension& s, const Instrument& in, double boom_angle, int points,
                                const Options& o) {
    std::vector<Point> out;
    const Model m = detail::member_model(s, in, o);
    if (!m.invalid.empty() || points < 2 || !std::isfinite(boom_angle)) return out;
    // The load as the evaluation solves it, on the scheme its refinement
    // ends with, so that the line ends in the second clamp to its accuracy.
    Vec load{};
    const Result r = refined(m, s, in, o, boom_angle, load);
    if (!(r.converged() || r.status == Status::no_weight)) return out;
    using namespace elastica;
    const int levels = std::clamp(o.levels, 1, max_levels);
    const double H = 1.0 / (points - 1);
    const Load<double> f{load[0], load[1], load[2]};
    out.push_back({m.xu, m.yu});
    // Each interval in as many substeps as that scheme uses per unit length.
    const int sub = std::max(1, (r.steps + points - 2) / (points - 1));
    with_layout<false>(m.line, [&](auto lay) {
        using L = decltype(lay);
        LeanState<double, L> z = start<L>(m.line, load[2]);
        for (int i = 0; i + 1 < points; ++i) {
            for (int k = 0; k < sub; ++k) step<L>(m.line, z, (i + k / double(sub)) * H, H / sub, levels, f);
            out.push_back({m.xu + m.L * z[LX], m.yu + m.L * z[LY]});
        }
    });
    return out;
}

// ---------------------------------------------------------------------------

std::vector<AmplitudePoint> period_vs_amplitude(const Suspension& s, std::span<const double> amplitudes,
                                                const Instrument& in, const Options& o) {
    std::vector<AmplitudePoint> out;
    const Model m = detail::member_model(s, in, o);
    if (!m.invalid.empty()) return out;
    const Local l0 = solve(m, 0.0, {m.start[0], m.start[1], m.start[2]}, o);
    if (!l0.ok) return out;
    Result r0;
    figures(m, in, o, l0, 0.0, r0);
    const Weights w = weights(m, r0.mass);
    const double Ih = r0.inertia / standard_gravity;  // kp*cm*s^2
    const double V2 = r0.stiffness, V3 = -l0.tau[2] - w.G1(0.0), V4 = -l0.tau[3] + w.G(0.0);
    auto taylor = [&](double a) { return a * a * (V2 / 2 + a * (V3 / 6 + a * V4 / 24)); };
    // The restoring torque V'(a) = -tau(a) + G'(a) + k a from the exact
    // torque of the solved spring (it cancels far less than the energy).
    // The hinge's stiffness of the central position (a loaded flexure's
    // there, held across the swing).
    auto force = [&](const Local& l, double a) { return (-l.tau[0] + w.G1(a)) + r0.hinge_stiffness * a; };

    // Gauss-Legendre nodes for the period integral.
    constexpr int gl = 48;
    double gx[gl], gw[gl];
    for (int i = 0; i < gl; ++i) {
        double x = std::cos(std::numbers::pi * (i + 0.75) / (gl + 0.5));
        double dp = 1.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = x;
            for (int k = 2; k <= gl; ++k) {
                const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = gl * (x * p1 - p0) / (x * x - 1.0);
            const double dx = p1 / dp;
            x -= dx;
            if (std::fabs(dx) < 1e-16) break;
        }
        gx[i] = x;
        gw[i] = 2.0 / ((1.0 - x * x) * dp * dp);
    }

    for (const double amp : amplitudes) {
        AmplitudePoint pt;
        pt.amplitude = amp;
        pt.other_turn = NAN;
        pt.period = NAN;
        const double a0 = amp / m.arm;
        if (a0 == 0.0 || !std::isfinite(a0)) {
            if (a0 == 0.0 && r0.fr2 > 0.0) pt.period = 1.0 / std::sqrt(r0.fr2), pt.other_turn = 0.0;
            out.push_back(pt);
            continue;
        }
        // The other turn of the quartic potential gives the span to sample.
        double b = -a0;
        for (int it = 0; it < 40; ++it) {
            const double f = taylor(b) - taylor(a0);
            const double df = b * (V2 + b * (V3 / 2 + b * V4 / 6));
            const double nb = df != 0.0 ? b - f / df : b;
            if (!std::isfinite(nb) || (nb < 0) != (b < 0)) break;
            b = nb;
        }
        const double lo0 = std::min(a0, b), hi0 = std::max(a0, b), span = hi0 - lo0;
        const double lo = lo0 - 0.15 * span, hi = hi0 + 0.15 * span;
        const double mid = (lo + hi) / 2, half = (hi - lo) / 2;

        // V' at Chebyshev points of the first kind, each solve continued
        // along the path from its neighbour towards the central position.
        constexpr int nodes = 17;
        double ang[nodes], F[nodes];
        for (int k = 0; k < nodes; ++k) ang[k] = mid - half * std::cos(std::numbers::pi * (k + 0.5) / nodes);
        int centre = 0;
        for (int k = 1; k < nodes; ++k)
            if (std::fabs(ang[k]) < std::fabs(ang[centre])) centre = k;
        bool ok = true;
        for (int dir : {-1, 1}) {
            Local prev = l0;
            double pa = 0.0;
            for (int k = centre + (dir > 0 ? 0 : -1); ok && k >= 0 && k < nodes; k += dir) {
                const double da = ang[k] - pa;
                Vec guess;
                for (int i = 0; i < 3; ++i) guess[i] = prev.p[i] + da * (prev.p1[i] + da * prev.p2[i]);
                const Local l = solve(m, ang[k], guess, o, 2);
                if (!l.ok)
                    ok = false;
                else
                    F[k] = force(l, ang[k]);
                prev = l;
                pa = ang[k];
            }
        }
        if (!ok) {
            out.push_back(pt);
            continue;
        }
        // Chebyshev coefficients of V' in x = (a - mid)/half, and of its
        // antiderivative (times half: d a = half d x).
        double c[nodes + 1] = {}, C[nodes + 2] = {};
        for (int j = 0; j < nodes; ++j) {
            double sum = 0.0;
            for (int k = 0; k < nodes; ++k)
                sum += F[k] * std::cos(j * std::numbers::pi * (nodes - 1 - k + 0.5) / nodes);
            c[j] = 2.0 * sum / nodes;
        }
        c[0] /= 2.0;
        // int T0 = T1, int T1 = T2/4 (+ const), int Tn = T(n+1)/(2(n+1)) - T(n-1)/(2(n-1)).
        for (int n = 0; n < nodes; ++n) {
            if (n == 0)
                C[1] += c[0];
            else if (n == 1)
                C[2] += c[1] / 4.0;
            else {
                C[n + 1] += c[n] / (2.0 * (n + 1));
                C[n - 1] -= c[n] / (2.0 * (n - 1));
            }
        }
        auto V = [&](double a) {
            const double x = (a - mid) / half;
            double b1 = 0.0, b2 = 0.0;
            for (int j = nodes; j >= 1; --j) {
                const double t = 2.0 * x * b1 - b2 + C[j];
                b2 = b1;
                b1 = t;
            }
            return half * (x * b1 - b2 + C[0]);
        };
        const double E = V(a0), V0 = V(0.0);
        // The other turn: bisection from the bottom outward.
        double inner = 0.0, outer = a0 > 0 ? lo : hi;
        if (!(V(outer) >= E) || !(E > V0)) {
            out.push_back(pt);
            continue;
        }
        for (int it = 0; it < 200; ++it) {
            const double cc = 0.5 * (inner + outer);
            (V(cc) < E ? inner : outer) = cc;
        }
        b = 0.5 * (inner + outer);
        const double top = std::max(a0, b), bot = std::min(a0, b);
        const double cc = 0.5 * (top + bot), hh = 0.5 * (top - bot);
        double T = 0.0;
        bool well = true;
        for (int i = 0; i < gl; ++i) {
            const double th = gx[i] * std::numbers::pi / 2;
            const double a = cc + hh * std::sin(th);
            const double dV = E - V(a);
            if (!(dV > 0.0)) {
                well = false;
                break;
            }
            T += gw[i] * (std::numbers::pi / 2) * hh * std::cos(th) * std::sqrt(Ih / (2.0 * dV));
        }
        if (well) {
            pt.period = 2.0 * T;
            pt.other_turn = b * m.arm;
        }
        out.push_back(pt);
    }
    return out;
}

// ---------------------------------------------------------------------------

namespace {

// The central balance at the design temperature: the weight and the loads.
struct Design {
    bool ok = false;
    Status status = Status::solve_failed;
    double W = 0.0;
    Result r;
    Vec p{};
};
Design design_point(const Suspension& s, const Instrument& in, const Options& o) {
    Design d;
    const Model m = detail::member_model(s, in, o);
    if (!m.invalid.empty()) {
        d.status = Status::invalid;
        return d;
    }
    const Local l = solve(m, 0.0, {m.start[0], m.start[1], m.start[2]}, o, 1);
    if (!l.ok) return d;
    figures(m, in, o, l, 0.0, d.r);
    d.W = d.r.mass;
    d.p = l.p;
    d.ok = true;
    d.status = Status::converged;
    return d;
}

// At temperature offset dT with the weight W: V'(a) and V''(a) and the rest position.
struct Rest {
    bool ok = false;
    double angle = 0.0, fr2 = 0.0;
    Vec p{};
};
// The hinge's stiffness k is the design point's (a loaded flexure's under
// the central load, held across the temperatures).
Rest rest(const Suspension& s, const Instrument& in, const Options& o, const Thermal& t, double dT, double W, Vec p,
          double a, double k) {
    Rest out;
    const Model m = detail::member_model(s, in, o, &t, dT);
    const Weights w = weights(m, W);
    for (int it = 0; it < 30; ++it) {
        const Local l = solve(m, a, p, o, 1);
        if (!l.ok) return out;
        const double I = inertia(m, in, W) + spring_inertia(m, l, o);
        const double V1 = -l.tau[0] + w.G1(a) + k * a;
        const double V2 = -l.tau[1] - w.G(a) + k;
        out.fr2 = V2 * standard_gravity / (I * two_pi2);
        out.p = l.p;
        out.angle = a;
        if (!(V2 > 0.0)) return out;  // no rest position: the boom tips
        const double da = -V1 / V2;
        for (int i = 0; i < 3; ++i) p[i] = l.p[i] + da * l.p1[i];
        a += da;
        // The torque is good to some 1e-15 of itself, the angle to about
        // that over the stiffness: 1e-11 rad is well above that floor.
        if (std::fabs(da) < 1e-11 + 1e-9 * std::fabs(a)) {
            out.ok = true;
            return out;
        }
    }
    return out;
}

}  // namespace

Displaced at_temperature(const Suspension& s, const Thermal& t, double dT, const Instrument& in, const Options& o) {
    Displaced d;
    const Design base = design_point(s, in, o);
    if (!base.ok) {
        d.status = base.status;
        return d;
    }
    const Rest r = rest(s, in, o, t, dT, base.W, base.p, 0.0, base.r.hinge_stiffness);
    if (!r.ok) d.status = Status::solve_failed;
    d.displacement = r.angle * s.mass_arm * (1.0 + t.frame_expansion * dT);
    d.fr2 = r.fr2;
    return d;
}

namespace {

// The linear figures of both views about the design point `base`: the
// torque and the stiffness at the central angle re-evaluated at +-1 K, the
// weight held (the boom free) or re-trimmed (the boom re-centred).  False
// when a solve fails.
bool drift_at(const Suspension& s, const Thermal& t, const Instrument& in, const Options& o, const Design& base,
              TemperatureWindow& win) {
    const double fr2_0 = base.r.fr2;
    auto linear = [&](const Thermal& th, double& drift, double& dfr2, Result* centred) {
        double V1[2], fr2[2];
        for (int k = 0; k < 2; ++k) {
            const double dT = k ? 1.0 : -1.0;
            const Model m = detail::member_model(s, in, o, &th, dT);
            const Local l = solve(m, 0.0, base.p, o, 1);
            if (!l.ok) return false;
            const Weights w = weights(m, base.W);
            V1[k] = -l.tau[0] + w.G1(0.0);
            const double I = inertia(m, in, base.W) + spring_inertia(m, l, o);
            fr2[k] = (-l.tau[1] - w.G(0.0) + base.r.hinge_stiffness) * standard_gravity / (I * two_pi2);
            // The boom re-centred: the figures of the central position with
            // the weight that holds it there at this temperature.
            if (centred) figures(m, in, o, l, 0.0, centred[k]);
        }
        const double dadT = -((V1[1] - V1[0]) / 2.0) / base.r.stiffness;
        drift = dadT * s.mass_arm;
        dfr2 = (fr2[1] - fr2[0]) / 2.0;
        return true;
    };
    double dfr2 = 0.0, unused = 0.0;
    Options lo = o;
    lo.error_estimate = false;
    const Result full = evaluate(s, in, lo);
    Result centred[2];
    if (!linear(t, win.drift_per_kelvin, dfr2, centred) ||
        !linear(Thermal{t.modulus_tc, 0.0, 0.0}, win.modulus_drift_per_kelvin, unused, nullptr) || !full.converged())
        return false;
    // The rest position moves by drift per kelvin along the path; fr2 there
    // changes by nlin1 times the change of z = -drift (z counts down).
    win.fr2_per_kelvin = dfr2 - full.nlin1 * win.drift_per_kelvin;
    win.period_per_kelvin = -0.5 * win.fr2_per_kelvin / std::pow(fr2_0, 1.5);
    win.recentred_fr2_per_kelvin = (centred[1].fr2 - centred[0].fr2) / 2.0;
    win.recentred_period_per_kelvin = -0.5 * win.recentred_fr2_per_kelvin / std::pow(fr2_0, 1.5);
    win.recentred_mass_per_kelvin = (centred[1].mass - centred[0].mass) / 2.0;
    return true;
}

}  // namespace

TemperatureWindow temperature_drift(const Suspension& s, const Thermal& t, const Instrument& in, const Options& o) {
    TemperatureWindow win;
    const Design base = design_point(s, in, o);
    if (!base.ok || !(base.r.fr2 > 0.0))
        win.status = base.ok ? Status::solve_failed : base.status;
    else if (!drift_at(s, t, in, o, base, win))
        win.status = Status::solve_failed;
    return win;
}

TemperatureWindow temperature_window(const Suspension& s, const Thermal& t, double travel, const Instrument& in,
                                     const Options& o, double max_kelvin) {
    TemperatureWindow win;
    const Design base = design_point(s, in, o);
    if (!base.ok || !(base.r.fr2 > 0.0)) {
        win.status = base.ok ? Status::solve_failed : base.status;
        return win;
    }
    const double fr2_0 = base.r.fr2;
    if (!drift_at(s, t, in, o, base, win)) {
        win.status = Status::solve_failed;
        return win;
    }
    // Linear window: the first of the two limits on each side.
    const double up = fr2_0 * (1.0 / 0.81 - 1.0), down = fr2_0 * (1.0 / 1.21 - 1.0);
    auto side = [&](double sign) {
        double k = win.drift_per_kelvin != 0.0 ? travel / std::fabs(win.drift_per_kelvin) : INFINITY;
        const double rate = win.fr2_per_kelvin * sign;
        if (rate > 0) k = std::min(k, up / rate);
        if (rate < 0) k = std::min(k, down / rate);
        return sign * k;
    };
    win.linear_low = side(-1.0);
    win.linear_high = side(1.0);

    // The nonlinear window: the rest position re-solved, marching out and
    // bisecting on the first temperature that breaks a limit.
    auto breaks = [&](const Rest& r, double dT, WindowLimit& why) {
        if (!r.ok) return why = WindowLimit::tips, true;
        const double z = r.angle * s.mass_arm * (1.0 + t.frame_expansion * dT);
        if (std::fabs(z) > travel) return why = WindowLimit::travel, true;
        if (!(r.fr2 > fr2_0 / 1.21) || r.fr2 > fr2_0 / 0.81) return why = WindowLimit::period, true;
        return false;
    };
    for (double sign : {-1.0, 1.0}) {
        const double lin = std::fabs(sign < 0 ? win.linear_low : win.linear_high);
        const double reach = std::min(max_kelvin, std::isfinite(lin) ? 2.0 * lin : max_kelvin);
        const int n = 16;
        double good = 0.0, a = 0.0;
        Vec p = base.p;
        WindowLimit why = WindowLimit::none;
        double bad = NAN;
        for (int k = 1; k <= n; ++k) {
            const double dT = sign * reach * k / n;
            const Rest r = rest(s, in, o, t, dT, base.W, p, a, base.r.hinge_stiffness);
            if (breaks(r, dT, why)) {
                bad = dT;
                break;
            }
            good = dT;
            a = r.angle;
            p = r.p;
        }
        if (std::isnan(bad) && reach < max_kelvin) {
            // Beyond twice the linear estimate: march on to max_kelvin.
            for (int k = 1; k <= n; ++k) {
                const double dT = sign * (reach + (max_kelvin - reach) * k / n);
                const Rest r = rest(s, in, o, t, dT, base.W, p, a, base.r.hinge_stiffness);
                if (breaks(r, dT, why)) {
                    bad = dT;
                    break;
                }
                good = dT;
                a = r.angle;
                p = r.p;
            }
        }
        WindowLimit limit = WindowLimit::none;
        double edge = sign * max_kelvin;
        if (!std::isnan(bad)) {
            for (int it = 0; it < 40; ++it) {
                const double c = 0.5 * (good + bad);
                WindowLimit w = WindowLimit::none;
                const Rest r = rest(s, in, o, t, c, base.W, p, a, base.r.hinge_stiffness);
                if (breaks(r, c, w)) {
                    bad = c;
                    why = w;
                } else {
                    good = c;
                    a = r.angle;
                    p = r.p;
                }
            }
            edge = good;
            limit = why;
        }
        (sign < 0 ? win.low : win.high) = edge;
        (sign < 0 ? win.low_limit : win.high_limit) = limit;
    }
    return win;
}

}  // namespace quelvint::physical
