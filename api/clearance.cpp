// The hinge clearance of bending lines (quelvint/clearance.hpp).
#include "quelvint/clearance.hpp"

#include <algorithm>
#include <cmath>

namespace quelvint {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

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

}  // namespace quelvint
