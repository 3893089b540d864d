// The ranges of chart axes and their ticks: one rule for every chart, the
// design tool's and the page's alike (explore/page/ticks.js follows it).
//
// An axis shows the finite values given it.  None: 0 to 1.  One value, or
// all alike: 5 % of it either side (1 either side of 0).  Values closer than
// the least span the caller asks for (a figure axis: 1e-5 of their
// magnitude, for the solves scatter by some 1e-10 and a figure that does not
// change would otherwise fill the chart with that scatter) are shown over
// that span about their middle; every axis spans at least 1e-12 of its
// magnitude, so that its ticks stay apart in their labels.  Then a
// twentieth of the span is added at each end: no point on the frame.
//
// Ticks are at 1, 2 or 5 times a power of ten, the step nearest the span
// over the count asked for, each labelled with the decimals its step needs
// (ticks 2e-5 apart about 15 read 15.00010, 15.00012, ...); beyond nine
// decimals or from 1e9 on, in exponent form with the digits that tell the
// ticks apart (1.5e+10, 1.6e+10).
//
// Every range is finite with lo < hi, whatever the values (infinite, NaN,
// the largest doubles, subnormal), and every tick loop is bounded.
#pragma once

#include <string>
#include <vector>

namespace quelvint::drawing {

// The least span of a figure's axis, relative to its magnitude.
inline constexpr double figure_span = 1e-5;

// The finite values seen so far.
struct Extent {
    double lo = 0.0, hi = 0.0;
    bool seen = false;
    void add(double v);
};

// A finite axis range, lo < hi.
struct Range {
    double lo = 0.0, hi = 1.0;
    // Where v lies, 0 at lo and 1 at hi (no overflow for any finite range).
    double fraction(double v) const;
};

// The range of an axis over `e`, at least `least_span` of its magnitude
// wide, without the margin at the ends.
Range spread(const Extent& e, double least_span = 0.0);
// The same with the twentieth at each end.
Range margined(const Extent& e, double least_span = 0.0);

struct Tick {
    double value = 0.0;
    std::string label;
};
// Round values within [r.lo, r.hi], about `count` of them (at least 1).
std::vector<Tick> ticks(const Range& r, double count = 5.0);
// For a logarithmic axis of positive values: 1, 2 and 5 times the powers
// of ten within the range; none when r.lo is not positive.
std::vector<Tick> log_ticks(const Range& r);

}  // namespace quelvint::drawing
