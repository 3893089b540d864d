// The plate modulus of each member by its own proportions: a strip of width
// b and thickness t bent to a total curvature k (its unloaded one and the
// load's) takes its anticlastic curvature across the width freely while
// Searle's parameter b^2 k/t is small (a beam, E) and cannot while it is
// large (a plate, E/(1 - nu^2)).
//
// The law between (the strip's cross-section as a beam on an elastic
// foundation: the transverse deflection w(y) across the width carries the
// longitudinal strain k w, whose membrane force k E t w pulls it back, and
// the free edges carry no transverse moment, D (w'' + nu dk) = 0, nor
// shear): with x = beta b, beta^4 = 3 (1 - nu^2) k^2/t^2, i.e.
// x = (3 (1 - nu^2))^(1/4) sqrt(b^2 k/t), the bending stiffness against the
// change of curvature dk is
//   E_eff I = E I/(1 - nu^2) * (1 - nu^2 Phi(x)),
//   Phi(x) = (2/x) (cosh x - cos x)/(sinh x + sin x),
// Phi = 1 - x^4/180 + ... for a narrow strip (E_eff = E), 2/x for a wide one
// (E_eff -> E/(1 - nu^2), the rest falling as 1/x, i.e. as
// 1/sqrt(b^2 k/t)).
#pragma once

#include "physical/solve.hpp"

#include <string>
#include <vector>

namespace quelvint::physical::detail {

// Phi(x) above: 1 at 0, 2/x for large x.
double anticlastic_share(double x);
// x of a strip: (3 (1 - nu^2))^(1/4) sqrt(searle).
double anticlastic_argument(double searle, double nu);
// E_eff/E for the Searle parameter b^2 k/t: 1 (a beam) to 1/(1 - nu^2).
double plate_factor(double searle, double nu);

// A member's modulus by its proportions: E_eff/E and the Searle parameter it
// stands for, over the member's length weighted by the bending energy of
// the load (dk^2: where the strip bends, its modulus counts).
struct MemberModulus {
    double factor = 1.0;  // E_eff/E
    double searle = 0.0;  // the weighted b^2 k/t
    double share = 1.0;   // the weighted Phi: 1 a beam, 0 a plate
};
MemberModulus line_modulus(const Model& m, const std::array<double, 3>& load, double width, double nu,
                           const elastica::Scheme& sc);

// The model of the suspension with each member's modulus as the instrument
// asks: the plate switch forced (Instrument::plate_by_proportions off: the
// model of make_model, bit for bit), or each by its own proportions at the
// central position: the spring's from its bending line there (solved at the
// beam modulus; its shape between the clamps hardly depends on the
// modulus), one modulus for the whole spring (the Searle parameter varies
// along it; the integration takes one modulus per member).
Model member_model(const Suspension& s, const Instrument& in, const Options& o, const Thermal* t = nullptr,
                   double dT = 0.0, MemberModulus* spring = nullptr);

// The strips' modulus, kp/cm^2: the plate switch's when forced; by their
// proportions straight and relaxed at the central position, the beam's.
double strip_modulus(const CrossedFlexure& f, const Instrument& in);

}  // namespace quelvint::physical::detail
