// The spring of examples/leaf.in taken to a free period of 15 s holding
// 3 kp: the design, its period and strain margin, the building tolerances,
// the thermal drift and the period across the boom's travel.
#include <quelvint/quelvint.hpp>

#include <cmath>
#include <cstdio>

// Takes one spring through the library from start to finish: the starting geometry and the two
// targets go into design(), and the spring it returns is the one the tolerances, the drift and the
// travel table are worked out for. A design that fails ends the program with status 1, so those
// later blocks run only on one that succeeded.
int main() {
    using namespace quelvint;
    // The line of examples/leaf.in.
    const Suspension start{.xu = -1.8,
                           .yu = -0.6,
                           .wu = 30,
                           .xo = 7.625,
                           .yo = -0.71,
                           .wo = -30,
                           .fl = 10,
                           .ax = 45,
                           .fk = 64,
                           .wi = 2.5,
                           .th = 0.05,
                           .em = 2.1e6,
                           .xki = -0.01,
                           .yki = 0,
                           .di = 11.84};
    // In terms of fr2, which is 1/T^2, a period of 15 s means 1/225, about 0.00444 1/s^2.
    const double period = 15.0, mass = 3.0;

    const DesignResult d = design(start, mass, period);
    std::printf("design: %s after %d steps, %lld evaluations\n", to_string(d.stop), d.rounds, d.evaluations);
    for (const DesignStep& s : d.steps)
        std::printf("  %-9s %3d evaluations  xu %.17g  yu %.17g  th %.17g  fr2 %.6g  mass %.12g\n",
                    s.kind == DesignStep::Kind::period ? "period" : "thickness", s.evaluations, s.xu, s.yu, s.th, s.fr2,
                    s.mass);
    // The stop reason and the steps are printed before this test, so a failed design still shows
    // how far it got.
    if (!d.succeeded()) return 1;

    // Both names refer into d without copying, so d has to outlive everything below.
    const Suspension& s = d.design;
    const Evaluation& e = d.evaluation;
    // Seventeen significant digits let a double be read back exactly, so the printed design can be
    // entered again unchanged.
    std::printf("xu %.17g cm\nyu %.17g cm\nth %.17g cm\n", s.xu, s.yu, s.th);
    std::printf("fr2 %.17g 1/s^2, period %.17g s, nlin1 %.3g 1/(s^2 cm), nlin2 %.4g 1/(s^2 cm^2)\n", e.fr2,
                e.period().value_or(NAN), e.nlin1, e.nlin2);
    std::printf("mass %.17g kp (from the energy %.12g)\n", e.mass, e.mass_energy);
    std::printf("strain margin rmin/rlim = %.6g / %.6g = %.6f%s\n", e.rmin, e.rlim, d.strain_margin(),
                d.overstrained() ? "  OVERSTRAINED" : "");

    const Sensitivities sens = sensitivities(s);
    std::printf("\nsensitivities (%d evaluations); tolerance: the change that moves the period by 10 %%\n",
                sens.evaluations);
    std::printf("  %-8s %10s %14s %14s %14s %12s\n", "", "step", "dfr2/dp", "dT/dp", "dmass/dp", "tolerance");
    // The name is printed by length and pointer, which needs no terminating null; the precision
    // argument of %.*s must be an int, hence the cast. An absent period change or tolerance prints
    // as nan.
    for (const Sensitivity& p : sens.parameters)
        std::printf("  %-8.*s %10.3g %14.6g %14.6g %14.6g %12.4g\n", static_cast<int>(p.name.size()), p.name.data(),
                    p.step, p.dfr2, p.dperiod.value_or(std::nan("")), p.dmass, p.tolerance.value_or(std::nan("")));

    std::printf("\ndrift of the mass along its path, cm/K: steel (%g/K) %.6g, constant-modulus alloy (%g/K) %.6g\n",
                steel_alpha, e.drift_per_kelvin(steel_alpha).value_or(std::nan("")), constant_modulus_alpha,
                e.drift_per_kelvin(constant_modulus_alpha).value_or(std::nan("")));
    std::printf("mass trim that holds the boom, kp/K: steel %.6g, alloy %.6g\n", e.mass_trim_per_kelvin(steel_alpha),
                e.mass_trim_per_kelvin(constant_modulus_alpha));

    std::printf("\nthe period at rest across the travel\n");
    // Angle in radians times arm in cm gives the path of the mass: with a 5 cm arm, 0.01 rad would
    // be 0.05 cm.
    for (const TravelPoint& p : travel(s, 0.01, 9))
        std::printf("  %+8.5f rad  %+7.4f cm at the mass  T %8.4f s  mass %.9f kp\n", p.angle, p.angle * s.mass_arm,
                    p.period.value_or(NAN), p.mass);
}
