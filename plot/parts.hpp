// The parts a panel is drawn from, shared by the files of the picture.
#pragma once

#include "drawing/layout.hpp"
#include "drawing/svg.hpp"
#include "plot/panel.hpp"

#include <string>
#include <vector>

namespace quelvint::plot {

using drawing::Box;
using drawing::Elements;
using drawing::Labels;

inline bool finite(Point q) { return drawing::finite(q); }

// World (cm) to picture (px) for one panel's drawing area.
struct View {
    double scale = 1.0, tx = 0.0, ty = 0.0;
    double px(double x) const { return tx + scale * x; }
    double py(double y) const { return ty - scale * y; }
    Point at(Point q) const { return {px(q.x), py(q.y)}; }
};

inline constexpr double panel_w = 960.0;
// The drawing spans the panel's width below the title; its height follows
// from the scale that fits the drawing into that width, up to a limit for
// a tall drawing.  The figures are set in columns below it.
inline constexpr double area_x = 20.0, area_y = 40.0, area_w = 920.0;
inline constexpr double area_h_most = 520.0;
inline constexpr double area_h_least = 150.0;  // room for the labels of a flat drawing
inline constexpr double label_room = 26.0;     // px kept above and below the drawing's lines for labels
inline constexpr double side_room = 10.0;
// A drawing of a few millimetres is not blown up beyond this, px per cm.
inline constexpr double most_scale = 400.0;
inline constexpr double empty_height = 60.0;  // a document without panels

// Fixed sizes of the drawing's symbols, px: they show positions and
// directions, not lengths, so the scale does not change them.
inline constexpr double clamp_len = 22.0;
inline constexpr double mass_r = 9.0, hinge_r = 5.0;
inline constexpr double gravity_len = 62.0;      // the arrow of gravity from the mass
inline constexpr double sensitivity_len = 46.0;  // each half of the axis of sensitivity through the mass
// The instrument's symbols: the boom's centre of gravity, the spiral of a
// hinge stiffness around the axis; a flexure strip thinner than this is
// drawn this wide.
inline constexpr double cg_r = 6.0, spiral_r = hinge_r + 9.0, least_strip = 2.0;

// The diameter of the mass's body, cm: as given, or that of a sphere of the
// given density holding the panel's weight; 0 for a point mass, or for a
// body whose diameter is not positive and finite.
double body_diameter(const Panel& p);

// A line between two points in cm, drawn in px.
inline void line_cm(Elements& w, const View& v, Point a, Point b, std::string_view style) {
    w.line(v.at(a), v.at(b), style);
}
// The segments of a line in cm, for the labels to avoid.
void avoid_line(Labels& labels, const View& v, const std::vector<Point>& pts, double half_width, double weight);

// An arrow from `from` to `to`, px, with a filled head at `to` (and at
// `from` when `both`), in a group of class `cls`; its line, of class
// `cls`-line, runs in the arrow's direction.
void arrow(Elements& w, Point from, Point to, std::string_view cls, std::string_view colour, bool both);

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
Fit fit(std::vector<Mark> marks);

// A length of 1, 2 or 5 times a power of ten, at most `most`.
double scale_bar(double most);
std::string length_text(double cm);

// A value as the report prints it in seven columns, without the blanks.
std::string f73(double v);
std::string coordinates(Point p);
std::string clamp_label(const char* name, Point p);

// The figures below the drawing: columns of text lines, each column
// perhaps with a drawing of its own below its lines.
struct Column {
    struct Line {
        std::string text, style;
    };
    std::vector<Line> lines;
    double drawing_w = 0.0, drawing_h = 0.0;  // px below the lines
    bool hinge_inset = false;                 // the drawing is the hinge magnified (else the search's)
    void add(std::string text, std::string style = "") { lines.push_back({std::move(text), std::move(style)}); }
};

inline constexpr double figure_size = 13.0, figure_step = 19.0, column_gap = 22.0, row_gap = 14.0;

// The columns of a panel: its motion, its strength, the instrument's parts
// and the caller's physical figures when it has them, and its search.
std::vector<Column> figure_columns(const Panel& p, const Clearance& clear);

// Where each column goes: left to right, a new row when the next would
// pass the panel's right edge.
struct Flow {
    std::vector<Point> at;  // top left of each column
    double height = 0.0;
};
Flow flow(const std::vector<Column>& cols, double top);

// The search path drawn large, with its scale bar below it, at `corner`.
inline constexpr double inset_w = 270.0, inset_h = 120.0, inset_bar_h = 22.0;
void draw_inset(Elements& w, const SearchTrace& t, Point corner);

// The crossed flexure drawn large with the bending lines that pass it, the
// boom and the clearance, and its scale bar below it, at `corner`.
inline constexpr double hinge_inset_w = 240.0, hinge_inset_h = 170.0;
void draw_hinge_inset(Elements& w, const Panel& p, const std::vector<Segment>& strips, const Clearance& clear,
                      Point corner);

// One panel at `top` px; returns its height in whole px.
unsigned long long draw_panel(Elements& w, const Panel& p, double top);

}  // namespace quelvint::plot
