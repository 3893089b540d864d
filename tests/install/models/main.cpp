// The suspension of examples/leaf.in on the physical model with a spring of
// spring steel, and the workshop's figures of it on the same model: what a
// program of its own reaches through physical.hpp and workshop.hpp.  Prints
// each figure to the last bit (17 digits).
#include <quelvint/physical.hpp>
#include <quelvint/workshop.hpp>

#include <cstdio>

namespace ph = quelvint::physical;
namespace ws = quelvint::workshop;

int main() {
    quelvint::Suspension s;
    s.xu = -1.8, s.yu = -0.6, s.wu = 30.0;
    s.xo = 7.625, s.yo = -0.71, s.wo = -30.0;
    s.fl = 10.0, s.ax = 45.0, s.fk = 64.0;
    s.wi = 2.5, s.th = 0.05, s.em = 2.1e6;
    s.xki = -0.01, s.yki = 0.0, s.di = 11.84;
    ph::Instrument in;
    ph::use_material(ph::material("spring_steel"), s, in);
    const ph::Result r = ph::evaluate(s, in);
    if (r.status != ph::Status::converged) {
        std::printf("the physical model did not converge: %s\n", r.message.c_str());
        return 1;
    }
    std::printf("fr2 = %.17g 1/s^2\nnlin1 = %.17g 1/(s^2 cm)\nmass = %.17g kp\n", r.fr2, r.nlin1, r.mass);
    const quelvint::Evaluation e = ph::to_evaluation(s, r);
    const ws::HingeClearance c = ws::hinge_clearance(s, e, ws::physical_model(in));
    if (!c.found) {
        std::puts("no hinge clearance");
        return 1;
    }
    std::printf("hinge clearance = %.17g cm\n", c.distance);
    const ws::TravelBand t = ws::travel_band(e);
    std::printf("travel = %.17g .. %.17g mm\n", t.low_mm, t.high_mm);
}
