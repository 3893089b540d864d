// The bending-line integration, with an optional observer of its corners.
// BLF (spring.hpp) is this with an observer that does nothing and compiles
// away; a picture of the spring passes one that records the points, so both
// come from the same integration.
#pragma once

#include "spring/state.hpp"

#include <cmath>

namespace quelvint {

// `corner(x, y)` receives the polygon of the line relative to the start
// clamp: the clamp itself, the 64 segment midpoints, and the end point.
template <class Corner>
inline void BLF_with(SpringState& st, double xk, double yk, double d, double& xe, double& ye, double& we, double& cint,
                     Corner&& corner) {
    ++st.nblf;
    const double ds = st.ds;
    const double fk = st.in.fk;
    const double m5 = d * 5.0;
    const double c = st.rad * ds;  // a curvature in degrees per cm times c: radians per segment
    double s = st.zero;
    double phi = ((st.wus * 10.0) * c) / ds;
    corner(0.0, 0.0);

    // Half a segment along the start angle to the first midpoint.
    double x = (std::cos(phi) * st.half) * ds;
    double y = (std::sin(phi) * st.half) * ds;

    double qmin = 1e12;
    double qmax = st.zero;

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
    for (int i = 1; i <= st.nseg1; ++i) {
        turn();
        x = x + std::cos(phi) * ds;
        y = y + std::sin(phi) * ds;
    }
    turn();  // the last midpoint, then half a segment to the end

    xe = x + (std::cos(phi) * st.half) * ds;
    ye = y + (std::sin(phi) * st.half) * ds;
    corner(xe, ye);
    we = ((phi / c) * ds) / 10.0;
    cint = s / ds;
    st.rmax = ds / std::sqrt(qmin);
    st.rmin = ds / std::sqrt(qmax);
}

}  // namespace quelvint
