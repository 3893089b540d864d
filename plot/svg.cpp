#include "plot/svg.hpp"

#include "format/fields.hpp"
#include "spring/spring.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <sstream>
#include <string_view>

namespace quelvint::plot {
using namespace legacy;
using engine::Clamp;
using engine::ROT;
namespace model = engine::model;
namespace {

// The second clamp turned with the boom by del radians about the hinge.
Point turned(const Evaluation& e, double del) {
    const double ro = std::sqrt(e.xo * e.xo + e.yo * e.yo);
    const Clamp c = ROT(e.xo, e.yo, e.wo / 10.0, del, ro);
    return {c.x, c.y};
}

// A value as the report prints it in seven columns, without the blanks.
std::string f73(double v) {
    std::string s;
    fieldio::put_fixed(s, v, 7, 3);
    return s.substr(s.find_first_not_of(' '));
}

std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

bool finite(Point q) { return std::isfinite(q.x) && std::isfinite(q.y); }

// World (cm) to picture (px) for one panel's drawing area.
struct View {
    double scale = 1.0, tx = 0.0, ty = 0.0;
    double px(double x) const { return tx + scale * x; }
    double py(double y) const { return ty - scale * y; }
    Point at(Point q) const { return {px(q.x), py(q.y)}; }
};

constexpr double panel_w = 960.0;
// The drawing spans the panel's width below the title; its height follows
// from the scale that fits the drawing into that width, up to a limit for
// a tall drawing.  The figures are set in columns below it.
constexpr double area_x = 20.0, area_y = 40.0, area_w = 920.0;
constexpr double area_h_most = 520.0;
constexpr double area_h_least = 150.0;  // room for the labels of a flat drawing
constexpr double label_room = 26.0;     // px kept above and below the drawing's lines for labels
constexpr double side_room = 10.0;
// A drawing of a few millimetres is not blown up beyond this, px per cm.
constexpr double most_scale = 400.0;
constexpr double empty_height = 60.0;  // a document without panels

// Fixed sizes of the drawing's symbols, px: they show positions and
// directions, not lengths, so the scale does not change them.
constexpr double clamp_len = 22.0;
constexpr double mass_r = 9.0, hinge_r = 5.0;
constexpr double gravity_len = 62.0;      // the arrow of gravity from the mass
constexpr double sensitivity_len = 46.0;  // each half of the axis of sensitivity through the mass

// The extent of a line of text, estimated from its font size.  The
// sans-serif faces a viewer picks set an average character of these texts
// (digits, lower case, blanks and signs) in 0.55 to 0.6 font sizes; their
// digits and capitals rise about 0.73 and descenders drop about 0.24.  The
// layout reckons with a little more, so that no text outgrows its box.
constexpr double char_em = 0.62, ascent_em = 0.8, descent_em = 0.26;

double text_width(std::string_view s, double size) { return char_em * size * static_cast<double>(s.size()); }

struct Box {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;  // px, y down
};

bool overlap(const Box& a, const Box& b, double pad) {
    return a.x0 < b.x1 + pad && b.x0 < a.x1 + pad && a.y0 < b.y1 + pad && b.y0 < a.y1 + pad;
}

bool inside(const Box& a, const Box& outer) {
    return a.x0 >= outer.x0 && a.x1 <= outer.x1 && a.y0 >= outer.y0 && a.y1 <= outer.y1;
}

// Whether the segment a-b meets the box (Liang-Barsky clipping).
bool crosses(Point a, Point b, const Box& r) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// Text for an XML element.
std::string escaped(std::string_view s) {
    std::string e;
    for (char c : s) {
        if (c == '<')
            e += "&lt;";
        else if (c == '>')
            e += "&gt;";
        else if (c == '&')
            e += "&amp;";
        else
            e += c;
    }
    return e;
}

// One panel's elements.  Every coordinate is checked as it is written: an
// element with a coordinate that is not finite (from a line holding 9E999,
// or a solve that ran into NaN) cannot be drawn and is left out, since "inf"
// and "nan" are no SVG numbers; `skipped` then tells the panel to say so.
class Writer {
public:
    std::string out;
    bool skipped = false;

    void raw(std::string_view s) { out.append(s); }
    void line(const View& v, Point a, Point b, std::string_view style) { line_px(v.at(a), v.at(b), style); }
    void line_px(Point a, Point b, std::string_view style) {
        if (!drawable({a.x, a.y, b.x, b.y})) return;
        out += "<line x1=\"" + num(a.x) + "\" y1=\"" + num(a.y) + "\" x2=\"" + num(b.x) + "\" y2=\"" + num(b.y) +
               "\" " + std::string(style) + "/>\n";
    }
    void circle(std::string_view id, double cx, double cy, double r, std::string_view style) {
        if (!drawable({cx, cy, r})) return;
        out += "<circle ";
        if (!id.empty()) out += "id=\"" + std::string(id) + "\" ";
        out += "cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" " + std::string(style) + "/>\n";
    }
    void rect(const Box& b, std::string_view style) {
        if (!drawable({b.x0, b.y0, b.x1, b.y1})) return;
        out += "<rect x=\"" + num(b.x0) + "\" y=\"" + num(b.y0) + "\" width=\"" + num(b.x1 - b.x0) + "\" height=\"" +
               num(b.y1 - b.y0) + "\" " + std::string(style) + "/>\n";
    }
    // A filled triangle or any closed figure, px.
    void polygon(std::initializer_list<Point> pts, std::string_view style) {
        for (Point q : pts)
            if (!drawable({q.x, q.y})) return;
        out += "<polygon points=\"";
        for (Point q : pts) out += num(q.x) + "," + num(q.y) + " ";
        out += "\" " + std::string(style) + "/>\n";
    }
    // A circular arc about c of radius r from angle a0 to a1 (radians,
    // clockwise on the screen), px.
    void arc(Point c, double r, double a0, double a1, std::string_view style) {
        const double x0 = c.x + r * std::cos(a0), y0 = c.y + r * std::sin(a0);
        const double x1 = c.x + r * std::cos(a1), y1 = c.y + r * std::sin(a1);
        if (!drawable({x0, y0, x1, y1, r})) return;
        const bool large = std::fabs(a1 - a0) > std::numbers::pi;
        const bool clockwise = a1 > a0;
        out += "<path fill=\"none\" d=\"M " + num(x0) + " " + num(y0) + " A " + num(r) + " " + num(r) + " 0 " +
               (large ? "1 " : "0 ") + (clockwise ? "1 " : "0 ") + num(x1) + " " + num(y1) + "\" " +
               std::string(style) + "/>\n";
    }
    void text(double x, double y, std::string_view s, std::string_view style = "") {
        if (!drawable({x, y})) return;
        out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + std::string(style) + ">" + escaped(s) + "</text>\n";
    }
    // Spring lines and the exact clamp point go in cm, under the panel's
    // transform, so that their coordinates are those of the computation.  A
    // line with one point that is not finite is left out whole: joining its
    // neighbours would draw a spring that was not computed.
    void polyline_cm(const std::vector<Point>& pts, double stroke_cm, std::string_view style) {
        for (Point q : pts)
            if (!drawable({q.x, q.y})) return;
        if (!drawable({stroke_cm})) return;
        out += "<polyline fill=\"none\" stroke-width=\"" + num(stroke_cm) + "\" " + std::string(style) + " points=\"";
        for (Point q : pts) out += num(q.x) + "," + num(q.y) + " ";
        out += "\"/>\n";
    }

private:
    bool drawable(std::initializer_list<double> values) {
        for (const double d : values)
            if (!std::isfinite(d)) {
                skipped = true;
                return false;
            }
        return true;
    }
};

// An arrow from `from` to `to`, px, with a filled head at `to` (and at
// `from` when `both`), in a group of class `cls`; its line, of class
// `cls`-line, runs in the arrow's direction.
void arrow(Writer& w, Point from, Point to, std::string_view cls, std::string_view colour, bool both) {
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
    w.line_px(a, b,
              "class=\"" + std::string(cls) + "-line\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\"");
    head_at(to, ux, uy);
    if (both) head_at(from, -ux, -uy);
    w.raw("</g>\n");
}

// Where the labels of a drawing go.  Each is tried at places around its
// anchor, nearest first, and put at the one that stays inside the drawing,
// keeps clear of every label placed before it and covers the fewest lines
// of the drawing.  When every place near the anchor covers a line, or none
// is free, the nearest free place anywhere is taken instead.  A label set
// away from its anchor gets a leader line to it.
class Layout {
public:
    explicit Layout(Box bounds) : bounds_(bounds) {}

    // A line of the drawing, px; `weight` says how much covering it hurts.
    void avoid(Point a, Point b, double half_width, double weight) {
        if (!finite(a) || !finite(b)) return;
        const double pad = half_width + 1.5;
        lines_.push_back(
            {a,
             b,
             half_width,
             weight,
             {std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad, std::max(a.x, b.x) + pad, std::max(a.y, b.y) + pad}});
    }
    void avoid_line(const View& v, const std::vector<Point>& pts, double half_width, double weight) {
        for (std::size_t i = 1; i < pts.size(); ++i) avoid(v.at(pts[i - 1]), v.at(pts[i]), half_width, weight);
    }
    void avoid_disc(Point c, double r, double weight) { avoid({c.x - r, c.y}, {c.x + r, c.y}, r, weight); }

    // Writes `s` beside `anchor` (px).  `gap` is the least distance from the
    // anchor; `style` gives the colour and weight.
    void place(Writer& w, Point anchor, double gap, std::string_view s, double size, std::string_view style = "") {
        const std::string font = "font-size=\"" + num(size) + "\" ";
        if (!finite(anchor)) {  // cannot be drawn: the writer says so
            w.text(anchor.x, anchor.y, s, font + std::string(style));
            return;
        }
        const double wd = text_width(s, size), ht = (ascent_em + descent_em) * size;
        // Directions in the order preferred: beside, below, above, the other side.
        static constexpr double r2 = std::numbers::sqrt2 / 2.0;
        static constexpr Point dirs[] = {{1, 0}, {r2, r2}, {r2, -r2}, {0, 1}, {0, -1}, {-1, 0}, {-r2, r2}, {-r2, -r2}};
        static constexpr double steps[] = {0.0, 10.0, 24.0, 44.0, 70.0};
        auto box_at = [&](Point d, double r) {
            const double sx = d.x > 0.1 ? 1.0 : d.x < -0.1 ? -1.0 : 0.0, sy = d.y > 0.1 ? 1.0 : d.y < -0.1 ? -1.0 : 0.0;
            const double cx = anchor.x + d.x * r + sx * wd / 2.0, cy = anchor.y + d.y * r + sy * ht / 2.0;
            return Box{cx - wd / 2.0, cy - ht / 2.0, cx + wd / 2.0, cy + ht / 2.0};
        };
        Box best;
        double best_cost = std::numeric_limits<double>::infinity();
        bool far = false;
        for (std::size_t ri = 0; ri < std::size(steps); ++ri) {
            if (best_cost <= 4.0 * static_cast<double>(ri)) break;  // no farther place can be better
            for (std::size_t di = 0; di < std::size(dirs); ++di) {
                const Box b = box_at(dirs[di], gap + steps[ri]);
                if (!free(b)) continue;
                const double c = 100.0 * covered(b) + 4.0 * static_cast<double>(ri) + static_cast<double>(di);
                if (c < best_cost) best_cost = c, best = b, far = ri >= 2;
            }
        }
        if (!std::isfinite(best_cost) || best_cost >= 100.0) {
            // Nothing clear near the anchor: the nearest clear place anywhere.
            double far_cost = std::isfinite(best_cost) ? best_cost : std::numeric_limits<double>::infinity();
            const bool near_far = far;
            far = false;
            for (double y = bounds_.y0; y + ht <= bounds_.y1; y += 6.0)
                for (double x = bounds_.x0; x + wd <= bounds_.x1; x += 6.0) {
                    const Box b{x, y, x + wd, y + ht};
                    const double cx = std::clamp(anchor.x, b.x0, b.x1), cy = std::clamp(anchor.y, b.y0, b.y1);
                    const double near = 30.0 + std::hypot(cx - anchor.x, cy - anchor.y) / 10.0;
                    if (near >= far_cost || !free(b)) continue;
                    const double c = 100.0 * covered(b) + near;
                    if (c < far_cost) far_cost = c, best = b, far = true;
                }
            if (far)
                best_cost = far_cost;
            else
                far = near_far;
        }
        if (!std::isfinite(best_cost)) best = box_at(dirs[0], gap);  // a drawing too small for its labels
        taken_.push_back(best);

        // The text's anchor on the side toward the label's anchor, so that a
        // text narrower than its estimate still sits close to what it names.
        const double mid = (best.x0 + best.x1) / 2.0;
        const char* side = "middle";
        double x = mid;
        if (best.x0 >= anchor.x)
            side = "start", x = best.x0;
        else if (best.x1 <= anchor.x)
            side = "end", x = best.x1;
        if (far) {  // a label away from its anchor points at it
            const Point near{std::clamp(anchor.x, best.x0, best.x1), std::clamp(anchor.y, best.y0, best.y1)};
            w.line_px(anchor, near, "stroke=\"#999999\" stroke-width=\"0.8\"");
            avoid(anchor, near, 0.5, 1.0);
        }
        w.text(x, best.y0 + ascent_em * size, s,
               font + "text-anchor=\"" + side + "\"" + (style.empty() ? "" : " ") + std::string(style));
    }

    // A box of the given size (a scale bar) in the free-est corner.
    Box corner(double wd, double ht) {
        const double inset = 6.0;
        const Box options[] = {
            {bounds_.x0 + inset, bounds_.y1 - inset - ht, bounds_.x0 + inset + wd, bounds_.y1 - inset},
            {bounds_.x1 - inset - wd, bounds_.y1 - inset - ht, bounds_.x1 - inset, bounds_.y1 - inset},
            {bounds_.x0 + inset, bounds_.y0 + inset, bounds_.x0 + inset + wd, bounds_.y0 + inset + ht},
            {bounds_.x1 - inset - wd, bounds_.y0 + inset, bounds_.x1 - inset, bounds_.y0 + inset + ht}};
        Box best = options[0];
        double least = std::numeric_limits<double>::infinity();
        for (const Box& b : options) {
            const double c = free(b) ? covered(b) : 1e9;
            if (c < least) least = c, best = b;
        }
        taken_.push_back(best);
        return best;
    }

private:
    struct Segment {
        Point a, b;
        double half, weight;
        Box reach;  // the segment's bounding box, widened by what it covers
    };

    bool free(const Box& b) const {
        if (!inside(b, bounds_)) return false;
        for (const Box& t : taken_)
            if (overlap(b, t, 2.0)) return false;
        return true;
    }
    double covered(const Box& b) const {
        double sum = 0.0;
        for (const Segment& s : lines_) {
            if (!overlap(b, s.reach, 0.0)) continue;  // most are far away
            const double pad = s.half + 1.5;
            if (crosses(s.a, s.b, {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad})) sum += s.weight;
        }
        return sum;
    }

    Box bounds_;
    std::vector<Segment> lines_;
    std::vector<Box> taken_;
};

// A point of the drawing: at a place in cm, moved by a fixed number of px
// (the end of an arrow, of a clamp's stroke), which the scale leaves alone.
struct Mark {
    Point cm;
    double dx = 0.0, dy = 0.0;  // px, y down
};

// The scale and offset that fit the marks into the panel's width and into
// at most area_h_most, and the height of the drawing area so filled.
struct Fit {
    View view;
    double height = area_h_least;
};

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

// A length of 1, 2 or 5 times a power of ten, at most `most`.
double scale_bar(double most) {
    const double p = std::pow(10.0, std::floor(std::log10(most)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= most) return m * p;
    return p;
}

std::string length_text(double cm) {
    char buf[32];
    if (cm < 1.0)
        std::snprintf(buf, sizeof buf, "%g mm", cm * 10.0);
    else
        std::snprintf(buf, sizeof buf, "%g cm", cm);
    return buf;
}

std::string coordinates(Point p) { return "(" + f73(p.x) + ", " + f73(p.y) + ")"; }

std::string clamp_label(const char* name, Point p) { return std::string(name) + " " + coordinates(p); }

// The free period 1/sqrt(fr2) to four significant digits, or what the boom
// does when there is none.
std::string period_text(double fr2) {
    if (!std::isfinite(fr2)) return "no free period (fr^2 not finite)";
    if (fr2 < 0.0) return "unstable (fr^2 < 0)";
    if (fr2 == 0.0) return "astatic (no restoring force)";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%#.4g", 1.0 / std::sqrt(fr2));
    std::string t = buf;
    if (t.back() == '.') t.pop_back();  // "1234." from the # flag, which keeps "2.000"
    return "free period = " + t + " s";
}

const char* stop_text(SearchStop s) {
    switch (s) {
        case SearchStop::converged:
            return "converged";
        case SearchStop::budget_spent:
            return "search budget spent";
        case SearchStop::no_step:
            return "stopped: no step possible";
        case SearchStop::unreachable:
            return "target unreachable";
    }
    return "?";
}

// The figures beside the drawing: columns of text lines, each column
// perhaps with a drawing of its own below its lines.
struct Column {
    struct Line {
        std::string text, style;
    };
    std::vector<Line> lines;
    double drawing_w = 0.0, drawing_h = 0.0;  // px below the lines
    void add(std::string text, std::string style = "") { lines.push_back({std::move(text), std::move(style)}); }
};

constexpr double figure_size = 13.0, figure_step = 19.0, column_gap = 22.0, row_gap = 14.0;

double column_width(const Column& c) {
    double wd = c.drawing_w;
    for (const auto& l : c.lines) wd = std::max(wd, text_width(l.text, figure_size));
    return wd;
}
double column_height(const Column& c) {
    return static_cast<double>(c.lines.size()) * figure_step + (c.drawing_h > 0.0 ? c.drawing_h + 6.0 : 0.0);
}

// Where each column goes: left to right, a new row when the next would
// pass the panel's right edge.
struct Flow {
    std::vector<Point> at;  // top left of each column
    double height = 0.0;
};

Flow flow(const std::vector<Column>& cols, double top) {
    Flow f;
    double x = area_x, y = top, row_h = 0.0;
    for (const Column& c : cols) {
        const double wd = column_width(c);
        if (x > area_x && x + wd > area_x + area_w) {
            x = area_x;
            y += row_h + row_gap;
            row_h = 0.0;
        }
        f.at.push_back({x, y});
        x += wd + column_gap;
        row_h = std::max(row_h, column_height(c));
    }
    f.height = y + row_h - top;
    return f;
}

// The search path drawn large: the first clamp at each pass, from the start
// to the end, in a box of its own with its own scale bar below it.
constexpr double inset_w = 270.0, inset_h = 120.0, inset_bar_h = 22.0;

void draw_inset(Writer& w, const SearchTrace& t, Point corner) {
    const Box frame{corner.x, corner.y, corner.x + inset_w, corner.y + inset_h};
    w.rect(frame, "fill=\"#fbfaf6\" stroke=\"#cccccc\" class=\"search-inset\"");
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
    Layout labels(frame);
    for (std::size_t i = 1; i < path.size(); ++i) {
        w.line(v, path[i - 1], path[i], "stroke=\"" + colour + "\" stroke-width=\"1.5\"");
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
    w.line_px({frame.x0, by}, {frame.x0 + bar * s, by}, "stroke=\"#000000\" stroke-width=\"3\"");
    w.text(frame.x0 + bar * s + 8.0, by + 4.0, length_text(bar) + ", clamp 1 at each pass", "font-size=\"12\"");
}

// Everything of one panel but its frame, in px from the panel's top left;
// returns the bottom of what it drew.
double draw_body(Writer& w, const Panel& p) {
    const Point hinge{0.0, 0.0};
    const Point mass{p.mass_arm * std::cos(p.boom), p.mass_arm * std::sin(p.boom)};
    const double turn = 2.0 * model::dphi;  // the outermost boom angles
    const Point mass_up{p.mass_arm * std::cos(p.boom + turn), p.mass_arm * std::sin(p.boom + turn)};
    const Point mass_down{p.mass_arm * std::cos(p.boom - turn), p.mass_arm * std::sin(p.boom - turn)};
    auto dir = [](double deg) {
        const double a = deg * std::numbers::pi / 180.0;
        return Point{std::cos(a), std::sin(a)};
    };
    const Point du = dir(p.wu), dw = dir(p.wo);
    // Gravity is -y turned clockwise by ax: the mass's height at boom angle
    // phi goes as sin(phi + ax), as in the frequency evaluation.
    const double ax = p.ax_degrees * std::numbers::pi / 180.0;
    const Point down{-std::sin(ax), -std::cos(ax)};  // unit, y up
    const Point boom_dir{std::cos(p.boom), std::sin(p.boom)};
    const Point normal{-boom_dir.y, boom_dir.x};  // the mass's motion: the axis of sensitivity
    const Clearance clear = p.solved ? hinge_clearance(p) : Clearance{};

    // What the drawing must hold.
    std::vector<Mark> marks;
    marks.push_back({hinge, -hinge_r, -hinge_r});
    marks.push_back({hinge, hinge_r, hinge_r});
    for (Point m : {mass, mass_up, mass_down}) {
        marks.push_back({m, -mass_r, -mass_r});
        marks.push_back({m, mass_r, mass_r});
    }
    marks.push_back({mass, gravity_len * down.x, -gravity_len * down.y});
    marks.push_back({mass, sensitivity_len * normal.x, -sensitivity_len * normal.y});
    marks.push_back({mass, -sensitivity_len * normal.x, sensitivity_len * normal.y});
    marks.push_back({p.first});
    marks.push_back({p.first, -clamp_len * du.x, clamp_len * du.y});
    for (Point q : {p.second, p.second_up, p.second_down}) {
        marks.push_back({q});
        marks.push_back({q, clamp_len * dw.x, -clamp_len * dw.y});
    }
    for (const auto* line : {&p.spring, &p.spring_up, &p.spring_down})
        for (Point q : *line) marks.push_back({q});
    if (p.search) {
        for (Point q : p.search->passes) marks.push_back({q});
        if (p.search->arc)
            for (Point q : p.search->passes)
                marks.push_back({{q.x + p.search->second_offset.x, q.y + p.search->second_offset.y}});
    }
    const Fit fitted = fit(marks);
    const View& v = fitted.view;
    const Box area{area_x, area_y, area_x + area_w, area_y + fitted.height};

    // The figures below the drawing.
    const char* red = "fill=\"#b00000\"";
    const char* grey = "fill=\"#555555\"";
    std::vector<Column> cols;
    Column motion, strength, search;
    // A spring of no positive thickness, width, length or modulus has no
    // period to speak of, whatever the arithmetic gives.
    auto not_physical = [&](Column& c) {
        c.add("Not a physical spring, no free period:", red);
        for (const std::string& what : p.not_positive) c.add("the " + what + " is not positive", red);
    };
    if (!p.solved) {
        motion.add("The clamp-force solve failed at the final", red);
        motion.add("geometry: the spring could not be fitted", red);
        motion.add("between its clamps, so no spring is drawn.", red);
        motion.add("All results are reported as 0.");
        if (!p.not_positive.empty()) not_physical(motion);
    } else {
        motion.add("fr^2 = " + f73(p.fr2) + " 1/s^2");
        if (!p.not_positive.empty())
            not_physical(motion);
        else
            motion.add(period_text(p.fr2), p.fr2 > 0.0 || !std::isfinite(p.fr2) ? "" : "font-weight=\"bold\"");
        motion.add("nlin1 = " + f73(p.nlin1) + " 1/(s^2 cm)");
        motion.add("mass = " + f73(p.mass1) + " =?= " + f73(p.mass2) + " kp");
        if (std::isfinite(p.ax_degrees)) {
            char axis[64];
            std::snprintf(axis, sizeof axis, "sensitive axis %.2f deg from vertical", p.ax_degrees);
            motion.add(axis, grey);
        } else {
            motion.add("axis of sensitivity not finite", grey);
        }
        const bool strained = p.rmin < p.rlim;
        strength.add("rmin = " + f73(p.rmin) + " cm, rlim = " + f73(p.rlim) + " cm",
                     strained ? "fill=\"#d00000\" font-weight=\"bold\"" : "");
        if (strained) strength.add("strain limit exceeded (rmin < rlim)", "fill=\"#d00000\"");
        strength.add("xfrc = " + f73(p.xfrc) + " kp, yfrc = " + f73(p.yfrc) + " kp");
        strength.add("torq = " + f73(p.torq) + " kp cm");
        if (clear.found) {
            char c[80];
            std::snprintf(c, sizeof c, "hinge clearance = %.2f mm (%+.2f rad)", clear.distance * 10.0,
                          clear.boom_angle);
            strength.add(c, clear.too_close() ? "fill=\"#d00000\" font-weight=\"bold\"" : "");
            if (clear.too_close()) {
                std::snprintf(c, sizeof c, "spring nearer the hinge than %g mm", min_hinge_clearance * 10.0);
                strength.add(c, "fill=\"#d00000\"");
            }
        }
    }
    if (p.search) {
        search.add(p.search->arc ? "astatic search, circular spring" : "astatic search of clamp 1");
        search.add("started at " + coordinates(p.search->passes.empty() ? p.search->end : p.search->passes.front()));
        const std::size_t n = p.search->passes.size();
        search.add(std::to_string(n) + (n == 1 ? " pass, " : " passes, ") + stop_text(p.search->stop));
        search.drawing_w = inset_w;
        search.drawing_h = inset_h + inset_bar_h;
    }
    cols = {motion, strength};
    if (p.search) cols.push_back(search);
    const double figures_top = area.y1 + 16.0;
    const Flow placed = flow(cols, figures_top);

    static constexpr const char* option_names[] = {"", ": evaluation", ": astatic search",
                                                   ": astatic search, circular spring", ": evaluation"};
    const char* named = p.option >= 1 && p.option <= 4 ? option_names[p.option] : "";
    w.text(area_x, 26, "Line " + std::to_string(p.line) + ", option " + std::to_string(p.option) + named,
           "font-size=\"16\" font-weight=\"bold\"");

    Layout labels(area);
    // Axes through the hinge, across the drawing area.
    const double xl = (area.x0 - v.tx) / v.scale, xr = (area.x1 - v.tx) / v.scale;
    const double yt = (v.ty - area.y0) / v.scale, yb = (v.ty - area.y1) / v.scale;
    const bool x_axis = v.py(0) > area.y0 && v.py(0)<area.y1, y_axis = v.px(0)> area.x0 && v.px(0) < area.x1;
    if (x_axis) {
        w.line(v, {xl, 0}, {xr, 0}, "stroke=\"#dddddd\" stroke-width=\"1\"");
        labels.avoid(v.at({xl, 0}), v.at({xr, 0}), 0.5, 0.2);
    }
    if (y_axis) {
        w.line(v, {0, yb}, {0, yt}, "stroke=\"#dddddd\" stroke-width=\"1\"");
        labels.avoid(v.at({0, yb}), v.at({0, yt}), 0.5, 0.2);
    }

    // The spring lines and the boom, in cm under the panel's transform.  The
    // boom is one rigid body from the hinge through the mass to the second
    // clamp; faintly, the same turned to the outermost boom angles.
    w.raw("<g transform=\"matrix(" + num(v.scale) + " 0 0 " + num(-v.scale) + " " + num(v.tx) + " " + num(v.ty) +
          ")\">\n");
    const double px1 = 1.0 / v.scale;  // one pixel in cm
    const char* boom_style = "stroke=\"#8a8a8a\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    if (p.solved) {
        w.polyline_cm({hinge, mass_up, p.second_up}, 2.5 * px1,
                      std::string(boom_style) + " stroke-opacity=\"0.18\" class=\"boom-up\"");
        w.polyline_cm({hinge, mass_down, p.second_down}, 2.5 * px1,
                      std::string(boom_style) + " stroke-opacity=\"0.18\" class=\"boom-down\"");
    }
    w.polyline_cm({hinge, mass, p.second}, 5.0 * px1, std::string(boom_style) + " class=\"boom\"");
    if (p.solved) {
        w.polyline_cm(p.spring_up, 1.5 * px1, "stroke=\"#3060c0\" stroke-opacity=\"0.3\" class=\"spring-up\"");
        w.polyline_cm(p.spring_down, 1.5 * px1, "stroke=\"#3060c0\" stroke-opacity=\"0.3\" class=\"spring-down\"");
        w.polyline_cm(p.spring, 2.5 * px1, "stroke=\"#1a3f99\" class=\"spring\"");
    }
    w.circle("clamp2-" + std::to_string(p.line), p.second.x, p.second.y, 2.0 * px1, "fill=\"#000000\"");
    w.raw("</g>\n");
    labels.avoid(v.at(hinge), v.at(mass), 2.5, 3.0);
    labels.avoid(v.at(mass), v.at(p.second), 2.5, 3.0);
    if (p.solved) {
        labels.avoid_line(v, p.spring, 1.5, 3.0);
        labels.avoid_line(v, p.spring_up, 1.0, 1.0);
        labels.avoid_line(v, p.spring_down, 1.0, 1.0);
    }

    // Mass and hinge.
    const Point mass_px = v.at(mass), hinge_px = v.at(hinge);
    w.circle("", mass_px.x, mass_px.y, mass_r, "fill=\"#555555\"");
    w.circle("", hinge_px.x, hinge_px.y, hinge_r, "fill=\"#ffffff\" stroke=\"#333333\" stroke-width=\"2\"");
    labels.avoid_disc(mass_px, mass_r, 3.0);
    labels.avoid_disc(hinge_px, hinge_r + 1.0, 3.0);

    // Clamps: thick strokes along their angles, behind the spring's ends.
    const double len = clamp_len / v.scale;
    const char* clamp_style = "stroke=\"#000000\" stroke-width=\"7\" stroke-linecap=\"butt\"";
    const Point first_back{p.first.x - len * du.x, p.first.y - len * du.y};
    const Point second_on{p.second.x + len * dw.x, p.second.y + len * dw.y};
    w.line(v, first_back, p.first, clamp_style);
    w.line(v, p.second, second_on, clamp_style);
    labels.avoid(v.at(first_back), v.at(p.first), 3.5, 3.0);
    labels.avoid(v.at(p.second), v.at(second_on), 3.5, 3.0);
    if (p.solved) {
        const char* faint = "stroke=\"#000000\" stroke-opacity=\"0.25\" stroke-width=\"5\"";
        for (Point q : {p.second_up, p.second_down}) {
            w.line(v, q, {q.x + len * dw.x, q.y + len * dw.y}, faint);
            labels.avoid(v.at(q), v.at({q.x + len * dw.x, q.y + len * dw.y}), 2.5, 1.0);
        }
    }

    // Gravity and the axis of sensitivity, through the mass: the angle
    // between them is ax.
    const Point g_tip{mass_px.x + gravity_len * down.x, mass_px.y - gravity_len * down.y};
    const Point s_top{mass_px.x + sensitivity_len * normal.x, mass_px.y - sensitivity_len * normal.y};
    const Point s_bottom{mass_px.x - sensitivity_len * normal.x, mass_px.y + sensitivity_len * normal.y};
    arrow(w, s_bottom, s_top, "sensitivity-axis", "#2a7f3a", true);
    arrow(w, mass_px, g_tip, "gravity", "#a0522d", false);
    labels.avoid(s_bottom, s_top, 2.0, 3.0);
    labels.avoid(mass_px, g_tip, 2.0, 3.0);
    // The angle ax, from the lower half of the axis to gravity (screen
    // angles, clockwise, y down).
    const double a_axis = std::atan2(normal.y, -normal.x), a_gravity = std::atan2(-down.y, down.x);
    double sweep = a_gravity - a_axis;
    if (sweep > std::numbers::pi) sweep -= 2.0 * std::numbers::pi;
    if (sweep < -std::numbers::pi) sweep += 2.0 * std::numbers::pi;
    const double arc_r = 30.0;
    const bool show_angle = std::isfinite(sweep) && std::fabs(sweep) > 0.5 * std::numbers::pi / 180.0;
    if (show_angle) {
        w.arc(mass_px, arc_r, a_axis, a_axis + sweep, "stroke=\"#555555\" stroke-width=\"1\"");
        for (int i = 0; i <= 4; ++i) {
            const double a = a_axis + sweep * i / 4.0;
            labels.avoid_disc({mass_px.x + arc_r * std::cos(a), mass_px.y + arc_r * std::sin(a)}, 1.0, 1.0);
        }
    }

    // The least clearance of the spring from the hinge, as a dimension line.
    const char* clear_colour = clear.too_close() ? "#d00000" : "#555555";
    if (clear.found) {
        w.line(v, hinge, clear.nearest,
               std::string("class=\"clearance\" stroke=\"") + clear_colour + "\" stroke-width=\"1.5\"");
        labels.avoid(hinge_px, v.at(clear.nearest), 1.0, 2.0);
    }

    // The labels of the clamps before all others: they say what the figures
    // are about.  They wait only for the lines of a search, to keep clear.
    auto place_clamp_labels = [&] {
        labels.place(w, v.at(p.first), 9.0, clamp_label("clamp 1", p.first), 12.0);
        labels.place(w, v.at(p.second), 9.0, clamp_label("clamp 2", p.second), 12.0);
    };

    // Where the search started, and the first clamp at each of its passes;
    // with an arc, the second clamp went along.
    const std::string search_colour = "#c05a00";
    if (p.search) {
        std::vector<Point> path = p.search->passes;
        path.push_back(p.search->end);
        // In cm under the panel's transform, as the spring: the points are
        // those of the search.
        auto trail = [&](Point offset, const char* cls) {
            std::vector<Point> moved;
            for (Point q : path) moved.push_back({q.x + offset.x, q.y + offset.y});
            w.raw("<g transform=\"matrix(" + num(v.scale) + " 0 0 " + num(-v.scale) + " " + num(v.tx) + " " +
                  num(v.ty) + ")\">\n");
            w.polyline_cm(moved, 1.5 / v.scale,
                          "stroke=\"" + search_colour + "\" class=\"" + cls + "\" stroke-linejoin=\"round\"");
            w.circle("", moved.front().x, moved.front().y, 4.0 / v.scale,
                     std::string("class=\"") + cls + "-start\" fill=\"#ffffff\" fill-opacity=\"0.6\" stroke=\"" +
                         search_colour + "\" stroke-width=\"" + num(2.0 / v.scale) + "\"");
            w.raw("</g>\n");
            labels.avoid_line(v, moved, 1.0, 2.0);
            const Point s0 = v.at(moved.front());
            labels.avoid_disc(s0, 5.0, 3.0);
            return s0;
        };
        const Point start = trail({0.0, 0.0}, "search-path");
        Point start2;
        if (p.search->arc) start2 = trail(p.search->second_offset, "search-path-clamp2");
        place_clamp_labels();
        labels.place(w, start, 6.0, "search start", 12.0, "fill=\"" + search_colour + "\"");
        if (p.search->arc) labels.place(w, start2, 6.0, "clamp 2 at start", 12.0, "fill=\"" + search_colour + "\"");
    } else {
        place_clamp_labels();
    }

    // Scale bar, in the emptiest corner.
    const double bar = scale_bar(area_w / 6.0 / v.scale);
    const std::string bar_text = length_text(bar);
    const double bar_w = std::max(bar * v.scale, text_width(bar_text, 12.0));
    const Box bar_box = labels.corner(bar_w, 22.0);
    w.line_px({bar_box.x0, bar_box.y1 - 3.0}, {bar_box.x0 + bar * v.scale, bar_box.y1 - 3.0},
              "stroke=\"#000000\" stroke-width=\"3\"");
    w.text(bar_box.x0, bar_box.y1 - 9.0, bar_text, "font-size=\"12\"");

    // The other labels, the most needed first.
    labels.place(w, hinge_px, hinge_r + 4.0, "hinge", 12.0, grey);
    labels.place(w, mass_px, mass_r + 3.0, "mass", 12.0, grey);
    std::string gravity = "gravity";
    if (show_angle) {
        char a[48];
        std::snprintf(a, sizeof a, ", ax = %.2f deg", p.ax_degrees);
        gravity += a;
    }
    labels.place(w, g_tip, 4.0, gravity, 12.0, "fill=\"#a0522d\"");
    labels.place(w, s_top, 4.0, "axis of sensitivity", 12.0, "fill=\"#2a7f3a\"");
    if (clear.found) {
        char c[32];
        std::snprintf(c, sizeof c, "clearance %.2f mm", clear.distance * 10.0);
        labels.place(w, v.at(clear.nearest), 4.0, c, 12.0, std::string("fill=\"") + clear_colour + "\"");
    }
    if (x_axis) labels.place(w, {area.x1 - 4.0, v.py(0)}, 3.0, "x", 12.0, "fill=\"#888888\"");
    if (y_axis) labels.place(w, {v.px(0), area.y0 + 4.0}, 3.0, "y", 12.0, "fill=\"#888888\"");

    // The figures, as the report prints them.
    for (std::size_t i = 0; i < cols.size(); ++i) {
        double y = placed.at[i].y + figure_size;
        for (const auto& l : cols[i].lines) {
            w.text(placed.at[i].x, y, l.text,
                   "font-size=\"" + num(figure_size) + "\"" + (l.style.empty() ? "" : " ") + l.style);
            y += figure_step;
        }
    }
    if (p.search)
        draw_inset(w, *p.search,
                   {placed.at.back().x, placed.at.back().y + static_cast<double>(search.lines.size()) * figure_step});
    double bottom = figures_top + placed.height;
    if (w.skipped) {
        const std::string style = "font-size=\"" + num(figure_size) + "\" " + red;
        bottom += 8.0 + figure_size;
        w.text(area_x, bottom, "The geometry is not finite: what cannot", style);
        bottom += figure_step;
        w.text(area_x, bottom, "be drawn is left out.", style);
    }
    return bottom;
}

// One panel at `top` px; returns its height in whole px, which the document
// adds up.  The body is drawn first, into a writer of its own: the frame,
// which comes before it, takes the height of everything, the note on what
// could not be drawn included.
unsigned long long draw_panel(Writer& w, const Panel& p, double top) {
    Writer body;
    const double height = std::ceil(draw_body(body, p) + 14.0);
    w.raw("<g class=\"panel\" id=\"panel-" + std::to_string(p.line) + "\" transform=\"translate(0," + num(top) +
          ")\">\n");
    w.raw("<rect x=\"0.5\" y=\"0.5\" width=\"" + num(panel_w - 1) + "\" height=\"" + num(height - 1) +
          "\" fill=\"#ffffff\" stroke=\"#bbbbbb\"/>\n");
    w.raw(body.out);
    w.skipped = w.skipped || body.skipped;
    w.raw("</g>\n");
    return static_cast<unsigned long long>(height);
}

// The document's start.  Its height in a start tag of the same length for
// any height: blanks fill the tag up to the room of the largest, and XML
// allows blanks between the last attribute and the tag's end.  So the header
// can be written first and overwritten in place at the end, when the height
// is known.
std::string header(unsigned long long height) {
    constexpr std::size_t digits = 20;  // the largest unsigned long long
    const std::string h = std::to_string(height);
    std::string tag = "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" baseProfile=\"full\" width=\"" +
                      num(panel_w) + "\" height=\"" + h + "\" viewBox=\"0 0 " + num(panel_w) + " " + h +
                      "\" font-family=\"sans-serif\"";
    tag.append(2 * (digits - h.size()), ' ');
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + tag + ">\n" +
           "<title>quelvint: leaf-spring suspensions of leaf.in</title>\n";
}

}  // namespace

Clearance hinge_clearance(const Panel& p) {
    Clearance c;
    const std::pair<const std::vector<Point>*, double> lines[] = {
        {&p.spring_up, 2.0 * model::dphi}, {&p.spring, 0.0}, {&p.spring_down, -2.0 * model::dphi}};
    for (const auto& [line, angle] : lines)
        for (std::size_t i = 1; i < line->size(); ++i) {
            const Point a = (*line)[i - 1], b = (*line)[i];
            if (!finite(a) || !finite(b)) continue;
            // The point of the segment a-b nearest the hinge: a + t (b - a).
            const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
            const double t = dd > 0.0 ? std::clamp(-(a.x * dx + a.y * dy) / dd, 0.0, 1.0) : 0.0;
            const Point q{a.x + t * dx, a.y + t * dy};
            const double d = std::hypot(q.x, q.y);
            if (!std::isfinite(d)) continue;
            if (!c.found || d < c.distance) c = {true, d, q, angle};
        }
    return c;
}

Panel make_panel(const LineReport& line) {
    const Suspension& g = line.final;
    const Evaluation& e = line.evaluation;
    Panel p;
    p.line = static_cast<int>(line.index);
    p.option = line.iopt;
    p.solved = e.converged();
    p.first = {g.xu, g.yu};
    p.wu = g.wu;
    p.wo = e.wo;
    // The second clamp sits on the boom, which lies along the x axis at the
    // central angle; gravity is tilted from -y by the axis angle ax.
    p.boom = 0.0;
    p.ax_degrees = g.ax;
    p.mass_arm = g.mass_arm;
    p.second = turned(e, 0.0);
    p.second_up = turned(e, 2.0 * model::dphi);
    p.second_down = turned(e, -2.0 * model::dphi);
    p.fr2 = e.fr2;
    p.nlin1 = e.nlin1;
    p.mass1 = e.mass;
    p.mass2 = e.mass_energy;
    p.rmin = e.rmin;
    p.rlim = e.rlim;
    p.xfrc = e.xfrc;
    p.yfrc = e.yfrc;
    p.torq = e.torq;
    if (p.solved) {
        p.spring_up = bending_line(g, e, 0);
        p.spring = bending_line(g, e, 2);
        p.spring_down = bending_line(g, e, 4);
    }
    if (line.search) {
        SearchTrace t;
        for (const SearchPass& pass : line.search->passes) t.passes.push_back({pass.xu, pass.yu});
        t.end = {line.search->end.xu, line.search->end.yu};
        t.stop = line.search->stop;
        t.arc = line.iopt == 3;
        // An arc's chord stays as the search set it up: the second clamp
        // keeps its place relative to the first.
        t.second_offset = {line.search->end.xo - line.search->end.xu, line.search->end.yo - line.search->end.yu};
        p.search = std::move(t);
    }
    return p;
}

Document::Document(std::ostream& out) : out_(out), start_(out.tellp()) { out_ << header(0); }

void Document::add(const Panel& p) {
    Writer w;
    const unsigned long long h = draw_panel(w, p, static_cast<double>(height_));
    ++count_;
    height_ = h > ~0ULL - height_ ? ~0ULL : height_ + h;
    out_ << w.out;
}

void Document::finish() {
    if (count_ == 0) {
        Writer w;
        w.text(20, 40, "leaf.in holds no processed line.", "font-size=\"16\"");
        out_ << w.out;
    }
    out_ << "</svg>\n";
    // A stream without positions (a pipe) cannot take the height: failed.
    if (start_ == std::ostream::pos_type(-1)) {
        out_.setstate(std::ios::failbit);
        return;
    }
    const std::ostream::pos_type end = out_.tellp();
    out_.seekp(start_);
    out_ << header(count_ == 0 ? static_cast<unsigned long long>(empty_height) : height_);
    out_.seekp(end);
}

std::string standalone_svg(const Panel& panel) { return svg_document({panel}); }

std::string svg_document(const std::vector<Panel>& panels) {
    std::ostringstream s;
    Document d(s);
    for (const Panel& p : panels) d.add(p);
    d.finish();
    return s.str();
}

}  // namespace quelvint::plot
