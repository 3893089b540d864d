// The picture of docs/physical-model.md: the 15 s design of the README on
// the spring of examples/leaf.in, hung on a crossed flexure of spring-steel
// strips 10 mm wide, 5 mm long and 0.05 mm thick, with a brass cylinder
// 6 cm across as the mass.  The panel shows the legacy evaluation's
// figures; the physical model's, with and without the parts, go beside
// them as text.
//
//     instrument_picture docs/instrument.svg
#include "plot/svg.hpp"

#include <quelvint/physical.hpp>
#include <quelvint/quelvint.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

std::string line(const char* format, double a, double b = 0.0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quelvint;
    namespace ph = quelvint::physical;
    if (argc != 2) {
        std::cerr << "usage: instrument_picture FILE.svg\n";
        return 2;
    }
    // The line of examples/leaf.in with the first clamp and the thickness
    // that design(start, 3 kp, 15 s) finds (examples/design_15s.cpp).
    const Suspension s{.xu = -1.9238388255856012,
                       .yu = -0.7087937571372089,
                       .wu = 30,
                       .xo = 7.625,
                       .yo = -0.71,
                       .wo = -30,
                       .fl = 10,
                       .ax = 45,
                       .fk = 64,
                       .wi = 2.5,
                       .th = 0.04820435456610021,
                       .em = 2.1e6,
                       .xki = -0.01,
                       .yki = 0,
                       .di = 11.84};
    const Evaluation e = evaluate(s);
    if (!e.converged()) {
        std::cerr << "instrument_picture: the 15 s design did not solve\n";
        return 1;
    }

    const ph::Material& steel = ph::material("spring_steel");
    const ph::Material& brass = ph::material("brass");
    ph::Instrument in;
    in.flexure = ph::CrossedFlexure{.modulus = steel.modulus,
                                    .poisson = steel.poisson,
                                    .width = 1.0,
                                    .length = 0.5,
                                    .thickness = 0.005,
                                    .strips = 2};
    in.mass_shape = ph::MassShape::cylinder;
    in.mass_diameter = 6.0;

    const ph::Result bare = ph::evaluate(s), parts = ph::evaluate(s, in);
    if (!bare.converged() || !parts.converged() || !bare.period() || !parts.period()) {
        std::cerr << "instrument_picture: the physical model found no period: " << parts.message << "\n";
        return 1;
    }
    // The cylinder's length along the hinge axis that makes the weight in brass.
    const double grams = 1e3 * parts.mass * ph::standard_gravity / in.gravity;
    const double length = grams / (brass.density * std::numbers::pi * in.mass_diameter * in.mass_diameter / 4.0);

    plot::Panel p = plot::make_panel(s, e);
    p.instrument = in;
    p.physical_figures = {
        "physical model:",
        line("period = %.4g s with these parts, %.4g s without", *parts.period(), *bare.period()),
        line("flexure %.4g kp cm/rad; the hinge carries %.3g kp", parts.hinge_stiffness,
             std::hypot(parts.hinge_x, parts.hinge_y)),
        line("strip load F L^2/(E I) = %.3g: stiffness indicative", parts.flexure_load),
        line("brass cylinder %.3g cm long for %.4g kp", length, parts.mass),
    };

    std::ofstream out(argv[1], std::ios::binary);
    out << plot::standalone_svg(p);
    out.close();
    if (!out) {
        std::cerr << "instrument_picture: cannot write " << argv[1] << "\n";
        return 1;
    }
}
