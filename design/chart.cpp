#include "design/chart.hpp"

#include "design/table.hpp"
#include "drawing/layout.hpp"
#include "drawing/svg.hpp"
#include "drawing/ticks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace quelvint::designs {
namespace {

constexpr double width = 760.0;
constexpr double plot_left = 100.0, plot_right = 30.0;
// The charts' text is of 12 px: room beside tick labels goes by the width
// the drawing library reckons for it.
constexpr double font_size = 12.0;
double chars_width(std::size_t n) { return drawing::text_width(n, font_size); }
// A map shows at most this many values of an axis, a line this many markers:
// beyond, the chart would outgrow what a browser draws, and the records hold
// every point.
constexpr std::size_t map_values = 100, line_markers = 400;

// Positions to six digits: a hundredth of a pixel across the chart.
std::string num(double v) { return drawing::number(v, 6); }

std::string xml(std::string_view s) { return drawing::escaped(s); }

// A text at a position; a position that is not finite has none, and
// leaves the text out.
std::string text(double x, double y, std::string_view s, const char* anchor = "start", const std::string& extra = "") {
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" + xml(s) +
           "</text>\n";
}

// A figure of a point as the plots take it: none where it is NaN.
std::optional<double> figure(const ChartPoint& p, double ChartPoint::*which) {
    const double v = p.*which;
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

using drawing::Extent;
using drawing::Range;
using drawing::Tick;

// The name of a swept value on an axis, with its unit.
std::string axis_name(const std::string& name) {
    if (name == "period") return "target period (s)";
    if (name == "mass") return "target mass (kp)";
    const std::string_view unit = field_unit(name);
    return unit.empty() ? name : name + " (" + std::string(unit) + ")";
}

// Colour along a perceptually even scale from dark blue (0) to yellow (1).
std::string colour(double t) {
    static constexpr std::array<std::array<double, 3>, 5> stops = {
        {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
    t = (t >= 0.0 ? std::min(t, 1.0) : 0.0) * (stops.size() - 1);  // NaN as 0
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(t), stops.size() - 2);
    const double f = t - static_cast<double>(i);
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x",
                  static_cast<int>(std::lround(stops[i][0] + f * (stops[i + 1][0] - stops[i][0]))),
                  static_cast<int>(std::lround(stops[i][1] + f * (stops[i + 1][1] - stops[i][1]))),
                  static_cast<int>(std::lround(stops[i][2] + f * (stops[i + 1][2] - stops[i][2]))));
    return buf;
}

// Axes, ticks at round values and labels of a plot box; the name of the
// vertical axis clear of its tick labels.
std::string frame(double x0, double y0, double w, double h, const Range& xr, const Range& yr, const std::string& xlabel,
                  const std::string& ylabel) {
    std::string s = "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
                    "\" fill=\"none\" stroke=\"#444\"/>\n";
    for (const Tick& t : drawing::ticks(xr)) {
        const double fx = x0 + w * xr.fraction(t.value);
        s += text(fx, y0 + h + 16, t.label, "middle");
        s += "<line x1=\"" + num(fx) + "\" y1=\"" + num(y0 + h) + "\" x2=\"" + num(fx) + "\" y2=\"" + num(y0 + h + 4) +
             "\" stroke=\"#444\"/>\n";
    }
    std::size_t widest = 0;
    for (const Tick& t : drawing::ticks(yr)) {
        const double fy = y0 + h - h * yr.fraction(t.value);
        const std::string& label = t.label;
        widest = std::max(widest, label.size());
        s += text(x0 - 6, fy + 4, label, "end");
        s += "<line x1=\"" + num(x0) + "\" y1=\"" + num(fy) + "\" x2=\"" + num(x0 + w) + "\" y2=\"" + num(fy) +
             "\" stroke=\"#ddd\"/>\n";
    }
    s += text(x0 + w / 2, y0 + h + 34, xlabel, "middle");
    const double lx = std::max(12.0, x0 - 14.0 - chars_width(widest));
    s += text(lx, y0 + h / 2, ylabel, "middle", " transform=\"rotate(-90 " + num(lx) + " " + num(y0 + h / 2) + ")\"");
    return s;
}

// One figure against the swept parameter: a line through the points that
// have it, a grey cross on the axis for those that do not.
void line_plot(std::ostream& out, double y0, const std::vector<double>& xs, const std::vector<ChartPoint>& points,
               double ChartPoint::*which, const std::string& xlabel, const std::string& ylabel,
               std::optional<double> limit) {
    const auto y_at = [&](std::size_t i) { return figure(points[i], which); };
    const double x0 = plot_left, w = width - plot_left - plot_right, h = 200.0;
    Extent xe, ye;
    for (const double x : xs) xe.add(x);
    bool any_missing = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::optional<double> y = y_at(i);
        any_missing = any_missing || !y;
        if (y && std::isfinite(xs[i])) ye.add(*y);
    }
    if (limit) ye.add(*limit);
    const Range xr = drawing::margined(xe), yr = drawing::margined(ye, drawing::figure_span);
    const auto px = [&](double x) { return x0 + w * xr.fraction(x); };
    const auto py = [&](double y) { return y0 + h - h * yr.fraction(y); };
    std::string s = frame(x0, y0, w, h, xr, yr, xlabel, ylabel);
    if (limit)
        s += "<line x1=\"" + num(x0) + "\" y1=\"" + num(py(*limit)) + "\" x2=\"" + num(x0 + w) + "\" y2=\"" +
             num(py(*limit)) + "\" stroke=\"#c00\" stroke-dasharray=\"6 4\"/>\n" +
             text(x0 + w - 4, py(*limit) - y0 < 18 ? py(*limit) + 14 : py(*limit) - 4, "strain limit", "end",
                  " fill=\"#c00\"");
    // Markers for a few hundred points; beyond, the line alone, and the
    // points without a figure as grey stretches along the axis.  The line
    // and the stretches of a long sweep go out as they are made.
    const bool markers = xs.size() <= line_markers;
    if (markers)
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (!std::isfinite(xs[i])) continue;
            const std::optional<double> y = y_at(i);
            if (!y) {
                s +=
                    "<path d=\"M" + num(px(xs[i]) - 4) + " " + num(y0 + h - 4) + "l8 8m0 -8l-8 8\" stroke=\"#999\"/>\n";
                continue;
            }
            const bool below = limit && *y < *limit;
            s += "<circle cx=\"" + num(px(xs[i])) + "\" cy=\"" + num(py(*y)) + "\" r=\"3\" fill=\"" +
                 (below ? "#c00" : "#1f4e9c") + "\"/>\n";
        }
    out << s;
    s.clear();
    // Every point adds to the line: a gap (" ") where it has no place or
    // no figure, after which the next point starts a new piece.
    if (!xs.empty()) {
        out << "<path d=\"";
        bool piece = false;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const std::optional<double> y = std::isfinite(xs[i]) ? y_at(i) : std::nullopt;
            if (!y) {
                out << ' ';
                piece = false;
                continue;
            }
            out << (piece ? "L" : "M") << num(px(xs[i])) << " " << num(py(*y));
            piece = true;
        }
        out << "\" fill=\"none\" stroke=\"#1f4e9c\"/>\n";
    }
    if (!markers) {
        bool started = false;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (!std::isfinite(xs[i]) || y_at(i)) continue;
            const char* step = (i == 0 || y_at(i - 1)) ? "M" : (i + 1 == xs.size() || y_at(i + 1)) ? "L" : nullptr;
            if (!step) continue;
            if (!started) out << "<path d=\"";
            started = true;
            out << step << num(px(xs[i])) << " " << num(y0 + h - 3);
        }
        if (started) out << "\" fill=\"none\" stroke=\"#999\" stroke-width=\"4\" stroke-linecap=\"square\"/>\n";
    }
    if (any_missing)
        s += text(x0, y0 + h + 50,
                  std::string(markers ? "x" : "grey") +
                      " on the axis: no figure (a task that could not be carried out, a failed solve, or no "
                      "period: fr^2 <= 0)",
                  "start", " fill=\"#666\"");
    // One value of the swept parameter: a point, not a curve.
    if (xs.size() == 1) s += text(x0 + w - 4, y0 + 14, "one point", "end", " fill=\"#666\"");
    out << s;
}

// Labels at the centres of cells, no closer than `room` px: every k-th
// value, k dividing the count of steps where one not much larger does, else
// the last in place of the one before it.
std::string cell_labels(const std::vector<std::string>& texts, const std::vector<double>& centres, double room,
                        const std::function<std::string(double, const std::string&)>& label) {
    const std::size_t n = texts.size();
    if (n == 0) return {};
    const double pitch = n > 1 ? std::fabs(centres[1] - centres[0]) : room;
    const double steps = std::ceil(room / pitch);
    const auto need = steps >= 1.0 && steps < static_cast<double>(n) ? static_cast<std::size_t>(steps) : std::size_t{1};
    std::size_t every = need;
    for (std::size_t k = need; n > 1 && k <= 2 * need && k < n; ++k)
        if ((n - 1) % k == 0) {
            every = k;
            break;
        }
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < n; i += every) at.push_back(i);
    if (at.back() != n - 1) {
        if (at.size() > 1)
            at.back() = n - 1;
        else
            at.push_back(n - 1);
    }
    std::string s;
    for (const std::size_t i : at) s += label(centres[i], texts[i]);
    return s;
}

// The indices of an axis's values that a map shows: all of them, or one in
// k, evenly, when there are more than map_values.
std::size_t shown_step(std::size_t n) { return n <= map_values ? 1 : (n - 1 + map_values - 2) / (map_values - 1); }
std::vector<std::size_t> shown_values(std::size_t n) {
    const std::size_t k = shown_step(n);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n; i += k) out.push_back(i);
    return out;
}

// Whether values step evenly (a range), so that round values can be placed
// between the cells' centres.
bool evenly_spaced(const std::vector<double>& v) {
    if (v.size() < 3) return false;
    const double span = v.back() - v.front();
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        const double at = v.front() + span * static_cast<double>(i) / static_cast<double>(v.size() - 1);
        if (!(std::fabs(v[i] - at) <= 1e-9 * std::fabs(span))) return false;
    }
    return span != 0.0 && std::isfinite(span);
}

// The labels of a map's axis: each value's text at its cell where all fit;
// else round values placed between the first and the last cell's centre for
// a range, or as many of the values as fit.  `room` is the distance a label
// of so many characters needs from the next; `label` draws one at a
// position.
std::string axis_labels(const std::vector<double>& values, double first, double last, double length,
                        const std::function<double(std::size_t)>& room,
                        const std::function<std::string(double, const std::string&)>& label) {
    const std::vector<std::string> texts = swept_value_texts(values);
    std::size_t widest = 0;
    for (const auto& t : texts) widest = std::max(widest, t.size());
    const bool all_fit = static_cast<double>(values.size()) * room(widest) <= length;
    if (!all_fit && evenly_spaced(values)) {
        const Range along{values.front(), values.back()};
        const Range r{std::min(along.lo, along.hi), std::max(along.lo, along.hi)};
        for (double count = std::max(2.0, std::floor(length / room(1)));; count -= 1.0) {
            const std::vector<Tick> t = drawing::ticks(r, count);
            if (t.empty()) break;  // values closer than their ticks can tell apart: the cells' own
            std::size_t longest = 0;
            for (const Tick& k : t) longest = std::max(longest, k.label.size());
            const double pitch =
                t.size() > 1 ? std::fabs(last - first) * std::fabs(r.fraction(t[1].value) - r.fraction(t[0].value))
                             : length;
            if (pitch < room(longest) && count > 2.0) continue;
            std::string s;
            for (const Tick& k : t) s += label(first + (last - first) * along.fraction(k.value), k.label);
            return s;
        }
    }
    std::vector<double> centres;
    for (std::size_t i = 0; i < values.size(); ++i)
        centres.push_back(values.size() == 1 ? first
                                             : first + (last - first) * static_cast<double>(i) /
                                                           static_cast<double>(values.size() - 1));
    return cell_labels(texts, centres, room(widest), label);
}

// One figure over the grid of two parameters, as coloured cells; a cell
// without the figure is grey, the cells strained past the limit are outlined
// in red.
// Tick labels at the cells' values, a colour scale with round values.
std::string map_plot(double x0, double y0, double w, double h, const Axis& a, const Axis& b, const SweepChart& chart,
                     double ChartPoint::*which, const std::string& title, const std::string& unit, bool log_scale) {
    // Periods near the astatic point grow without bound: their colours go
    // by the logarithm, so that one long period does not flatten the rest.
    // The scale's range is a figure axis's: one value a few percent either
    // side of it, a figure that hardly changes over its least span.
    // Point k of the grid, among all points or among those shown alone.
    const std::size_t ka = shown_step(a.values.size()), kb = shown_step(b.values.size());
    const std::size_t nb_shown = (b.values.size() + kb - 1) / kb;
    const auto point = [&](std::size_t k) -> const ChartPoint& {
        if (!chart.shown_only) return chart.points[k];
        return chart.points[k / b.values.size() / ka * nb_shown + k % b.values.size() / kb];
    };
    const auto values = [&](std::size_t k) { return figure(point(k), which); };
    const auto overstrained = [&](std::size_t k) { return point(k).overstrained(); };
    const std::vector<std::size_t> ia = shown_values(a.values.size()), ib = shown_values(b.values.size());
    if (ia.empty() || ib.empty()) return text(x0 + w / 2, y0 + h / 2, title + ": no points", "middle");
    Extent seen;
    for (const std::size_t i : ia)
        for (const std::size_t j : ib)
            if (const auto v = values(i * b.values.size() + j); v && (!log_scale || *v > 0.0)) seen.add(*v);
    const Range shown = drawing::spread(seen, drawing::figure_span);
    // By the logarithm only where the scale is of positive values.
    const bool log = log_scale && shown.lo > 0.0;
    const auto scaled = [&](double v) { return log ? std::log(v) : v; };
    const Range vr{scaled(shown.lo), scaled(shown.hi)};
    const double cw = w / static_cast<double>(ia.size()), ch = h / static_cast<double>(ib.size());
    // Cells edge to edge, without the seams of anti-aliasing between them.
    std::string s =
        text(x0 + w / 2, y0 - 8, title, "middle", " font-weight=\"bold\"") + "<g shape-rendering=\"crispEdges\">\n";
    for (std::size_t ci = 0; ci < ia.size(); ++ci)
        for (std::size_t cj = 0; cj < ib.size(); ++cj) {
            const std::size_t i = ia[ci], j = ib[cj], k = i * b.values.size() + j;
            const double cx = x0 + cw * static_cast<double>(ci), cy = y0 + h - ch * static_cast<double>(cj + 1);
            const std::optional<double> v = values(k);
            const std::string fill = v ? colour(vr.fraction(scaled(*v))) : "#bbb";
            s += "<rect x=\"" + num(cx) + "\" y=\"" + num(cy) + "\" width=\"" + num(cw) + "\" height=\"" + num(ch) +
                 "\" fill=\"" + fill + "\"><title>" +
                 xml(a.name + " = " + num(a.values[i]) + ", " + b.name + " = " + num(b.values[j]) + ": " +
                     (v ? num(*v) : std::string("none"))) +
                 "</title></rect>\n";
        }
    s += "</g>\n";
    // The overstrained region in red: the edges of its cells that face a
    // cell that is not overstrained or the map's border.  Edges around every
    // cell would hide the colours of a fine grid.
    const auto over = [&](std::ptrdiff_t ci, std::ptrdiff_t cj) {
        if (ci < 0 || cj < 0 || ci >= static_cast<std::ptrdiff_t>(ia.size()) ||
            cj >= static_cast<std::ptrdiff_t>(ib.size()))
            return false;
        return static_cast<bool>(
            overstrained(ia[static_cast<std::size_t>(ci)] * b.values.size() + ib[static_cast<std::size_t>(cj)]));
    };
    std::string edges;
    for (std::ptrdiff_t ci = 0; ci < static_cast<std::ptrdiff_t>(ia.size()); ++ci)
        for (std::ptrdiff_t cj = 0; cj < static_cast<std::ptrdiff_t>(ib.size()); ++cj) {
            if (!over(ci, cj)) continue;
            const double left = x0 + cw * static_cast<double>(ci), bottom = y0 + h - ch * static_cast<double>(cj);
            if (!over(ci - 1, cj)) edges += "M" + num(left) + " " + num(bottom) + "v" + num(-ch);
            if (!over(ci + 1, cj)) edges += "M" + num(left + cw) + " " + num(bottom) + "v" + num(-ch);
            if (!over(ci, cj - 1)) edges += "M" + num(left) + " " + num(bottom) + "h" + num(cw);
            if (!over(ci, cj + 1)) edges += "M" + num(left) + " " + num(bottom - ch) + "h" + num(cw);
        }
    s += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
         "\" fill=\"none\" stroke=\"#444\"/>\n";
    if (!edges.empty())
        s += "<path d=\"" + edges +
             "\" fill=\"none\" stroke=\"#c00\" stroke-width=\"2.5\" stroke-linecap=\"square\"/>\n";

    // The axes.
    const auto shown_of = [](const Axis& axis, const std::vector<std::size_t>& at) {
        std::vector<double> v;
        for (const std::size_t i : at) v.push_back(axis.values[i]);
        return v;
    };
    const std::vector<double> va = shown_of(a, ia), vb = shown_of(b, ib);
    // The vertical axis's labels stand beside it: their widest sets where
    // the axis's name goes.
    std::size_t widest_b = 0;
    s += axis_labels(
        vb, y0 + h - ch / 2, y0 + ch / 2, h, [](std::size_t) { return 18.0; },
        [&](double y, const std::string& t) {
            widest_b = std::max(widest_b, t.size());
            return text(x0 - 6, y + 4, t, "end");
        });
    s += axis_labels(
        va, x0 + cw / 2, x0 + w - cw / 2, w, [](std::size_t n) { return chars_width(n) + 10.0; },
        [&](double x, const std::string& t) { return text(x, y0 + h + 16, t, "middle"); });
    std::string xname = axis_name(a.name), yname = axis_name(b.name);
    if (ia.size() < a.values.size()) xname += ", one value in " + std::to_string(ia[1] - ia[0]);
    if (ib.size() < b.values.size()) yname += ", one value in " + std::to_string(ib[1] - ib[0]);
    s += text(x0 + w / 2, y0 + h + 32, xname, "middle");
    const double lx = std::max(12.0, x0 - 14.0 - chars_width(widest_b));
    s += text(lx, y0 + h / 2, yname, "middle",
              (" transform=\"rotate(-90 " + num(lx) + " " + num(y0 + h / 2) + ")\"").c_str());

    // The colour scale, with round values of the figure along it.
    const double lx0 = x0, ly = y0 + h + 44, lw = w;
    for (int i = 0; i < 20; ++i)
        s += "<rect x=\"" + num(lx0 + lw * i / 20.0) + "\" y=\"" + num(ly) + "\" width=\"" + num(lw / 20.0 + 0.5) +
             "\" height=\"10\" fill=\"" + colour((i + 0.5) / 20.0) + "\"/>\n";
    const auto at = [&](double v) { return lx0 + lw * vr.fraction(scaled(v)); };
    // On a logarithmic scale of more than a factor 5, 1, 2 and 5 times the
    // powers of ten within the range.
    // A map without values has a scale of none.
    const std::vector<Tick> marks = !seen.seen                          ? std::vector<Tick>{}
                                    : log && shown.hi / shown.lo >= 5.0 ? drawing::log_ticks(shown)
                                                                        : drawing::ticks(shown);
    double last = -1e9;
    for (const auto& [v, label] : marks) {
        const double x = at(v);
        if (!std::isfinite(x)) continue;
        if (x - last < chars_width(label.size()) + 6.0) continue;  // no overlap
        last = x;
        s += "<line x1=\"" + num(x) + "\" y1=\"" + num(ly + 10) + "\" x2=\"" + num(x) + "\" y2=\"" + num(ly + 14) +
             "\" stroke=\"#444\"/>\n" + text(x, ly + 26, label, "middle");
    }
    s += text(lx0 + lw / 2, ly + 42,
              unit + (!seen.seen ? ": no point has one"
                      : log      ? ", logarithmic scale"
                                 : ""),
              "middle");
    return s;
}

}  // namespace

ChartPoint::ChartPoint(const records::DesignRecord* r) {
    if (!r->error.empty() || !r->evaluation.converged()) return;
    period = r->evaluation.period().value_or(period);
    const double m = r->evaluation.strain_margin();
    if (std::isfinite(m)) margin = m;
}

bool chart_shows(const Design& d, std::size_t k) {
    if (d.sweep.size() != 2) return true;
    const std::size_t nb = d.sweep[1].values.size();
    return k / nb % shown_step(d.sweep[0].values.size()) == 0 && k % nb % shown_step(nb) == 0;
}

std::size_t chart_points(const Design& d) {
    if (d.sweep.empty() || d.sweep.size() > 2) return 0;
    if (d.sweep.size() == 1) return d.sweep[0].values.size();
    return shown_values(d.sweep[0].values.size()).size() * shown_values(d.sweep[1].values.size()).size();
}

void write_sweep_charts_svg(const std::vector<SweepChart>& charts, std::ostream& out) {
    // The whole document's height first: it stands in its first line.
    double y = 20.0;
    for (const SweepChart& c : charts) {
        const Design& d = *c.design;
        std::size_t expected = d.sweep.empty() || d.sweep.size() > 2 ? 0 : 1;
        for (const Axis& a : d.sweep) expected *= a.values.size();
        if (c.shown_only) expected = chart_points(d);
        if (expected == 0 || c.points.size() != expected)
            throw std::invalid_argument("the chart of design '" + d.name + "' needs one point for each value of its " +
                                        "one or two swept parameters");
        y += 40.0 + (d.sweep.size() == 1 ? 2 * 275.0 : 240.0 + 150.0);
    }
    out << drawing::document_start(num(width), num(y)) << " font-size=\"" << num(font_size)
        << "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    y = 20.0;
    for (const SweepChart& c : charts) {
        const Design& d = *c.design;
        std::string title = "design '" + d.name + "', task " + to_string(d.task) + ": sweep of " + d.sweep[0].name;
        if (d.sweep.size() > 1) title += " and " + d.sweep[1].name;
        out << text(20, y + 16, title, "start", " font-size=\"15\" font-weight=\"bold\"");
        y += 40.0;
        if (d.sweep.size() == 1) {
            const Axis& a = d.sweep[0];
            line_plot(out, y, a.values, c.points, &ChartPoint::period, axis_name(a.name), "period (s)", std::nullopt);
            y += 275.0;
            line_plot(out, y, a.values, c.points, &ChartPoint::margin, axis_name(a.name), "strain margin rmin/rlim",
                      1.0);
            y += 275.0;
        } else {
            std::string body;
            const double w = (width - 2 * plot_left - 40.0) / 2.0, h = 240.0;
            body += map_plot(plot_left, y + 10, w, h, d.sweep[0], d.sweep[1], c, &ChartPoint::period,
                             "period (red outline: overstrained)", "period (s)", true);
            body += map_plot(2 * plot_left + w + 10, y + 10, w, h, d.sweep[0], d.sweep[1], c, &ChartPoint::margin,
                             "strain margin rmin/rlim", "strain margin", false);
            // What the grey cells and the red edges stand for.
            const double ky = y + h + 115.0;
            body += "<rect x=\"" + num(plot_left) + "\" y=\"" + num(ky) +
                    "\" width=\"14\" height=\"10\" fill=\"#bbb\" stroke=\"#444\" stroke-width=\"0.5\"/>\n" +
                    text(plot_left + 20, ky + 9, "no figure: no task result, a failed solve, or fr^2 <= 0", "start");
            body += "<rect x=\"" + num(2 * plot_left + w + 10) + "\" y=\"" + num(ky) +
                    "\" width=\"14\" height=\"10\" fill=\"white\" stroke=\"#c00\" stroke-width=\"2\"/>\n" +
                    text(2 * plot_left + w + 30, ky + 9, "red outline: overstrained (rmin < rlim)", "start");
            out << body;
            y += h + 150.0;
        }
    }
    out << "</svg>\n";
}

std::string sweep_charts_svg(const std::vector<SweepChart>& charts) {
    std::ostringstream out;
    write_sweep_charts_svg(charts, out);
    return out.str();
}

}  // namespace quelvint::designs
