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

// The point of segment a-b nearest q.
Point nearest_on(Point a, Point b, Point q) {
    const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
    const double t = dd > 0.0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / dd, 0.0, 1.0) : 0.0;
    return {a.x + t * dx, a.y + t * dy};
}

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The nearest points of segments a-b and c-d: the crossing when they cross,
// otherwise an end of one and its nearest point on the other.
std::pair<Point, Point> nearest_between(Point a, Point b, Point c, Point d) {
    const double c1 = cross(a, b, c), c2 = cross(a, b, d), c3 = cross(c, d, a), c4 = cross(c, d, b);
    if (((c1 > 0.0 && c2 < 0.0) || (c1 < 0.0 && c2 > 0.0)) && ((c3 > 0.0 && c4 < 0.0) || (c3 < 0.0 && c4 > 0.0))) {
        const double t = c3 / (c3 - c4);
        const Point x{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        return {x, x};
    }
    const std::array<std::pair<Point, Point>, 4> pairs = {
        std::pair{a, nearest_on(c, d, a)}, std::pair{b, nearest_on(c, d, b)}, std::pair{nearest_on(a, b, c), c},
        std::pair{nearest_on(a, b, d), d}};
    auto apart = [](const std::pair<Point, Point>& q) {
        return std::hypot(q.first.x - q.second.x, q.first.y - q.second.y);
    };
    return *std::min_element(pairs.begin(), pairs.end(),
                             [&](const auto& l, const auto& r) { return apart(l) < apart(r); });
}

// The least distance of the bending lines from the flexure's strips.
Clearance strips_clearance(const Panel& p, const std::vector<Segment>& strips) {
    Clearance c;
    const std::pair<const std::vector<Point>*, double> lines[] = {
        {&p.spring_up, up_angle}, {&p.spring, 0.0}, {&p.spring_down, down_angle}};
    for (const auto& [line, angle] : lines)
        for (std::size_t i = 1; i < line->size(); ++i) {
            const Point a = (*line)[i - 1], b = (*line)[i];
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            for (const Segment& s : strips) {
                const auto [on_line, on_strip] = nearest_between(a, b, s.a, s.b);
                const double d = std::hypot(on_line.x - on_strip.x, on_line.y - on_strip.y);
                if (!std::isfinite(d)) continue;
                if (!c.found || d < c.distance) c = {true, d, on_line, angle, on_strip, true};
            }
        }
    return c;
}

}  // namespace

std::vector<Segment> flexure_strips(const Panel& p) {
    std::vector<Segment> strips;
    if (!p.instrument || !p.instrument->flexure) return strips;
    const physical::CrossedFlexure& f = *p.instrument->flexure;
    if (!(f.length > 0.0) || !std::isfinite(f.length) || f.strips < 1) return strips;
    const double half = f.length / 2.0, tilt = flexure_crossing / 2.0 * std::numbers::pi / 180.0;
    for (const double a : {p.boom + tilt, p.boom - tilt}) {
        const Point end{half * std::cos(a), half * std::sin(a)};
        strips.push_back({{-end.x, -end.y}, end});
        if (f.strips == 1) break;
    }
    return strips;
}

Clearance axis_clearance(const Panel& p) {
    // The workshop's clearance over the lines drawn, at the boom angles they
    // are drawn at (for the physical model's picture, the physical lines the
    // explorer put there).
    const BoomLine drawn[] = {{boom_angles[up_index], p.spring_up},
                              {boom_angles[centre_index], p.spring},
                              {boom_angles[down_index], p.spring_down}};
    const HingeClearance h = nearest_to_hinge(drawn);
    Clearance c;
    if (h.found) c = {true, h.distance, h.nearest, h.boom_angle, {0.0, 0.0}, false};
    return c;
}

Clearance hinge_clearance(const Panel& p) {
    if (const std::vector<Segment> strips = flexure_strips(p); !strips.empty()) return strips_clearance(p, strips);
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
