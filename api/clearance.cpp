// The hinge clearance of bending lines and the clearance to a crossed
// flexure's strips (quelvint/clearance.hpp).
#include "quelvint/clearance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace quelvint {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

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

}  // namespace

HingeClearance nearest_to_hinge(std::span<const BoomLine> lines) {
    HingeClearance c;
    for (const BoomLine& l : lines) {
        const std::vector<Point>& line = l.points;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const Point a = line[i - 1], b = line[i];
            if (!finite(a) || !finite(b)) continue;
            // The point of the segment a-b nearest the hinge: a + t (b - a).
            const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
            const double t = dd > 0.0 ? std::clamp(-(a.x * dx + a.y * dy) / dd, 0.0, 1.0) : 0.0;
            const Point q{a.x + t * dx, a.y + t * dy};
            const double d = std::hypot(q.x, q.y);
            if (!std::isfinite(d)) continue;
            if (!c.found || d < c.distance) c = {true, d, q, l.boom_angle};
        }
    }
    return c;
}

std::vector<Segment> flexure_strip_segments(const physical::CrossedFlexure& f) {
    std::vector<Segment> strips;
    if (!(f.length > 0.0) || !std::isfinite(f.length) || f.strips < 1) return strips;
    const double deg = std::numbers::pi / 180.0, half = flexure_crossing / 2.0;
    // The frame's end crossing / length behind the axis, the boom's end the rest ahead.
    const double behind = f.crossing * f.length, ahead = f.length - behind;
    for (const double a : {(f.orientation + half) * deg, (f.orientation - half) * deg}) {
        const double ux = std::cos(a), uy = std::sin(a);
        strips.push_back({{-behind * ux, -behind * uy}, {ahead * ux, ahead * uy}});
        if (f.strips == 1) break;
    }
    return strips;
}

FlexureClearance nearest_to_strips(std::span<const BoomLine> lines, std::span<const Segment> strips) {
    FlexureClearance c;
    for (const BoomLine& l : lines) {
        const std::vector<Point>& line = l.points;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const Point a = line[i - 1], b = line[i];
            if (!finite(a) || !finite(b)) continue;
            for (const Segment& s : strips) {
                const auto [on_line, on_strip] = nearest_between(a, b, s.a, s.b);
                const double d = std::hypot(on_line.x - on_strip.x, on_line.y - on_strip.y);
                if (!std::isfinite(d)) continue;
                if (!c.found || d < c.distance) c = {true, d, on_line, on_strip, l.boom_angle};
            }
        }
    }
    return c;
}

}  // namespace quelvint
