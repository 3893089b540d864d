#include "design/chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace quelvint::designs {
namespace {

constexpr double width = 760.0;
constexpr double plot_left = 90.0, plot_right = 30.0;

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string xml(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string text(double x, double y, std::string_view s, const char* anchor = "start", const char* extra = "") {
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" + xml(s) +
           "</text>\n";
}

// The figures a chart shows of a point; none when the point has no figure.
std::optional<double> period_of(const records::DesignRecord& r) {
    if (!r.error.empty() || !r.evaluation.converged()) return std::nullopt;
    return r.evaluation.period();
}
std::optional<double> margin_of(const records::DesignRecord& r) {
    if (!r.error.empty() || !r.evaluation.converged()) return std::nullopt;
    const double m = r.evaluation.strain_margin();
    return std::isfinite(m) ? std::optional<double>(m) : std::nullopt;
}

struct Range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool empty() const { return !(lo <= hi); }
    // A range of some width, for an axis.
    Range padded() const {
        Range r = *this;
        if (empty()) return {0.0, 1.0};
        if (r.hi == r.lo) {
            const double d = r.lo == 0.0 ? 1.0 : std::fabs(r.lo) * 0.05;
            r.lo -= d;
            r.hi += d;
        }
        return r;
    }
};

// Colour along a perceptually even scale from dark blue (0) to yellow (1).
std::string colour(double t) {
    static constexpr std::array<std::array<double, 3>, 5> stops = {
        {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
    t = std::clamp(t, 0.0, 1.0) * (stops.size() - 1);
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(t), stops.size() - 2);
    const double f = t - static_cast<double>(i);
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x",
                  static_cast<int>(std::lround(stops[i][0] + f * (stops[i + 1][0] - stops[i][0]))),
                  static_cast<int>(std::lround(stops[i][1] + f * (stops[i + 1][1] - stops[i][1]))),
                  static_cast<int>(std::lround(stops[i][2] + f * (stops[i + 1][2] - stops[i][2]))));
    return buf;
}

// Axes, ticks and labels of a plot box.
std::string frame(double x0, double y0, double w, double h, const Range& xr, const Range& yr, const std::string& xlabel,
                  const std::string& ylabel) {
    std::string s = "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
                    "\" fill=\"none\" stroke=\"#444\"/>\n";
    for (int i = 0; i <= 4; ++i) {
        const double fx = x0 + w * i / 4.0, fy = y0 + h - h * i / 4.0;
        s += text(fx, y0 + h + 16, num(xr.lo + (xr.hi - xr.lo) * i / 4.0), "middle");
        s += text(x0 - 6, fy + 4, num(yr.lo + (yr.hi - yr.lo) * i / 4.0), "end");
        s += "<line x1=\"" + num(x0) + "\" y1=\"" + num(fy) + "\" x2=\"" + num(x0 + w) + "\" y2=\"" + num(fy) +
             "\" stroke=\"#ddd\"/>\n";
    }
    s += text(x0 + w / 2, y0 + h + 34, xlabel, "middle");
    s += text(x0 - 62, y0 + h / 2, ylabel, "middle",
              (" transform=\"rotate(-90 " + num(x0 - 62) + " " + num(y0 + h / 2) + ")\"").c_str());
    return s;
}

// One figure against the swept parameter: a line through the points that
// have it, a grey cross on the axis for those that do not.
std::string line_plot(double y0, const std::vector<double>& xs, const std::vector<std::optional<double>>& ys,
                      const std::string& xlabel, const std::string& ylabel, std::optional<double> limit) {
    const double x0 = plot_left, w = width - plot_left - plot_right, h = 200.0;
    Range xr, yr;
    for (const double x : xs) xr.add(x);
    for (const auto& y : ys)
        if (y) yr.add(*y);
    if (limit) yr.add(*limit);
    xr = xr.padded();
    yr = yr.padded();
    const auto px = [&](double x) { return x0 + w * (x - xr.lo) / (xr.hi - xr.lo); };
    const auto py = [&](double y) { return y0 + h - h * (y - yr.lo) / (yr.hi - yr.lo); };
    std::string s = frame(x0, y0, w, h, xr, yr, xlabel, ylabel);
    if (limit)
        s += "<line x1=\"" + num(x0) + "\" y1=\"" + num(py(*limit)) + "\" x2=\"" + num(x0 + w) + "\" y2=\"" +
             num(py(*limit)) + "\" stroke=\"#c00\" stroke-dasharray=\"6 4\"/>\n" +
             text(x0 + w - 4, py(*limit) - 4, "strain limit", "end", " fill=\"#c00\"");
    std::string path;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!ys[i]) {
            path += " ";  // a gap: the next point starts a new piece
            s += "<path d=\"M" + num(px(xs[i]) - 4) + " " + num(y0 + h - 4) + "l8 8m0 -8l-8 8\" stroke=\"#999\"/>\n";
            continue;
        }
        path += (path.empty() || path.back() == ' ' ? "M" : "L") + num(px(xs[i])) + " " + num(py(*ys[i]));
        const bool below = limit && *ys[i] < *limit;
        s += "<circle cx=\"" + num(px(xs[i])) + "\" cy=\"" + num(py(*ys[i])) + "\" r=\"3\" fill=\"" +
             (below ? "#c00" : "#1f4e9c") + "\"/>\n";
    }
    if (!path.empty()) s += "<path d=\"" + path + "\" fill=\"none\" stroke=\"#1f4e9c\"/>\n";
    if (std::any_of(ys.begin(), ys.end(), [](const auto& y) { return !y; }))
        s += text(x0 + 4, y0 + 14, "x on the axis: no figure (a failed solve, or no period: fr^2 <= 0)", "start",
                  " fill=\"#666\"");
    return s;
}

// One figure over the grid of two parameters, as coloured cells; a cell
// without the figure is grey, a cell strained past the limit has a red edge.
std::string map_plot(double x0, double y0, double w, double h, const Axis& a, const Axis& b,
                     const std::vector<std::optional<double>>& values, const std::vector<bool>& overstrained,
                     const std::string& title, bool log_scale) {
    // Periods near the astatic point grow without bound: their colours go
    // by the logarithm, so that one long period does not flatten the rest.
    const auto scaled = [&](double v) { return log_scale ? std::log(v) : v; };
    Range vr, shown;
    for (const auto& v : values)
        if (v && (!log_scale || *v > 0.0)) vr.add(scaled(*v)), shown.add(*v);
    vr = vr.padded();
    shown = shown.padded();
    const double cw = w / static_cast<double>(a.values.size()), ch = h / static_cast<double>(b.values.size());
    std::string s = text(x0 + w / 2, y0 - 8, title, "middle", " font-weight=\"bold\"");
    for (std::size_t i = 0; i < a.values.size(); ++i)
        for (std::size_t j = 0; j < b.values.size(); ++j) {
            const std::size_t k = i * b.values.size() + j;
            const double cx = x0 + cw * static_cast<double>(i), cy = y0 + h - ch * static_cast<double>(j + 1);
            const std::string fill = values[k] ? colour((scaled(*values[k]) - vr.lo) / (vr.hi - vr.lo)) : "#bbb";
            s += "<rect x=\"" + num(cx) + "\" y=\"" + num(cy) + "\" width=\"" + num(cw) + "\" height=\"" + num(ch) +
                 "\" fill=\"" + fill + "\"" + (overstrained[k] ? " stroke=\"#c00\" stroke-width=\"2\"" : "") +
                 "><title>" +
                 xml(a.name + " = " + num(a.values[i]) + ", " + b.name + " = " + num(b.values[j]) + ": " +
                     (values[k] ? num(*values[k]) : std::string("none"))) +
                 "</title></rect>\n";
        }
    s += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
         "\" fill=\"none\" stroke=\"#444\"/>\n";
    s += text(x0, y0 + h + 16, num(a.values.front()), "start");
    s += text(x0 + w, y0 + h + 16, num(a.values.back()), "end");
    s += text(x0 + w / 2, y0 + h + 32, a.name, "middle");
    s += text(x0 - 6, y0 + h, num(b.values.front()), "end");
    s += text(x0 - 6, y0 + 10, num(b.values.back()), "end");
    s += text(x0 - 30, y0 + h / 2, b.name, "end");
    // The colour scale.
    const double lx = x0, ly = y0 + h + 44, lw = w;
    for (int i = 0; i < 20; ++i)
        s += "<rect x=\"" + num(lx + lw * i / 20.0) + "\" y=\"" + num(ly) + "\" width=\"" + num(lw / 20.0 + 0.5) +
             "\" height=\"10\" fill=\"" + colour((i + 0.5) / 20.0) + "\"/>\n";
    s += text(lx, ly + 24, num(shown.lo), "start");
    s += text(lx + lw, ly + 24, num(shown.hi), "end");
    if (log_scale) s += text(lx + lw / 2, ly + 24, "(logarithmic)", "middle");
    return s;
}

}  // namespace

std::string sweep_charts_svg(const std::vector<SweepChart>& charts) {
    std::string body;
    double y = 20.0;
    for (const SweepChart& c : charts) {
        const DesignSpec& d = *c.design;
        std::string title = "design '" + d.name + "', task " + to_string(d.task) + ": sweep of " + d.sweep[0].name;
        if (d.sweep.size() > 1) title += " and " + d.sweep[1].name;
        body += text(20, y + 16, title, "start", " font-size=\"15\" font-weight=\"bold\"");
        y += 40.0;
        std::vector<std::optional<double>> periods, margins;
        std::vector<bool> over;
        for (const auto* r : c.points) {
            periods.push_back(period_of(*r));
            margins.push_back(margin_of(*r));
            over.push_back(margins.back() && *margins.back() < 1.0);
        }
        if (d.sweep.size() == 1) {
            const Axis& a = d.sweep[0];
            body += line_plot(y, a.values, periods, a.name, "period s", std::nullopt);
            y += 250.0;
            body += line_plot(y, a.values, margins, a.name, "strain margin rmin/rlim", 1.0);
            y += 260.0;
        } else {
            const double w = (width - 2 * plot_left - 40.0) / 2.0, h = 240.0;
            body += map_plot(plot_left, y + 10, w, h, d.sweep[0], d.sweep[1], periods, over,
                             "period s (red edge: overstrained)", true);
            body += map_plot(2 * plot_left + w + 10, y + 10, w, h, d.sweep[0], d.sweep[1], margins, over,
                             "strain margin rmin/rlim", false);
            // What the grey cells and the red edges stand for.
            const double ky = y + h + 90.0;
            body += "<rect x=\"" + num(plot_left) + "\" y=\"" + num(ky) +
                    "\" width=\"14\" height=\"10\" fill=\"#bbb\" stroke=\"#444\" stroke-width=\"0.5\"/>\n" +
                    text(plot_left + 20, ky + 9, "no figure: a failed solve, or no period (fr^2 <= 0)", "start");
            body += "<rect x=\"" + num(2 * plot_left + w + 10) + "\" y=\"" + num(ky) +
                    "\" width=\"14\" height=\"10\" fill=\"white\" stroke=\"#c00\" stroke-width=\"2\"/>\n" +
                    text(2 * plot_left + w + 30, ky + 9, "red edge: strained past the limit (rmin < rlim)", "start");
            y += h + 130.0;
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
           "width=\"" +
           num(width) + "\" height=\"" + num(y) + "\" viewBox=\"0 0 " + num(width) + " " + num(y) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
           body + "</svg>\n";
}

}  // namespace quelvint::designs
