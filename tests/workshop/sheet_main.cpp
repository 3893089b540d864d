// The build sheets the print test prints (test_sheet_print.py): the SVG of
// one case on standard output.  walkthrough: the README's 15 s, 3 kp design
// on the legacy model, at 1:1; flexure: the same on the physical model
// with a crossed flexure, a cylinder and a boom; large: the same spring
// three times the size, at 1:2.
#include "quelvint/workshop.hpp"

#include "support/example_spring.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    using namespace quelvint;
    const char* which = argc > 1 ? argv[1] : "walkthrough";
    Suspension s = quelvint::design(support::example_suspension(), 3.0, 15.0).design;
    workshop::BuildSheet b;
    if (std::strcmp(which, "walkthrough") == 0) {
        b = workshop::build_sheet(s);
    } else if (std::strcmp(which, "flexure") == 0) {
        physical::Instrument in;
        in.flexure = physical::CrossedFlexure{.modulus = 2.1e6, .width = 1.0, .length = 0.5, .thickness = 0.005};
        in.mass_shape = physical::MassShape::cylinder;
        in.mass_diameter = 6.0;
        in.boom_mass = 100.0;
        b = workshop::build_sheet(s, {}, workshop::physical_model(in));
    } else if (std::strcmp(which, "large") == 0) {
        // A similar spring: the loads as E*I over the length squared, the moment over the length.
        for (double* v : {&s.xu, &s.yu, &s.xo, &s.yo, &s.fl, &s.mass_arm}) *v *= 3.0;
        s.xki /= 9.0;
        s.yki /= 9.0;
        s.di /= 3.0;
        b = workshop::build_sheet(s);
    } else {
        std::fprintf(stderr, "sheet_main: no case '%s'\n", which);
        return 2;
    }
    if (b.svg.empty()) return 1;
    std::fputs(b.svg.c_str(), stdout);
    return 0;
}
