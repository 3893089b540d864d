// The continuous bending line of a leaf spring between two clamps, in the
// spring's own units: arc length sigma = s/L from 0 to 1, positions over L,
// bending moment m = M*L/(E*I), loads f = F*L^2/(E*I), d = D*L/(E*I), and a
// load w = q*L^3/(E*I) distributed along the length (the spring's weight).
//
//   xi' = cos phi,  eta' = sin phi,  phi' = k0 + m,
//   m'  = cos phi (fy + wy sigma) - sin phi (fx + wx sigma),  m(0) = -d,
//
// with the first clamp's force (fx, fy) and moment d on the spring.  The
// moment is algebraic: the moment balance m' = gy xi' - gx eta' (g = f +
// w sigma, the internal force, for the inextensible rod and Reissner's
// alike) integrates to
//
//   m = -d + fy xi - fx eta + sigma (wy xi - wx eta) - (wy ax - wx ay),
//
// with ax, ay the area integrals of xi and eta, so that the integrated
// state is (xi, eta, phi) alone, the area integrals only under a
// distributed load (they also give its potential), and the elastic energy,
// the integral of m^2/2, only where it is asked for (Layout).  The rod
// with its own strains integrates m too (see Layout).
// The integration is Gragg's modified midpoint rule at 2, 4, ..., 2*levels
// substeps in each of `steps` equal steps, extrapolated to zero substep
// (Richardson in h^2, Neville's scheme, in place): order 2*levels, smooth
// in the load, and templated on the number type so that the same
// arithmetic yields exact derivatives of the discrete solution (ad.hpp).
#pragma once

#include "physical/ad.hpp"

#include <array>

namespace quelvint::physical::elastica {

struct Line {
    double phi0 = 0.0;  // angle at the first clamp, rad
    double k0 = 0.0;    // unloaded turning over the whole length, rad
    double wx = 0.0;    // distributed load, scaled as above
    double wy = 0.0;
    // The rod's own strains, scaled: the axial compliance E I/(E A L^2),
    // the shear compliance E I/(k G A L^2), and the curved bar's coupling
    // t^2/(12 L^2); each 0 when left out.
    double axial = 0.0;
    double shear = 0.0;
    double curved = 0.0;
    // The clamps' compliance, scaled: the spring's end turns from the
    // clamp's angle by clamp * m (the first clamp) or -clamp * m (the
    // second), a rotational spring E I/clamp_length with clamp =
    // clamp_length/L; 0 for rigid clamps.
    double clamp = 0.0;
    bool strains() const { return axial != 0.0 || shear != 0.0 || curved != 0.0; }
    bool loaded() const { return wx != 0.0 || wy != 0.0; }
};

struct Scheme {
    int steps = 8;
    int levels = 6;  // at most max_levels
};
inline constexpr int max_levels = 10;

// What the integrated state holds: xi, eta, phi, then the area integrals
// (with a distributed load), then the energy (when asked for).
// The rod with its own strains carries the moment as a state too: its
// lines (a flexure's strips, stiff along their length) carry axial loads
// so large that fy xi - fx eta cancels to far more than the integration's
// rounding.
template <bool Area, bool Energy, bool Moment = false>
struct Layout {
    static constexpr bool area = Area, energy = Energy, moment = Moment;
    static constexpr int m = 3;
    static constexpr int ax = Moment ? 4 : 3, ay = ax + 1;
    static constexpr int e = ax + (Area ? 2 : 0);
    static constexpr int n = e + (Energy ? 1 : 0);
};
enum Lean { LX = 0, LY, LPHI };
template <class T, class L>
using LeanState = std::array<T, L::n>;

// The clamp load the line is integrated for.
template <class T>
struct Load {
    T fx, fy, d;
};

// The bending moment at sigma from the state (above).
template <class L, class T>
T moment(const Line& l, double sig, const LeanState<T, L>& z, const Load<T>& f) {
    if constexpr (L::moment) {
        return z[L::m];
    } else {
        T m = (f.fy * z[LX] - f.fx * z[LY]) - f.d;
        if constexpr (L::area) m += sig * (l.wy * z[LX] - l.wx * z[LY]) - (l.wy * z[L::ax] - l.wx * z[L::ay]);
        return m;
    }
}

// Reissner's extensible, shearable, precurved rod: with the internal force
// g = f + w sigma of the first clamp's side, the tension t = -(g . tangent)
// and the shear force v = g . (sin phi, -cos phi), the axial strain e =
// axial t + curved k0 m, the shear strain gam = shear v and the curvature
// k0 + m + curved k0 t:
//   xi' = (1 + e) cos phi - gam sin phi,  eta' = (1 + e) sin phi + gam cos phi,
// (m' = gy xi' - gx eta' = gam t - (1 + e) v), the energy (m^2 + axial t^2
// + shear v^2)/2 + curved k0 m t.
template <class L, class T>
void rhs(const Line& l, double sig, const LeanState<T, L>& z, const Load<T>& f, LeanState<T, L>& r) {
    T s, c;
    ad::sincos(z[LPHI], s, c);
    const T m = moment<L>(l, sig, z, f);
    if (!l.strains()) {
        r[LX] = c;
        r[LY] = s;
        r[LPHI] = m + l.k0;
        if constexpr (L::energy) r[L::e] = 0.5 * (m * m);
        if constexpr (L::moment) r[L::m] = c * (f.fy + l.wy * sig) - s * (f.fx + l.wx * sig);
    } else {
        const T gx = f.fx + l.wx * sig, gy = f.fy + l.wy * sig;
        const T t = -(c * gx + s * gy);
        const T v = s * gx - c * gy;
        const T e = l.axial * t + l.curved * l.k0 * m;
        const T gam = l.shear * v;
        const T stretch = e + 1.0;
        r[LX] = stretch * c - gam * s;
        r[LY] = stretch * s + gam * c;
        r[LPHI] = (m + l.k0) + l.curved * l.k0 * t;
        if constexpr (L::moment) r[L::m] = gam * t - stretch * v;
        if constexpr (L::energy)
            r[L::e] = 0.5 * (m * m + l.axial * (t * t) + l.shear * (v * v)) + l.curved * l.k0 * (m * t);
    }
    if constexpr (L::area) {
        r[L::ax] = z[LX];
        r[L::ay] = z[LY];
    }
}

// The extrapolation's weights 1/((n_j/n_(j-k))^2 - 1), n_j = 2 (j + 1).
struct NevilleWeights {
    double w[max_levels][max_levels] = {};
    constexpr NevilleWeights() {
        for (int j = 0; j < max_levels; ++j)
            for (int k = 1; k <= j; ++k) {
                const double ratio = static_cast<double>(2 * (j + 1)) / (2 * (j - k + 1));
                w[j][k] = 1.0 / (ratio * ratio - 1.0);
            }
    }
};
inline constexpr NevilleWeights neville{};

// One step of length H from sig0, y in place; f0 is the slope at y, which
// every level's first substep shares.
template <class L, class T>
void step(const Line& l, LeanState<T, L>& y, const LeanState<T, L>& f0, double sig0, double H, int levels,
          const Load<T>& f) {
    constexpr int n = L::n;
    std::array<LeanState<T, L>, max_levels> tab;  // the tableau's last row, overwritten in place
    LeanState<T, L> a, b, g;
    for (int j = 0; j < levels; ++j) {
        const int sub = 2 * (j + 1);
        const double h = H / sub;
        LeanState<T, L>* z0 = &a;
        LeanState<T, L>* z1 = &b;
        for (int i = 0; i < n; ++i) {
            a[i] = y[i];
            b[i] = y[i] + h * f0[i];
        }
        for (int m = 1; m < sub; ++m) {
            rhs<L>(l, sig0 + m * h, *z1, f, g);
            for (int i = 0; i < n; ++i) (*z0)[i] += (2.0 * h) * g[i];
            LeanState<T, L>* t = z0;
            z0 = z1;
            z1 = t;
        }
        rhs<L>(l, sig0 + H, *z1, f, g);
        for (int i = 0; i < n; ++i) {
            T cur = 0.5 * (((*z1)[i] + (*z0)[i]) + h * g[i]);
            for (int k = 1; k <= j; ++k) {
                T next = cur + (cur - tab[k - 1][i]) * neville.w[j][k];
                tab[k - 1][i] = cur;
                cur = next;
            }
            tab[j][i] = cur;
        }
    }
    for (int i = 0; i < n; ++i) y[i] = tab[levels - 1][i];
}

// The same, its slope at y computed.
template <class L, class T>
void step(const Line& l, LeanState<T, L>& y, double sig0, double H, int levels, const Load<T>& f) {
    LeanState<T, L> f0;
    rhs<L>(l, sig0, y, f, f0);
    step<L>(l, y, f0, sig0, H, levels, f);
}

// The state at the first clamp; the spring's end turned from the clamp's
// angle by the compliance of the clamp (its energy rides in the energy).
template <class L, class T>
LeanState<T, L> start(const Line& l, const T& d) {
    LeanState<T, L> z{};
    z[LPHI] = l.clamp != 0.0 ? T(l.phi0) - l.clamp * d : T(l.phi0);
    if constexpr (L::moment) z[L::m] = -d;
    if constexpr (L::energy)
        if (l.clamp != 0.0) z[L::e] = 0.5 * l.clamp * (d * d);
    return z;
}

// The line from sigma = 0 to 1 for the load f, calling node(i, sigma, z)
// after each step.
template <class L, class T, class Node>
LeanState<T, L> integrate(const Line& l, const Scheme& sc, const Load<T>& f, Node&& node) {
    LeanState<T, L> z = start<L>(l, f.d);
    const double H = 1.0 / sc.steps;
    for (int i = 0; i < sc.steps; ++i) {
        step<L>(l, z, i * H, H, sc.levels, f);
        node(i, (i + 1) * H, z);
    }
    return z;
}
template <class L, class T>
LeanState<T, L> integrate(const Line& l, const Scheme& sc, const Load<T>& f) {
    return integrate<L>(l, sc, f, [](int, double, const LeanState<T, L>&) {});
}

// The layout for the line: the area integrals under a distributed load,
// the moment with the rod's strains.  Calls fn with a Layout object.
template <bool Energy, class Fn>
decltype(auto) with_layout(const Line& l, Fn&& fn) {
    if (l.strains()) {
        if (l.loaded()) return fn(Layout<true, Energy, true>{});
        return fn(Layout<false, Energy, true>{});
    }
    if (l.loaded()) return fn(Layout<true, Energy>{});
    return fn(Layout<false, Energy>{});
}

// The full state at the second clamp's end, for whoever wants every figure:
// xi, eta, phi, m, the area integrals and the energy.
enum Index { X = 0, Y, PHI, M, AX, AY, E, N };
template <class T>
using State = std::array<T, N>;

template <class L, class T>
State<T> full(const Line& l, double sig, const LeanState<T, L>& z, const Load<T>& f) {
    State<T> r{};
    r[X] = z[LX];
    r[Y] = z[LY];
    r[PHI] = z[LPHI];
    r[M] = moment<L>(l, sig, z, f);
    if constexpr (L::area) {
        r[AX] = z[L::ax];
        r[AY] = z[L::ay];
    }
    if constexpr (L::energy) r[E] = z[L::e];
    return r;
}

// The angle the second clamp holds: the spring's end angle and the turn of
// the clamp's compliance, phi(1) + clamp * m(1); and the energy with the
// compliance's at that clamp, clamp * m(1)^2 / 2 (the first clamp's rides
// in E).
template <class T>
T clamped_angle(const Line& l, const State<T>& z) {
    return l.clamp != 0.0 ? z[PHI] + l.clamp * z[M] : z[PHI];
}
template <class T>
T end_energy(const Line& l, const State<T>& z) {
    return l.clamp != 0.0 ? z[E] + 0.5 * l.clamp * (z[M] * z[M]) : z[E];
}

// The line from sigma = 0 to 1 for the load (fx, fy, d), every figure of
// its end (the energy included).
template <class T>
State<T> integrate(const Line& l, const Scheme& sc, const T& fx, const T& fy, const T& d) {
    const Load<T> f{fx, fy, d};
    return with_layout<true>(l, [&](auto lay) {
        using L = decltype(lay);
        return full<L>(l, 1.0, integrate<L>(l, sc, f), f);
    });
}

}  // namespace quelvint::physical::elastica
