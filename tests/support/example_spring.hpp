// The realistic spring the examples use: 10 cm, 64 degrees of unloaded
// turning, 2.5 cm by 0.5 mm of steel, its first clamp left of the hinge.
#pragma once

#include "spring/state.hpp"

namespace quelvint::support {

inline SpringInput example_input(double xu = -1.8, double yu = -0.6) {
    SpringInput in;
    in.iopt = 1;
    in.xu = xu;
    in.yu = yu;
    in.wu = 30.0;
    in.xo = 7.625;
    in.yo = -0.71;
    in.wo = -30.0;
    in.fl = 10.0;
    in.ax = 45.0;
    in.fk = 64.0;
    in.wi = 2.5;
    in.th = 0.05;
    in.em = 2.1e6;
    in.xki = -0.01;
    in.yki = 0.0;
    in.di = 11.84;
    return in;
}

// The design's example line: a spring that, between these clamps, the solves
// cannot fit (its report is all zeros), but whose values make round numbers.
inline SpringInput design_input(int iopt = 1) {
    SpringInput in;
    in.iopt = iopt;
    in.xu = 1.5;
    in.yu = -2.0;
    in.wu = 30.0;
    in.xo = 11.0;
    in.yo = 0.5;
    in.wo = -30.0;
    in.fl = 10.0;
    in.ax = 0.0;
    in.fk = 64.0;
    in.wi = 2.5;
    in.th = 0.05;
    in.em = 2.1e6;
    in.xki = 0.5;
    in.yki = -1.25;
    in.di = 3.2;
    return in;
}

// The state after the line's derivations, ready for its solves.
inline SpringState example_state(double xu = -1.8, double yu = -0.6) {
    SpringState st;
    st.in = example_input(xu, yu);
    derive_first(st);
    derive_second(st);
    st.wus = st.in.wu / 10.0;
    return st;
}

}  // namespace quelvint::support
