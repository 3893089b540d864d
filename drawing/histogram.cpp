#include "drawing/histogram.hpp"

#include "drawing/svg.hpp"
#include "drawing/ticks.hpp"

#include <algorithm>
#include <cmath>

namespace quelvint::drawing {

namespace {

constexpr double width = 640, height = 260;  // px of each chart
constexpr double left = 60, right = 20, top = 34, bottom = 56;

}  // namespace

std::string histograms_svg(const std::vector<Bars>& charts) {
    const double total = height * static_cast<double>(std::max<std::size_t>(charts.size(), 1));
    std::string out = document_start(number(width), number(total)) + ">\n";
    Elements e(6);
    e.rect(0, 0, width, total, "fill=\"white\"");
    for (std::size_t c = 0; c < charts.size(); ++c) {
        const Bars& b = charts[c];
        const double y0 = height * static_cast<double>(c);
        const double x_left = left, x_right = width - right, y_top = y0 + top, y_bottom = y0 + height - bottom;
        Extent xe;
        if (std::isfinite(b.lo) && std::isfinite(b.hi) && b.lo < b.hi) {
            xe.add(b.lo);
            xe.add(b.hi);
        }
        const Range xr = spread(xe);
        std::size_t most = 0;
        for (const std::size_t k : b.counts) most = std::max(most, k);
        Extent ye;
        ye.add(0.0);
        ye.add(static_cast<double>(std::max<std::size_t>(most, 1)));
        const Range yr = spread(ye);
        const auto px = [&](double v) { return x_left + xr.fraction(v) * (x_right - x_left); };
        const auto py = [&](double v) { return y_bottom - yr.fraction(v) * (y_bottom - y_top); };
        e.text(x_left, y0 + 20, b.title, "font-size=\"14\"");
        const double n = static_cast<double>(b.counts.size());
        for (std::size_t i = 0; i < b.counts.size(); ++i) {
            if (b.counts[i] == 0) continue;
            const double a = xr.lo + (xr.hi - xr.lo) * static_cast<double>(i) / n;
            const double z = xr.lo + (xr.hi - xr.lo) * static_cast<double>(i + 1) / n;
            e.rect(px(a), py(static_cast<double>(b.counts[i])), px(z), py(0.0),
                   "fill=\"#4a7ab0\" stroke=\"white\" stroke-width=\"0.5\"");
        }
        e.line({x_left, y_bottom}, {x_right, y_bottom}, "stroke=\"black\"");
        e.line({x_left, y_bottom}, {x_left, y_top}, "stroke=\"black\"");
        for (const Tick& t : ticks(xr, 6)) {
            e.line({px(t.value), y_bottom}, {px(t.value), y_bottom + 4}, "stroke=\"black\"");
            e.text(px(t.value), y_bottom + 16, t.label, "font-size=\"11\" text-anchor=\"middle\"");
        }
        for (const Tick& t : ticks(yr, 4)) {
            e.line({x_left - 4, py(t.value)}, {x_left, py(t.value)}, "stroke=\"black\"");
            e.text(x_left - 6, py(t.value) + 4, t.label, "font-size=\"11\" text-anchor=\"end\"");
        }
        e.text((x_left + x_right) / 2, y_bottom + 32, b.axis, "font-size=\"12\" text-anchor=\"middle\"");
        if (!b.note.empty()) e.text(x_left, y_bottom + 48, b.note, "font-size=\"11\" fill=\"#555\"");
    }
    out += e.out + "</svg>\n";
    return out;
}

}  // namespace quelvint::drawing
