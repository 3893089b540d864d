#include "format/fields.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace quelvint::fieldio {
namespace {

void put_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

void put_right(std::string& out, std::string_view text, int w) {
    if (static_cast<int>(text.size()) > w) {
        put_stars(out, w);
        return;
    }
    out.append(static_cast<std::size_t>(w) - text.size(), ' ');
    out.append(text);
}

// Number of binary digits after the point in the exact value of a finite,
// non-negative double: its decimal expansion has exactly that many decimals.
int fraction_bits(double a) {
    if (a == 0.0) return 0;
    int e = 0;
    const double m = std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
    const auto bits = static_cast<std::uint64_t>(std::ldexp(m, 53));
    const int k = 53 - e - std::countr_zero(bits);
    return k > 0 ? k : 0;
}

// Adds one unit in the last digit of a string of digits and at most one
// point, carrying to the left; a carry out of the first digit prepends a 1.
void increment_digits(char* first, char*& last) {
    for (char* p = last; p != first;) {
        --p;
        if (*p == '.') continue;
        if (*p != '9') {
            ++*p;
            return;
        }
        *p = '0';
    }
    std::memmove(first + 1, first, static_cast<std::size_t>(last - first));
    *first = '1';
    ++last;
}

}  // namespace

void put_integer(std::string& out, long long value, int w) {
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    put_right(out, std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())), w);
}

void put_fixed(std::string& out, double value, int w, int d) {
    if (!std::isfinite(value)) {
        put_stars(out, w);
        return;
    }
    const bool negative = std::signbit(value);
    const double a = std::fabs(value);

    // Digits of |value| rounded to d decimals.  The exact expansion has k
    // decimals.  For k <= d nothing is rounded.  For k == d + 1 the value
    // lies exactly halfway (its last decimal is a 5): print it exactly and
    // round away from zero by hand.  For k > d + 1 a tie is impossible, so
    // the correctly rounded conversion to d decimals is the answer.
    // Either way the exact value is rounded once.
    // The buffer holds the integer digits of the largest double, d
    // decimals, the point, and two places more: a carry may grow the digits
    // by one, and d = 0 appends the point.
    constexpr int int_digits = std::numeric_limits<double>::max_exponent10 + 1;
    std::string buf(static_cast<std::size_t>(int_digits + (d > 0 ? d : 0) + 4), '\0');
    char* const first = buf.data();
    const int k = fraction_bits(a);
    const bool tie = (k == d + 1);
    const auto r = std::to_chars(first, first + buf.size() - 2, a, std::chars_format::fixed, tie ? d + 1 : d);
    if (r.ec != std::errc()) {  // cannot happen with the size above; never print a partial number
        put_stars(out, w);
        return;
    }
    char* last = r.ptr;
    if (tie) {
        --last;              // drop the final 5
        if (d == 0) --last;  // and the point before it
        increment_digits(first, last);
    }
    if (d == 0) *last++ = '.';

    bool all_zero = true;
    for (const char* p = first; p != last; ++p)
        if (*p >= '1' && *p <= '9') all_zero = false;

    std::string_view digits(first, static_cast<std::size_t>(last - first));
    const std::size_t sign = (negative && !all_zero) ? 1 : 0;
    if (digits.size() + sign > static_cast<std::size_t>(w) && digits.size() > 1 && digits[0] == '0' && digits[1] == '.')
        digits.remove_prefix(1);  // the 0 before the point goes only when it must
    if (digits.size() + sign > static_cast<std::size_t>(w)) {
        put_stars(out, w);
        return;
    }
    out.append(static_cast<std::size_t>(w) - digits.size() - sign, ' ');
    if (sign) out.push_back('-');
    out.append(digits);
}

void put_exponent(std::string& out, double value, int w, int d) {
    // Without a significant digit there is no mantissa to show.
    if (!std::isfinite(value) || d < 1) {
        put_stars(out, w);
        return;
    }
    const bool negative = std::signbit(value) && value != 0.0;
    const double a = std::fabs(value);

    std::string mantissa(static_cast<std::size_t>(d), '0');
    int exponent = 0;
    if (a != 0.0) {
        // A double has at most 767 significant decimals: 800 is its exact
        // expansion, which is then rounded once, by hand.
        std::array<char, 832> buf{};
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific, 800);
        if (r.ec != std::errc()) {
            put_stars(out, w);
            return;
        }
        const std::string_view text(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
        const std::size_t epos = text.find('e');
        int e10 = 0;
        std::from_chars(text.data() + epos + 1 + (text[epos + 1] == '+' ? 1 : 0), text.data() + text.size(), e10);
        std::string sig;
        for (std::size_t p = 0; p < epos; ++p)
            if (text[p] != '.') sig.push_back(text[p]);
        // a = 0.sig * 10^(e10 + 1)
        exponent = e10 + 1;
        mantissa = sig.substr(0, static_cast<std::size_t>(d));
        if (sig[static_cast<std::size_t>(d)] >= '5') {
            std::size_t p = mantissa.size();
            while (p > 0 && mantissa[p - 1] == '9') mantissa[--p] = '0';
            if (p == 0) {
                mantissa[0] = '1';  // 0.999.. rounds to 0.100 of the next power
                ++exponent;
            } else {
                ++mantissa[p - 1];
            }
        }
    }

    std::string text;
    if (negative) text.push_back('-');
    text += "0.";
    text += mantissa;
    const int mag = exponent < 0 ? -exponent : exponent;
    if (mag <= 99) text.push_back('D');
    text.push_back(exponent < 0 ? '-' : '+');
    std::array<char, 8> eb{};
    const auto er = std::to_chars(eb.data(), eb.data() + eb.size(), mag);
    const std::string_view edigits(eb.data(), static_cast<std::size_t>(er.ptr - eb.data()));
    if (edigits.size() < 2) text.push_back('0');
    text += edigits;
    put_right(out, text, w);
}

namespace {

// The field without its blanks.
std::string squeeze(std::string_view field) {
    std::string s;
    s.reserve(field.size());
    for (char c : field)
        if (c != ' ') s.push_back(c);
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int> get_integer(std::string_view field) {
    const std::string s = squeeze(field);
    if (s.empty()) return 0;
    std::size_t p = 0;
    bool negative = false;
    if (s[p] == '+' || s[p] == '-') negative = (s[p++] == '-');
    if (p == s.size()) return std::nullopt;
    long long v = 0;
    for (; p < s.size(); ++p) {
        if (!is_digit(s[p])) return std::nullopt;
        v = v * 10 + (s[p] - '0');
        if (v > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return static_cast<int>(negative ? -v : v);
}

std::optional<double> get_fixed(std::string_view field, int d) {
    const std::string s = squeeze(field);
    if (s.empty()) return 0.0;
    std::size_t p = 0;
    bool negative = false;
    if (s[p] == '+' || s[p] == '-') negative = (s[p++] == '-');

    std::string digits;
    bool point = false;
    int decimals = 0;
    for (; p < s.size(); ++p) {
        if (is_digit(s[p])) {
            digits.push_back(s[p]);
            if (point) ++decimals;
        } else if (s[p] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;

    long long exponent = 0;
    if (p < s.size()) {
        const char c = s[p];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd')
            ++p;
        else if (c != '+' && c != '-')
            return std::nullopt;
        bool eneg = false;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) eneg = (s[p++] == '-');
        if (p == s.size()) return std::nullopt;
        for (; p < s.size(); ++p) {
            if (!is_digit(s[p])) return std::nullopt;
            if (exponent < 100000) exponent = exponent * 10 + (s[p] - '0');
        }
        if (eneg) exponent = -exponent;
    }
    // Without a point the last d digits are the fraction.
    exponent -= point ? decimals : d;

    const std::size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) return negative ? -0.0 : 0.0;

    std::string dec = digits.substr(lead);
    const auto magnitude = static_cast<long long>(dec.size()) + exponent;  // value < 10^magnitude
    dec += 'e';
    dec += std::to_string(exponent);
    double v = 0.0;
    const auto r = std::from_chars(dec.data(), dec.data() + dec.size(), v);
    if (r.ec == std::errc::result_out_of_range) v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -v : v;
}

}  // namespace quelvint::fieldio
