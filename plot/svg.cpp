#include "plot/svg.hpp"

#include "format/fields.hpp"
#include "spring/spring.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <sstream>
#include <string_view>

namespace quelvint::plot {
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
    fmt::put_fixed(s, v, 7, 3);
    return s.substr(s.find_first_not_of(' '));
}

std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// World (cm) to picture (px) for one panel's drawing area.
struct View {
    double scale = 1.0, tx = 0.0, ty = 0.0;
    double px(double x) const { return tx + scale * x; }
    double py(double y) const { return ty - scale * y; }
};

constexpr double panel_w = 960.0, panel_h = 440.0;
constexpr double area_x = 20.0, area_y = 40.0, area_w = 600.0, area_h = 380.0;

View fit(const Panel& p) {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    auto take = [&](Point q) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    };
    take({5.0 * std::cos(p.boom), 5.0 * std::sin(p.boom)});
    take(p.first);
    take(p.second);
    for (const auto* line : {&p.spring, &p.spring_up, &p.spring_down})
        for (Point q : *line) take(q);
    auto view = [](double x0, double x1, double y0, double y1) {
        const double mx = std::max(x1 - x0, 1.0) * 0.12 + 0.5, my = std::max(y1 - y0, 1.0) * 0.12 + 0.5;
        x0 -= mx, x1 += mx, y0 -= my, y1 += my;
        View v;
        v.scale = std::min(area_w / (x1 - x0), area_h / (y1 - y0));
        v.tx = area_x + (area_w - v.scale * (x1 + x0)) / 2.0;
        v.ty = area_y + (area_h + v.scale * (y1 + y0)) / 2.0;
        return v;
    };
    const View v = view(x0, x1, y0, y1);
    // Points so far apart that their span overflows give no scale: then the
    // surroundings of the hinge, and whatever lands beyond the doubles is
    // left out as not finite.
    if (std::isfinite(v.scale) && v.scale > 0.0 && std::isfinite(v.tx) && std::isfinite(v.ty)) return v;
    return view(0.0, 0.0, 0.0, 0.0);
}

// A length of 1, 2 or 5 times a power of ten, near a fifth of the width.
double scale_bar(double cm_wide) {
    const double target = cm_wide / 5.0;
    const double p = std::pow(10.0, std::floor(std::log10(target)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= target) return m * p;
    return p;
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
    void line(const View& v, Point a, Point b, std::string_view style) {
        const double x1 = v.px(a.x), y1 = v.py(a.y), x2 = v.px(b.x), y2 = v.py(b.y);
        if (!drawable({x1, y1, x2, y2})) return;
        out += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\" " +
               std::string(style) + "/>\n";
    }
    void circle(std::string_view id, double cx, double cy, double r, std::string_view style) {
        if (!drawable({cx, cy, r})) return;
        out += "<circle ";
        if (!id.empty()) out += "id=\"" + std::string(id) + "\" ";
        out += "cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" " + std::string(style) + "/>\n";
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

std::string clamp_label(const char* name, Point p) {
    return std::string(name) + " (" + f73(p.x) + ", " + f73(p.y) + ")";
}

void draw_panel(Writer& w, const Panel& p, std::size_t index) {
    const double top = static_cast<double>(index) * panel_h;
    const View v = fit(p);
    w.raw("<g class=\"panel\" id=\"panel-" + std::to_string(p.line) + "\" transform=\"translate(0," + num(top) +
          ")\">\n");
    w.raw("<rect x=\"0.5\" y=\"0.5\" width=\"" + num(panel_w - 1) + "\" height=\"" + num(panel_h - 1) +
          "\" fill=\"#ffffff\" stroke=\"#bbbbbb\"/>\n");
    w.text(area_x, 26, "Line " + std::to_string(p.line) + ", option " + std::to_string(p.option),
           "font-size=\"16\" font-weight=\"bold\"");

    // Axes through the hinge, across the drawing area.
    const double xl = (area_x - v.tx) / v.scale, xr = (area_x + area_w - v.tx) / v.scale;
    const double yt = (v.ty - area_y) / v.scale, yb = (v.ty - area_y - area_h) / v.scale;
    w.line(v, {xl, 0}, {xr, 0}, "stroke=\"#cccccc\" stroke-width=\"1\"");
    w.line(v, {0, yb}, {0, yt}, "stroke=\"#cccccc\" stroke-width=\"1\"");
    w.text(area_x + area_w - 14, v.py(0) - 4, "x", "font-size=\"12\" fill=\"#888888\"");
    w.text(v.px(0) + 4, area_y + 12, "y", "font-size=\"12\" fill=\"#888888\"");

    // Boom, mass and hinge.
    const Point mass{5.0 * std::cos(p.boom), 5.0 * std::sin(p.boom)};
    w.line(v, {0, 0}, mass, "stroke=\"#777777\" stroke-width=\"4\" stroke-linecap=\"round\"");
    w.circle("", v.px(mass.x), v.py(mass.y), 9, "fill=\"#555555\"");
    w.circle("", v.px(0), v.py(0), 5, "fill=\"#ffffff\" stroke=\"#333333\" stroke-width=\"2\"");
    w.text(v.px(mass.x) + 10, v.py(mass.y) + 16, "mass", "font-size=\"12\" fill=\"#555555\"");
    w.text(v.px(0) + 8, v.py(0) + 16, "hinge", "font-size=\"12\" fill=\"#555555\"");

    // The spring lines, in cm under the panel's transform.
    w.raw("<g transform=\"matrix(" + num(v.scale) + " 0 0 " + num(-v.scale) + " " + num(v.tx) + " " + num(v.ty) +
          ")\">\n");
    const double px1 = 1.0 / v.scale;  // one pixel in cm
    if (p.solved) {
        w.polyline_cm(p.spring_up, 1.5 * px1, "stroke=\"#3060c0\" stroke-opacity=\"0.3\" class=\"spring-up\"");
        w.polyline_cm(p.spring_down, 1.5 * px1, "stroke=\"#3060c0\" stroke-opacity=\"0.3\" class=\"spring-down\"");
        w.polyline_cm(p.spring, 2.5 * px1, "stroke=\"#1a3f99\" class=\"spring\"");
    }
    w.circle("clamp2-" + std::to_string(p.line), p.second.x, p.second.y, 2.0 * px1, "fill=\"#000000\"");
    w.raw("</g>\n");

    // Clamps: thick strokes along their angles, behind the spring's ends.
    const double len = 22.0 / v.scale;
    auto dir = [](double deg) {
        const double a = deg * std::numbers::pi / 180.0;
        return Point{std::cos(a), std::sin(a)};
    };
    const Point du = dir(p.wu), dw = dir(p.wo);
    const char* clamp_style = "stroke=\"#000000\" stroke-width=\"7\" stroke-linecap=\"butt\"";
    w.line(v, {p.first.x - len * du.x, p.first.y - len * du.y}, p.first, clamp_style);
    w.line(v, p.second, {p.second.x + len * dw.x, p.second.y + len * dw.y}, clamp_style);
    if (p.solved) {
        const char* faint = "stroke=\"#000000\" stroke-opacity=\"0.25\" stroke-width=\"5\"";
        for (Point q : {p.second_up, p.second_down}) w.line(v, q, {q.x + len * dw.x, q.y + len * dw.y}, faint);
    }
    w.text(v.px(p.first.x) - 10, v.py(p.first.y) + 26, clamp_label("clamp 1", p.first),
           "font-size=\"12\" text-anchor=\"middle\"");
    w.text(v.px(p.second.x), v.py(p.second.y) - 16, clamp_label("clamp 2", p.second),
           "font-size=\"12\" text-anchor=\"middle\"");

    // Scale bar, lower left.
    const double bar = scale_bar(area_w / v.scale);
    const double bx = area_x + 10, by = area_y + area_h - 12;
    w.raw("<line x1=\"" + num(bx) + "\" y1=\"" + num(by) + "\" x2=\"" + num(bx + bar * v.scale) + "\" y2=\"" + num(by) +
          "\" stroke=\"#000000\" stroke-width=\"3\"/>\n");
    char barlabel[32];
    std::snprintf(barlabel, sizeof barlabel, "%g cm", bar);
    w.text(bx, by - 6, barlabel, "font-size=\"12\"");

    // The figures a designer reads first, as the report prints them.
    double ty = 70;
    const double tx = area_x + area_w + 24;
    auto say = [&](const std::string& s, std::string_view style = "") {
        w.text(tx, ty, s, std::string("font-size=\"14\" ") + std::string(style));
        ty += 24;
    };
    const char* red = "fill=\"#b00000\"";
    // A spring of no positive thickness, width, length or modulus has no
    // period to speak of, whatever the arithmetic gives.
    auto not_physical = [&] {
        say("Not a physical spring, no free period:", red);
        for (const std::string& what : p.not_positive) say("the " + what + " is not positive", red);
    };
    if (!p.solved) {
        say("The clamp-force solve failed at the final", red);
        say("geometry: the spring could not be fitted", red);
        say("between its clamps, so no spring is drawn.", red);
        say("All results are reported as 0.");
        if (!p.not_positive.empty()) not_physical();
    } else {
        say("fr^2 = " + f73(p.fr2) + " 1/s^2");
        if (!p.not_positive.empty()) {
            not_physical();
        } else if (!std::isfinite(p.fr2)) {
            say("no free period (fr^2 not finite)");
        } else if (p.fr2 > 0.0) {
            char period[48];
            std::snprintf(period, sizeof period, "free period = %.3f s", 1.0 / std::sqrt(p.fr2));
            say(period);
        } else {
            say("no free period (fr^2 not positive)");
        }
        say("nlin1 = " + f73(p.nlin1) + " 1/(s^2 cm)");
        say("mass = " + f73(p.mass1) + " =?= " + f73(p.mass2) + " kp");
        const bool strained = p.rmin < p.rlim;
        say("rmin = " + f73(p.rmin) + " cm, rlim = " + f73(p.rlim) + " cm",
            strained ? "fill=\"#d00000\" font-weight=\"bold\"" : "");
        if (strained) say("strain limit exceeded (rmin < rlim)", "fill=\"#d00000\"");
        say("xfrc = " + f73(p.xfrc) + " kp, yfrc = " + f73(p.yfrc) + " kp");
        say("torq = " + f73(p.torq) + " kp cm");
        if (std::isfinite(p.ax_degrees)) {
            char axis[64];
            std::snprintf(axis, sizeof axis, "axis of sensitivity %.2f deg from vertical", p.ax_degrees);
            say(axis, "fill=\"#555555\"");
        } else {
            say("axis of sensitivity not finite", "fill=\"#555555\"");
        }
    }
    if (w.skipped) {
        say("The geometry is not finite: what cannot", red);
        say("be drawn is left out.", red);
    }
    w.raw("</g>\n");
}

// The document's start.  Its height is that of `panels` panels (at least
// one), in a start tag of the same length for any count: blanks fill the
// tag up to the room of the largest height, and XML allows blanks between
// the last attribute and the tag's end.  So the header can be written first
// and overwritten in place at the end, when the count is known.
std::string header(std::size_t panels) {
    constexpr std::size_t digits = 20;  // the largest unsigned long long
    constexpr unsigned long long most = ~0ULL / 440ULL;
    static_assert(panel_h == 440.0, "the height in whole pixels");
    const unsigned long long count = std::max<unsigned long long>(1, panels);
    const std::string h = std::to_string(count < most ? count * 440ULL : most * 440ULL);
    std::string tag = "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" baseProfile=\"full\" width=\"" +
                      num(panel_w) + "\" height=\"" + h + "\" viewBox=\"0 0 " + num(panel_w) + " " + h +
                      "\" font-family=\"sans-serif\"";
    tag.append(2 * (digits - h.size()), ' ');
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + tag + ">\n" +
           "<title>quelvint: leaf-spring suspensions of leaf.in</title>\n";
}

}  // namespace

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
    return p;
}

Document::Document(std::ostream& out) : out_(out), start_(out.tellp()) { out_ << header(0); }

void Document::add(const Panel& p) {
    Writer w;
    draw_panel(w, p, count_++);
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
    out_ << header(count_);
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
