// SVG elements, written as text: numbers, escaped texts, and a writer of
// the shapes the pictures and charts are made of.  A shape with a
// coordinate that is not finite cannot be drawn ("inf" and "nan" are no SVG
// numbers): the writer leaves it out and remembers that it did.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::drawing {

// A point of a drawing: cm of a spring or px of a picture, as the caller
// says; y up or down as the caller says.
struct XY {
    double x = 0.0;
    double y = 0.0;
    constexpr XY() = default;
    constexpr XY(double x_, double y_) : x(x_), y(y_) {}
    // From any point of two coordinates x and y (the library's own).
    template <class P>
    requires requires(const P& p) {
        { p.x } -> std::convertible_to<double>;
        { p.y } -> std::convertible_to<double>;
    }
    constexpr XY(const P& p) : x(p.x), y(p.y) {}
};

bool finite(XY p);

// A number as SVG takes it: the shortest of "%.<digits>g".  A number that
// is not finite has no SVG form: its text is "0", and the writer below
// never gets so far.
std::string number(double v, int digits = 9);

// Text for the content of an element or the value of an attribute: &, <, >
// and " as entities; a control character that XML does not allow (all but
// tab, line feed and carriage return) as U+FFFD.
std::string escaped(std::string_view s);

// The start of a self-contained SVG 1.1 document of the given size (px,
// as written), the XML declaration and the <svg tag with its font family,
// open for further attributes: the caller closes it.
std::string document_start(std::string_view width, std::string_view height);

// Elements appended to `out`.  `style` is the rest of an element's
// attributes, written as given after its coordinates.
class Elements {
public:
    explicit Elements(int digits = 9) : digits_(digits) {}

    std::string out;
    bool skipped = false;  // a shape was left out: a coordinate was not finite

    std::string num(double v) const { return number(v, digits_); }
    void raw(std::string_view s) { out.append(s); }

    void line(XY a, XY b, std::string_view style);
    // With an id attribute first when `id` is not empty.
    void circle(std::string_view id, double cx, double cy, double r, std::string_view style);
    void rect(double x0, double y0, double x1, double y1, std::string_view style);
    // A closed figure.
    void polygon(std::initializer_list<XY> pts, std::string_view style);
    // A circular arc about c of radius r from angle a0 to a1 (radians,
    // clockwise on a screen whose y runs down).
    void arc(XY c, double r, double a0, double a1, std::string_view style);
    void text(double x, double y, std::string_view s, std::string_view style = "");
    // A line through points in the units of the enclosing transform, with
    // its stroke's width in the same units.  A line with one point that is
    // not finite is left out whole: joining its neighbours would draw a
    // line that was not computed.
    template <class Points>
    void polyline(const Points& pts, double stroke, std::string_view style) {
        for (const XY q : pts)
            if (!drawable({q.x, q.y})) return;
        if (!drawable({stroke})) return;
        out += "<polyline fill=\"none\" stroke-width=\"" + num(stroke) + "\" " + std::string(style) + " points=\"";
        for (const XY q : pts) out += num(q.x) + "," + num(q.y) + " ";
        out += "\"/>\n";
    }

    // Whether every value is finite; when not, the shape is left out.
    bool drawable(std::initializer_list<double> values);

private:
    int digits_;
};

}  // namespace quelvint::drawing
