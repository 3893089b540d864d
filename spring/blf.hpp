// The bending-line integration, with an optional observer of its corners.
// BLF (spring.hpp) is this with an observer that does nothing and compiles
// away; a picture of the spring passes one that records the points, so both
// come from the same integration.  BLF_together (spring.hpp) advances
// several lines in one loop with the same steps.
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

// One bending line under way: its load, and where the walk along it stands.
// Every integration, alone or beside others, is made of these steps in this
// order, so that a line integrated beside others ends bit for bit where it
// ends alone.
struct BlfLine {
    double xk = 0.0, yk = 0.0;  // the scaled clamp force
    double m5 = 0.0;            // five times the scaled moment
    double phi = 0.0;           // angle of the current segment, radians
    double x = 0.0, y = 0.0;    // the current midpoint, relative to the first clamp
    double s = 0.0;             // sum of the squared load turns so far
    double qmin = 1e12, qmax = 0.0;

    // A curvature in degrees per cm times c is radians per segment.
    static double c_of(double ds) { return model::rad * ds; }

    // The start of every line of `sp` leaving at wus (ten degrees): half a
    // segment along the start angle to the first midpoint.  It depends on
    // the load only through m5, so lines of one spring and start angle may
    // share it and set their loads with load().
    static BlfLine start(double ds, double wus) {
        BlfLine l;
        l.phi = ((wus * 10.0) * c_of(ds)) / ds;
        l.x = (std::cos(l.phi) * 0.5) * ds;
        l.y = (std::sin(l.phi) * 0.5) * ds;
        return l;
    }
    void load(double xk_, double yk_, double d) {
        xk = xk_;
        yk = yk_;
        m5 = d * 5.0;
    }

    // At each midpoint the line turns by the load increment t, the bending
    // moment there in units of eir times c, and by the unloaded turn fk.
    // A q that is not a number changes neither extreme.  The extremes are
    // chosen, not branched to: beside other lines in one loop a branch on
    // the data is mispredicted and stalls them all.
    void turn(double c, double fk) {
        const double t = ((yk * x - xk * y) - m5) * c;
        phi = (phi + t) + fk;
        const double q = t * t;
        s = s + q;
        qmin = q <= qmin ? q : qmin;
        qmax = q >= qmax ? q : qmax;
    }
    // A whole segment to the next midpoint.
    void advance(double ds) {
        x = x + std::cos(phi) * ds;
        y = y + std::sin(phi) * ds;
    }
    // After the last midpoint: half a segment to the end.
    BlfEnd end(double c, double ds) const {
        BlfEnd e;
        e.xe = x + (std::cos(phi) * 0.5) * ds;
        e.ye = y + (std::sin(phi) * 0.5) * ds;
        e.we = ((phi / c) * ds) / 10.0;
        e.cint = s / ds;
        e.rmax = ds / std::sqrt(qmin);
        e.rmin = ds / std::sqrt(qmax);
        return e;
    }
};

// `corner(x, y)` receives the polygon of the line relative to the start
// clamp: the clamp itself, the 64 segment midpoints, and the end point.
template <class Corner>
inline BlfEnd BLF_with(const Spring& sp, double wus, double xk, double yk, double d, Corner&& corner) {
    const double ds = sp.ds;
    const double fk = sp.fk;
    const double c = BlfLine::c_of(ds);
    corner(0.0, 0.0);
    BlfLine l = BlfLine::start(ds, wus);
    l.load(xk, yk, d);
    for (int i = 1; i <= model::nseg1; ++i) {
        corner(l.x, l.y);
        l.turn(c, fk);
        l.advance(ds);
    }
    corner(l.x, l.y);
    l.turn(c, fk);  // the last midpoint, then half a segment to the end
    const BlfEnd e = l.end(c, ds);
    corner(e.xe, e.ye);
    return e;
}

}  // namespace quelvint::engine
