#include "physical/flexure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace quelvint::physical::detail {
namespace {

using Vec = std::array<double, 3>;

std::string figure(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// The strips, their stiffnesses and their scales.
struct Strips {
    const CrossedFlexure& f;
    double EI = 0.0;    // bending, kp*cm^2
    double EA = 0.0;    // axial, kp
    double unit = 0.0;  // E I/L^2, kp: the scaled load's unit of force
    int n[2] = {0, 0};
    double dir[2] = {0, 0};
};

// The strip of set i with the boom's reference point at (dx, dy): the frame
// end at -c L along the strip's direction, moved by -(dx, dy) (the model's
// origin is the boom's reference point), the boom end at (1 - c) L, both
// clamped along the strip; straight and unbent at the central position.
Model strip_model(const Strips& st, int i, double dx, double dy) {
    const CrossedFlexure& f = st.f;
    const double c = std::cos(st.dir[i]), s = std::sin(st.dir[i]), L = f.length;
    Model m;
    m.L = L;
    m.EI = st.EI;
    m.th = f.thickness;
    m.arm = 1.0;
    m.xu = -f.crossing * L * c - dx;
    m.yu = -f.crossing * L * s - dy;
    m.xo = (1.0 - f.crossing) * L * c;
    m.yo = (1.0 - f.crossing) * L * s;
    m.wo = st.dir[i];
    m.line.phi0 = st.dir[i];
    m.line.k0 = 0.0;
    m.line.axial = st.EI / (st.EA * L * L);
    return m;
}

// The strips solved with the boom turned by a and its reference point at
// (dx, dy): their force on the boom (the first clamps' force on each strip,
// the strip carrying no load of its own), their torque on it about the
// reference point, and both's derivatives along a with the shift held.
struct State {
    bool ok = false;
    std::string message;
    double S[2] = {0, 0};
    double T = 0.0;
    double dS[2] = {0, 0};
    double dT = 0.0;
    double tension[2] = {0, 0};
    std::array<Vec, 2> p1{};  // the strips' scaled loads' derivatives along a
};

State strips_at(const Strips& st, double a, double dx, double dy, std::array<Vec, 2>& start, const elastica::Scheme& sc,
                int max_newton, int& integrations) {
    State out;
    for (int i = 0; i < 2; ++i) {
        if (st.n[i] == 0) continue;
        const Model m = strip_model(st, i, dx, dy);
        // Newton's steps first: the strips are near straight and their start
        // near (damped least squares creeps along their stiff axial
        // direction); damped least squares where they fail.
        Local l = solve_local(m, a, start[i], sc, std::min(max_newton, 50), 1, Method::newton);
        integrations += l.integrations;
        if (!l.ok || !l.stable()) {
            const Local n = solve_local(m, a, start[i], sc, max_newton, 1, Method::damped);
            integrations += n.integrations;
            if (n.ok && (n.stable() || !l.ok)) l = n;
        }
        if (!l.ok || !l.stable()) {
            out.message =
                strip_name(i) + " of the crossed flexure has no stable line: " +
                (l.ok ? "it buckles (a conjugate point at " + figure(l.conjugate) + " of its length)" : l.message);
            return out;
        }
        out.p1[i] = l.p1;
        start[i] = l.p;
        const double c = std::cos(st.dir[i] + a), s = std::sin(st.dir[i] + a);
        for (int k = 0; k < 2; ++k) {
            out.S[k] += st.n[i] * l.p[k] * st.unit;
            out.dS[k] += st.n[i] * l.p1[k] * st.unit;
        }
        out.T += st.n[i] * l.tau[0];
        out.dT += st.n[i] * l.tau[1];
        // The frame clamp pulls the strip back along it under tension.
        out.tension[i] = -(l.p[0] * c + l.p[1] * s) * st.unit;
    }
    out.ok = true;
    return out;
}

bool solve2(const double J[2][2], const double r[2], double x[2]) {
    const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
    if (!(std::fabs(det) > 0.0)) return false;
    x[0] = (r[0] * J[1][1] - r[1] * J[0][1]) / det;
    x[1] = (J[0][0] * r[1] - J[1][0] * r[0]) / det;
    return std::isfinite(x[0]) && std::isfinite(x[1]);
}

// The pivot at a: the shift that balances the force, by Newton's method
// on the straight strips' axial stiffness (E A/L along each, which
// dominates the strips' response to a shift by (L/t)^2), and with
// `derivatives` the Jacobian of the strips' force and torque against the
// shift where it ends, by central differences.
struct Balanced {
    bool ok = false;
    std::string message;
    State at;
    double d[2] = {0, 0};
    double J[2][2] = {{0, 0}, {0, 0}};  // d S / d shift
    double JT[2] = {0, 0};              // d T / d shift
};

Balanced balance_shift(const Strips& st, double a, const double H[2], const double d0[2], std::array<Vec, 2>& start,
                       const elastica::Scheme& sc, int max_newton, bool derivatives, int& integrations,
                       const double (*J0)[2] = nullptr) {
    Balanced b;
    b.d[0] = d0[0], b.d[1] = d0[1];
    const double scale = std::hypot(H[0], H[1]) + st.f.strips * st.unit;
    // The force is resolved to the strips' end mismatch (some 1e-14 of
    // their length) times their axial stiffness.
    const double floor = 1e-12 * scale + 1e-13 * st.EA * st.f.strips;
    // The Jacobian given (the pivot's nearby), or the straight strips'.
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 2; ++k) {
            b.J[i][k] = 0.0;
            if (J0) {
                b.J[i][k] = J0[i][k];
                continue;
            }
            for (int j = 0; j < 2; ++j) {
                const double e[2] = {std::cos(st.dir[j] + a), std::sin(st.dir[j] + a)};
                b.J[i][k] -= st.n[j] * st.EA / st.f.length * e[i] * e[k];
            }
        }
    b.at = strips_at(st, a, b.d[0], b.d[1], start, sc, max_newton, integrations);
    if (!b.at.ok) return b.message = b.at.message, b;
    // Newton's steps on a Jacobian kept by Broyden's updates (a strip near
    // its buckling load, bowed by the turn, is far softer along its length
    // than E A/L), halved while a strip finds no line.
    for (int it = 0;; ++it) {
        const double r[2] = {b.at.S[0] - H[0], b.at.S[1] - H[1]};
        const double norm = std::hypot(r[0], r[1]);
        // At the force's resolution: further steps only stir its noise.
        if (norm <= floor) break;
        if (it == 40) return b.message = "the crossed flexure's strips found no balance of the boom", b;
        double dd[2];
        if (!solve2(b.J, r, dd)) return b.message = "the crossed flexure's strips hold no shift of the boom", b;
        State next;
        std::array<Vec, 2> s;
        // No step longer than a tenth of the strips' length.
        double length = std::min(1.0, 0.1 * st.f.length / std::hypot(dd[0], dd[1]));
        for (int half = 0; half < 12; ++half, length *= 0.5) {
            s = start;
            next = strips_at(st, a, b.d[0] - length * dd[0], b.d[1] - length * dd[1], s, sc, max_newton, integrations);
            if (next.ok) break;
        }
        if (!next.ok) return b.message = next.message, b;
        const double step[2] = {-length * dd[0], -length * dd[1]};
        const double dS[2] = {next.S[0] - b.at.S[0], next.S[1] - b.at.S[1]};
        const double step2 = step[0] * step[0] + step[1] * step[1];
        // A change of force within its noise would spoil the Jacobian.
        if (step2 > 0.0 && std::hypot(dS[0], dS[1]) > 10.0 * floor)
            for (int i = 0; i < 2; ++i) {
                const double miss = dS[i] - (b.J[i][0] * step[0] + b.J[i][1] * step[1]);
                for (int k = 0; k < 2; ++k) b.J[i][k] += miss * step[k] / step2;
            }
        b.d[0] += step[0], b.d[1] += step[1];
        b.at = next;
        start = s;
    }
    if (derivatives) {
        const double step = 1e-2 * scale * st.f.length / st.EA;
        for (int k = 0; k < 2; ++k) {
            State side[2];
            for (int j = 0; j < 2; ++j) {
                std::array<Vec, 2> s = start;
                const double h = j == 0 ? -step : step;
                side[j] = strips_at(st, a, b.d[0] + (k == 0 ? h : 0.0), b.d[1] + (k == 1 ? h : 0.0), s, sc, max_newton,
                                    integrations);
                if (!side[j].ok) return b.message = side[j].message, b;
            }
            for (int i = 0; i < 2; ++i) b.J[i][k] = (side[1].S[i] - side[0].S[i]) / (2.0 * step);
            b.JT[k] = (side[1].T - side[0].T) / (2.0 * step);
        }
    }
    b.ok = true;
    return b;
}

}  // namespace

double strip_direction(const CrossedFlexure& f, int set) {
    return (f.orientation + (set == 0 ? 45.0 : -45.0)) * (std::numbers::pi / 180.0);
}

std::string strip_name(int set) {
    return set == 0 ? "the strip at orientation + 45 degrees" : "the strip at orientation - 45 degrees";
}

Pivot solve_pivot(const CrossedFlexure& f, double modulus, double a, double hx, double hy, const elastica::Scheme& sc,
                  int max_newton, bool derivatives) {
    Pivot p;
    Strips st{f};
    st.EI = modulus * f.width * f.thickness * f.thickness * f.thickness / 12.0;
    st.EA = f.modulus * f.width * f.thickness;
    st.unit = st.EI / (f.length * f.length);
    for (int i = 0; i < 2; ++i) st.n[i] = strips_of_set(f, i), st.dir[i] = strip_direction(f, i);
    const double H[2] = {hx, hy};

    // The straight strips share the force as its components along them (the
    // two directions are at right angles): the tension of each, the stretch
    // it gives, and the buckling load none may reach.
    double d0[2] = {0, 0};
    std::array<Vec, 2> start{};
    const double buckling = 4.0 * std::numbers::pi * std::numbers::pi * st.unit;
    for (int i = 0; i < 2; ++i) {
        if (st.n[i] == 0) continue;
        const double c = std::cos(st.dir[i]), s = std::sin(st.dir[i]);
        const double P = -(H[0] * c + H[1] * s) / st.n[i];
        if (!(P > -buckling)) {
            p.message = strip_name(i) + " of the crossed flexure is loaded past its buckling load: " + figure(-P) +
                        " kp of compression against 4 pi^2 E I/L^2 = " + figure(buckling) + " kp";
            return p;
        }
        d0[0] += P * f.length / st.EA * c;
        d0[1] += P * f.length / st.EA * s;
        start[i] = {-P * c / st.unit, -P * s / st.unit, 0.0};
    }

    const Balanced b = balance_shift(st, a, H, d0, start, sc, max_newton, true, p.integrations);
    if (!b.ok) return p.message = b.message, p;
    // dT/da along the balance: the shift moves with a as J d' = -dS/da.
    double dd[2];
    const double rhs[2] = {-b.at.dS[0], -b.at.dS[1]};
    if (!solve2(b.J, rhs, dd)) return p.message = "the crossed flexure's strips hold no shift of the boom", p;
    const double dT = b.at.dT + b.JT[0] * dd[0] + b.JT[1] * dd[1];
    p.torque = b.at.T;
    p.stiffness = -dT;
    p.shift[0] = b.d[0], p.shift[1] = b.d[1];
    p.tension[0] = b.at.tension[0], p.tension[1] = b.at.tension[1];
    if (derivatives) {
        // The pivot at a +- h: the total torque's second and third
        // derivatives by differences (the shift's second-order motion, the
        // centre shift, enters them at the order of the stiffness itself).
        // The step shrinks as a strip nears its buckling load, where the
        // pivot's response grows nonlinear on the scale of 1 - P/P_cr.
        double margin = 1.0;
        for (int i = 0; i < 2; ++i)
            if (st.n[i] > 0) margin = std::min(margin, 1.0 + std::min(0.0, p.tension[i]) / buckling);
        const double h = 2e-3 * std::clamp(4.0 * margin, 0.05, 1.0);
        // At +-h and +-h/2: the differences at both steps, extrapolated
        // in h^2, and their change the estimate of their error.
        double T[2][2], d[2][2][2];
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < 2; ++k) {
                std::array<Vec, 2> s = start;
                const double at = a + (k == 0 ? -h : h) / (half ? 2.0 : 1.0);
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 3; ++j) s[i][j] += (at - a) * b.at.p1[i][j];
                const double guess[2] = {b.d[0] + (at - a) * dd[0], b.d[1] + (at - a) * dd[1]};
                const Balanced o = balance_shift(st, at, H, guess, s, sc, max_newton, false, p.integrations, b.J);
                if (!o.ok) return p.message = o.message, p;
                T[half][k] = o.at.T;
                d[half][k][0] = o.d[0], d[half][k][1] = o.d[1];
            }
        double third[2], fourth[2], shift2[2][2];
        for (int half = 0; half < 2; ++half) {
            const double step = h / (half ? 2.0 : 1.0);
            third[half] = -(T[half][1] - 2.0 * b.at.T + T[half][0]) / (step * step);
            fourth[half] = -3.0 * ((T[half][1] - T[half][0]) - 2.0 * step * dT) / (step * step * step);
            for (int k = 0; k < 2; ++k)
                shift2[half][k] = (d[half][1][k] - 2.0 * b.d[k] + d[half][0][k]) / (2.0 * step * step);
        }
        p.third = (4.0 * third[1] - third[0]) / 3.0;
        p.third_error = std::fabs(third[1] - third[0]) / 3.0;
        p.fourth = (4.0 * fourth[1] - fourth[0]) / 3.0;
        for (int k = 0; k < 2; ++k) p.shift2[k] = (4.0 * shift2[1][k] - shift2[0][k]) / 3.0;
    }
    p.ok = true;
    return p;
}

}  // namespace quelvint::physical::detail
