/*
 * Evaluates the suspension once more at the clamps held in the run's state and prints the closing
 * report through the given printer. The input, the results and the call counters all live in that
 * state, so the figures printed here remain there for the caller. The second clamp must be placed
 * before its hinge distance is taken, and the evaluation must precede the limit figures, which are
 * derived from its results.
 */
#include "analysis/analysis.hpp"

#include "analysis/trace.hpp"
#include "format/printer.hpp"

#include <cmath>

namespace quelvint {

void final_report(SpringState& st, fmt::Printer& out) {
    static const fmt::Format heading("(/' Final spring geometry. Units are cm, kp, kg. Mass is at 5 cm from hinge.'/)");
    static const fmt::Format line_a("('      xu=',f7.3,'         yu=',f7.3,'         wu=',f7.3)");
    static const fmt::Format line_b("('      xo=',f7.3,'         yo=',f7.3,'         wo=',f7.3)");
    static const fmt::Format line_c("('    fr^2=',f7.3,'      nlin1=',f7.3,'      nlin2=',f7.3)");
    static const fmt::Format line_d(
        "('    rmax=',f7.3,'       rmin=',f7.3,'       rlim=',f7.3/       '    mass=',f7.3,'  =?=  mass=',f7.3,'    "
        "masslim=',f7.3)");
    static const fmt::Format line_e("('    xfrc=',f7.3,'       yfrc=',f7.3,'       torq=',f7.3)");
    static const fmt::Format line_f(
        "(/' Explanation of symbols: xu, yu, wu, xo, yo, wo as above.'/' fr^2, nlin1, nlin2: squared frequency and "
        "its first two'/' derivatives with respect to the mass position (length unit = cm)' /' rmax, rmin: max. and "
        "min. radius of curvature of the spring' /' rlim: min. radius of curv. permitted by max. strain 1/',f4.0/' "
        "mass: weight of the mass in kp, calculated in two different ways'/' masslim: weight with a spring of same "
        "width but maximum thickness'/' xfrc, yfrc, torq: force and torque in both clamps (kp and kp*cm)')");
    static const fmt::Format line_g(
        "(/' Routine BLF was called ',i6,' times.'/' Use xfrc, yfrc, torq as initial values xki, yki, di.'//' "
        "============================================================='/)");

    SpringInput& in = st.in;
    out.both(heading);
    // For an arc the second clamp is tied to the first: xu = 1 with a chord of 4 gives xo = 5 at
    // the same height. The change goes into st.in itself and outlasts the report; wo is left as it
    // is.
    if (in.iopt == 3) {
        in.xo = in.xu + st.chord;
        in.yo = in.yu;
    }
    // Taken after the arc's clamp is placed, since it depends on xo and yo: 3 and 4 give 5 cm.
    const double ro = std::sqrt(in.xo * in.xo + in.yo * in.yo);
    if (st.itrace == 1 && st.trace != nullptr) st.trace->console(trace_heading());
    st.iok = 0;
    double& fr2 = st.fr2;
    double& nlin1 = st.nlin1;
    double& nlin2 = st.nlin2;
    Vec6& res = st.res;
    const Vec3& frc = st.frc;
    FRQ(st, in.xu, in.yu, in.wu, in.xo, in.yo, in.wo, fr2, nlin1, st.frc, res, nlin2, st.xks, st.yks, st.dks, ro);
    // Slots 2 and 5 are filled only after the evaluation, so whatever they held before never
    // reaches the report.
    res[2] = st.rlim;
    // The mass with the thickness at which rmin would just reach the strain
    // limit: the stiffness goes with the cube of the thickness.
    const double t = res[1] / st.rlim;
    // With rmin twice rlim, t is 2 and the limit weight is 8 times res[4].
    res[5] = res[4] * ((t * t) * t);

    out.both(line_a, {in.xu, in.yu, in.wu});
    out.both(line_b, {in.xo, in.yo, in.wo});
    out.both(line_c, {fr2, nlin1, nlin2});
    out.both(line_d, {res[0], res[1], res[2], res[3], res[4], res[5]});
    out.both(line_e, {frc[0], frc[1], frc[2]});
    out.both(line_f, {st.strn});
    // The calls of the final solve are still in nblf.
    out.both(line_g, {st.nbtot + st.nblf});
}

}  // namespace quelvint
