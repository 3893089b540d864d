// Fuzz target: every field the report writes, for any double, against a
// reference built another way: the exact decimal expansion printed by the C
// library, rounded by hand (half away from zero), then laid out.
#include "format/fields.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Field {
    char kind;  // 'f' fixed, 'd' exponent
    int w, d;
};

// The real fields of the program's formats.
const Field fields[] = {{'f', 4, 0}, {'f', 5, 1}, {'f', 5, 2},  {'f', 6, 0},  {'f', 7, 0}, {'f', 7, 3},
                        {'f', 8, 2}, {'f', 8, 3}, {'f', 10, 6}, {'f', 16, 3}, {'d', 10, 3}};

// |v| exactly: every double has at most 1074 decimals.
std::string exact(double a) {
    static char buf[1500];
    std::snprintf(buf, sizeof buf, "%.1100f", a);
    return buf;
}

// Adds one to the decimal digit string (no point), growing it on a carry out.
void bump(std::string& digits) {
    std::size_t p = digits.size();
    while (p > 0 && digits[p - 1] == '9') digits[--p] = '0';
    if (p == 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[p - 1];
}

std::string fit(const std::string& text, int w) {
    if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

std::string reference_fixed(double v, int w, int d) {
    if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(w), '*');
    const std::string e = exact(std::fabs(v));
    const std::size_t point = e.find('.');
    std::string ip = e.substr(0, point);
    const std::string fp = e.substr(point + 1);
    std::string digits = ip + fp.substr(0, static_cast<std::size_t>(d));
    if (fp[static_cast<std::size_t>(d)] >= '5') bump(digits);
    ip = digits.substr(0, digits.size() - static_cast<std::size_t>(d));
    const std::string frac = digits.substr(digits.size() - static_cast<std::size_t>(d));
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    const std::string sign = (std::signbit(v) && !zero) ? "-" : "";
    std::string text = sign + ip + "." + frac;
    if (static_cast<int>(text.size()) > w && ip == "0") text = sign + "." + frac;
    return fit(text, w);
}

std::string reference_exponent(double v, int w, int d) {
    if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(w), '*');
    std::string mant(static_cast<std::size_t>(d), '0');
    int expo = 0;
    if (v != 0.0) {
        const std::string e = exact(std::fabs(v));
        const std::size_t point = e.find('.');
        const std::string all = e.substr(0, point) + e.substr(point + 1);
        const std::size_t first = all.find_first_not_of('0');
        // value = 0.(all from first) * 10^(point - first)
        expo = static_cast<int>(point) - static_cast<int>(first);
        const std::string sig = all.substr(first) + std::string(static_cast<std::size_t>(d) + 1, '0');
        mant = sig.substr(0, static_cast<std::size_t>(d));
        if (sig[static_cast<std::size_t>(d)] >= '5') {
            bump(mant);
            if (mant.size() > static_cast<std::size_t>(d)) {
                mant.pop_back();
                ++expo;
            }
        }
    }
    char ex[16];
    if (std::abs(expo) <= 99)
        std::snprintf(ex, sizeof ex, "D%c%02d", expo < 0 ? '-' : '+', std::abs(expo));
    else
        std::snprintf(ex, sizeof ex, "%c%03d", expo < 0 ? '-' : '+', std::abs(expo));
    const std::string sign = (std::signbit(v) && v != 0.0) ? "-" : "";
    return fit(sign + "0." + mant + ex, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return -1;
    double v;
    std::memcpy(&v, data, sizeof v);
    // The same mantissa scaled into the range the report really prints, and
    // then cut to a few binary decimals: such values have short exact
    // expansions and meet the decimal ties.
    int e = 0;
    const double m = std::frexp(v, &e);
    const double scaled = std::ldexp(m, data[0] % 60 - 30);
    const int bits = size > sizeof v ? data[sizeof v] % 14 : 4;
    const double short_binary = std::ldexp(std::nearbyint(std::ldexp(scaled, bits)), -bits);
    for (const double x : {v, scaled, short_binary}) {
        for (const Field& f : fields) {
            std::string got;
            std::string want;
            if (f.kind == 'f') {
                quelvint::fieldio::put_fixed(got, x, f.w, f.d);
                want = reference_fixed(x, f.w, f.d);
            } else {
                quelvint::fieldio::put_exponent(got, x, f.w, f.d);
                want = reference_exponent(x, f.w, f.d);
            }
            if (got != want) {
                std::fprintf(stderr, "value %.17g in %c%d.%d: got \"%s\", want \"%s\"\n", x, f.kind, f.w, f.d,
                             got.c_str(), want.c_str());
                std::abort();
            }
        }
    }
    return 0;
}
