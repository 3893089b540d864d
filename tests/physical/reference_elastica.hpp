// An independent solution of a leaf spring between two clamps, for the
// tests: the Kirchhoff rod in its own variables (the internal force n and
// moment m, n' = -f, m' = -(r' x n), EI (theta' - kappa0) = m), integrated
// with Boost.Odeint's adaptive Runge-Kutta-Fehlberg 7(8), the clamp load
// found by Newton's method on a central-difference Jacobian, and the
// stiffness taken as a five-point difference of the exact torque.  It shares
// no code with the model.
#pragma once

#include <quelvint/quelvint.hpp>

// Odeint's steppers copy members they have not yet filled.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/numeric/odeint.hpp>
#pragma GCC diagnostic pop

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace reference {

constexpr double deg = std::numbers::pi / 180.0;

struct Rod {
    double L = 0, EI = 0, kappa0 = 0, theta0 = 0;  // cm, kp*cm^2, 1/cm, rad
    double x1 = 0, y1 = 0;                         // first clamp, cm
    double fx = 0, fy = 0;                         // external load per length, kp/cm
    // Reissner's rod: the axial and shear stiffnesses, kp (0: inextensible,
    // unshearable), and I/A, cm^2, of the curved bar's coupling (0: none):
    // the centroid's strain (I/A) kappa0 m/EI and the curvature's
    // (I/A) kappa0 T/EI.
    double EA = 0, kGA = 0, curved = 0;
    // Each clamp's compliance as a rotational spring EI/clamp, cm (0: rigid).
    double clamp = 0;
};

// x, y, theta, nx, ny, m, energy, int x, int y; n is the force of the rest
// of the rod on the part up to s.
using State = std::array<double, 9>;

// The rod's rates: tension T = n . t, shear force V = n . (-sin, cos).
inline void rates(const Rod& r, const State& s, State& d) {
    const double c = std::cos(s[2]), sn = std::sin(s[2]);
    const double T = s[3] * c + s[4] * sn, V = -s[3] * sn + s[4] * c;
    const double eps = (r.EA > 0 ? T / r.EA : 0.0) + r.curved * r.kappa0 * s[5] / r.EI;
    const double gam = r.kGA > 0 ? V / r.kGA : 0.0;
    d[0] = (1 + eps) * c - gam * sn;
    d[1] = (1 + eps) * sn + gam * c;
    d[2] = r.kappa0 + s[5] / r.EI + r.curved * r.kappa0 * T / r.EI;
    d[3] = -r.fx;
    d[4] = -r.fy;
    // m' = -(r' x n).
    d[5] = -(d[0] * s[4] - d[1] * s[3]);
    d[6] = s[5] * s[5] / (2.0 * r.EI) + (r.EA > 0 ? T * T / (2.0 * r.EA) : 0.0) +
           (r.kGA > 0 ? V * V / (2.0 * r.kGA) : 0.0) + r.curved * r.kappa0 * s[5] * T / r.EI;
    d[7] = s[0];
    d[8] = s[1];
}

// The state at the first clamp: the rod's end turned by the clamp's spring.
inline State first(const Rod& r, double nx0, double ny0, double m0) {
    return {0, 0, r.theta0 + m0 * r.clamp / r.EI, nx0, ny0, m0, m0 * m0 * r.clamp / (2.0 * r.EI), 0, 0};
}

inline State shoot(const Rod& r, double nx0, double ny0, double m0) {
    using namespace boost::numeric::odeint;
    State z = first(r, nx0, ny0, m0);
    auto f = [&r](const State& s, State& d, double) { rates(r, s, d); };
    integrate_adaptive(make_controlled<runge_kutta_fehlberg78<State>>(1e-15, 1e-15), f, z, 0.0, r.L, r.L / 64);
    // The second clamp's spring: the angle it holds, and its energy.
    z[2] += z[5] * r.clamp / r.EI;
    z[6] += z[5] * z[5] * r.clamp / (2.0 * r.EI);
    return z;
}

// The line's points at n + 1 equal intervals of its length.
inline std::vector<std::array<double, 2>> shape(const Rod& r, double nx0, double ny0, double m0, int n) {
    using namespace boost::numeric::odeint;
    State z = first(r, nx0, ny0, m0);
    auto f = [&r](const State& s, State& d, double) { rates(r, s, d); };
    std::vector<std::array<double, 2>> out;
    integrate_const(make_controlled<runge_kutta_fehlberg78<State>>(1e-15, 1e-15), f, z, 0.0, r.L * (1 + 1e-14), r.L / n,
                    [&](const State& s, double) {
                        out.push_back({s[0], s[1]});
                    });
    out.resize(n + 1);
    return out;
}

struct Solution {
    double nx0 = 0, ny0 = 0, m0 = 0;
    State end{};
    double torque = 0;     // of the spring on the boom about the hinge, kp*cm
    double potential = 0;  // elastic energy and the load's potential, kp*cm
};

// The rod ending at (x2, y2) with the angle w2 (relative to nothing: the
// absolute angle), from the start (nx0, ny0, m0).
inline Solution solve(const Rod& r, double x2, double y2, double w2, std::array<double, 3> u) {
    auto residual = [&](const std::array<double, 3>& v) {
        const State e = shoot(r, v[0], v[1], v[2]);
        return std::array<double, 3>{(r.x1 + e[0] - x2) / r.L, (r.y1 + e[1] - y2) / r.L, e[2] - w2};
    };
    const double fs = r.EI / (r.L * r.L), ms = r.EI / r.L;
    const double scale[3] = {fs, fs, ms};
    for (int it = 0; it < 60; ++it) {
        const auto res = residual(u);
        const double norm = std::max({std::fabs(res[0]), std::fabs(res[1]), std::fabs(res[2])});
        if (norm < 1e-14) break;
        double J[3][3];
        for (int j = 0; j < 3; ++j) {
            auto a = u, b = u;
            const double h = 1e-6 * scale[j];
            a[j] += h;
            b[j] -= h;
            const auto ra = residual(a), rb = residual(b);
            for (int i = 0; i < 3; ++i) J[i][j] = (ra[i] - rb[i]) / (2 * h);
        }
        // Cramer's rule.
        auto det = [](double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double d = det(J);
        std::array<double, 3> step{};
        for (int j = 0; j < 3; ++j) {
            double A[3][3];
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) A[i][k] = (k == j) ? -res[i] : J[i][k];
            step[j] = det(A) / d;
        }
        double lam = 1.0;
        for (int h = 0; h < 30; ++h) {
            std::array<double, 3> t{u[0] + lam * step[0], u[1] + lam * step[1], u[2] + lam * step[2]};
            const auto rt = residual(t);
            if (std::max({std::fabs(rt[0]), std::fabs(rt[1]), std::fabs(rt[2])}) < norm || norm < 1e-12) {
                u = t;
                break;
            }
            lam /= 2;
        }
    }
    const auto res = residual(u);
    if (std::max({std::fabs(res[0]), std::fabs(res[1]), std::fabs(res[2])}) > 1e-11)
        throw std::runtime_error("reference shooting did not converge");
    Solution s{u[0], u[1], u[2], shoot(r, u[0], u[1], u[2]), 0, 0};
    const double xe = r.x1 + s.end[0], ye = r.y1 + s.end[1];
    // The boom receives -n(L) at the end and the moment -m(L).
    s.torque = -(xe * s.end[4] - ye * s.end[3]) - s.end[5];
    // The load f per length does work f . r: potential -f . (L r1 + int r).
    s.potential = s.end[6] - (r.fx * (r.L * r.x1 + s.end[7]) + r.fy * (r.L * r.y1 + s.end[8]));
    return s;
}

struct Figures {
    double mass = 0;                  // kp at the arm
    double stiffness = 0;             // kp*cm/rad
    double fr2 = 0;                   // 1/s^2
    double period = 0;                // s
    double nlin1 = 0;                 // d fr2 / dz along z = -arm * angle, the weight held, 1/(s^2 cm)
    double hinge_x = 0, hinge_y = 0;  // force of the hinge on the boom, kp
    double potential = 0;             // the spring's potential there (elastic, its own weight), kp*cm
};

// The suspension's small-amplitude figures with a point mass and, when
// spring_weight (kp) and spring_mass (kg) are given, the spring's own weight
// along -(sin ax, cos ax) and its kinetic energy as it moves with the boom;
// with the boom at rest turned by `angle` rad (the second clamp turned about
// the hinge, the weight's arm with it) and a hinge of stiffness `hinge`
// kp*cm/rad holding -hinge*angle there; the differences on the step h rad.
// The rod's strains and the clamps' compliance of Rod, for figures().
struct Strains {
    double EA = 0, kGA = 0, curved = 0, clamp = 0;
};

inline Figures figures(const quelvint::Suspension& s, double spring_weight = 0.0, double spring_mass = 0.0,
                       double g = 981.0, double angle = 0.0, double hinge = 0.0, double h = 2e-3,
                       const Strains& strains = {}) {
    Rod r;
    r.L = s.fl;
    r.EI = s.em * s.wi * s.th * s.th * s.th / 12.0;
    r.kappa0 = s.fk * deg / s.fl;
    r.theta0 = s.wu * deg;
    r.x1 = s.xu;
    r.y1 = s.yu;
    r.EA = strains.EA, r.kGA = strains.kGA, r.curved = strains.curved, r.clamp = strains.clamp;
    const double ax = s.ax * deg;
    r.fx = -spring_weight / s.fl * std::sin(ax);
    r.fy = -spring_weight / s.fl * std::cos(ax);
    const double ro = std::hypot(s.xo, s.yo), t0 = std::atan2(s.yo, s.xo);
    std::array<double, 3> u{-s.xki, -s.yki, -s.di};
    auto turned_to = [&](double b) {
        return solve(r, ro * std::cos(t0 + b), ro * std::sin(t0 + b), s.wo * deg + b, u);
    };
    auto at = [&](double a) { return turned_to(angle + a); };
    // Away from the centre, continued from the line half way there.
    if (angle != 0.0) {
        const Solution half = turned_to(angle / 2);
        u = {half.nx0, half.ny0, half.m0};
    }
    const Solution c = at(0.0);
    u = {c.nx0, c.ny0, c.m0};
    const Solution sp1 = at(h), sm1 = at(-h), sp2 = at(2 * h), sm2 = at(-2 * h);
    const double tp1 = sp1.torque, tm1 = sm1.torque, tp2 = sp2.torque, tm2 = sm2.torque;
    // The spring's inertia: the speed of each point per unit angular speed,
    // a five-point difference of the lines, its square over the length by Simpson.
    double spring_inertia = 0.0;
    if (spring_mass > 0.0) {
        const int n = 64;
        auto line = [&](const Solution& q) { return shape(r, q.nx0, q.ny0, q.m0, n); };
        const auto a1 = line(sp1), b1 = line(sm1), a2 = line(sp2), b2 = line(sm2);
        double sum = 0.0;
        for (int i = 0; i <= n; ++i) {
            double v2 = 0.0;
            for (int k = 0; k < 2; ++k) {
                const double v = (8.0 * (a1[i][k] - b1[i][k]) - (a2[i][k] - b2[i][k])) / (12.0 * h);
                v2 += v * v;
            }
            sum += (i == 0 || i == n ? 1.0 : (i % 2 ? 4.0 : 2.0)) * v2;
        }
        spring_inertia = spring_mass / s.fl * sum * (s.fl / n) / 3.0;
    }
    const double dtau = (8.0 * (tp1 - tm1) - (tp2 - tm2)) / (12.0 * h);
    Figures f;
    const double tx = ax + angle;
    f.mass = (c.torque - hinge * angle) / (s.mass_arm * std::cos(tx));
    f.stiffness = -dtau - f.mass * s.mass_arm * std::sin(tx) + hinge;
    f.potential = c.potential;
    // Inertia in kp*cm*s^2: the mass's W arm^2 / g, the spring's kg*cm^2 over standard gravity.
    const double I = f.mass * s.mass_arm * s.mass_arm / g + spring_inertia / 980.665;
    f.fr2 = f.stiffness / I / (4.0 * std::numbers::pi * std::numbers::pi);
    f.period = 1.0 / std::sqrt(f.fr2);
    // V''' = -tau'' - W arm cos(ax).
    const double d2tau = (-tp2 + 16.0 * tp1 - 30.0 * c.torque + 16.0 * tm1 - tm2) / (12.0 * h * h);
    const double V3 = -d2tau - f.mass * s.mass_arm * std::cos(tx);
    f.nlin1 = -V3 / I / (4.0 * std::numbers::pi * std::numbers::pi) / s.mass_arm;
    // The boom is pulled by the spring (-n(L)) and the weight: the hinge holds the rest.
    f.hinge_x = f.mass * std::sin(ax) + c.end[3];
    f.hinge_y = f.mass * std::cos(ax) + c.end[4];
    return f;
}

// The stability of a bending line with both ends clamped, by a separate
// route: the rod cut into n straight segments of angles theta_i, its
// energy sum EI/2 (theta_(i+1) - theta_i - kappa0 ds)^2 / ds (half
// segments at the clamps, whose angles are fixed), the end point held by
// multipliers (nx, ny).  Started from the continuous line of the load
// (nx0, ny0, m0), Newton's method finds the discrete equilibrium; its Morse
// index (the number of independent shape changes that keep the clamps and
// lower the energy) is the number of negative eigenvalues of the bordered
// Hessian [[H, G], [G', 0]] less two, counted by Sylvester's law from the
// pivots of the tridiagonal H and of the Schur complement -G' H^-1 G.
// 0: the line is an energy minimum with the boom held.
inline int morse_index(const Rod& r, double nx0, double ny0, double m0, int n = 600) {
    using namespace boost::numeric::odeint;
    const double h = r.L / n;
    std::vector<double> times;
    for (int i = 0; i < n; ++i) times.push_back((i + 0.5) * h);
    times.push_back(r.L);
    State z{0, 0, r.theta0, nx0, ny0, m0, 0, 0, 0};
    std::vector<double> th;
    double X = 0, Y = 0, w2 = 0;
    auto f = [&r](const State& s, State& d, double) {
        const double c = std::cos(s[2]), sn = std::sin(s[2]);
        d = {c, sn, r.kappa0 + s[5] / r.EI, 0, 0, -(c * s[4] - sn * s[3]), 0, 0, 0};
    };
    std::vector<double> at{0.0};
    at.insert(at.end(), times.begin(), times.end());
    integrate_times(make_controlled<runge_kutta_fehlberg78<State>>(1e-13, 1e-13), f, z, at.begin(), at.end(), h / 4,
                    [&](const State& s, double t) {
                        if (t == 0.0) return;
                        if (t < r.L - 1e-9 * h)
                            th.push_back(s[2]);
                        else
                            X = s[0], Y = s[1], w2 = s[2];
                    });
    const double k0h = r.kappa0 * h;
    // The gradient of the energy and its tridiagonal Hessian (diagonal a, off-diagonal b).
    auto spring = [&](int i) { return i == 0 || i == n ? 2.0 * r.EI / h : r.EI / h; };
    auto rest = [&](int i) { return i == 0 || i == n ? k0h / 2 : k0h; };
    auto angle = [&](int i) { return i == 0 ? r.theta0 : i == n + 1 ? w2 : th[i - 1]; };
    double nx = 0, ny = 0;
    std::vector<double> grad(n), a(n), b(n), gx(n), gy(n), d(n);
    auto assemble = [&]() {
        for (int i = 1; i <= n; ++i) {
            const double left = spring(i - 1) * (angle(i) - angle(i - 1) - rest(i - 1));
            const double right = spring(i) * (angle(i + 1) - angle(i) - rest(i));
            const double t = angle(i);
            grad[i - 1] = left - right + h * (nx * std::sin(t) - ny * std::cos(t));
            a[i - 1] = spring(i - 1) + spring(i) + h * (nx * std::cos(t) + ny * std::sin(t));
            b[i - 1] = -spring(i);  // H(i, i+1)
            gx[i - 1] = h * std::sin(t);
            gy[i - 1] = -h * std::cos(t);
        }
    };
    // Thomas's algorithm: H^-1 v, and the pivots in d.
    auto solve_h = [&](std::vector<double> v) {
        d[0] = a[0];
        for (int i = 1; i < n; ++i) {
            const double m = b[i - 1] / d[i - 1];
            d[i] = a[i] - m * b[i - 1];
            v[i] -= m * v[i - 1];
        }
        v[n - 1] /= d[n - 1];
        for (int i = n - 2; i >= 0; --i) v[i] = (v[i] - b[i] * v[i + 1]) / d[i];
        return v;
    };
    // The multipliers that best balance the continuous line's angles.
    assemble();
    {
        double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0;
        for (int i = 0; i < n; ++i) {
            const double g0 = grad[i];  // with nx = ny = 0
            sxx += gx[i] * gx[i], sxy += gx[i] * gy[i], syy += gy[i] * gy[i];
            sx -= gx[i] * g0, sy -= gy[i] * g0;
        }
        const double det = sxx * syy - sxy * sxy;
        nx = (sx * syy - sy * sxy) / det;
        ny = (sxx * sy - sxy * sx) / det;
    }
    for (int it = 0; it < 40; ++it) {
        assemble();
        double cx = -X, cy = -Y, norm = 0;
        for (int i = 0; i < n; ++i) cx += h * std::cos(th[i]), cy += h * std::sin(th[i]);
        for (int i = 0; i < n; ++i) norm = std::max(norm, std::fabs(grad[i]));
        if (norm < 1e-10 * r.EI / h && std::fabs(cx) + std::fabs(cy) < 1e-12 * r.L) break;
        // [[H, G], [G', 0]] (dt, dn) = -(grad, -c).
        std::vector<double> mg(n);
        for (int i = 0; i < n; ++i) mg[i] = -grad[i];
        const auto u = solve_h(mg), vx = solve_h(gx), vy = solve_h(gy);
        double s11 = 0, s12 = 0, s22 = 0, r1 = cx, r2 = cy;
        for (int i = 0; i < n; ++i) {
            s11 += gx[i] * vx[i], s12 += gx[i] * vy[i], s22 += gy[i] * vy[i];
            r1 -= gx[i] * u[i], r2 -= gy[i] * u[i];
        }
        // G' dt = c with dt = u - vx dnx - vy dny.
        const double det = s11 * s22 - s12 * s12;
        const double dnx = (-r1 * s22 + r2 * s12) / det, dny = (-r2 * s11 + r1 * s12) / det;
        for (int i = 0; i < n; ++i) th[i] += u[i] - vx[i] * dnx - vy[i] * dny;
        nx += dnx, ny += dny;
    }
    assemble();
    const auto vx = solve_h(gx), vy = solve_h(gy);
    int negative = 0;
    for (int i = 0; i < n; ++i) negative += d[i] < 0.0;
    double s11 = 0, s12 = 0, s22 = 0;
    for (int i = 0; i < n; ++i) s11 -= gx[i] * vx[i], s12 -= gx[i] * vy[i], s22 -= gy[i] * vy[i];
    const double sdet = s11 * s22 - s12 * s12, trace = s11 + s22;
    negative += sdet < 0.0 ? 1 : (trace < 0.0 ? 2 : 0);
    return negative - 2;
}

// The rod of a suspension's spring (massless).
inline Rod rod_of(const quelvint::Suspension& s) {
    Rod r;
    r.L = s.fl;
    r.EI = s.em * s.wi * s.th * s.th * s.th / 12.0;
    r.kappa0 = s.fk * deg / s.fl;
    r.theta0 = s.wu * deg;
    r.x1 = s.xu;
    r.y1 = s.yu;
    return r;
}

}  // namespace reference
