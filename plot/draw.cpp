// One panel: the suspension drawn to scale, its labels placed clear of its
// lines, and its figures below.
#include "plot/parts.hpp"
#include "quelvint/units.hpp"

#include "quelvint/physical.hpp"  // standard_gravity

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>

namespace quelvint::plot {
namespace {

constexpr const char* grey = "fill=\"#555555\"";
constexpr const char* red = "fill=\"#b00000\"";
const std::string search_colour = "#c05a00";

Point dir(double deg) {
    const double a = deg * std::numbers::pi / 180.0;
    return Point{std::cos(a), std::sin(a)};
}

// The places of the suspension's parts, cm from the hinge, and the
// directions of its clamps, of gravity and of the mass's motion.
struct Geometry {
    explicit Geometry(const Panel& p)
        : mass{p.mass_arm * std::cos(p.boom), p.mass_arm * std::sin(p.boom)},
          mass_up{p.mass_arm * std::cos(p.boom + turn), p.mass_arm * std::sin(p.boom + turn)},
          mass_down{p.mass_arm * std::cos(p.boom - turn), p.mass_arm * std::sin(p.boom - turn)},
          du(dir(p.wu)),
          dw(dir(p.wo)),
          // Gravity is -y turned clockwise by ax: the mass's height at boom
          // angle phi goes as sin(phi + ax), as in the frequency evaluation.
          down{-std::sin(p.ax_degrees * std::numbers::pi / 180.0), -std::cos(p.ax_degrees * std::numbers::pi / 180.0)},
          normal{-std::sin(p.boom), std::cos(p.boom)},
          clear(p.solved ? hinge_clearance(p) : Clearance{}),
          strips(flexure_strips(p)),
          body_r(body_diameter(p) / 2.0),
          cg(boom_cg(p)) {}

    static constexpr double turn = boom_angles[0];  // the outermost boom angles, +-
    const Point hinge{0.0, 0.0};
    const Point mass, mass_up, mass_down;
    const Point du, dw;
    const Point down;    // unit, y up
    const Point normal;  // the mass's motion: the axis of sensitivity
    const Clearance clear;
    // The instrument's parts: none without one.
    const std::vector<Segment> strips;  // the flexure's, cm
    const double body_r;                // the mass's body, cm; 0: a point
    const std::optional<Point> cg;      // the boom's centre of gravity, with a boom weight

private:
    static std::optional<Point> boom_cg(const Panel& p) {
        if (!p.instrument || p.instrument->boom_mass == 0.0) return std::nullopt;
        const double c = std::cos(p.boom), s = std::sin(p.boom);
        const double x = p.instrument->boom_cg_x, y = p.instrument->boom_cg_y;
        return Point{c * x - s * y, s * x + c * y};
    }
};

// What the drawing must hold.
std::vector<Mark> marks_of(const Panel& p, const Geometry& g) {
    std::vector<Mark> marks;
    marks.push_back({g.hinge, -hinge_r, -hinge_r});
    marks.push_back({g.hinge, hinge_r, hinge_r});
    for (Point m : {g.mass, g.mass_up, g.mass_down}) {
        marks.push_back({m, -mass_r, -mass_r});
        marks.push_back({m, mass_r, mass_r});
    }
    marks.push_back({g.mass, gravity_len * g.down.x, -gravity_len * g.down.y});
    marks.push_back({g.mass, sensitivity_len * g.normal.x, -sensitivity_len * g.normal.y});
    marks.push_back({g.mass, -sensitivity_len * g.normal.x, sensitivity_len * g.normal.y});
    marks.push_back({p.first});
    marks.push_back({p.first, -clamp_len * g.du.x, clamp_len * g.du.y});
    for (Point q : {p.second, p.second_up, p.second_down}) {
        marks.push_back({q});
        marks.push_back({q, clamp_len * g.dw.x, -clamp_len * g.dw.y});
    }
    for (const auto* line : {&p.spring, &p.spring_up, &p.spring_down})
        for (Point q : *line) marks.push_back({q});
    if (g.body_r > 0.0)
        for (const Point d : {Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}})
            marks.push_back({{g.mass.x + g.body_r * d.x, g.mass.y + g.body_r * d.y}});
    for (const Segment& s : g.strips) {
        marks.push_back({s.a});
        marks.push_back({s.b});
    }
    if (g.cg) {
        marks.push_back({*g.cg, -cg_r, -cg_r});
        marks.push_back({*g.cg, cg_r, cg_r});
    }
    if (p.instrument && p.instrument->hinge_stiffness != 0.0) {
        marks.push_back({g.hinge, -spiral_r, -spiral_r});
        marks.push_back({g.hinge, spiral_r, spiral_r});
    }
    if (p.search) {
        for (Point q : p.search->passes) marks.push_back({q});
        if (p.search->arc)
            for (Point q : p.search->passes)
                marks.push_back({{q.x + p.search->second_offset.x, q.y + p.search->second_offset.y}});
    }
    return marks;
}

// Everything of one panel but its frame, in px from the panel's top left,
// drawn in this order: each part's lines are known to the labels placed
// after it.
class Body {
public:
    Body(Elements& w, const Panel& p)
        : w_(w),
          p_(p),
          g_(p),
          fitted_(fit(marks_of(p, g_))),
          v_(fitted_.view),
          area_{area_x, area_y, area_x + area_w, area_y + fitted_.height},
          labels_(area_) {}

    // Returns the bottom of what it drew.
    double draw() {
        const std::vector<Column> cols = figure_columns(p_, g_.clear);
        const double figures_top = area_.y1 + 16.0;
        const Flow placed = flow(cols, figures_top);
        title();
        axes();
        mass_body();
        boom_and_spring();
        flexure();
        mass_and_hinge();
        hinge_stiffness_and_boom_cg();
        clamps();
        gravity_and_sensitivity();
        clearance();
        search_and_clamp_labels();
        scale_bar_in_corner();
        other_labels();
        return figures(cols, placed, figures_top);
    }

private:
    void title() {
        static constexpr const char* option_names[] = {"", ": evaluation", ": astatic search",
                                                       ": astatic search, circular spring", ": evaluation"};
        const char* named = p_.option >= 1 && p_.option <= 4 ? option_names[p_.option] : "";
        w_.text(area_x, 26, "Line " + std::to_string(p_.line) + ", option " + std::to_string(p_.option) + named,
                "font-size=\"16\" font-weight=\"bold\"");
    }

    // Axes through the hinge, across the drawing area.
    void axes() {
        const View& v = v_;
        const double xl = (area_.x0 - v.tx) / v.scale, xr = (area_.x1 - v.tx) / v.scale;
        const double yt = (v.ty - area_.y0) / v.scale, yb = (v.ty - area_.y1) / v.scale;
        x_axis_ = v.py(0) > area_.y0 && v.py(0) < area_.y1;
        y_axis_ = v.px(0) > area_.x0 && v.px(0) < area_.x1;
        if (x_axis_) {
            line_cm(w_, v, {xl, 0}, {xr, 0}, "stroke=\"#dddddd\" stroke-width=\"1\"");
            labels_.avoid(v.at({xl, 0}), v.at({xr, 0}), 0.5, 0.2);
        }
        if (y_axis_) {
            line_cm(w_, v, {0, yb}, {0, yt}, "stroke=\"#dddddd\" stroke-width=\"1\"");
            labels_.avoid(v.at({0, yb}), v.at({0, yt}), 0.5, 0.2);
        }
    }

    // The group under the panel's transform, in cm.
    void open_cm() {
        w_.raw("<g transform=\"matrix(" + w_.num(v_.scale) + " 0 0 " + w_.num(-v_.scale) + " " + w_.num(v_.tx) + " " +
               w_.num(v_.ty) + ")\">\n");
    }

    // The spring lines and the boom, in cm under the panel's transform, so
    // that their coordinates are those of the computation.  The boom is one
    // rigid body from the hinge through the mass to the second clamp;
    // faintly, the same turned to the outermost boom angles.
    void boom_and_spring() {
        const Panel& p = p_;
        open_cm();
        const double px1 = 1.0 / v_.scale;  // one pixel in cm
        const std::string boom_style = "stroke=\"#8a8a8a\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        if (p.solved) {
            w_.polyline(std::vector<Point>{g_.hinge, g_.mass_up, p.second_up}, 2.5 * px1,
                        boom_style + " stroke-opacity=\"0.18\" class=\"boom-up\"");
            w_.polyline(std::vector<Point>{g_.hinge, g_.mass_down, p.second_down}, 2.5 * px1,
                        boom_style + " stroke-opacity=\"0.18\" class=\"boom-down\"");
        }
        w_.polyline(std::vector<Point>{g_.hinge, g_.mass, p.second}, 5.0 * px1, boom_style + " class=\"boom\"");
        if (p.solved) {
            w_.polyline(p.spring_up, 1.5 * px1, "stroke=\"#3060c0\" stroke-opacity=\"0.3\" class=\"spring-up\"");
            w_.polyline(p.spring_down, 1.5 * px1, "stroke=\"#3060c0\" stroke-opacity=\"0.3\" class=\"spring-down\"");
            w_.polyline(p.spring, 2.5 * px1, "stroke=\"#1a3f99\" class=\"spring\"");
        }
        w_.circle("clamp2-" + std::to_string(p.line), p.second.x, p.second.y, 2.0 * px1, "fill=\"#000000\"");
        w_.raw("</g>\n");
        labels_.avoid(v_.at(g_.hinge), v_.at(g_.mass), 2.5, 3.0);
        labels_.avoid(v_.at(g_.mass), v_.at(p.second), 2.5, 3.0);
        if (p.solved) {
            avoid_line(labels_, v_, p.spring, 1.5, 3.0);
            avoid_line(labels_, v_, p.spring_up, 1.0, 1.0);
            avoid_line(labels_, v_, p.spring_down, 1.0, 1.0);
        }
    }

    // The mass's body behind everything, a circle of its diameter about the
    // mass (a cylinder seen end-on, a sphere), in cm.
    void mass_body() {
        if (!(g_.body_r > 0.0)) return;
        open_cm();
        w_.circle("", g_.mass.x, g_.mass.y, g_.body_r,
                  "class=\"mass-body\" fill=\"#d8ccaa\" fill-opacity=\"0.55\" stroke=\"#7a6a40\" stroke-width=\"" +
                      w_.num(1.5 / v_.scale) + "\"");
        w_.raw("</g>\n");
        // Labels may sit inside the body, not on its outline.
        constexpr int sides = 48;
        for (int i = 0; i < sides; ++i) {
            const double a0 = 2.0 * std::numbers::pi * i / sides, a1 = 2.0 * std::numbers::pi * (i + 1) / sides;
            labels_.avoid(v_.at({g_.mass.x + g_.body_r * std::cos(a0), g_.mass.y + g_.body_r * std::sin(a0)}),
                          v_.at({g_.mass.x + g_.body_r * std::cos(a1), g_.mass.y + g_.body_r * std::sin(a1)}), 1.5,
                          1.0);
        }
    }

    // The crossed flexure's strips over the boom, in cm: their free length
    // to scale, their thickness too when it is at least least_strip px.
    void flexure() {
        if (g_.strips.empty()) return;
        const double t = p_.instrument->flexure->thickness;
        const double stroke = std::isfinite(t) && t * v_.scale > least_strip ? t : least_strip / v_.scale;
        open_cm();
        for (const Segment& s : g_.strips)
            w_.polyline(std::vector<Point>{s.a, s.b}, stroke,
                        "stroke=\"#6b3fa0\" stroke-linecap=\"butt\" class=\"flexure-strip\"");
        w_.raw("</g>\n");
        for (const Segment& s : g_.strips) labels_.avoid(v_.at(s.a), v_.at(s.b), 2.0, 3.0);
    }

    // A spiral about the axis for a hinge stiffness, and the boom's centre
    // of gravity, px: symbols, not sizes.
    void hinge_stiffness_and_boom_cg() {
        if (p_.instrument && p_.instrument->hinge_stiffness != 0.0) {
            std::vector<Point> spiral;
            constexpr int n = 64;
            constexpr double turns = 1.75, r0 = hinge_r + 2.0;
            for (int i = 0; i <= n; ++i) {
                const double f = static_cast<double>(i) / n, a = 2.0 * std::numbers::pi * turns * f;
                const double r = r0 + (spiral_r - r0) * f;
                spiral.push_back({hinge_px_.x + r * std::cos(a), hinge_px_.y - r * std::sin(a)});
            }
            w_.polyline(spiral, 1.5, "stroke=\"#6b3fa0\" class=\"hinge-stiffness\"");
            labels_.avoid_disc(hinge_px_, spiral_r, 3.0);
        }
        if (g_.cg) {
            cg_px_ = v_.at(*g_.cg);
            const Point c = cg_px_;
            // The centre-of-gravity sign: a disc with two opposite quarters filled.
            w_.circle("", c.x, c.y, cg_r, "class=\"boom-cg\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"1.5\"");
            if (w_.drawable({c.x, c.y}))
                for (const double sx : {1.0, -1.0})
                    w_.raw("<path d=\"M " + w_.num(c.x) + " " + w_.num(c.y) + " L " + w_.num(c.x + sx * cg_r) + " " +
                           w_.num(c.y) + " A " + w_.num(cg_r) + " " + w_.num(cg_r) + " 0 0 0 " + w_.num(c.x) + " " +
                           w_.num(c.y - sx * cg_r) + " Z\" fill=\"#000000\"/>\n");
            labels_.avoid_disc(c, cg_r + 1.0, 3.0);
        }
    }

    void mass_and_hinge() {
        mass_px_ = v_.at(g_.mass);
        hinge_px_ = v_.at(g_.hinge);
        w_.circle("", mass_px_.x, mass_px_.y, mass_r, "fill=\"#555555\"");
        w_.circle("", hinge_px_.x, hinge_px_.y, hinge_r, "fill=\"#ffffff\" stroke=\"#333333\" stroke-width=\"2\"");
        labels_.avoid_disc(mass_px_, mass_r, 3.0);
        labels_.avoid_disc(hinge_px_, hinge_r + 1.0, 3.0);
    }

    // Thick strokes along the clamps' angles, behind the spring's ends.
    void clamps() {
        const Panel& p = p_;
        const double len = clamp_len / v_.scale;
        const char* clamp_style = "stroke=\"#000000\" stroke-width=\"7\" stroke-linecap=\"butt\"";
        const Point first_back{p.first.x - len * g_.du.x, p.first.y - len * g_.du.y};
        const Point second_on{p.second.x + len * g_.dw.x, p.second.y + len * g_.dw.y};
        line_cm(w_, v_, first_back, p.first, clamp_style);
        line_cm(w_, v_, p.second, second_on, clamp_style);
        labels_.avoid(v_.at(first_back), v_.at(p.first), 3.5, 3.0);
        labels_.avoid(v_.at(p.second), v_.at(second_on), 3.5, 3.0);
        if (p.solved) {
            const char* faint = "stroke=\"#000000\" stroke-opacity=\"0.25\" stroke-width=\"5\"";
            for (Point q : {p.second_up, p.second_down}) {
                line_cm(w_, v_, q, {q.x + len * g_.dw.x, q.y + len * g_.dw.y}, faint);
                labels_.avoid(v_.at(q), v_.at({q.x + len * g_.dw.x, q.y + len * g_.dw.y}), 2.5, 1.0);
            }
        }
    }

    // Gravity and the axis of sensitivity, through the mass: the angle
    // between them is ax.
    void gravity_and_sensitivity() {
        const Point m = mass_px_;
        g_tip_ = {m.x + gravity_len * g_.down.x, m.y - gravity_len * g_.down.y};
        s_top_ = {m.x + sensitivity_len * g_.normal.x, m.y - sensitivity_len * g_.normal.y};
        const Point s_bottom{m.x - sensitivity_len * g_.normal.x, m.y + sensitivity_len * g_.normal.y};
        arrow(w_, s_bottom, s_top_, "sensitivity-axis", "#2a7f3a", true);
        arrow(w_, m, g_tip_, "gravity", "#a0522d", false);
        labels_.avoid(s_bottom, s_top_, 2.0, 3.0);
        labels_.avoid(m, g_tip_, 2.0, 3.0);
        // The angle ax, from the lower half of the axis to gravity (screen
        // angles, clockwise, y down).
        const double a_axis = std::atan2(g_.normal.y, -g_.normal.x), a_gravity = std::atan2(-g_.down.y, g_.down.x);
        double sweep = a_gravity - a_axis;
        if (sweep > std::numbers::pi) sweep -= 2.0 * std::numbers::pi;
        if (sweep < -std::numbers::pi) sweep += 2.0 * std::numbers::pi;
        const double arc_r = 30.0;
        show_angle_ = std::isfinite(sweep) && std::fabs(sweep) > 0.5 * std::numbers::pi / 180.0;
        if (show_angle_) {
            w_.arc(m, arc_r, a_axis, a_axis + sweep, "stroke=\"#555555\" stroke-width=\"1\"");
            for (int i = 0; i <= 4; ++i) {
                const double a = a_axis + sweep * i / 4.0;
                labels_.avoid_disc({m.x + arc_r * std::cos(a), m.y + arc_r * std::sin(a)}, 1.0, 1.0);
            }
        }
    }

    // The least clearance of the spring from the hinge, as a dimension line.
    const char* clear_colour() const { return g_.clear.too_close() ? "#d00000" : "#555555"; }
    void clearance() {
        if (!g_.clear.found) return;
        line_cm(w_, v_, g_.clear.part, g_.clear.nearest,
                std::string("class=\"clearance\" stroke=\"") + clear_colour() + "\" stroke-width=\"1.5\"");
        labels_.avoid(v_.at(g_.clear.part), v_.at(g_.clear.nearest), 1.0, 2.0);
    }

    // The labels of the clamps before all others: they say what the figures
    // are about.  They wait only for the lines of a search, to keep clear.
    void clamp_labels() {
        labels_.place(w_, v_.at(p_.first), 9.0, clamp_label("clamp 1", p_.first), 12.0);
        labels_.place(w_, v_.at(p_.second), 9.0, clamp_label("clamp 2", p_.second), 12.0);
    }

    // Where the search started, and the first clamp at each of its passes,
    // in cm under the panel's transform, as the spring: the points are
    // those of the search.  Returns the start, px.
    Point trail(const std::vector<Point>& path, Point offset, const char* cls) {
        std::vector<Point> moved;
        for (Point q : path) moved.push_back({q.x + offset.x, q.y + offset.y});
        open_cm();
        w_.polyline(moved, 1.5 / v_.scale,
                    "stroke=\"" + search_colour + "\" class=\"" + cls + "\" stroke-linejoin=\"round\"");
        w_.circle("", moved.front().x, moved.front().y, 4.0 / v_.scale,
                  std::string("class=\"") + cls + "-start\" fill=\"#ffffff\" fill-opacity=\"0.6\" stroke=\"" +
                      search_colour + "\" stroke-width=\"" + w_.num(2.0 / v_.scale) + "\"");
        w_.raw("</g>\n");
        avoid_line(labels_, v_, moved, 1.0, 2.0);
        const Point s0 = v_.at(moved.front());
        labels_.avoid_disc(s0, 5.0, 3.0);
        return s0;
    }

    // With an arc, the second clamp went along.
    void search_and_clamp_labels() {
        if (!p_.search) {
            clamp_labels();
            return;
        }
        std::vector<Point> path = p_.search->passes;
        path.push_back(p_.search->end);
        const Point start = trail(path, {0.0, 0.0}, "search-path");
        Point start2;
        if (p_.search->arc) start2 = trail(path, p_.search->second_offset, "search-path-clamp2");
        clamp_labels();
        labels_.place(w_, start, 6.0, "search start", 12.0, "fill=\"" + search_colour + "\"");
        if (p_.search->arc) labels_.place(w_, start2, 6.0, "clamp 2 at start", 12.0, "fill=\"" + search_colour + "\"");
    }

    // In the emptiest corner.
    void scale_bar_in_corner() {
        const double bar = scale_bar(area_w / 6.0 / v_.scale);
        const std::string bar_text = length_text(bar);
        const double bar_w = std::max(bar * v_.scale, drawing::text_width(bar_text, 12.0));
        const Box bar_box = labels_.corner(bar_w, 22.0);
        w_.line(Point{bar_box.x0, bar_box.y1 - 3.0}, Point{bar_box.x0 + bar * v_.scale, bar_box.y1 - 3.0},
                "stroke=\"#000000\" stroke-width=\"3\"");
        w_.text(bar_box.x0, bar_box.y1 - 9.0, bar_text, "font-size=\"12\"");
    }

    // The other labels, the most needed first.
    void other_labels() {
        labels_.place(w_, hinge_px_, hinge_r + 4.0, hinge_text(), 12.0, grey);
        labels_.place(w_, mass_px_, std::max(mass_r, g_.body_r * v_.scale) + 3.0, mass_text(), 12.0, grey);
        if (g_.cg) {
            char b[64];
            std::snprintf(b, sizeof b, "boom's centre of gravity, %g g", p_.instrument->boom_mass);
            labels_.place(w_, cg_px_, cg_r + 3.0, b, 12.0, grey);
        }
        std::string gravity = "gravity";
        if (show_angle_) {
            char a[48];
            std::snprintf(a, sizeof a, ", ax = %.2f deg", p_.ax_degrees);
            gravity += a;
        }
        labels_.place(w_, g_tip_, 4.0, gravity, 12.0, "fill=\"#a0522d\"");
        labels_.place(w_, s_top_, 4.0, "axis of sensitivity", 12.0, "fill=\"#2a7f3a\"");
        if (g_.clear.found) {
            char c[32];
            std::snprintf(c, sizeof c, "clearance %.2f mm", units::cm_to_mm(g_.clear.distance));
            labels_.place(w_, v_.at(g_.clear.nearest), 4.0, c, 12.0, std::string("fill=\"") + clear_colour() + "\"");
        }
        if (x_axis_) labels_.place(w_, {area_.x1 - 4.0, v_.py(0)}, 3.0, "x", 12.0, "fill=\"#888888\"");
        if (y_axis_) labels_.place(w_, {v_.px(0), area_.y0 + 4.0}, 3.0, "y", 12.0, "fill=\"#888888\"");
    }

    std::string hinge_text() const {
        if (!p_.instrument) return "hinge";
        std::string t = p_.instrument->flexure ? "crossed flexure" : "hinge";
        if (p_.instrument->hinge_stiffness != 0.0) {
            char k[64];
            std::snprintf(k, sizeof k, "%s %g kp cm/rad", p_.instrument->flexure ? " +" : ",",
                          p_.instrument->hinge_stiffness);
            t += k;
        }
        return t;
    }
    std::string mass_text() const {
        if (!(g_.body_r > 0.0)) return "mass";
        char m[64];
        std::snprintf(m, sizeof m, "mass, %s %.4g mm across", to_string(p_.instrument->mass_shape), g_.body_r * 20.0);
        return m;
    }

    // The figures, as the report prints them; returns the panel's bottom.
    double figures(const std::vector<Column>& cols, const Flow& placed, double figures_top) {
        for (std::size_t i = 0; i < cols.size(); ++i) {
            double y = placed.at[i].y + figure_size;
            for (const auto& l : cols[i].lines) {
                w_.text(placed.at[i].x, y, l.text,
                        "font-size=\"" + w_.num(figure_size) + "\"" + (l.style.empty() ? "" : " ") + l.style);
                y += figure_step;
            }
        }
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].hinge_inset)
                draw_hinge_inset(
                    w_, p_, g_.strips, g_.clear,
                    {placed.at[i].x, placed.at[i].y + static_cast<double>(cols[i].lines.size()) * figure_step});
        if (p_.search)
            draw_inset(
                w_, *p_.search,
                {placed.at.back().x, placed.at.back().y + static_cast<double>(cols.back().lines.size()) * figure_step});
        double bottom = figures_top + placed.height;
        if (w_.skipped) {
            const std::string style = "font-size=\"" + w_.num(figure_size) + "\" " + red;
            bottom += 8.0 + figure_size;
            w_.text(area_x, bottom, "The geometry is not finite: what cannot", style);
            bottom += figure_step;
            w_.text(area_x, bottom, "be drawn is left out.", style);
        }
        return bottom;
    }

    Elements& w_;
    const Panel& p_;
    const Geometry g_;
    const Fit fitted_;
    const View& v_;
    const Box area_;
    Labels labels_;
    bool x_axis_ = false, y_axis_ = false, show_angle_ = false;
    Point mass_px_, hinge_px_, g_tip_, s_top_, cg_px_;
};

}  // namespace

double body_diameter(const Panel& p) {
    if (!p.instrument || p.instrument->mass_shape == physical::MassShape::point) return 0.0;
    const physical::Instrument& in = *p.instrument;
    double d = in.mass_diameter;
    // A sphere of the density holding the weight: m = W * g0 / g.
    if (in.mass_shape == physical::MassShape::sphere && d <= 0.0 && in.mass_density > 0.0) {
        const double grams = units::kp_to_g(std::fabs(p.mass1)) * physical::standard_gravity / in.gravity;
        d = std::cbrt(6.0 * (grams / in.mass_density) / std::numbers::pi);
    }
    return d > 0.0 && std::isfinite(d) ? d : 0.0;
}

// The body is drawn first, into a writer of its own: the frame, which comes
// before it, takes the height of everything, the note on what could not be
// drawn included.  The height is in whole px, which the document adds up.
unsigned long long draw_panel(Elements& w, const Panel& p, double top) {
    Elements body;
    const double height = std::ceil(Body(body, p).draw() + 14.0);
    w.raw("<g class=\"panel\" id=\"panel-" + std::to_string(p.line) + "\" transform=\"translate(0," + w.num(top) +
          ")\">\n");
    w.raw("<rect x=\"0.5\" y=\"0.5\" width=\"" + w.num(panel_w - 1) + "\" height=\"" + w.num(height - 1) +
          "\" fill=\"#ffffff\" stroke=\"#bbbbbb\"/>\n");
    w.raw(body.out);
    w.skipped = w.skipped || body.skipped;
    w.raw("</g>\n");
    return static_cast<unsigned long long>(height);
}

}  // namespace quelvint::plot
