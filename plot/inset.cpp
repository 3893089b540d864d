/*
 * Draws two small boxes, each with its own scale and a scale bar below: the path of the first
 * clamp during a search, and the hinge enlarged. Both work out a scale from the geometry, set up a
 * View from cm to px, and send shapes to the Elements passed in. The path is scaled to fit its box
 * whole, while the hinge view is centred on the axis and cuts off whatever runs past the edge.
 * Later shapes cover earlier ones, so the order of the calls matters.
 */
#include "plot/parts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace quelvint::plot {

// The first clamp at each pass, from the start to the end, in a box of its
// own with its own scale.
void draw_inset(Elements& w, const SearchTrace& t, Point corner) {
    const Box frame{corner.x, corner.y, corner.x + inset_w, corner.y + inset_h};
    w.rect(frame.x0, frame.y0, frame.x1, frame.y1, "fill=\"#fbfaf6\" stroke=\"#cccccc\" class=\"search-inset\"");
    std::vector<Point> path = t.passes;
    // Adding the end keeps path from being empty, so front and back below are valid. With no
    // passes, both marks fall on the same point.
    path.push_back(t.end);
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (Point q : path)
        if (finite(q)) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    // With no finite point x0 stays at infinity and x1 at minus infinity, so x1 >= x0 is false. A
    // span that overflows is refused as well, since it gives no usable scale.
    if (!(x1 >= x0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) {
        w.text(frame.x0 + 8, frame.y0 + 20, "the path is not finite", "font-size=\"12\" fill=\"#b00000\"");
        return;
    }
    // A path that hardly moved is shown over a hundredth of a millimetre.
    const double span_x = std::max(x1 - x0, 1e-3), span_y = std::max(y1 - y0, 1e-3);
    const double pad = 22.0;
    // The smaller scale lets both directions fit inside the padding. If the box were 244 by 144 px
    // and the spans 2 and 0.5 cm, the choice would be between 200/2 = 100 and 100/0.5 = 200 px per
    // cm, and 100 is taken.
    const double s = std::min((inset_w - 2 * pad) / span_x, (inset_h - 2 * pad) / span_y);
    View v;
    v.scale = s;
    v.tx = frame.x0 + inset_w / 2.0 - s * (x0 + x1) / 2.0;
    v.ty = frame.y0 + inset_h / 2.0 + s * (y0 + y1) / 2.0;

    const std::string colour = "#c05a00";
    Labels labels(frame);
    for (std::size_t i = 1; i < path.size(); ++i) {
        line_cm(w, v, path[i - 1], path[i], "stroke=\"" + colour + "\" stroke-width=\"1.5\"");
        // Lines and marks are all registered with labels before either word is placed, so that the
        // placing can take account of them.
        labels.avoid(v.at(path[i - 1]), v.at(path[i]), 1.0, 3.0);
    }
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        w.circle("", v.px(path[i].x), v.py(path[i].y), 2.5, "fill=\"" + colour + "\"");
        labels.avoid_disc(v.at(path[i]), 3.0, 3.0);
    }
    const Point start = v.at(path.front()), end = v.at(path.back());
    w.circle("", start.x, start.y, 4.5, "fill=\"#ffffff\" stroke=\"" + colour + "\" stroke-width=\"2\"");
    w.circle("", end.x, end.y, 4.5, "fill=\"#000000\"");
    labels.avoid_disc(start, 5.0, 3.0);
    labels.avoid_disc(end, 5.0, 3.0);
    labels.place(w, start, 7.0, "start", 12.0, "fill=\"" + colour + "\"");
    labels.place(w, end, 7.0, "end", 12.0);

    // The bar takes at most 40% of the box width, brought down to 1, 2 or 5 times a power of ten:
    // room for 0.37 cm gives a bar of 0.2 cm, written as 2 mm.
    const double bar = scale_bar(inset_w * 0.4 / s);
    const double by = frame.y1 + 14.0;
    w.line({frame.x0, by}, {frame.x0 + bar * s, by}, "stroke=\"#000000\" stroke-width=\"3\"");
    w.text(frame.x0 + bar * s + 8.0, by + 4.0, length_text(bar) + ", clamp 1 at each pass", "font-size=\"12\"");
}

// The flexure magnified about the hinge axis: the strips fill most of the
// box, which grows to hold the clearance's nearest point when that lies
// beyond them (up to three strip lengths).
void draw_hinge_inset(Elements& w, const Panel& p, const std::vector<Segment>& strips, const Clearance& clear,
                      Point corner) {
    const Box frame{corner.x, corner.y, corner.x + hinge_inset_w, corner.y + hinge_inset_h};
    w.rect(frame.x0, frame.y0, frame.x1, frame.y1, "fill=\"#fbfaf6\" stroke=\"#cccccc\" class=\"hinge-inset\"");
    double length = 0.0;
    for (const Segment& s : strips) length = std::max(length, std::hypot(s.b.x - s.a.x, s.b.y - s.a.y));
    // Distance in cm from the axis to the nearer box edges. For strips of 2 cm it is 1.5; a
    // nearest point 2 cm away raises it to 2.5, and one 6 cm away would ask for 7.5 but is held at
    // 6.
    double reach = 0.75 * length;
    if (clear.found && std::isfinite(clear.nearest.x) && std::isfinite(clear.nearest.y))
        reach = std::min(std::max(reach, 1.25 * std::hypot(clear.nearest.x, clear.nearest.y)), 3.0 * length);
    // With no strips, or only strips of no length, reach is 0 and would give no scale, so just the
    // empty frame remains.
    if (!(reach > 0.0) || !std::isfinite(reach)) return;
    const double pad = 6.0;
    const double s = std::min(hinge_inset_w, hinge_inset_h) / 2.0 / reach;
    View v;
    v.scale = s;
    v.tx = (frame.x0 + frame.x1) / 2.0;
    v.ty = (frame.y0 + frame.y1) / 2.0;
    // The box in cm, less a margin, for the clipping.
    const Box cm{(frame.x0 + pad - v.tx) / s, (v.ty - frame.y1 + pad) / s, (frame.x1 - pad - v.tx) / s,
                 (v.ty - frame.y0 - pad) / s};
    // A line of the drawing cut to the box, as runs of points in px.
    auto draw_clipped = [&](const std::vector<Point>& line, double stroke, const std::string& style) {
        std::vector<Point> run;
        auto flush = [&] {
            if (run.size() > 1) w.polyline(run, stroke, style);
            run.clear();
        };
        for (std::size_t i = 1; i < line.size(); ++i) {
            drawing::XY a = line[i - 1], b = line[i];
            if (!drawing::finite(a) || !drawing::finite(b) || !drawing::clip(a, b, cm)) {
                flush();
                continue;
            }
            const Point pa = v.at({a.x, a.y}), pb = v.at({b.x, b.y});
            // A segment continues the run only if it starts exactly where the last one ended.
            // Where the line left the box and came back, the cut points differ, and a new run
            // keeps a false stroke from joining them.
            if (run.empty() || run.back().x != pa.x || run.back().y != pa.y) {
                flush();
                run.push_back(pa);
            }
            run.push_back(pb);
        }
        flush();
    };
    const Point mass{p.mass_arm * std::cos(p.boom), p.mass_arm * std::sin(p.boom)};
    draw_clipped({{0.0, 0.0}, mass}, 5.0, "stroke=\"#8a8a8a\" stroke-linecap=\"round\" class=\"hinge-inset-boom\"");
    draw_clipped(p.spring_up, 1.5, "stroke=\"#3060c0\" stroke-opacity=\"0.3\"");
    draw_clipped(p.spring_down, 1.5, "stroke=\"#3060c0\" stroke-opacity=\"0.3\"");
    draw_clipped(p.spring, 2.5, "stroke=\"#1a3f99\" class=\"hinge-inset-spring\"");
    const double t = p.instrument && p.instrument->flexure ? p.instrument->flexure->thickness : 0.0;
    // Thickness is drawn to scale unless that falls below least_strip, which also serves when the
    // thickness is missing or not finite. A strip of 0.02 cm at 100 px per cm comes to 2 px.
    const double strip_px = std::isfinite(t) && t * s > least_strip ? t * s : least_strip;
    for (const Segment& q : strips)
        draw_clipped({q.a, q.b}, strip_px, "stroke=\"#6b3fa0\" stroke-linecap=\"butt\" class=\"hinge-inset-strip\"");
    const Point axis = v.at({0.0, 0.0});
    w.circle("", axis.x, axis.y, 3.0, "fill=\"#ffffff\" stroke=\"#333333\" stroke-width=\"1.5\"");
    if (clear.found)
        draw_clipped({clear.part, clear.nearest}, 1.5,
                     std::string("stroke=\"") + (clear.too_close() ? "#d00000" : "#555555") +
                         "\" class=\"hinge-inset-clearance\"");

    const double bar = scale_bar(hinge_inset_w * 0.4 / s);
    const double by = frame.y1 + 14.0;
    w.line({frame.x0, by}, {frame.x0 + bar * s, by}, "stroke=\"#000000\" stroke-width=\"3\"");
    w.text(frame.x0 + bar * s + 8.0, by + 4.0, length_text(bar) + ", the hinge magnified", "font-size=\"12\"");
}

}  // namespace quelvint::plot
