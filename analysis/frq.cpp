#include "analysis/analysis.hpp"

#include "format/printer.hpp"
#include "spring/spring.hpp"

#include <cmath>

namespace quelvint {

void FRQ(SpringState& st, double xu, double yu, double wu, double xo, double yo, double wo, double& fr2, double& nlin1,
         Vec3& frc, Vec6& res, double& nlin2, double& xk, double& yk, double& d, double ro) {
    static const fmt::Format trace_line("(' freq: xk=',f7.3,'   yk=',f7.3,'    d=',f7.3)");
    if (st.itrace == 1 && st.trace != nullptr) st.trace->console(trace_line, {xk, yk, d});

    const double wos = wo / 10.0;
    st.wus = wu / 10.0;
    nlin2 = st.zero;
    const double rrm = 1.0 / 5.0;  // one over the arm of the mass, 5 cm

    double ep[5];
    for (int j = 1; j <= 5; ++j) {
        const int kj = 3 - j;
        const double del = st.dphi * kj;
        double xr = 0.0, yr = 0.0, wr = 0.0;
        ROT(st, xo, yo, wos, del, xr, yr, wr, ro);
        double& e = ep[j - 1];
        KFIT(st, xk, yk, d, xr - xu, yr - yu, wr, e);
        st.solved[j - 1] = {xk, yk, d};
        e = e * st.eih;  // elastic energy of the spring at this boom angle
        if (st.iok == 0) {
            fr2 = st.zero;
            nlin1 = st.zero;
            frc.fill(st.zero);
            res.fill(st.zero);
            return;
        }
        if (j == 3) {
            res[0] = st.rmax;
            res[1] = st.rmin;
            // Torque of the clamp load about the hinge, over cos(ax) and the arm.
            res[3] = (((((d * 5.0) + (yk * xu)) - (xk * yu)) * st.eir) / std::cos(st.in.ax)) * rrm;
            frc[0] = xk * st.eir;
            frc[1] = yk * st.eir;
            frc[2] = (d * 5.0) * st.eir;
        }
    }
    frq_from_energies(st, ep, fr2, nlin1, nlin2, res);
}

void frq_from_energies(const SpringState& st, double (&ep)[5], double& fr2, double& nlin1, double& nlin2, Vec6& res) {
    const double dphi = st.dphi;
    const double ax = st.in.ax;
    const double twopi2 = (st.pi4 * 8.0) * (st.pi4 * 8.0);
    const double rm = 5.0;

    // The weight whose torque balances the spring at the central angle.
    const double wm = ((ep[3] - ep[1]) / (dphi * 2.0)) / std::cos(ax);
    res[4] = wm / rm;

    for (int j = 1; j <= 5; ++j) {
        const int kj = 3 - j;
        ep[j - 1] = std::sin((dphi * kj) + ax) * wm + ep[j - 1];
    }
    const double p0 = ep[2];
    for (double& e : ep) e = e - p0;

    double ep1[4];
    for (int j = 0; j < 4; ++j) ep1[j] = (ep[j + 1] - ep[j]) / dphi;

    const double a = 1.0 / res[4];
    const double b = 1.0 / (rm * rm);
    const double g = 1.0 / twopi2;
    // Squared frequency at +0.01, 0, -0.01 rad: stiffness times gravity over
    // weight times the squared arm, over (2 pi)^2.
    double f2[3];
    for (int j = 0; j < 3; ++j) {
        const double ep2 = (ep1[j + 1] - ep1[j]) / dphi;
        f2[j] = (((ep2 * a) * 981.0) * b) * g;
    }

    // The mass position is z = -rm * boom angle, so f2[2] lies at +0.05 cm.
    fr2 = f2[1];
    const double dz = dphi * rm;
    nlin1 = ((f2[2] - f2[0]) * 0.5) / dz;
    nlin2 = ((f2[2] - f2[1] * 2.0) + f2[0]) / (dz * dz);
}

}  // namespace quelvint
