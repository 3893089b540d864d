#include "files/printable.hpp"

#include <cstdio>

namespace quelvint::files {
namespace {

void escape(std::string& out, const char* format, unsigned value) {
    char buf[12];
    std::snprintf(buf, sizeof buf, format, value);
    out += buf;
}

// The length of the UTF-8 sequence at the start of `s` (2 to 4), or 0 when
// it is not one: overlong forms, surrogates and code points beyond U+10FFFF
// are not.
std::size_t utf8_length(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(0);
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xbf;  // the allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf)
        n = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0) low = 0xa0;
        if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0) low = 0x90;
        if (c == 0xf4) high = 0x8f;
    }
    if (n == 0 || s.size() < n) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    return n;
}

// The code point of the valid UTF-8 sequence of n bytes at the start of s.
char32_t decoded(std::string_view s, std::size_t n) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    char32_t c = byte(0) & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (byte(i) & 0x3f);
    return c;
}

// The characters of no width that change how the text around them is
// shown: the format characters (Unicode's category Cf: the bidirectional
// embeddings, overrides and isolates that reorder a line, the zero-width
// spaces and joiners, the byte order mark, the invisible operators, the tag
// characters) and the line and paragraph separators.  A name holding one
// reads as another name.
bool reorders_or_hides(char32_t c) {
    struct Span {
        char32_t lo, hi;
    };
    static constexpr Span spans[] = {
        {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},   {0x070f, 0x070f},
        {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},   {0x200b, 0x200f},   {0x2028, 0x202e},
        {0x2060, 0x2064},   {0x2066, 0x206f},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
        {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
        {0xe0020, 0xe007f},
    };
    for (const Span& r : spans)
        if (c >= r.lo && c <= r.hi) return true;
    return false;
}

}  // namespace

std::string printable(std::string_view text, bool keep_line_ends) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && keep_line_ends) {
            out += '\n';
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            escape(out, "\\x%02x", c);
            ++i;
        } else if (c < 0x80) {
            out += text[i++];
        } else if (const std::size_t n = utf8_length(text.substr(i)); n == 0) {
            escape(out, "\\x%02x", c);
            ++i;
        } else if (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            // U+0080 to U+009F: the C1 controls, which some terminals obey
            // as they obey ESC and its sequences.
            escape(out, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else if (const char32_t u = decoded(text.substr(i), n); reorders_or_hides(u)) {
            escape(out, u > 0xffff ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(u));
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace quelvint::files
