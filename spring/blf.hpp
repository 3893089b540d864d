// The bending-line integration, with an optional observer of its corners.
// BLF (spring.hpp) is this with an observer that does nothing and compiles
// away; a picture of the spring passes one that records the points, so both
// come from the same integration.
#pragma once

#include "spring/model.hpp"

#include <cmath>

namespace quelvint::engine {

// What one integration leaves: the end point relative to the first clamp
// (cm), the end angle (ten degrees), the sum of the squared load turns over
// ds, and the extreme radii of curvature of the load bending (cm).
struct BlfEnd {
    double xe = 0.0;
    double ye = 0.0;
    double we = 0.0;
    double cint = 0.0;
    double rmax = 0.0;
    double rmin = 0.0;
};

// `corner(x, y)` receives the polygon of the line relative to the start
// clamp: the clamp itself, the 64 segment midpoints, and the end point.
template <class Corner>
inline BlfEnd BLF_with(const Spring& sp, double wus, double xk, double yk, double d, Corner&& corner) {
    const double ds = sp.ds;
    const double fk = sp.fk;
    const double m5 = d * 5.0;
    const double c = model::rad * ds;  // a curvature in degrees per cm times c: radians per segment
    double s = 0.0;
    double phi = ((wus * 10.0) * c) / ds;
    corner(0.0, 0.0);

    // Half a segment along the start angle to the first midpoint.
    double x = (std::cos(phi) * 0.5) * ds;
    double y = (std::sin(phi) * 0.5) * ds;

    double qmin = 1e12;
    double qmax = 0.0;

    // At each midpoint the line turns by the load increment t, the bending
    // moment there in units of eir times c, and by the unloaded turn fk.
    // A q that is not a number changes neither extreme.
    auto turn = [&] {
        corner(x, y);
        const double t = ((yk * x - xk * y) - m5) * c;
        phi = (phi + t) + fk;
        const double q = t * t;
        s = s + q;
        if (q <= qmin) qmin = q;
        if (q >= qmax) qmax = q;
    };
    for (int i = 1; i <= model::nseg1; ++i) {
        turn();
        x = x + std::cos(phi) * ds;
        y = y + std::sin(phi) * ds;
    }
    turn();  // the last midpoint, then half a segment to the end

    BlfEnd e;
    e.xe = x + (std::cos(phi) * 0.5) * ds;
    e.ye = y + (std::sin(phi) * 0.5) * ds;
    corner(e.xe, e.ye);
    e.we = ((phi / c) * ds) / 10.0;
    e.cint = s / ds;
    e.rmax = ds / std::sqrt(qmin);
    e.rmin = ds / std::sqrt(qmax);
    return e;
}

}  // namespace quelvint::engine
