// Whether a text is a well-formed SVG document whose geometry is all
// numbers: balanced elements, quoted attributes, entities only of XML's own,
// no control characters XML forbids, and every coordinate, size, point,
// path and transform number finite (SVG has no "inf" or "nan").  Read by
// plain search, for the tests and the fuzz targets alike.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::support {

namespace svg_check_detail {

// Serves both the text between tags and the attribute values. Only the five named entities pass,
// so a numeric reference such as &#10; is refused.
inline bool entities_ok(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        // Text between tags is cut off before the next <, so this can only catch one inside an
        // attribute value.
        if (s[i] == '<') return false;
        if (s[i] != '&') continue;
        const std::size_t end = s.find(';', i);
        if (end == std::string_view::npos) return false;
        const std::string_view name = s.substr(i + 1, end - i - 1);
        if (name != "lt" && name != "gt" && name != "amp" && name != "quot" && name != "apos") return false;
        // Resumes behind the semicolon, as the entity's name has been checked.
        i = end;
    }
    return true;
}

// Every number in a list of numbers, path commands or a transform: finite.
inline bool numbers_ok(std::string_view v) {
    // The scan below starts a number only at a digit, sign or point and would step over a bare
    // "nan" as if it were path letters, so the words are searched for first, in any case.
    std::string lower(v);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("inf") != std::string::npos || lower.find("nan") != std::string::npos) return false;
    // strtod needs a terminated string, which a view does not promise.
    const std::string text(v);
    const char* p = text.c_str();
    while (*p) {
        if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            // strtod stops where the number ends, so "M10-5" gives 10 and then -5 without a
            // separator. A lone "-" consumes nothing and fails, and 1e999 overflows to infinity
            // and fails too.
            const double d = std::strtod(p, &end);
            if (end == p) return false;
            if (!std::isfinite(d)) return false;
            p = end;
        } else {
            ++p;
        }
    }
    return true;
}

// Unlike numbers_ok, the whole text must be one number: "12" passes, "12px" leaves "px" unread and
// fails.
inline bool is_number(std::string_view v) {
    if (v.empty()) return false;
    const std::string text(v);
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(d);
}

}  // namespace svg_check_detail

// The first fault found, or empty when there is none.
inline std::string svg_fault(std::string_view svg) {
    using namespace svg_check_detail;
    static const std::vector<std::string_view> single = {"x",  "y",  "x1", "y1",    "x2",     "y2",
                                                         "cx", "cy", "r",  "width", "height", "stroke-width"};
    static const std::vector<std::string_view> lists = {"points", "d", "transform", "viewBox"};
    // Where the unread text begins: just behind the last tag, or behind the XML declaration.
    std::size_t at = 0;
    if (svg.substr(0, 5) == "<?xml") {
        at = svg.find("?>");
        if (at == std::string_view::npos) return "an unfinished XML declaration";
        at += 2;
    }
    // Names of the elements still open, innermost last; an end tag must match the last one.
    std::vector<std::string> open;
    int roots = 0;
    while (true) {
        const std::size_t lt = svg.find('<', at);
        const std::string_view between =
            svg.substr(at, lt == std::string_view::npos ? std::string_view::npos : lt - at);
        // Checked before the loop can end, so that the text behind the last tag is covered as
        // well.
        if (!entities_ok(between)) return "a text with a bare <, & or a control character near " + std::to_string(at);
        if (open.empty() && between.find_first_not_of(" \t\r\n") != std::string_view::npos)
            return "text outside the root element";
        if (lt == std::string_view::npos) break;
        std::size_t i = lt + 1;
        if (svg.substr(i, 1) == "/") {
            const std::size_t gt = svg.find('>', i);
            if (gt == std::string_view::npos) return "an unfinished end tag";
            const std::string name(svg.substr(i + 1, gt - i - 1));
            if (open.empty() || open.back() != name) return "an end tag </" + name + "> that closes nothing open";
            open.pop_back();
            at = gt + 1;
            continue;
        }
        // Names are letters, digits and hyphens. A comment or a DOCTYPE starts with "!", gives an
        // empty name and is refused.
        std::size_t name_end = i;
        while (name_end < svg.size() &&
               (std::isalnum(static_cast<unsigned char>(svg[name_end])) || svg[name_end] == '-'))
            ++name_end;
        const std::string name(svg.substr(i, name_end - i));
        if (name.empty()) return "a tag without a name near " + std::to_string(lt);
        // The count rises only when nothing is open, so it counts top-level elements: in
        // "<svg/><g/>" the second makes it 2.
        if (open.empty() && ++roots > 1) return "more than one root element";
        i = name_end;
        bool closed = false;
        while (true) {
            while (i < svg.size() && std::isspace(static_cast<unsigned char>(svg[i]))) ++i;
            if (i >= svg.size()) return "an unfinished tag <" + name;
            if (svg[i] == '>') break;
            if (svg.substr(i, 2) == "/>") {
                closed = true;
                // Steps from the slash to the >, so that both ways out of the loop leave i on the
                // > and the search resumes one behind it.
                ++i;
                break;
            }
            const std::size_t eq = svg.find('=', i);
            if (eq == std::string_view::npos || svg.substr(eq + 1, 1) != "\"")
                return "an attribute without a quoted value in <" + name;
            const std::string_view attr = svg.substr(i, eq - i);
            // The value starts at eq + 2, past the equals sign and the opening quote.
            const std::size_t close = svg.find('"', eq + 2);
            if (close == std::string_view::npos) return "an unfinished attribute value in <" + name;
            const std::string_view value = svg.substr(eq + 2, close - eq - 2);
            // This must come before the number checks: it refuses NUL characters, at which their C
            // strings would end early.
            if (!entities_ok(value)) return "an attribute value with a bare <, & or a control character in <" + name;
            for (const std::string_view s : single)
                if (attr == s && value != "100%" && !is_number(value))
                    return "<" + name + " " + std::string(attr) + "=\"" + std::string(value) + "\">: not a number";
            for (const std::string_view s : lists)
                if (attr == s && !numbers_ok(value))
                    return "<" + name + " " + std::string(attr) + "=\"" + std::string(value) + "\">: not numbers";
            i = close + 1;
        }
        if (!closed) open.push_back(name);
        at = i + 1;
    }
    if (!open.empty()) return "<" + open.back() + "> is not closed";
    // Reached with zero roots for an empty or blank text; a second root has already returned
    // above.
    if (roots != 1) return "no root element";
    return {};
}

}  // namespace quelvint::support
