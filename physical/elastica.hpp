// The continuous bending line of a leaf spring between two clamps, in the
// spring's own units: arc length sigma = s/L from 0 to 1, positions over L,
// bending moment m = M*L/(E*I), loads f = F*L^2/(E*I), d = D*L/(E*I), and a
// load w = q*L^3/(E*I) distributed along the length (the spring's weight).
//
//   xi' = cos phi,  eta' = sin phi,  phi' = k0 + m,
//   m'  = cos phi (fy + wy sigma) - sin phi (fx + wx sigma),  m(0) = -d,
//
// with the first clamp's force (fx, fy) and moment d on the spring; three
// quadratures ride along: the area integrals of xi and eta (the potential
// of the distributed load) and the elastic energy, the integral of m^2/2.
// The integration is Gragg's modified midpoint rule at 2, 4, ..., 2*levels
// substeps in each of `steps` equal steps, extrapolated to zero substep
// (Richardson in h^2, Neville's scheme): order 2*levels, smooth in the
// load, and templated on the number type so that the same arithmetic
// yields exact derivatives of the discrete solution (ad.hpp).
#pragma once

#include "physical/ad.hpp"

#include <array>
#include <utility>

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
};

struct Scheme {
    int steps = 8;
    int levels = 6;  // at most max_levels
};
inline constexpr int max_levels = 10;

enum Index { X = 0, Y, PHI, M, AX, AY, E, N };
template <class T>
using State = std::array<T, N>;

// Reissner's extensible, shearable, precurved rod: with the internal force
// g = f + w sigma of the first clamp's side, the tension t = -(g . tangent)
// and the shear force v = g . (sin phi, -cos phi) (m' = -v in the
// inextensible rod), the axial strain e = axial t + curved k0 m, the shear
// strain gam = shear v and the curvature k0 + m + curved k0 t:
//   xi' = (1 + e) cos phi - gam sin phi,  eta' = (1 + e) sin phi + gam cos phi,
//   m' = -(1 + e) v + gam t,
// the energy (m^2 + axial t^2 + shear v^2)/2 + curved k0 m t.
template <class T>
State<T> rhs_strained(const Line& l, double sig, const State<T>& z, const T& fx, const T& fy) {
    T s, c;
    ad::sincos(z[PHI], s, c);
    const T gx = fx + l.wx * sig, gy = fy + l.wy * sig;
    const T t = -(c * gx + s * gy);
    const T v = s * gx - c * gy;
    const T e = l.axial * t + l.curved * l.k0 * z[M];
    const T gam = l.shear * v;
    const T stretch = e + 1.0;
    State<T> r;
    r[X] = stretch * c - gam * s;
    r[Y] = stretch * s + gam * c;
    r[PHI] = (z[M] + l.k0) + l.curved * l.k0 * t;
    r[M] = gam * t - stretch * v;
    r[AX] = z[X];
    r[AY] = z[Y];
    r[E] = 0.5 * (z[M] * z[M] + l.axial * (t * t) + l.shear * (v * v)) + l.curved * l.k0 * (z[M] * t);
    return r;
}

template <class T>
State<T> rhs(const Line& l, double sig, const State<T>& z, const T& fx, const T& fy) {
    if (l.strains()) return rhs_strained(l, sig, z, fx, fy);
    T s, c;
    ad::sincos(z[PHI], s, c);
    State<T> r;
    r[X] = c;
    r[Y] = s;
    r[PHI] = z[M] + l.k0;
    r[M] = c * (fy + l.wy * sig) - s * (fx + l.wx * sig);
    r[AX] = z[X];
    r[AY] = z[Y];
    r[E] = 0.5 * (z[M] * z[M]);
    return r;
}

template <class T>
State<T> axpy(const State<T>& y, double h, const State<T>& f) {
    State<T> r;
    for (int i = 0; i < N; ++i) r[i] = y[i] + h * f[i];
    return r;
}

// One step of length H from sig0.
template <class T>
State<T> step(const Line& l, const State<T>& y, double sig0, double H, int levels, const T& fx, const T& fy) {
    std::array<State<T>, max_levels> prev, cur;
    for (int j = 0; j < levels; ++j) {
        const int n = 2 * (j + 1);
        const double h = H / n;
        State<T> z0 = y;
        State<T> z1 = axpy(z0, h, rhs(l, sig0, z0, fx, fy));
        for (int m = 1; m < n; ++m) {
            State<T> z2 = axpy(z0, 2.0 * h, rhs(l, sig0 + m * h, z1, fx, fy));
            z0 = std::move(z1);
            z1 = std::move(z2);
        }
        const State<T> f = rhs(l, sig0 + H, z1, fx, fy);
        for (int i = 0; i < N; ++i) cur[0][i] = 0.5 * ((z1[i] + z0[i]) + h * f[i]);
        for (int k = 1; k <= j; ++k) {
            const double ratio = static_cast<double>(n) / (2 * (j - k + 1));
            const double w = 1.0 / (ratio * ratio - 1.0);
            for (int i = 0; i < N; ++i) cur[k][i] = cur[k - 1][i] + (cur[k - 1][i] - prev[k - 1][i]) * w;
        }
        std::swap(prev, cur);
    }
    return prev[levels - 1];
}

// The state at the first clamp; the spring's end turned from the clamp's
// angle by the compliance of the clamp.
template <class T>
State<T> start(const Line& l, const T& d) {
    State<T> z{};
    z[PHI] = l.clamp != 0.0 ? T(l.phi0) - l.clamp * d : T(l.phi0);
    z[M] = -d;
    if (l.clamp != 0.0) z[E] = 0.5 * l.clamp * (d * d);
    return z;
}

// The angle the second clamp holds: the spring's end angle and the turn of
// the clamp's compliance, phi(1) + clamp * m(1); and the compliance's
// energy at that clamp, clamp * m(1)^2 / 2 (the first clamp's rides in E).
template <class T>
T clamped_angle(const Line& l, const State<T>& z) {
    return l.clamp != 0.0 ? z[PHI] + l.clamp * z[M] : z[PHI];
}
template <class T>
T end_energy(const Line& l, const State<T>& z) {
    return l.clamp != 0.0 ? z[E] + 0.5 * l.clamp * (z[M] * z[M]) : z[E];
}

// The line from sigma = 0 to 1 for the load (fx, fy, d).
template <class T>
State<T> integrate(const Line& l, const Scheme& sc, const T& fx, const T& fy, const T& d) {
    State<T> z = start(l, d);
    const double H = 1.0 / sc.steps;
    for (int i = 0; i < sc.steps; ++i) z = step(l, z, i * H, H, sc.levels, fx, fy);
    return z;
}

}  // namespace quelvint::physical::elastica
