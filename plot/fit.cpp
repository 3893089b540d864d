#include "plot/parts.hpp"
#include "quelvint/units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace quelvint::plot {

void avoid_line(Labels& labels, const View& v, const std::vector<Point>& pts, double half_width, double weight) {
    for (std::size_t i = 1; i < pts.size(); ++i) labels.avoid(v.at(pts[i - 1]), v.at(pts[i]), half_width, weight);
}

void arrow(Elements& w, Point from, Point to, std::string_view cls, std::string_view colour, bool both) {
    const double dx = to.x - from.x, dy = to.y - from.y, len = std::hypot(dx, dy);
    if (!(len > 0.0)) return;
    const double ux = dx / len, uy = dy / len;
    constexpr double head = 9.0, half = 4.0;
    auto head_at = [&](Point tip, double sx, double sy) {
        const Point base{tip.x - sx * head, tip.y - sy * head};
        w.polygon({tip, {base.x - sy * half, base.y + sx * half}, {base.x + sy * half, base.y - sx * half}},
                  "fill=\"" + std::string(colour) + "\"");
    };
    // The line stops short of the heads, whose points are the ends.
    const Point a = both ? Point{from.x + ux * head * 0.8, from.y + uy * head * 0.8} : from;
    const Point b{to.x - ux * head * 0.8, to.y - uy * head * 0.8};
    w.raw("<g class=\"" + std::string(cls) + "\">\n");
    w.line(a, b, "class=\"" + std::string(cls) + "-line\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\"");
    head_at(to, ux, uy);
    if (both) head_at(from, -ux, -uy);
    w.raw("</g>\n");
}

Fit fit(std::vector<Mark> marks) {
    std::erase_if(marks, [](const Mark& m) { return !finite(m.cm) || !std::isfinite(m.dx) || !std::isfinite(m.dy); });
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const Mark& m : marks)
        x0 = std::min(x0, m.cm.x), x1 = std::max(x1, m.cm.x), y0 = std::min(y0, m.cm.y), y1 = std::max(y1, m.cm.y);
    // Points so far apart that their span overflows give no scale: then the
    // surroundings of the hinge, and whatever lands beyond the doubles is
    // left out as not finite.
    if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) {
        marks = {{{0.0, 0.0}, -hinge_r, -hinge_r}, {{0.0, 0.0}, hinge_r, hinge_r}};
        x0 = x1 = y0 = y1 = 0.0;
    }
    // Extent in px at scale s, across and down.
    auto extent = [&](double s, bool across) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const Mark& m : marks) {
            const double c = across ? s * m.cm.x + m.dx : -s * m.cm.y + m.dy;
            lo = std::min(lo, c), hi = std::max(hi, c);
        }
        return std::pair{lo, hi};
    };
    // The largest scale whose extent fits `room`.  The extent is convex in
    // the scale and fits at 0 (the fixed symbols alone), so the scales that
    // fit are an interval from 0; between (room - d)/span and (room + d)/span,
    // d the spread of the fixed offsets, lies its end.
    auto largest = [&](double span, double room, bool across) {
        const auto [lo0, hi0] = extent(0.0, across);
        const double d = hi0 - lo0;
        if (!(span > 0.0)) return most_scale;
        double a = std::max(0.0, (room - d) / span), b = (room + d) / span;
        if (!(b > 0.0)) return 0.0;
        for (int i = 0; i < 50 && a < b; ++i) {
            const double m = (a + b) / 2.0;
            const auto [lo, hi] = extent(m, across);
            (hi - lo <= room ? a : b) = m;
        }
        return std::min(a, most_scale);
    };
    const double room_h = area_h_most - 2.0 * label_room;
    double s = std::min(largest(x1 - x0, area_w - 2.0 * side_room, true), largest(y1 - y0, room_h, false));
    if (!(s > 0.0) || !std::isfinite(s)) s = most_scale;
    const auto [xl, xh] = extent(s, true);
    const auto [yl, yh] = extent(s, false);
    Fit f;
    f.view.scale = s;
    f.view.tx = area_x + (area_w - (xh - xl)) / 2.0 - xl;
    const double content = yh - yl;
    f.height = std::max(content + 2.0 * label_room, area_h_least);
    f.view.ty = area_y + (f.height - content) / 2.0 - yl;
    if (!std::isfinite(f.view.tx) || !std::isfinite(f.view.ty))
        f.view = {most_scale, area_x + area_w / 2.0, area_y + f.height / 2.0};
    return f;
}

double scale_bar(double most) {
    const double p = std::pow(10.0, std::floor(std::log10(most)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= most) return m * p;
    return p;
}

std::string length_text(double cm) {
    char buf[32];
    if (cm < 1.0)
        std::snprintf(buf, sizeof buf, "%g mm", units::cm_to_mm(cm));
    else
        std::snprintf(buf, sizeof buf, "%g cm", cm);
    return buf;
}

}  // namespace quelvint::plot
