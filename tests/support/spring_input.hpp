// The example suspensions as the spring model's own records.
#pragma once

#include "spring/model.hpp"
#include "support/example_spring.hpp"

namespace quelvint::support {

using engine::SpringInput;

// The braces fill SpringInput by position, so this order must follow its fields. Nearly all are
// doubles, and two swapped ones would still compile. Angles pass on in degrees.
inline SpringInput input_of(const Suspension& s, int iopt = 1) {
    return {iopt, s.xu, s.yu, s.wu, s.xo, s.yo, s.wo, s.fl, s.ax, s.fk, s.wi, s.th, s.em, s.xki, s.yki, s.di};
}

inline SpringInput example_input(double xu = -1.8, double yu = -0.6) { return input_of(example_suspension(xu, yu)); }
inline SpringInput design_input(int iopt = 1) { return input_of(design_suspension(), iopt); }

}  // namespace quelvint::support
