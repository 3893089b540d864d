#include "plot/parts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvint::plot {

// The first clamp at each pass, from the start to the end, in a box of its
// own with its own scale.
void draw_inset(Elements& w, const SearchTrace& t, Point corner) {
    const Box frame{corner.x, corner.y, corner.x + inset_w, corner.y + inset_h};
    w.rect(frame.x0, frame.y0, frame.x1, frame.y1, "fill=\"#fbfaf6\" stroke=\"#cccccc\" class=\"search-inset\"");
    std::vector<Point> path = t.passes;
    path.push_back(t.end);
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (Point q : path)
        if (finite(q)) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    if (!(x1 >= x0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) {
        w.text(frame.x0 + 8, frame.y0 + 20, "the path is not finite", "font-size=\"12\" fill=\"#b00000\"");
        return;
    }
    // A path that hardly moved is shown over a hundredth of a millimetre.
    const double span_x = std::max(x1 - x0, 1e-3), span_y = std::max(y1 - y0, 1e-3);
    const double pad = 22.0;
    const double s = std::min((inset_w - 2 * pad) / span_x, (inset_h - 2 * pad) / span_y);
    View v;
    v.scale = s;
    v.tx = frame.x0 + inset_w / 2.0 - s * (x0 + x1) / 2.0;
    v.ty = frame.y0 + inset_h / 2.0 + s * (y0 + y1) / 2.0;

    const std::string colour = "#c05a00";
    Labels labels(frame);
    for (std::size_t i = 1; i < path.size(); ++i) {
        line_cm(w, v, path[i - 1], path[i], "stroke=\"" + colour + "\" stroke-width=\"1.5\"");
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

    const double bar = scale_bar(inset_w * 0.4 / s);
    const double by = frame.y1 + 14.0;
    w.line({frame.x0, by}, {frame.x0 + bar * s, by}, "stroke=\"#000000\" stroke-width=\"3\"");
    w.text(frame.x0 + bar * s + 8.0, by + 4.0, length_text(bar) + ", clamp 1 at each pass", "font-size=\"12\"");
}


}  // namespace quelvint::plot
