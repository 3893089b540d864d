#include "analysis/analysis.hpp"

#include "format/printer.hpp"

#include <cmath>

namespace quelvint {

void arc_setup(SpringState& st, fmt::Printer& out) {
    static const fmt::Format notice(
        "(' The spring is assumed to be a circular arc with the' /' convex side upward. Input parameters xo, yo, "
        "and wo are ignored'/' and replaced by values calculated from the spring geometry.'/' The same applies to "
        "xki, yki, and di.'/)");
    SpringInput& in = st.in;
    st.warc = in.wu * st.rad;
    // An arc of length fl turning through 2*warc has the radius fl/(2*warc)
    // and the chord 2*radius*sin(warc).  A straight spring (wu = 0) is the
    // limit: the chord is the length and no moment bends it.
    const bool straight = (st.warc == 0.0);
    st.chord = straight ? in.fl : (std::sin(st.warc) * in.fl) / st.warc;
    in.xo = in.xu + st.chord;
    in.yo = in.yu;
    in.wo = -in.wu;
    in.xki = st.zero;
    in.yki = st.zero;
    // Stiffness times the arc's curvature; wu stays in degrees since eir
    // carries rad.
    in.di = straight ? st.zero : ((st.eir * 2.0) * in.wu) / in.fl;
    out.both(notice);
}

}  // namespace quelvint
