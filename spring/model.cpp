#include "spring/model.hpp"

namespace quelvint::engine {

Spring make_spring(const SpringInput& in) {
    Spring sp;
    sp.rlim = (in.th * model::strn) / 2.0;
    // E*I = em*wi*th^3/12: the cube first, then em*wi, then their product.
    sp.eih = (((in.th * in.th) * in.th) * (in.em * in.wi)) / 24.0;
    sp.eir = (sp.eih * 2.0) * model::rad;
    sp.ds = in.fl / model::nseg;
    sp.ax = in.ax * model::rad;
    sp.fk = (in.fk * model::rad) / model::nseg;
    return sp;
}

Vec3 scaled_estimate(const Spring& sp, const SpringInput& in) {
    return {in.xki / sp.eir, in.yki / sp.eir, (in.di / sp.eir) / 5.0};
}

}  // namespace quelvint::engine
