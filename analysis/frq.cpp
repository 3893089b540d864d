#include "analysis/analysis.hpp"

#include "format/printer.hpp"

#include <cmath>

namespace quelvint::engine {

FrqResult FRQ(const Spring& sp, KfitContext& ctx, const Geometry& g, double ro, Vec3& load, double arm) {
    static const fieldio::Format trace_line("(' freq: xk=',f7.3,'   yk=',f7.3,'    d=',f7.3)");
    if (ctx.trace) ctx.trace->console(trace_line, {load[0], load[1], load[2]});

    const double wos = g.wo / 10.0;
    const double wus = g.wu / 10.0;
    const double rrm = 1.0 / arm;  // one over the arm of the mass

    FrqResult r;
    double ep[5];
    for (int j = 1; j <= 5; ++j) {
        const int kj = 3 - j;
        const double del = model::dphi * kj;
        const Clamp turned = ROT(g.xo, g.yo, wos, del, ro);
        BlfEnd last;
        const KfitOutcome outcome = KFIT(sp, ctx, wus, load, {turned.x - g.xu, turned.y - g.yu, turned.w}, last);
        r.solved[static_cast<std::size_t>(j - 1)] = load;
        if (outcome == KfitOutcome::gave_up) {
            FrqResult failed;
            failed.failed = j - 1;
            failed.solved = r.solved;
            return failed;
        }
        ep[j - 1] = last.cint * sp.eih;  // elastic energy of the spring at this boom angle
        if (j == 3) {
            const double xk = load[0], yk = load[1], d = load[2];
            r.rmax = last.rmax;
            r.rmin = last.rmin;
            // Torque of the clamp load about the hinge, over cos(ax) and the arm.
            r.mass = (((((d * 5.0) + (yk * g.xu)) - (xk * g.yu)) * sp.eir) / std::cos(sp.ax)) * rrm;
            r.frc = {xk * sp.eir, yk * sp.eir, (d * 5.0) * sp.eir};
        }
    }
    const EnergyResult e = frq_from_energies(sp.ax, arm, ep);
    r.fr2 = e.fr2;
    r.nlin1 = e.nlin1;
    r.nlin2 = e.nlin2;
    r.mass_energy = e.mass_energy;
    return r;
}

EnergyResult frq_from_energies(double ax, double arm, double (&ep)[5]) {
    const double dphi = model::dphi;
    const double twopi2 = (model::pi4 * 8.0) * (model::pi4 * 8.0);
    const double rm = arm;

    EnergyResult r;
    // The weight whose torque balances the spring at the central angle.
    const double wm = ((ep[3] - ep[1]) / (dphi * 2.0)) / std::cos(ax);
    r.mass_energy = wm / rm;

    for (int j = 1; j <= 5; ++j) {
        const int kj = 3 - j;
        ep[j - 1] = std::sin((dphi * kj) + ax) * wm + ep[j - 1];
    }
    const double p0 = ep[2];
    for (double& e : ep) e = e - p0;

    double ep1[4];
    for (int j = 0; j < 4; ++j) ep1[j] = (ep[j + 1] - ep[j]) / dphi;

    const double a = 1.0 / r.mass_energy;
    const double b = 1.0 / (rm * rm);
    const double g = 1.0 / twopi2;
    // Squared frequency at +0.01, 0, -0.01 rad: stiffness times gravity over
    // weight times the squared arm, over (2 pi)^2.
    double f2[3];
    for (int j = 0; j < 3; ++j) {
        const double ep2 = (ep1[j + 1] - ep1[j]) / dphi;
        f2[j] = (((ep2 * a) * 981.0) * b) * g;
    }

    // The mass position is z = -rm * boom angle, so f2[2] lies at +dphi*rm.
    r.fr2 = f2[1];
    const double dz = dphi * rm;
    r.nlin1 = ((f2[2] - f2[0]) * 0.5) / dz;
    r.nlin2 = ((f2[2] - f2[1] * 2.0) + f2[0]) / (dz * dz);
    return r;
}

void trace_heading(fieldio::Printer& out) {
    static const fieldio::Format f("(/' itera      fak        abalt        abneu         xk         yk          d'/)");
    out.console(f);
}

FrqResult final_evaluation(const Spring& sp, const SpringInput& in, Vec3& load, double arm, long long& calls,
                           fieldio::Printer* trace) {
    const double ro = std::sqrt(in.xo * in.xo + in.yo * in.yo);
    if (trace) trace_heading(*trace);
    KfitContext ctx;  // cold
    ctx.trace = trace;
    const FrqResult r = FRQ(sp, ctx, {in.xu, in.yu, in.wu, in.xo, in.yo, in.wo}, ro, load, arm);
    calls += ctx.total;
    return r;
}

}  // namespace quelvint::engine
