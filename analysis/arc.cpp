#include "analysis/analysis.hpp"

#include <cmath>

namespace quelvint::engine {

// An arc of length fl turning through 2*warc has the radius fl/(2*warc) and
// the chord 2*radius*sin(warc).  A straight spring (wu = 0) is the limit:
// the chord is the length and no moment bends it.
double arc_chord(const SpringInput& in) {
    const double warc = in.wu * model::rad;  // half the arc's turning
    return warc == 0.0 ? in.fl : (std::sin(warc) * in.fl) / warc;
}

SpringInput arc_setup(const Spring& sp, const SpringInput& in) {
    SpringInput a = in;
    const double chord = arc_chord(in);
    a.xo = in.xu + chord;
    a.yo = in.yu;
    a.wo = -in.wu;
    a.xki = 0.0;
    a.yki = 0.0;
    // Stiffness times the arc's curvature; wu stays in degrees since eir
    // carries rad.
    a.di = (in.wu * model::rad == 0.0) ? 0.0 : ((sp.eir * 2.0) * in.wu) / in.fl;
    return a;
}

}  // namespace quelvint::engine
