#include "plot/panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace quelvint::plot {
namespace {

// The outermost boom angles of an evaluation, and their bending lines.
constexpr int up_index = 0, centre_index = 2, down_index = 4;
constexpr double up_angle = boom_angles[up_index], down_angle = boom_angles[down_index];

// The second clamp turned with the boom by del radians about the hinge, at
// its distance from the hinge.
Point turned(const Evaluation& e, double del) {
    const double ro = std::sqrt(e.xo * e.xo + e.yo * e.yo);
    const double theta = std::atan2(e.yo, e.xo) + del;
    return {std::cos(theta) * ro, std::sin(theta) * ro};
}

// The three lines drawn, at the boom angles they are drawn at.
std::array<BoomLine, 3> drawn_lines(const Panel& p) {
    return {{{boom_angles[up_index], p.spring_up},
             {boom_angles[centre_index], p.spring},
             {boom_angles[down_index], p.spring_down}}};
}

}  // namespace

std::vector<Segment> flexure_strips(const Panel& p) {
    if (!p.instrument || !p.instrument->flexure) return {};
    return flexure_strip_segments(*p.instrument->flexure);
}

Clearance axis_clearance(const Panel& p) {
    // The workshop's clearance over the lines drawn, at the boom angles they
    // are drawn at (for the physical model's picture, the physical lines the
    // explorer put there).
    const HingeClearance h = nearest_to_hinge(drawn_lines(p));
    Clearance c;
    if (h.found) c = {true, h.distance, h.nearest, h.boom_angle, {0.0, 0.0}, false};
    return c;
}

Clearance hinge_clearance(const Panel& p) {
    if (const std::vector<Segment> strips = flexure_strips(p); !strips.empty()) {
        const FlexureClearance f = nearest_to_strips(drawn_lines(p), strips);
        Clearance c;
        if (f.found) c = {true, f.distance, f.nearest, f.boom_angle, f.on_strip, true};
        return c;
    }
    return axis_clearance(p);
}

Panel make_panel(const Suspension& s, const Evaluation& e, int number, int option) {
    Panel p;
    p.line = number;
    p.option = option;
    p.solved = e.converged();
    p.first = {s.xu, s.yu};
    p.wu = s.wu;
    p.wo = e.wo;
    // The second clamp sits on the boom, which lies along the x axis at the
    // central angle; gravity is tilted from -y by the axis angle ax.
    p.boom = 0.0;
    p.ax_degrees = s.ax;
    p.mass_arm = s.mass_arm;
    p.second = turned(e, 0.0);
    p.second_up = turned(e, up_angle);
    p.second_down = turned(e, down_angle);
    p.fr2 = e.fr2;
    p.nlin1 = e.nlin1;
    p.mass1 = e.mass;
    p.mass2 = e.mass_energy;
    p.rmin = e.rmin;
    p.rlim = e.rlim;
    p.xfrc = e.xfrc;
    p.yfrc = e.yfrc;
    p.torq = e.torq;
    if (p.solved) {
        p.spring_up = bending_line(s, e, up_index);
        p.spring = bending_line(s, e, centre_index);
        p.spring_down = bending_line(s, e, down_index);
    }
    return p;
}

Panel make_panel(const Suspension& s, const Evaluation& e, const SearchResult& search, Shape shape, int number,
                 int option) {
    Panel p = make_panel(s, e, number, option);
    SearchTrace t;
    for (const SearchPass& pass : search.passes) t.passes.push_back({pass.xu, pass.yu});
    t.end = {search.end.xu, search.end.yu};
    t.stop = search.stop;
    t.arc = shape == Shape::circular_arc;
    // An arc's chord stays as the search set it up: the second clamp keeps
    // its place relative to the first.
    t.second_offset = {search.end.xo - search.end.xu, search.end.yo - search.end.yu};
    p.search = std::move(t);
    return p;
}

}  // namespace quelvint::plot
