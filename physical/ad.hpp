// Forward-mode derivatives for the bending-line integration: Dual<N>
// carries a value and its first derivatives in N directions (the clamp-load
// Jacobian), Jet<K> the Taylor coefficients to order K along one direction
// (the solution's path against the boom angle).  Only what the integration
// uses: sums, products, scaling, and the sine and cosine of one argument.
#pragma once

#include <array>
#include <cmath>

namespace quelvint::physical::ad {

inline double value(double x) { return x; }
inline void sincos(double x, double& s, double& c) {
    s = std::sin(x);
    c = std::cos(x);
}

template <int N>
struct Dual {
    double v = 0.0;
    std::array<double, N> d{};
    Dual() = default;
    Dual(double x) : v(x) {}  // NOLINT: a constant
    Dual& operator+=(const Dual& o) {
        v += o.v;
        for (int i = 0; i < N; ++i) d[i] += o.d[i];
        return *this;
    }
};
template <int N>
Dual<N> operator+(Dual<N> a, const Dual<N>& b) {
    return a += b;
}
template <int N>
Dual<N> operator-(Dual<N> a, const Dual<N>& b) {
    a.v -= b.v;
    for (int i = 0; i < N; ++i) a.d[i] -= b.d[i];
    return a;
}
template <int N>
Dual<N> operator-(Dual<N> a) {
    a.v = -a.v;
    for (int i = 0; i < N; ++i) a.d[i] = -a.d[i];
    return a;
}
template <int N>
Dual<N> operator*(const Dual<N>& a, const Dual<N>& b) {
    Dual<N> r;
    r.v = a.v * b.v;
    for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * b.v + a.v * b.d[i];
    return r;
}
template <int N>
Dual<N> operator*(double k, Dual<N> a) {
    a.v *= k;
    for (int i = 0; i < N; ++i) a.d[i] *= k;
    return a;
}
template <int N>
Dual<N> operator*(const Dual<N>& a, double k) {
    return k * a;
}
template <int N>
Dual<N> operator+(Dual<N> a, double k) {
    a.v += k;
    return a;
}
template <int N>
double value(const Dual<N>& a) {
    return a.v;
}
template <int N>
void sincos(const Dual<N>& x, Dual<N>& s, Dual<N>& c) {
    const double sv = std::sin(x.v), cv = std::cos(x.v);
    s.v = sv;
    c.v = cv;
    for (int i = 0; i < N; ++i) {
        s.d[i] = cv * x.d[i];
        c.d[i] = -sv * x.d[i];
    }
}

// Truncated Taylor series a[0] + a[1] t + ... + a[K] t^K.
template <int K>
struct Jet {
    std::array<double, K + 1> a{};
    Jet() = default;
    Jet(double x) { a[0] = x; }  // NOLINT: a constant
    Jet& operator+=(const Jet& o) {
        for (int i = 0; i <= K; ++i) a[i] += o.a[i];
        return *this;
    }
};
template <int K>
Jet<K> operator+(Jet<K> x, const Jet<K>& y) {
    return x += y;
}
template <int K>
Jet<K> operator-(Jet<K> x, const Jet<K>& y) {
    for (int i = 0; i <= K; ++i) x.a[i] -= y.a[i];
    return x;
}
template <int K>
Jet<K> operator-(Jet<K> x) {
    for (int i = 0; i <= K; ++i) x.a[i] = -x.a[i];
    return x;
}
template <int K>
Jet<K> operator*(const Jet<K>& x, const Jet<K>& y) {
    Jet<K> r;
    for (int i = 0; i <= K; ++i) {
        double s = 0.0;
        for (int j = 0; j <= i; ++j) s += x.a[j] * y.a[i - j];
        r.a[i] = s;
    }
    return r;
}
template <int K>
Jet<K> operator*(double k, Jet<K> x) {
    for (int i = 0; i <= K; ++i) x.a[i] *= k;
    return x;
}
template <int K>
Jet<K> operator*(const Jet<K>& x, double k) {
    return k * x;
}
template <int K>
Jet<K> operator+(Jet<K> x, double k) {
    x.a[0] += k;
    return x;
}
template <int K>
double value(const Jet<K>& x) {
    return x.a[0];
}
// s' = c u', c' = -s u' order by order: k s_k = sum_j j u_j c_(k-j).
template <int K>
void sincos(const Jet<K>& u, Jet<K>& s, Jet<K>& c) {
    s.a[0] = std::sin(u.a[0]);
    c.a[0] = std::cos(u.a[0]);
    for (int k = 1; k <= K; ++k) {
        double ss = 0.0, cc = 0.0;
        for (int j = 1; j <= k; ++j) {
            ss += j * u.a[j] * c.a[k - j];
            cc -= j * u.a[j] * s.a[k - j];
        }
        s.a[k] = ss / k;
        c.a[k] = cc / k;
    }
}

}  // namespace quelvint::physical::ad
