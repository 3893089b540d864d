// The axis rule of every chart: ranges that are finite and not empty for
// any values, ticks at round values whose labels tell them apart, and
// loops that end whatever the range.
#include "drawing/ticks.hpp"
#include "drawing/svg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace quelvint::drawing {
namespace {

constexpr double big = std::numeric_limits<double>::max();
constexpr double tiny = std::numeric_limits<double>::denorm_min();
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

std::vector<std::string> labels(const std::vector<Tick>& t) {
    std::vector<std::string> out;
    for (const Tick& k : t) out.push_back(k.label);
    return out;
}

Extent of(std::initializer_list<double> values) {
    Extent e;
    for (const double v : values) e.add(v);
    return e;
}

TEST(Ticks, RoundValuesLabelledWithTheDecimalsOfTheirStep) {
    struct Case {
        Range r;
        double count;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{10.0, 30.0}, 5, {"10", "15", "20", "25", "30"}},
        {{0.0, 1.0}, 5, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        // 2e-5 apart about 15 s: six significant digits would label two alike.
        {{15.0001, 15.0002}, 5, {"15.00010", "15.00012", "15.00014", "15.00016", "15.00018", "15.00020"}},
        {{-0.03, 0.031}, 6, {"-0.03", "-0.02", "-0.01", "0.00", "0.01", "0.02", "0.03"}},
        // From 1e9 on, and beyond nine decimals, the exponent form with the
        // digits that tell the ticks apart; zero as 0.
        {{1.5e10, 1.6e10}, 5, {"1.50e+10", "1.52e+10", "1.54e+10", "1.56e+10", "1.58e+10", "1.60e+10"}},
        {{1e-12, 3e-12}, 5, {"1.0e-12", "1.5e-12", "2.0e-12", "2.5e-12", "3.0e-12"}},
        {{-big, big}, 5, {"-1.5e+308", "-1.0e+308", "-5.0e+307", "0", "5.0e+307", "1.0e+308", "1.5e+308"}},
    };
    for (const Case& c : cases) EXPECT_EQ(labels(ticks(c.r, c.count)), c.want) << c.r.lo << " " << c.r.hi;
    EXPECT_EQ(labels(log_ticks({3.0, 700.0})), (std::vector<std::string>{"5", "10", "20", "50", "100", "200", "500"}));
    EXPECT_EQ(labels(log_ticks({3e-10, 2e-9})), (std::vector<std::string>{"5e-10", "0.000000001", "0.000000002"}));
}

TEST(Ticks, AFigureThatHardlyChangesIsShownOverItsLeastSpan) {
    // Periods of an em sweep that differ by the solves' scatter: the axis
    // spans 1e-5 of 15 s, and its labels have five decimals, not eight.
    const Range r = margined(of({15.00014995, 15.00015015}), figure_span);
    EXPECT_GE(r.hi - r.lo, 15.00015 * figure_span);
    for (const std::string& l : labels(ticks(r))) EXPECT_EQ(l.size(), std::string("15.00010").size()) << l;
    // A swept value asks for no least span: its own range, a twentieth wider.
    const Range x = margined(of({2.0, 3.0}));
    EXPECT_DOUBLE_EQ(x.lo, 1.95);
    EXPECT_DOUBLE_EQ(x.hi, 3.05);
    // None, and all alike.
    EXPECT_EQ(spread(of({})).lo, 0.0);
    EXPECT_EQ(spread(of({})).hi, 1.0);
    EXPECT_DOUBLE_EQ(spread(of({20.0, 20.0})).lo, 19.0);
    EXPECT_DOUBLE_EQ(spread(of({0.0})).hi, 1.0);
}

TEST(Ticks, EveryRangeIsFiniteAndEveryTickLoopEnds) {
    // The all-unstable map padded its empty range to 0..1 and took log ticks
    // from 10^floor(log10(0)) = 0 up by tens, for ever; a span that
    // overflows had ticks of NaN.
    const std::vector<std::vector<double>> values = {
        {},
        {nan},
        {inf, -inf},
        {big},
        {-big, big},
        {big, big},
        {tiny},
        {tiny, 2 * tiny},
        {0.0, -0.0},
        {1.0, 1.0 + 2e-16},
        {-1e308, 1e308},
        {1e-310, 1e-300},
        {15.0, nan, inf},
        {-5.0, -5.0},
        {1e15, 1e15 + 1.0},
        {-1e-320, 1e-320},
    };
    for (const auto& v : values)
        for (const double least : {0.0, figure_span}) {
            Extent e;
            for (const double d : v) e.add(d);
            for (const Range r : {spread(e, least), margined(e, least)}) {
                SCOPED_TRACE(testing::Message() << r.lo << " " << r.hi);
                ASSERT_TRUE(std::isfinite(r.lo) && std::isfinite(r.hi) && r.lo < r.hi);
                EXPECT_TRUE(std::isfinite(r.fraction(r.lo)) && std::isfinite(r.fraction(r.hi)));
                for (const double count : {1.0, 5.0, 50.0}) {
                    const std::vector<Tick> t = ticks(r, count);
                    EXPECT_LE(t.size(), 2 * static_cast<std::size_t>(count) + 3);
                    std::set<std::string> distinct;
                    // Within the range, or a billionth of a step beyond its end.
                    const double slack = t.size() > 1 ? (t[1].value - t[0].value) * 1e-9 : 0.0;
                    for (const Tick& k : t) {
                        EXPECT_TRUE(k.value >= r.lo - slack && k.value <= r.hi + slack) << k.value;
                        distinct.insert(k.label);
                    }
                    EXPECT_EQ(distinct.size(), t.size()) << "two ticks labelled alike";
                }
                EXPECT_LE(log_ticks(r).size(), 3u * 700u);
            }
        }
    for (const Range r : {Range{0.0, 1.0}, Range{-1.0, 5.0}, Range{-big, big}}) EXPECT_TRUE(log_ticks(r).empty());
    EXPECT_TRUE(ticks({1.0, 1.0}).empty());
    EXPECT_TRUE(ticks({nan, 1.0}).empty());
}

TEST(Svg, TextsAreEscapedAndNumbersAreSvgNumbers) {
    EXPECT_EQ(escaped("a < b & \"c\" > d"), "a &lt; b &amp; &quot;c&quot; &gt; d");
    EXPECT_EQ(escaped(std::string("bell\x07 tab\t")), "bell\xEF\xBF\xBD tab\t");
    EXPECT_EQ(number(1.0 / 3.0), "0.333333333");
    EXPECT_EQ(number(123456.789, 6), "123457");
    Elements w;
    w.line({0.0, 0.0}, {inf, 1.0}, "");
    w.text(nan, 1.0, "x");
    EXPECT_TRUE(w.out.empty());
    EXPECT_TRUE(w.skipped);
}

}  // namespace
}  // namespace quelvint::drawing
