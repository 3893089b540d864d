/*
 * Builds SVG markup by appending text to `out`, one complete element per call. Each shape passes
 * its coordinates to drawable before it writes anything, so a rejected shape leaves no partial tag
 * and only sets `skipped`. Accepted coordinates are formatted by num with the writer's digits.
 * Label content goes through escaped, while style and id are inserted as given and must already be
 * valid attribute text.
 */
#include "drawing/svg.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace quelvint::drawing {

bool finite(XY p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::string number(double v, int digits) {
    if (!std::isfinite(v)) return "0";
    char buf[48];
    // `digits` counts significant digits, and %g drops trailing zeros: at 9, 0.1 + 0.2 gives
    // "0.3".
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

std::string escaped(std::string_view s) {
    std::string e;
    e.reserve(s.size());
    // One pass over the input, so the & of an entity just written is not escaped again: "a<b & c"
    // becomes "a&lt;b &amp; c".
    for (const char c : s) {
        switch (c) {
            case '<':
                e += "&lt;";
                break;
            case '>':
                e += "&gt;";
                break;
            case '&':
                e += "&amp;";
                break;
            case '"':
                e += "&quot;";
                break;
            default:
                // Where plain char is signed, UTF-8 bytes from 0x80 up are negative; without the
                // cast they would pass for control characters.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    e += "\xEF\xBF\xBD";
                else
                    e += c;
        }
    }
    return e;
}

std::string document_start(std::string_view width, std::string_view height) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" baseProfile=\"full\" width=\"";
    s.append(width).append("\" height=\"").append(height).append("\" viewBox=\"0 0 ");
    // The view box repeats the width and height, so one drawing unit is one px.
    s.append(width).append(" ").append(height).append("\" font-family=\"sans-serif\"");
    return s;
}

bool Elements::drawable(std::initializer_list<double> values) {
    for (const double d : values)
        if (!std::isfinite(d)) {
            // Stays set through later good shapes, so one check at the end covers the whole
            // drawing.
            skipped = true;
            return false;
        }
    return true;
}

void Elements::line(XY a, XY b, std::string_view style) {
    if (!drawable({a.x, a.y, b.x, b.y})) return;
    out += "<line x1=\"" + num(a.x) + "\" y1=\"" + num(a.y) + "\" x2=\"" + num(b.x) + "\" y2=\"" + num(b.y) + "\" " +
           std::string(style) + "/>\n";
}

void Elements::circle(std::string_view id, double cx, double cy, double r, std::string_view style) {
    if (!drawable({cx, cy, r})) return;
    out += "<circle ";
    if (!id.empty()) out += "id=\"" + std::string(id) + "\" ";
    out += "cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" " + std::string(style) + "/>\n";
}

// Takes two opposite corners, (x0, y0) the upper left: a negative width or height is not valid in
// SVG.
void Elements::rect(double x0, double y0, double x1, double y1, std::string_view style) {
    if (!drawable({x0, y0, x1, y1})) return;
    out += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(x1 - x0) + "\" height=\"" + num(y1 - y0) +
           "\" " + std::string(style) + "/>\n";
}

void Elements::polygon(std::initializer_list<XY> pts, std::string_view style) {
    // Every point is checked before the tag is begun, so one bad point drops the whole figure.
    for (const XY q : pts)
        if (!drawable({q.x, q.y})) return;
    out += "<polygon points=\"";
    for (const XY q : pts) out += num(q.x) + "," + num(q.y) + " ";
    out += "\" " + std::string(style) + "/>\n";
}

void Elements::arc(XY c, double r, double a0, double a1, std::string_view style) {
    const double x0 = c.x + r * std::cos(a0), y0 = c.y + r * std::sin(a0);
    const double x1 = c.x + r * std::cos(a1), y1 = c.y + r * std::sin(a1);
    // Checking the computed ends also catches a centre or angle that is not finite, since it
    // carries through the sums and cosines.
    if (!drawable({x0, y0, x1, y1, r})) return;
    // SVG gets only the two ends and the radius, which fit several arcs; the flags pick one. From
    // 0 to 1.5 pi the span exceeds pi, so both are 1: the long way round, clockwise with y down. A
    // full turn has coinciding ends, which SVG does not draw; circle serves for that.
    const bool large = std::fabs(a1 - a0) > std::numbers::pi;
    const bool clockwise = a1 > a0;
    out += "<path fill=\"none\" d=\"M " + num(x0) + " " + num(y0) + " A " + num(r) + " " + num(r) + " 0 " +
           (large ? "1 " : "0 ") + (clockwise ? "1 " : "0 ") + num(x1) + " " + num(y1) + "\" " + std::string(style) +
           "/>\n";
}

// x and y give the baseline point; which part of the text sits at x depends on a text-anchor in
// `style`.
void Elements::text(double x, double y, std::string_view s, std::string_view style) {
    if (!drawable({x, y})) return;
    out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + std::string(style) + ">" + escaped(s) + "</text>\n";
}

}  // namespace quelvint::drawing
