// The legacy line, both ways: read through the format engine's own
// "(i1,1x,15f5.3)" read, and written so that the same read gives back the
// values as closely as five columns allow.
#include "quelvint/quelvint.hpp"

#include "format/fields.hpp"
#include "format/record.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace quelvint {
namespace {

constexpr int field_width = 5;
constexpr int implied_decimals = 3;

// The name of the line's field `k` as the read counts it: the option, then
// the fifteen of the suspension.
std::string line_field_name(std::size_t k) {
    const SuspensionParameter* p = k == 0 ? nullptr : leaf_parameter(static_cast<int>(k) - 1);
    return p ? std::string(p->name) : "iopt";
}

// ---------------------------------------------------------------------------
// Writing one value.
//
// The reader takes, in five columns: an optional sign, digits with at most
// one point (without a point the last three digits are decimals), and an
// optional exponent, as E and a signed integer or as a bare sign and an
// integer.  Every such text has a last digit of some unit 10^q.  For each q
// near the value's own magnitude the integers N next to |value|/10^q are
// spelt in every layout that fits; the engine's reader decides what each
// text means, and the closest wins.  Among texts that read the same value the
// most legible one is kept: a plain decimal before one without its point,
// an exponent after both, and the shorter text before the longer.

enum class Layout {
    point = 0,           // "12.35", "0.05"
    point_no_zero = 1,   // ".0005": the 0 before the point had to go
    implied = 2,         // "12345" for 12.345
    exponent_point = 3,  // "2.1E6"
    exponent = 4,        // "21E8"
    bare_sign = 5,       // "21+8"
};

struct Candidate {
    std::string text;
    double reads = 0.0;
    Layout layout = Layout::point;
};

// Whether a is a better spelling of `value` than b.
bool better(const Candidate& a, const Candidate& b, double value) {
    const double da = std::fabs(a.reads - value), db = std::fabs(b.reads - value);
    if (da != db) return da < db;
    if (a.layout != b.layout) return a.layout < b.layout;
    return a.text.size() < b.text.size();
}

void consider(std::optional<Candidate>& best, std::string text, Layout layout, double value) {
    if (text.size() > static_cast<std::size_t>(field_width)) return;
    const std::optional<double> r = fieldio::get_fixed(text, implied_decimals);
    if (!r || !std::isfinite(*r)) return;
    Candidate c{std::move(text), *r, layout};
    if (!best || better(c, *best, value)) best = std::move(c);
}

// `digits` (no sign) with the point placed so that the last digit has unit
// 10^-decimals, decimals >= 0; the 0 before the point is written.
std::string with_point(const std::string& digits, int decimals) {
    std::string d = digits;
    if (static_cast<int>(d.size()) <= decimals) d.insert(0, static_cast<std::size_t>(decimals + 1) - d.size(), '0');
    d.insert(d.size() - static_cast<std::size_t>(decimals), 1, '.');
    return d;
}

void spell(std::optional<Candidate>& best, double value, long long n, int q) {
    const std::string sign = std::signbit(value) ? "-" : "";
    const std::string digits = std::to_string(n);
    if (digits.size() > static_cast<std::size_t>(field_width)) return;

    // Without an exponent.
    if (q <= 0) {
        const std::string plain = sign + with_point(digits, -q);
        consider(best, plain, Layout::point, value);
        if (plain.size() > static_cast<std::size_t>(field_width)) {
            const std::size_t zero = sign.size();
            if (plain.compare(zero, 2, "0.") == 0) {
                std::string shorter = plain;
                shorter.erase(zero, 1);
                consider(best, shorter, Layout::point_no_zero, value);
            }
        }
    } else {
        consider(best, sign + digits + std::string(static_cast<std::size_t>(q), '0') + ".", Layout::point, value);
    }
    if (q == -implied_decimals) consider(best, sign + digits, Layout::implied, value);

    // With an exponent: the mantissa without a point carries the three
    // implied decimals; with a point after k of its digits it means what it
    // says.
    const auto exponent_texts = [&](int x, std::string& e_form, std::string& bare) {
        e_form = "E" + std::to_string(x);
        bare = (x < 0 ? "-" : "+") + std::to_string(x < 0 ? -x : x);
    };
    std::string e_form, bare;
    exponent_texts(q + implied_decimals, e_form, bare);
    consider(best, sign + digits + e_form, Layout::exponent, value);
    consider(best, sign + digits + bare, Layout::bare_sign, value);
    for (std::size_t k = 1; k <= digits.size(); ++k) {
        const int x = q + static_cast<int>(digits.size() - k);
        exponent_texts(x, e_form, bare);
        const std::string mantissa = sign + digits.substr(0, k) + "." + digits.substr(k);
        consider(best, mantissa + e_form, Layout::exponent_point, value);
        consider(best, mantissa + bare, Layout::exponent_point, value);
    }
}

// The five columns that read back closest to `value` (right-aligned).
Candidate write_value(double value, std::string_view name) {
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string(name) + " is not finite: a leaf.in field cannot hold it");
    std::optional<Candidate> best;
    consider(best, "0.", Layout::point, value);
    const double a = std::fabs(value);
    if (a > 0.0) {
        const int e10 = static_cast<int>(std::floor(std::log10(a)));
        // The last written digit lies between 10^(e10-5) (five digits after
        // the first) and 10^(e10+1) (a rounding up to the next power).
        for (int q = e10 - 6; q <= e10 + 2; ++q) {
            const double scaled = a / std::pow(10.0, q);
            if (!(scaled < 1e6)) continue;
            const auto n0 = static_cast<long long>(std::floor(scaled));
            for (long long n = n0 - 1; n <= n0 + 2; ++n)
                if (n > 0) spell(best, value, n, q);
        }
    }
    Candidate c = std::move(*best);
    c.text.insert(0, static_cast<std::size_t>(field_width) - c.text.size(), ' ');
    return c;
}

}  // namespace

LeafLine from_leaf_line(std::string_view line) {
    // The line may come with its line end.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    static const fieldio::Format layout("(i1,1x,15f5.3)");
    LeafLine out{0, {}};
    Suspension& s = out.s;
    std::vector<fieldio::Target> targets{out.iopt};
    for (int k = 0; k < leaf_fields; ++k) targets.emplace_back(leaf_parameter(k)->ref(s));
    const fieldio::ReadResult r = fieldio::read(line, layout, targets);
    if (r.status != fieldio::ReadResult::Status::read) {
        std::string where = r.width == 1
                                ? "column " + std::to_string(r.column)
                                : "columns " + std::to_string(r.column) + "-" + std::to_string(r.column + r.width - 1);
        throw std::invalid_argument(where + " (" + line_field_name(r.field) + "): " + fieldio::quoted(r.raw) +
                                    " is not a number");
    }
    return out;
}

std::string to_leaf_line(const Suspension& s, int iopt, std::vector<Rounding>* roundings) {
    if (iopt < 0 || iopt > 9) throw std::invalid_argument("option " + std::to_string(iopt) + " does not fit column 1");
    std::string line = std::to_string(iopt) + " ";
    for (const std::string_view name : field_names) {
        const double v = *field(s, name);
        const Candidate c = write_value(v, name);
        line += c.text;
        if (roundings && c.reads != v) roundings->push_back({name, v, c.reads});
    }
    return line;
}

}  // namespace quelvint
