/*
 * Chooses where labels and boxes go on a picture by pricing candidate boxes against what is
 * already there. Strokes should be registered through avoid and avoid_disc first, since one added
 * later has no effect on boxes already chosen. place and corner rank their candidates with free
 * and covered and keep the cheapest. Each chosen box joins taken_ and counts against later ones,
 * so labels placed earlier get the better spots.
 */
#include "drawing/layout.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>

namespace quelvint::drawing {

// Counts bytes, so a multi-byte UTF-8 character makes the estimate wider.
double text_width(std::string_view s, double size) { return text_width(s.size(), size); }
double text_width(std::size_t characters, double size) { return char_em * size * static_cast<double>(characters); }

// Boxes exactly `pad` apart do not overlap: with pad 2, an edge at 10 and the next box at 12 pass.
bool overlap(const Box& a, const Box& b, double pad) {
    return a.x0 < b.x1 + pad && b.x0 < a.x1 + pad && a.y0 < b.y1 + pad && b.y0 < a.y1 + pad;
}

bool inside(const Box& a, const Box& outer) {
    return a.x0 >= outer.x0 && a.x1 <= outer.x1 && a.y0 >= outer.y0 && a.y1 <= outer.y1;
}

// Liang-Barsky clipping.
bool clip(XY& a, XY& b, const Box& r) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Each edge keeps the points a + t * (b - a) with t * p <= q. From (0, 0) to (10, 0) through a
    // box with x from 2 to 6, the left edge gives t0 = 0.2 and the right t1 = 0.6, so the ends
    // become (2, 0) and (6, 0).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge, so no t changes the side: a start outside rules out the whole
        // segment.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both ends are computed before either is stored, because both start from the old a.
    const XY from{a.x + t0 * dx, a.y + t0 * dy}, to{a.x + t1 * dx, a.y + t1 * dy};
    a = from, b = to;
    return true;
}

// a and b are copies, so the ends clip moves do not reach the caller.
bool crosses(XY a, XY b, const Box& r) { return clip(a, b, r); }

void Labels::avoid(XY a, XY b, double half_width, double weight) {
    if (!finite(a) || !finite(b)) return;
    // The same padding as in covered: with a smaller one here, its quick test on `reach` would
    // drop lines that count.
    const double pad = half_width + 1.5;
    lines_.push_back(
        {a,
         b,
         half_width,
         weight,
         {std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad, std::max(a.x, b.x) + pad, std::max(a.y, b.y) + pad}});
}
// The disc becomes its horizontal diameter, as thick as the disc is high.
void Labels::avoid_disc(XY c, double r, double weight) { avoid({c.x - r, c.y}, {c.x + r, c.y}, r, weight); }

void Labels::place(Elements& w, XY anchor, double gap, std::string_view s, double size, std::string_view style) {
    const std::string font = "font-size=\"" + w.num(size) + "\" ";
    if (!finite(anchor)) {  // cannot be drawn: the writer says so
        w.text(anchor.x, anchor.y, s, font + std::string(style));
        return;
    }
    const double wd = text_width(s, size), ht = (ascent_em + descent_em) * size;
    // Directions in the order preferred: beside, below, above, the other side.
    static constexpr double r2 = std::numbers::sqrt2 / 2.0;
    static constexpr XY dirs[] = {{1, 0}, {r2, r2}, {r2, -r2}, {0, 1}, {0, -1}, {-1, 0}, {-r2, r2}, {-r2, -r2}};
    static constexpr double steps[] = {0.0, 10.0, 24.0, 44.0, 70.0};
    auto box_at = [&](XY d, double r) {
        const double sx = d.x > 0.1 ? 1.0 : d.x < -0.1 ? -1.0 : 0.0, sy = d.y > 0.1 ? 1.0 : d.y < -0.1 ? -1.0 : 0.0;
        // Moves the centre out by half the box, so that its near edge, not its centre, is r away.
        // Anchor x 100, direction right, r 5 and width 40 give x from 105 to 145.
        const double cx = anchor.x + d.x * r + sx * wd / 2.0, cy = anchor.y + d.y * r + sy * ht / 2.0;
        return Box{cx - wd / 2.0, cy - ht / 2.0, cx + wd / 2.0, cy + ht / 2.0};
    };
    Box best;
    double best_cost = std::numeric_limits<double>::infinity();
    bool far = false;
    for (std::size_t ri = 0; ri < std::size(steps); ++ri) {
        if (best_cost <= 4.0 * static_cast<double>(ri)) break;  // no farther place can be better
        for (std::size_t di = 0; di < std::size(dirs); ++di) {
            const Box b = box_at(dirs[di], gap + steps[ri]);
            if (!free(b)) continue;
            // Position adds at most 4 * 4 + 7 = 23, so covering a line of weight 1 outweighs it.
            // Rings interleave: right on the second ring costs 4 and beats left on the first at 5.
            const double c = 100.0 * covered(b) + 4.0 * static_cast<double>(ri) + static_cast<double>(di);
            if (c < best_cost) best_cost = c, best = b, far = ri >= 2;
        }
    }
    if (!std::isfinite(best_cost) || best_cost >= 100.0) {
        // Nothing clear near the anchor: the nearest clear place anywhere.
        double far_cost = std::isfinite(best_cost) ? best_cost : std::numeric_limits<double>::infinity();
        // The grid search reuses `far` to say that it found a place; the ring result's flag is
        // kept for when it does not.
        const bool near_far = far;
        far = false;
        for (double y = bounds_.y0; y + ht <= bounds_.y1; y += 6.0)
            for (double x = bounds_.x0; x + wd <= bounds_.x1; x += 6.0) {
                const Box b{x, y, x + wd, y + ht};
                const double cx = std::clamp(anchor.x, b.x0, b.x1), cy = std::clamp(anchor.y, b.y0, b.y1);
                // 10 px cost one point: a clear box 200 px away costs 50 and beats a near one that
                // covers a line at 100 or more.
                const double near = 30.0 + std::hypot(cx - anchor.x, cy - anchor.y) / 10.0;
                // With weights that are not negative, `near` is the least this box can cost, so
                // the scans are skipped when it cannot win.
                if (near >= far_cost || !free(b)) continue;
                const double c = 100.0 * covered(b) + near;
                if (c < far_cost) far_cost = c, best = b, far = true;
            }
        if (far)
            best_cost = far_cost;
        else
            far = near_far;
    }
    if (!std::isfinite(best_cost)) best = box_at(dirs[0], gap);  // a drawing too small for its labels
    taken_.push_back(best);

    // The text's anchor on the side toward the label's anchor, so that a
    // text narrower than its estimate still sits close to what it names.
    const double mid = (best.x0 + best.x1) / 2.0;
    // Kept when the box straddles the anchor, as directly above or below it.
    const char* side = "middle";
    double x = mid;
    if (best.x0 >= anchor.x)
        side = "start", x = best.x0;
    else if (best.x1 <= anchor.x)
        side = "end", x = best.x1;
    if (far) {  // a label away from its anchor points at it
        const XY near{std::clamp(anchor.x, best.x0, best.x1), std::clamp(anchor.y, best.y0, best.y1)};
        w.line(anchor, near, "stroke=\"#999999\" stroke-width=\"0.8\"");
        // Later labels then count the leader as a line to keep off; this label's own box is
        // already fixed.
        avoid(anchor, near, 0.5, 1.0);
    }
    // SVG places text by its baseline, which lies the ascent below the box's top: 8 px at size 10.
    w.text(x, best.y0 + ascent_em * size, s,
           font + "text-anchor=\"" + side + "\"" + (style.empty() ? "" : " ") + std::string(style));
}

Box Labels::corner(double wd, double ht) {
    const double inset = 6.0;
    const Box options[] = {{bounds_.x0 + inset, bounds_.y1 - inset - ht, bounds_.x0 + inset + wd, bounds_.y1 - inset},
                           {bounds_.x1 - inset - wd, bounds_.y1 - inset - ht, bounds_.x1 - inset, bounds_.y1 - inset},
                           {bounds_.x0 + inset, bounds_.y0 + inset, bounds_.x0 + inset + wd, bounds_.y0 + inset + ht},
                           {bounds_.x1 - inset - wd, bounds_.y0 + inset, bounds_.x1 - inset, bounds_.y0 + inset + ht}};
    Box best = options[0];
    double least = std::numeric_limits<double>::infinity();
    for (const Box& b : options) {
        // A corner that is not free stays in the running at a huge cost, so a box is returned even
        // when all four are blocked. Ties go to the earlier option, bottom left first.
        const double c = free(b) ? covered(b) : 1e9;
        if (c < least) least = c, best = b;
    }
    taken_.push_back(best);
    return best;
}

bool Labels::free(const Box& b) const {
    if (!inside(b, bounds_)) return false;
    for (const Box& t : taken_)
        if (overlap(b, t, 2.0)) return false;
    return true;
}
double Labels::covered(const Box& b) const {
    double sum = 0.0;
    for (const Segment& s : lines_) {
        if (!overlap(b, s.reach, 0.0)) continue;  // most are far away
        // Widening the box by the line's half width lets the line be tested as a thin segment: at
        // half 0.5, one passing 1.9 px beside the box still counts.
        const double pad = s.half + 1.5;
        if (crosses(s.a, s.b, {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad})) sum += s.weight;
    }
    return sum;
}

}  // namespace quelvint::drawing
