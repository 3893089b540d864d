// The chart of a sweep: ticks at round values, axes named with their units,
// the overstrained region outlined rather than every cell edged, and a
// document whose size stays within what a browser draws however many
// points the sweep has.
#include "design/chart.hpp"

#include "support/svg_check.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelvint::designs {
namespace {

// A converged evaluation of the given period and strain margin.
records::DesignRecord point(double period, double margin) {
    records::DesignRecord r;
    r.evaluation.fr2 = 1.0 / (period * period);
    r.evaluation.rlim = 7.0;
    r.evaluation.rmin = 7.0 * margin;
    return r;
}

// The texts of the document's <text> elements.
// The contents of the <text> elements, read by plain search (std::regex
// would draw -Wmaybe-uninitialized from the sanitizer build).
std::vector<std::string> texts(const std::string& svg) {
    std::vector<std::string> out;
    for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        const std::size_t open_end = svg.find('>', at);
        const std::size_t close = svg.find('<', open_end);
        if (open_end == std::string::npos || close == std::string::npos) break;
        if (svg.compare(close, 7, "</text>") == 0) out.push_back(svg.substr(open_end + 1, close - open_end - 1));
    }
    return out;
}

std::size_t count(const std::string& svg, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
}

TEST(Chart, LineTicksAreRoundValuesAndAxesCarryUnits) {
    // Periods 10 to 30.0011 s against a target 10 to 30 s: the ticks were
    // the ends and three quarters between (30.0011, 25.0009, 20.0006).
    Design d;
    d.name = "d";
    d.task = Task::mass;
    d.sweep = {{"period", {}}};
    std::vector<records::DesignRecord> rs;
    for (int i = 0; i <= 20; ++i) {
        d.sweep[0].values.push_back(10.0 + i);
        rs.push_back(point(10.0 + i + 0.00005 * i, 0.684 + 0.00001 * i));
    }
    SweepChart c{&d, {}};
    for (const auto& r : rs) c.points.push_back(&r);
    const std::vector<std::string> t = texts(sweep_charts_svg({c}));
    const std::set<std::string> shown(t.begin(), t.end());
    for (const char* label : {"10", "15", "20", "25", "30", "0.70", "1.00", "target period (s)", "period (s)"})
        EXPECT_TRUE(shown.count(label)) << label;
    for (const std::string& s : t) {
        if (std::isdigit(static_cast<unsigned char>(s.back()))) {
            EXPECT_LE(s.size(), 4u) << "a tick label of more figures than its step: " << s;
        }
    }
}

TEST(Chart, MapOfAFineGridStaysDrawableAndOutlinesTheOverstrained) {
    // 300 x 300 points, the left half overstrained: the map shows one value
    // in four of each axis, says so, and draws the limit as one outline.
    Design d;
    d.name = "map";
    d.sweep = {{"xu", {}}, {"ax", {}}};
    for (int i = 0; i < 300; ++i) {
        d.sweep[0].values.push_back(-1.926 + 0.004 * i / 299.0);
        d.sweep[1].values.push_back(44.0 + i / 299.0);
    }
    std::vector<records::DesignRecord> rs;
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j) rs.push_back(point(5.0 + i * 0.1 + j * 0.01, i < 150 ? 0.9 : 1.1));
    SweepChart c{&d, {}};
    for (const auto& r : rs) c.points.push_back(&r);
    const std::string svg = sweep_charts_svg({c});
    EXPECT_LT(svg.size(), 3'000'000u);
    EXPECT_LE(count(svg, "<title>"), 2u * 100u * 100u);
    EXPECT_NE(svg.find("xu (cm), one value in 4"), std::string::npos);
    EXPECT_NE(svg.find("ax (degrees), one value in 4"), std::string::npos);
    // No cell edged on its own: the red is one path per map, and the key.
    EXPECT_EQ(count(svg, "stroke=\"#c00\""), 3u);
    // The colour scale of the periods has round values along it.
    const std::vector<std::string> t = texts(svg);
    const std::set<std::string> shown(t.begin(), t.end());
    for (const char* label : {"10", "20", "period (s), logarithmic scale"}) EXPECT_TRUE(shown.count(label)) << label;
}

TEST(Chart, LongLineHasNoMarkerPerPointAndShowsWhereFiguresAreMissing) {
    Design d;
    d.name = "long";
    d.sweep = {{"xu", {}}};
    std::vector<records::DesignRecord> rs;
    for (int i = 0; i < 5000; ++i) {
        d.sweep[0].values.push_back(-1.93 + 1e-6 * i);
        rs.push_back(point(10.0, 0.7));
        if (i >= 1000 && i < 2000) rs.back().error = "no figure";
    }
    SweepChart c{&d, {}};
    for (const auto& r : rs) c.points.push_back(&r);
    const std::string svg = sweep_charts_svg({c});
    EXPECT_EQ(count(svg, "<circle"), 0u);
    EXPECT_LT(svg.size(), 400'000u);
    EXPECT_NE(svg.find("grey on the axis: no figure"), std::string::npos);
}

TEST(Chart, OnePointSaysSo) {
    Design d;
    d.name = "one";
    d.task = Task::mass;
    d.sweep = {{"mass", {3.0}}};
    const records::DesignRecord r = point(15.0, 0.68);
    const std::string svg = sweep_charts_svg({SweepChart{&d, {&r}}});
    EXPECT_EQ(count(svg, "<circle"), 2u);
    EXPECT_EQ(count(svg, ">one point<"), 2u);
    EXPECT_NE(svg.find(">target mass (kp)<"), std::string::npos);
}

// The values a design file's range { from, to, steps } takes.
std::vector<double> range(double from, double to, int steps) {
    std::vector<double> v;
    for (int i = 0; i <= steps; ++i) v.push_back(i == steps ? to : from + (to - from) * i / steps);
    return v;
}

TEST(Chart, AnyRangeGivesAWellFormedChartAtOnce) {
    // The all-unstable 2-D sweep (no point has a period) padded its empty
    // range to 0..1, and the log scale's ticks started at
    // 10^floor(log10(0)) = 0, multiplied by ten for ever: memory grew until
    // std::bad_alloc.  A span that overflows (-1e308 to 1e308, spread into
    // NaN and infinities) ended the same way.  Every chart comes back, well
    // formed, with every coordinate a number.
    constexpr double big = std::numeric_limits<double>::max(), inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<std::vector<double>> axes;
        double period_from, period_to, margin;  // a period <= 0: the point has none (fr2 < 0)
    };
    const Case cases[] = {
        {"all unstable", {range(-2.0, -1.98, 4), range(44.0, 45.0, 5)}, -1.0, -1.0, 0.55},
        {"all unstable, one axis", {range(-2.0, -1.98, 4)}, -1.0, -1.0, 0.55},
        {"span overflows", {range(-1e308, 1e308, 4), range(44.0, 45.0, 5)}, 15.0, 16.0, 0.7},
        {"span overflows, one axis", {range(-1e308, 1e308, 4)}, 15.0, 16.0, 0.7},
        {"largest alike", {{big, big, big}, {-big, big}}, 1e150, 1e150, 1e300},
        {"subnormal", {{5e-324, 1e-323, 1.5e-323}, {0.0, -0.0}}, 1e-150, 2e-150, 1e-300},
        {"not finite", {{nan, inf, -inf, 1.0}}, 15.0, 15.0, 0.7},
        {"not finite, map", {{nan, inf, 1.0}, {-inf, 2.0}}, 15.0, 15.0, 0.7},
        {"one value", {{3.0}, {2.0}}, 15.0, 15.0, 0.7},
        {"periods past the largest", {range(0.0, 1.0, 3)}, 1e160, 1e300, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        d.name = c.name;
        const char* names[] = {"xu", "ax"};
        std::size_t n = 1;
        for (std::size_t k = 0; k < c.axes.size(); ++k) {
            d.sweep.push_back({names[k], c.axes[k]});
            n *= c.axes[k].size();
        }
        std::vector<records::DesignRecord> rs;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
            const double period = c.period_from + (c.period_to - c.period_from) * t;
            rs.push_back(point(period, c.margin));
            if (period <= 0.0) rs.back().evaluation.fr2 = -0.01;
        }
        SweepChart chart{&d, {}};
        for (const auto& r : rs) chart.points.push_back(&r);
        const auto start = std::chrono::steady_clock::now();
        const std::string svg = sweep_charts_svg({chart});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(support::svg_fault(svg), "");
        EXPECT_LT(svg.size(), 200'000u);
    }
}

TEST(Chart, APeriodThatHardlyChangesIsShownOverItsLeastSpan) {
    // An em sweep at 15 s: the periods differ by the solves' scatter, 2e-7
    // s, and the axis was labelled from 15.00014995 to 15.00015015.  It
    // spans 1e-5 of the period now, with five decimals, as the page's.
    Design d;
    d.name = "em";
    d.sweep = {{"em", range(2.0e6, 2.2e6, 20)}};
    std::vector<records::DesignRecord> rs;
    for (int i = 0; i <= 20; ++i) rs.push_back(point(15.00014995 + 2e-7 * i / 20.0, 0.68));
    SweepChart c{&d, {}};
    for (const auto& r : rs) c.points.push_back(&r);
    std::size_t period_labels = 0;
    for (const std::string& t : texts(sweep_charts_svg({c})))
        if (t.rfind("15.", 0) == 0) {
            ++period_labels;
            EXPECT_EQ(t.size(), std::string("15.00010").size()) << t;
        }
    EXPECT_GE(period_labels, 4u);
}

TEST(Chart, PointsThatAreNotOneForEachValueAreRefused) {
    Design d;
    d.name = "short";
    d.sweep = {{"xu", {1.0, 2.0, 3.0}}};
    const records::DesignRecord r = point(15.0, 0.7);
    EXPECT_THROW(sweep_charts_svg({SweepChart{&d, {&r}}}), std::invalid_argument);
    d.sweep.clear();
    EXPECT_THROW(sweep_charts_svg({SweepChart{&d, {&r}}}), std::invalid_argument);
}

TEST(Chart, AMapKeepsOnlyThePointsItShows) {
    // 250 x 130 points: the map draws one value in 3 of xu and one in 2 of
    // ax.  Kept alone, those points give the very document that all of
    // them give, the overstrained outline of a band and the grey cells of
    // points without a period included.
    Design d;
    d.name = "map";
    d.sweep = {{"xu", {}}, {"ax", {}}};
    for (int i = 0; i < 250; ++i) d.sweep[0].values.push_back(-2.0 + 0.001 * i);
    for (int j = 0; j < 130; ++j) d.sweep[1].values.push_back(40.0 + 0.05 * j);
    std::vector<records::DesignRecord> rs;
    for (int i = 0; i < 250; ++i)
        for (int j = 0; j < 130; ++j) {
            rs.push_back(point(10.0 + 0.1 * i + 0.01 * j, (i + j) % 40 < 15 ? 0.8 : 1.2));
            if ((i * 7 + j) % 23 == 0) rs.back().evaluation.fr2 = -0.01;
        }
    SweepChart all{&d, {}}, shown{&d, {}, true};
    for (std::size_t k = 0; k < rs.size(); ++k) {
        all.points.push_back(&rs[k]);
        if (chart_shows(d, k)) shown.points.push_back(&rs[k]);
    }
    EXPECT_EQ(shown.points.size(), 84u * 65u);
    const std::string svg = sweep_charts_svg({all});
    EXPECT_NE(svg.find("one value in 3"), std::string::npos);
    EXPECT_NE(svg.find("#c00"), std::string::npos);
    EXPECT_NE(svg.find("#bbb\"><title>"), std::string::npos);
    EXPECT_EQ(sweep_charts_svg({shown}), svg);
    // A line keeps every point.
    Design line = d;
    line.sweep.pop_back();
    EXPECT_TRUE(chart_shows(line, 1));
    EXPECT_THROW(sweep_charts_svg({SweepChart{&d, {&rs[0]}, true}}), std::invalid_argument);
}

}  // namespace
}  // namespace quelvint::designs
