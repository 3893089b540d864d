// Boxes of a picture and the places of its labels.
#pragma once

#include "drawing/svg.hpp"

#include <string_view>
#include <vector>

namespace quelvint::drawing {

// The extent of a line of text, estimated from its font size.  The
// sans-serif faces a viewer picks set an average character of these texts
// (digits, lower case, blanks and signs) in 0.55 to 0.6 font sizes; their
// digits and capitals rise about 0.73 and descenders drop about 0.24.  The
// layout reckons with a little more, so that no text outgrows its box.
inline constexpr double char_em = 0.62, ascent_em = 0.8, descent_em = 0.26;

double text_width(std::string_view s, double size);
double text_width(std::size_t characters, double size);

struct Box {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;  // px, y down
};

// Whether the boxes come nearer than `pad`.
bool overlap(const Box& a, const Box& b, double pad);
bool inside(const Box& a, const Box& outer);
// Whether the segment a-b meets the box.
bool crosses(XY a, XY b, const Box& r);
// The part of segment a-b inside the box: a and b moved to its ends; false,
// and both left alone, when no part of it is.  In any units, either way up.
bool clip(XY& a, XY& b, const Box& r);

// Where the labels of a drawing go.  Each is tried at places around its
// anchor, nearest first, and put at the one that stays inside the drawing,
// keeps clear of every label placed before it and covers the fewest lines
// of the drawing.  When every place near the anchor covers a line, or none
// is free, the nearest free place anywhere is taken instead.  A label set
// away from its anchor gets a leader line to it.
class Labels {
public:
    explicit Labels(Box bounds) : bounds_(bounds) {}

    // A line of the drawing, px; `weight` says how much covering it hurts.
    void avoid(XY a, XY b, double half_width, double weight);
    void avoid_disc(XY c, double r, double weight);

    // Writes `s` beside `anchor` (px).  `gap` is the least distance from the
    // anchor; `style` gives the colour and weight.
    void place(Elements& w, XY anchor, double gap, std::string_view s, double size, std::string_view style = "");

    // A box of the given size (a scale bar) in the free-est corner.
    Box corner(double wd, double ht);

private:
    struct Segment {
        XY a, b;
        double half, weight;
        Box reach;  // the segment's bounding box, widened by what it covers
    };

    bool free(const Box& b) const;
    double covered(const Box& b) const;

    Box bounds_;
    std::vector<Segment> lines_;
    std::vector<Box> taken_;
};

}  // namespace quelvint::drawing
