#include "drawing/ticks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quelvint::drawing {
namespace {

constexpr double largest = std::numeric_limits<double>::max();
// The least span of any axis, relative to its magnitude: some 4500 units
// of the last place, so that ticks between its ends differ in their labels.
constexpr double least_resolution = 1e-12;
// More ticks than this, or ticks past 2^52 steps from zero, come only from
// a range that does not follow the rule (a span below the resolution):
// none are drawn then.
constexpr double most_ticks = 1000.0;

double bounded(double v) { return std::clamp(v, -largest, largest); }

// 10^k, read from its text: correctly rounded, as the page's Number("1ek").
double power_of_ten(int k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "1e%d", k);
    return std::strtod(buf, nullptr);
}

// The k with 10^k <= x < 10^(k+1), for a positive finite x: log10 set
// right where it rounds across a power of ten.
int decade(double x) {
    int k = static_cast<int>(std::floor(std::log10(x)));
    if (power_of_ten(k) > x) --k;
    if (power_of_ten(k + 1) <= x) ++k;
    return k;
}

// The span, or twice the half span where hi - lo overflows.
double span_of(double lo, double hi) {
    const double s = hi - lo;
    return std::isfinite(s) ? s : largest;
}

// "1.50e+10" as "1.50e+10", "1.5e+05" as "1.5e+5": the exponent without
// leading zeros; zero as "0".
std::string exponent_text(double v, int digits) {
    if (v == 0.0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", std::clamp(digits, 1, 17) - 1, v);
    std::string s = buf;
    const std::size_t e = s.find('e');
    if (e == std::string::npos || e + 2 >= s.size()) return s;
    std::size_t first = e + 2;  // after the sign
    while (first + 1 < s.size() && s[first] == '0') s.erase(first, 1);
    return s;
}

std::string fixed_text(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The labels use fixed decimals up to nine of them and below 1e9.
bool fixed_form(int decimals, double biggest) { return decimals <= 9 && biggest < 1e9; }

}  // namespace

void Extent::add(double v) {
    if (!std::isfinite(v)) return;
    if (!seen) {
        lo = hi = v;
        seen = true;
        return;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

double Range::fraction(double v) const {
    const double s = hi - lo;
    if (std::isfinite(s)) return (v - lo) / s;
    return (v / 2.0 - lo / 2.0) / (hi / 2.0 - lo / 2.0);
}

Range spread(const Extent& e, double least_span) {
    if (!e.seen) return {0.0, 1.0};
    double lo = e.lo, hi = e.hi;
    if (lo == hi) {
        const double d = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.05;
        lo = bounded(lo - d);
        hi = bounded(hi + d);
    }
    const double need = std::max(least_span, least_resolution) * std::max(std::fabs(lo), std::fabs(hi));
    if (hi / 2.0 - lo / 2.0 < need / 2.0) {
        const double mid = lo / 2.0 + hi / 2.0;
        lo = bounded(mid - need / 2.0);
        hi = bounded(mid + need / 2.0);
    }
    if (!(lo < hi)) return {0.0, 1.0};  // not reached for finite values; a guard
    return {lo, hi};
}

Range margined(const Extent& e, double least_span) {
    const Range r = spread(e, least_span);
    const double d = (r.hi / 2.0 - r.lo / 2.0) / 10.0;
    return {bounded(r.lo - d), bounded(r.hi + d)};
}

std::vector<Tick> ticks(const Range& r, double count) {
    std::vector<Tick> out;
    if (!(r.lo < r.hi) || !std::isfinite(r.lo) || !std::isfinite(r.hi)) return out;
    const double raw = span_of(r.lo, r.hi) / std::max(1.0, count);
    if (!(raw > 0.0)) return out;
    if (!std::isfinite(raw)) return out;
    int k = decade(raw);
    const double p = power_of_ten(k);
    if (!(p > 0.0)) return out;
    const double f = raw / p;
    double m = f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0;
    double step = m * p;
    if (!std::isfinite(step)) step = p, m = 1.0;
    if (m == 10.0) step = power_of_ten(++k), m = 1.0;
    const double first = std::ceil(r.lo / step - 1e-9), last = std::floor(r.hi / step + 1e-9);
    // Steps beyond the 53 bits of the values' own digits count no further.
    if (!(std::fabs(first) < 0x1p52 && std::fabs(last) < 0x1p52) || last - first > most_ticks) return out;
    const int decimals = std::max(0, -k);
    double biggest = 0.0;
    for (double i = first; i <= last; i += 1.0) {
        const double v = i * step;
        if (!std::isfinite(v)) continue;
        out.push_back({v == 0.0 ? 0.0 : v, {}});
        biggest = std::max(biggest, std::fabs(v));
    }
    const bool fixed = fixed_form(decimals, biggest);
    // Exponent form: the digits from the largest tick's down to the step's.
    const int digits = biggest > 0.0 ? decade(biggest) - k + 1 : 1;
    for (Tick& t : out) t.label = fixed ? fixed_text(t.value, decimals) : exponent_text(t.value, digits);
    return out;
}

std::vector<Tick> log_ticks(const Range& r) {
    std::vector<Tick> out;
    if (!(r.lo > 0.0) || !(r.lo < r.hi) || !std::isfinite(r.hi)) return out;
    const int k0 = decade(r.lo), k1 = decade(r.hi);
    for (int k = k0; k <= k1; ++k) {
        const double p = power_of_ten(k);
        for (const double m : {1.0, 2.0, 5.0}) {
            const double v = m * p;
            if (!(v >= r.lo && v <= r.hi)) continue;
            const int decimals = std::max(0, -k);
            out.push_back({v, fixed_form(decimals, v) ? fixed_text(v, decimals) : exponent_text(v, 1)});
        }
    }
    return out;
}

}  // namespace quelvint::drawing
