#include "physical/solve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace quelvint::physical::detail {
namespace {

constexpr double deg = std::numbers::pi / 180.0;

using Vec = std::array<double, 3>;
using Mat = std::array<std::array<double, 3>, 3>;  // [row][column]

// Gaussian elimination with partial pivoting; false when singular.
bool solve3(Mat a, Vec b, Vec& x) {
    for (int k = 0; k < 3; ++k) {
        int p = k;
        for (int i = k + 1; i < 3; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        if (!(std::fabs(a[p][k]) > 0.0)) return false;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < 3; ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j < 3; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    for (int k = 2; k >= 0; --k) {
        double s = b[k];
        for (int j = k + 1; j < 3; ++j) s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

// The scaled torque of the spring on the boom about the hinge,
// (rho1 + rho(1)) x (f + w) - m(1), and its potential, the elastic energy
// less the work of the distributed load, e(1) - w . (rho1 + a(1)).
template <class T>
T torque(const elastica::State<T>& z, const elastica::Line& l, double r1x, double r1y, const T& fx, const T& fy) {
    using namespace elastica;
    return ((z[X] + r1x) * (fy + l.wy) - (z[Y] + r1y) * (fx + l.wx)) - z[M];
}
template <class T>
T potential(const elastica::State<T>& z, const elastica::Line& l, double r1x, double r1y) {
    using namespace elastica;
    return end_energy(l, z) - (l.wx * (z[AX] + r1x) + l.wy * (z[AY] + r1y));
}

// The determinant of the Jacobian d(xi, eta, phi)(sigma) / d(fx, fy, d) at a
// node, or 0 while it is within rounding of 0 against the product of its
// columns' lengths.  From the first clamp it starts negative, as
// -kappa^2 sigma^9 / 8640 to leading order (kappa the curvature there; a
// straight strip under pure tension keeps it at 0): where it turns
// positive lies a conjugate point, beyond which the line with both ends
// clamped is no energy minimum (Jacobi's test).
double conjugate_determinant(const elastica::Line& l, const elastica::State<ad::Dual<3>>& z) {
    using namespace elastica;
    const ad::Dual<3> w = clamped_angle(l, z);
    const ad::Dual<3>* e[3] = {&z[X], &z[Y], &w};
    auto J = [&](int i, int j) { return e[i]->d[j]; };
    const double det = J(0, 0) * (J(1, 1) * J(2, 2) - J(1, 2) * J(2, 1)) -
                       J(0, 1) * (J(1, 0) * J(2, 2) - J(1, 2) * J(2, 0)) +
                       J(0, 2) * (J(1, 0) * J(2, 1) - J(1, 1) * J(2, 0));
    double bound = 1.0;
    for (int j = 0; j < 3; ++j) bound *= std::sqrt(J(0, j) * J(0, j) + J(1, j) * J(1, j) + J(2, j) * J(2, j));
    return std::fabs(det) > 1e-9 * bound ? det : 0.0;
}

// The line with the load's three derivatives, every figure of its end,
// and the first conjugate point along it (-1: none), the determinant's
// zero between the nodes where it turns positive: Jacobi's test from the
// variational states the solve carries anyway.  The determinant's leading
// term takes the entries' Taylor terms to the fifth order in sigma: a
// scheme of order 6 or more (levels >= 3) has them right at the first
// node.  The energy rides along when `energy` asks for it.
elastica::State<ad::Dual<3>> integrate_checked(const elastica::Line& l, const elastica::Scheme& sc,
                                               const elastica::Load<ad::Dual<3>>& f, bool energy, double& conjugate) {
    using namespace elastica;
    const double H = 1.0 / sc.steps;
    double before = 0.0;
    conjugate = -1.0;
    auto run = [&](auto lay) {
        using L = decltype(lay);
        const LeanState<ad::Dual<3>, L> z =
            elastica::integrate<L>(l, sc, f, [&](int i, double sig, const LeanState<ad::Dual<3>, L>& y) {
                const double det = conjugate_determinant(l, full<L>(l, sig, y, f));
                if (conjugate < 0.0 && det > 0.0)
                    conjugate = before < 0.0 ? (i + before / (before - det)) * H : (i + 1) * H;
                before = det;
            });
        return full<L>(l, 1.0, z, f);
    };
    return energy ? with_layout<true>(l, run) : with_layout<false>(l, run);
}

// The second clamp's target at boom angle a + t, scaled, as Taylor
// coefficients in t: x, y over L and the angle.
struct TargetJet {
    double x[4], y[4], w[4];
};
TargetJet target(const Model& m, double a) {
    const double ro = std::hypot(m.xo, m.yo);
    const double th = std::atan2(m.yo, m.xo) + a;
    TargetJet t{};
    double fact = 1.0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) fact *= k;
        const double ang = th + k * (std::numbers::pi / 2.0);
        t.x[k] = (ro / m.L) * std::cos(ang) / fact;
        t.y[k] = (ro / m.L) * std::sin(ang) / fact;
        t.w[k] = 0.0;
    }
    t.x[0] -= m.xu / m.L;
    t.y[0] -= m.yu / m.L;
    t.w[0] = m.wo + a;
    t.w[1] = 1.0;
    return t;
}

}  // namespace

Model make_model(const Suspension& s, const Instrument& in, const Thermal* t, double dT) {
    Model m;
    auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (!positive(s.fl) || !positive(s.wi) || !positive(s.th) || !positive(s.em) || !positive(s.mass_arm)) {
        m.invalid = "the length, width, thickness, modulus and mass arm must be positive and finite";
        return m;
    }
    for (const double v : {s.xu, s.yu, s.wu, s.xo, s.yo, s.wo, s.ax, s.fk, s.xki, s.yki, s.di})
        if (!std::isfinite(v)) {
            m.invalid =
                "every clamp position and angle, the axis, the unloaded turning and the load estimate must be finite";
            return m;
        }
    if (!positive(in.gravity)) {
        m.invalid = "the acceleration of gravity must be positive and finite";
        return m;
    }
    if (!(std::isfinite(in.clamp_length) && in.clamp_length >= 0.0)) {
        m.invalid = "the clamps' compliance (clamp_length) must be 0 or more and finite";
        return m;
    }
    if ((in.plate || in.rod_shear) && !(in.poisson >= 0.0 && in.poisson < 0.5)) {
        m.invalid = "the spring's Poisson ratio must lie in [0, 0.5)";
        return m;
    }
    if (in.flexure && (!positive(in.flexure->modulus) || !positive(in.flexure->width) ||
                       !positive(in.flexure->length) || !positive(in.flexure->thickness) || in.flexure->strips < 1)) {
        m.invalid = "the crossed flexure's modulus, width, length, thickness and strips must be positive";
        return m;
    }
    if (body_through_hinge(in, s.mass_arm)) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "the mass's body, %.6g cm across, reaches through the hinge: its centre lies %.6g cm from it",
                      in.mass_diameter, s.mass_arm);
        m.invalid = why;
        return m;
    }
    const double fe = t ? 1.0 + t->modulus_tc * dT : 1.0;
    const double fs = t ? 1.0 + t->spring_expansion * dT : 1.0;
    const double ff = t ? 1.0 + t->frame_expansion * dT : 1.0;
    const double e = (in.plate ? s.em / (1.0 - in.poisson * in.poisson) : s.em) * fe;
    const double wi = s.wi * fs, th = s.th * fs;
    m.L = s.fl * fs;
    m.th = th;
    m.EI = e * wi * th * th * th / 12.0;
    m.xu = s.xu * ff;
    m.yu = s.yu * ff;
    m.xo = s.xo * ff;
    m.yo = s.yo * ff;
    m.wo = s.wo * deg;
    m.ax = s.ax * deg;
    m.arm = s.mass_arm * ff;
    const double kp_per_g = 1e-3 * in.gravity / standard_gravity;
    // The spring's mass is kept; its weight per length follows its length.
    m.spring_mass = 1e-3 * in.spring_density * s.wi * s.th * s.fl;
    m.spring_weight = in.spring_density * s.wi * s.th * s.fl * kp_per_g;
    m.boom_weight = in.boom_mass * kp_per_g;
    m.cgx = in.boom_cg_x * ff;
    m.cgy = in.boom_cg_y * ff;
    m.hinge = in.hinge_stiffness + (in.flexure ? in.flexure->stiffness(in.plate) : 0.0);
    if (in.flexure && in.flexure->loaded) {
        if (in.flexure->strips < 2 || !(in.flexure->crossing > 0.0 && in.flexure->crossing < 1.0) ||
            !std::isfinite(in.flexure->orientation)) {
            m.invalid =
                "a loaded crossed flexure needs two strips or more, crossing within their length (0 < "
                "crossing < 1) and a finite orientation";
            return m;
        }
        m.loaded = &*in.flexure;
    }
    m.fixed_inertia = in.mass_inertia + in.boom_inertia + 1e-3 * in.boom_mass * (m.cgx * m.cgx + m.cgy * m.cgy);
    m.line.phi0 = s.wu * deg;
    m.line.k0 = s.fk * deg;
    // The rod's strains against its bending, and the clamps' compliance.
    const double EA = s.em * fe * wi * th;
    const double shape = th * th / (12.0 * m.L * m.L);
    if (in.rod_axial) m.line.axial = m.EI / (EA * m.L * m.L);
    if (in.rod_shear) m.line.shear = m.EI / (5.0 / 6.0 * (EA / (2.0 * (1.0 + in.poisson))) * m.L * m.L);
    if (in.rod_curved) m.line.curved = shape;
    // The compliance's length is the spring's own (some of its thickness):
    // it expands with it.
    m.line.clamp = in.clamp_length * fs / m.L;
    // Down is -(sin ax, cos ax).
    const double q = m.spring_weight / m.L;
    const double scale = m.L * m.L * m.L / m.EI;
    m.line.wx = -q * std::sin(m.ax) * scale;
    m.line.wy = -q * std::cos(m.ax) * scale;
    m.start[0] = s.xki * m.L * m.L / m.EI;
    m.start[1] = s.yki * m.L * m.L / m.EI;
    m.start[2] = s.di * m.L / m.EI;
    return m;
}

Local solve_local(const Model& m, double angle, const Vec& start, const elastica::Scheme& sc, int max_newton, int order,
                  Method method, int polish_steps) {
    using D3 = ad::Dual<3>;
    using namespace elastica;
    Local r;
    const double r1x = m.xu / m.L, r1y = m.yu / m.L;
    const TargetJet tj = target(m, angle);

    struct Run {
        Vec res{};
        Mat J{};
        Vec dtau{}, dU{};
        double tau = 0, U = 0;
        double norm = 0;
        double conjugate = -1.0;
    };
    // Far from the line the steps are taken on the scheme at order 6 (a
    // third of the work; its lines lie within some 1e-6 of the scheme's),
    // and from a mismatch of `near` on at the scheme itself, so that the
    // load is still the scheme's to the last bit.  Newton's steps (from a
    // neighbour's load, or a coarser scheme's) start on the scheme.
    constexpr double near = 1e-5;
    elastica::Scheme now = sc;
    if (sc.levels > 4 && polish_steps > 0 && method == Method::damped) now.levels = 4;
    auto run = [&](const Vec& p) {
        D3 fx(p[0]), fy(p[1]), d(p[2]);
        fx.d[0] = 1.0;
        fy.d[1] = 1.0;
        d.d[2] = 1.0;
        Run o;
        const State<D3> z = integrate_checked(m.line, now, {fx, fy, d}, order < 2, o.conjugate);
        ++r.integrations;
        const D3 e[3] = {z[X], z[Y], clamped_angle(m.line, z)};
        const double t0[3] = {tj.x[0], tj.y[0], tj.w[0]};
        for (int i = 0; i < 3; ++i) {
            o.res[i] = e[i].v - t0[i];
            for (int j = 0; j < 3; ++j) o.J[i][j] = e[i].d[j];
        }
        const D3 ta = torque(z, m.line, r1x, r1y, fx, fy);
        const D3 u = potential(z, m.line, r1x, r1y);
        o.tau = ta.v;
        o.U = u.v;
        o.dtau = ta.d;
        o.dU = u.d;
        o.norm = std::max({std::fabs(o.res[0]), std::fabs(o.res[1]), std::fabs(o.res[2])});
        if (!std::isfinite(o.norm)) o.norm = INFINITY;
        return o;
    };

    // Damped least squares on the exact Jacobian: the step solves
    // (J'J + lam I) dq = -J'R with lam = |R|^2 * fak, fak growing 32-fold
    // on each step that does not reduce the mismatch.  Far from the
    // solution the damping keeps the steps short, so the solve stays on the
    // branch of bending lines its start lies on, as the legacy fit does (it
    // is measured as the legacy fit measures it: the loads over E*I*rad and
    // 5*E*I*rad, the mismatch in cm and ten degrees); near it lam vanishes
    // with |R|^2 and the steps are Newton's, converging quadratically.  Once
    // the mismatch is at rounding level the steps go on while they still
    // reduce it, so that the load is the solution to the last bit the
    // integration resolves.
    constexpr double tight = 1e-12;
    const double rad = std::numbers::pi / 180.0;
    const double sp[3] = {1.0 / (m.L * m.L * rad), 1.0 / (m.L * m.L * rad), 1.0 / (5.0 * m.L * rad)};
    const double sr[3] = {m.L, m.L, 1.0 / (10.0 * rad)};
    auto mismatch2 = [&](const Run& o) {
        double q = 0.0;
        for (int i = 0; i < 3; ++i) q += (sr[i] * o.res[i]) * (sr[i] * o.res[i]);
        return std::isfinite(q) ? q : INFINITY;
    };
    Vec p = start;
    Run cur = run(p);
    double fak = 1.0;
    int polish = 0;
    auto refine = [&] {
        if (now.levels == sc.levels) return false;
        now = sc;
        cur = run(p);
        return true;
    };
    for (r.iterations = 0; r.iterations < max_newton; ++r.iterations) {
        if (cur.norm <= near) refine();
        if (cur.norm <= tight && polish >= polish_steps) break;
        Mat A{};
        Vec g{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double a = 0.0;
                for (int k = 0; k < 3; ++k) a += (sr[k] * cur.J[k][i] / sp[i]) * (sr[k] * cur.J[k][j] / sp[j]);
                A[i][j] = a;
            }
            double b = 0.0;
            for (int k = 0; k < 3; ++k) b -= (sr[k] * cur.J[k][i] / sp[i]) * (sr[k] * cur.res[k]);
            g[i] = b;
        }
        const double e2 = mismatch2(cur);
        bool accepted = false;
        Vec newton{};
        const bool plain =
            method == Method::newton && solve3(cur.J, Vec{-cur.res[0], -cur.res[1], -cur.res[2]}, newton);
        if (method == Method::newton && !plain) break;
        double length = 1.0;
        for (int h = 0; h < 30; ++h) {
            Vec q{};
            if (plain) {
                for (int i = 0; i < 3; ++i) q[i] = p[i] + length * newton[i];
            } else {
                Mat D = A;
                for (int i = 0; i < 3; ++i) D[i][i] += e2 * fak;
                Vec dq{};
                if (!solve3(D, g, dq)) break;
                q = {p[0] + dq[0] / sp[0], p[1] + dq[1] / sp[1], p[2] + dq[2] / sp[2]};
            }
            Run next = run(q);
            if (mismatch2(next) < e2) {
                p = q;
                cur = next;
                accepted = true;
                break;
            }
            if (cur.norm <= tight) break;  // at rounding level: no step reduces it further
            fak *= 32.0;
            length *= 0.5;
        }
        if (cur.norm <= tight) ++polish;
        if (!accepted && !refine()) break;
    }
    refine();
    r.residual = cur.norm;
    if (!(cur.norm <= 1e-10)) {
        r.message = "the clamp-load solve found no bending line that ends in the second clamp (mismatch " +
                    std::to_string(cur.norm) + ")";
        return r;
    }
    r.p = p;
    r.conjugate = cur.conjugate;
    {
        Mat inv{};  // [column][row]
        for (int j = 0; j < 3; ++j) {
            Vec e{};
            e[j] = 1.0;
            if (!solve3(cur.J, e, inv[j])) inv[j] = {INFINITY, INFINITY, INFINITY};
        }
        double norm = 0.0, inverse = 0.0;
        for (int i = 0; i < 3; ++i) {
            norm = std::max(norm, std::fabs(cur.J[i][0]) + std::fabs(cur.J[i][1]) + std::fabs(cur.J[i][2]));
            inverse = std::max(inverse, std::fabs(inv[0][i]) + std::fabs(inv[1][i]) + std::fabs(inv[2][i]));
        }
        r.condition = norm * inverse;
    }
    if (sc.levels < 3) {
        // Too coarse for the determinant near the first clamp: tested on the
        // same steps at order 6.
        D3 fx(p[0]), fy(p[1]), d(p[2]);
        fx.d[0] = 1.0;
        fy.d[1] = 1.0;
        d.d[2] = 1.0;
        integrate_checked(m.line, elastica::Scheme{sc.steps, 3}, {fx, fy, d}, false, r.conjugate);
        ++r.integrations;
    }

    // The path: J p_k = t_k - (what the lower coefficients give at order k).
    Vec p1{}, p2{};
    if (!solve3(cur.J, Vec{tj.x[1], tj.y[1], tj.w[1]}, p1)) {
        r.message = "the clamp-load Jacobian is singular";
        return r;
    }
    r.p1 = p1;
    const double scale = m.EI / m.L;
    auto dot = [](const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    r.tau[0] = cur.tau * scale;
    r.U[0] = cur.U * scale;
    r.tau[1] = dot(cur.dtau, p1) * scale;
    r.U[1] = dot(cur.dU, p1) * scale;
    r.jacobian = cur.J;
    r.dtau = cur.dtau;
    if (order >= 2) {
        using J2 = ad::Jet<2>;
        J2 f[3];
        for (int i = 0; i < 3; ++i) {
            f[i].a[0] = p[i];
            f[i].a[1] = p1[i];
        }
        const Load<J2> load{f[0], f[1], f[2]};
        const State<J2> z = with_layout<false>(m.line, [&](auto lay) {
            using L = decltype(lay);
            return full<L>(m.line, 1.0, elastica::integrate<L>(m.line, sc, load), load);
        });
        ++r.integrations;
        const Vec c{tj.x[2] - z[X].a[2], tj.y[2] - z[Y].a[2], tj.w[2] - clamped_angle(m.line, z).a[2]};
        if (!solve3(cur.J, c, p2)) {
            r.message = "the clamp-load Jacobian is singular";
            return r;
        }
        r.p2 = p2;
        // The torque's second coefficient is this line's (the path's p2
        // left out) and the load's gradient times p2; the potential's are
        // not made at this order.
        const J2 ta = torque(z, m.line, r1x, r1y, f[0], f[1]);
        r.tau[2] = 2.0 * (ta.a[2] + dot(cur.dtau, p2)) * scale;
        r.tau[3] = NAN;
        for (double& u : r.U) u = NAN;
    }
    r.ok = true;
    if (order >= 3 && !third_order(m, angle, sc, r)) r.ok = false;
    return r;
}

bool third_order(const Model& m, double angle, const elastica::Scheme& sc, Local& r) {
    using namespace elastica;
    using J3 = ad::Jet<3>;
    const TargetJet tj = target(m, angle);
    const double r1x = m.xu / m.L, r1y = m.yu / m.L;
    const double scale = m.EI / m.L;
    J3 f[3];
    for (int i = 0; i < 3; ++i) {
        f[i].a[0] = r.p[i];
        f[i].a[1] = r.p1[i];
        f[i].a[2] = r.p2[i];
    }
    const State<J3> z = integrate(m.line, sc, f[0], f[1], f[2]);
    ++r.integrations;
    const Vec c{tj.x[3] - z[X].a[3], tj.y[3] - z[Y].a[3], tj.w[3] - clamped_angle(m.line, z).a[3]};
    Vec p3{};
    if (!solve3(r.jacobian, c, p3)) {
        r.message = "the clamp-load Jacobian is singular";
        return false;
    }
    const J3 ta = torque(z, m.line, r1x, r1y, f[0], f[1]);
    const J3 u = potential(z, m.line, r1x, r1y);
    // Coefficient k times k! is the k-th derivative.
    r.U[0] = u.a[0] * scale;
    r.tau[1] = ta.a[1] * scale;
    r.U[1] = u.a[1] * scale;
    r.tau[2] = 2.0 * ta.a[2] * scale;
    r.U[2] = 2.0 * u.a[2] * scale;
    r.tau[3] = 6.0 * (ta.a[3] + (r.dtau[0] * p3[0] + r.dtau[1] * p3[1] + r.dtau[2] * p3[2])) * scale;
    // The solve's integrations carry no energy at this order: U[3]
    // would need its derivatives in the load.
    r.U[3] = NAN;
    return true;
}

}  // namespace quelvint::physical::detail

namespace quelvint::physical {

double CrossedFlexure::stiffness(bool plate) const {
    const double e = plate ? modulus / (1.0 - poisson * poisson) : modulus;
    const double i = width * thickness * thickness * thickness / 12.0;
    return strips * e * i / length;
}

// The strip clamped in the frame at x = 0, its other end in the boom turned
// by q about the crossing at x = c L: y(L) = (1 - c) L q, y'(L) = q.  The
// potential, the bending and the tension's work through the strip's
// shortening and the crossing's axial shift, int (E I y"^2 + P y'^2)/2 -
// P (1 - c) L q^2/2, is least on the beam-column's E I y"" = P y", and
// twice it over q^2 is the stiffness.
double CrossedFlexure::strip_stiffness(bool plate, double tension) const {
    const double e = plate ? modulus / (1.0 - poisson * poisson) : modulus;
    const double ei = e * width * thickness * thickness * thickness / 12.0;
    const double tau = tension * length * length / ei;
    const double q = crossing * crossing - crossing;  // c^2 - c
    double k;
    if (std::fabs(tau) < 1e-2) {
        // The series in tau to tau^4 (the closed form cancels to 1e-16/tau^2).
        k = 4.0 * (3.0 * q + 1.0) +
            tau * (2.0 * (9.0 * q + 1.0) / 15.0 +
                   tau * (-(9.0 * q + 11.0) / 6300.0 +
                          tau * ((3.0 * q + 7.0) / 189000.0 + tau * (-(111.0 * q + 509.0) / 582120000.0))));
    } else if (tau > 0.0) {
        const double t = std::sqrt(tau), sh = std::sinh(t), ch = std::cosh(t);
        k = t * (q * t * t * sh + t * ch - sh) / (t * sh - 2.0 * ch + 2.0);
    } else {
        const double t = std::sqrt(-tau), sn = std::sin(t), co = std::cos(t);
        if (!(t < 2.0 * std::numbers::pi)) return NAN;  // buckled
        k = t * (q * t * t * sn - t * co + sn) / (2.0 - 2.0 * co - t * sn);
    }
    return k * ei / length;
}

double CrossedFlexure::loaded_stiffness(bool plate, double fx, double fy, int* buckled) const {
    const double o = orientation * std::numbers::pi / 180.0, quarter = std::numbers::pi / 4.0;
    const int n[2] = {(strips + 1) / 2, strips / 2};
    double k = 0.0;
    for (int i = 0; i < 2; ++i) {
        if (n[i] == 0) continue;
        const double dir = o + (i == 0 ? quarter : -quarter);
        const double tension = (fx * std::cos(dir) + fy * std::sin(dir)) / n[i];
        const double ks = strip_stiffness(plate, tension);
        if (std::isnan(ks)) {
            if (buckled) *buckled = i;
            return NAN;
        }
        k += n[i] * ks;
    }
    return k;
}

}  // namespace quelvint::physical
