// The realistic spring the examples use: 10 cm, 64 degrees of unloaded
// turning, 2.5 cm by 0.5 mm of steel, its first clamp left of the hinge.
#pragma once

#include "quelvint/quelvint.hpp"

namespace quelvint::support {

inline Suspension example_suspension(double xu = -1.8, double yu = -0.6) {
    Suspension s;
    s.xu = xu;
    s.yu = yu;
    s.wu = 30.0;
    s.xo = 7.625;
    s.yo = -0.71;
    s.wo = -30.0;
    s.fl = 10.0;
    s.ax = 45.0;
    s.fk = 64.0;
    s.wi = 2.5;
    s.th = 0.05;
    s.em = 2.1e6;
    s.xki = -0.01;
    s.yki = 0.0;
    s.di = 11.84;
    return s;
}

// The 15 s design the legacy model makes of the example for 3 kp
// (design(example_suspension(), 3.0, 15.0)): the first clamp and the
// thickness it finds.
inline Suspension fifteen_second_design() {
    Suspension s = example_suspension(-1.9238388255856012, -0.7087937571372089);
    s.th = 0.04820435456610021;
    return s;
}

// The design's example line: a spring that, between these clamps, the solves
// cannot fit (its report is all zeros), but whose values make round numbers.
inline Suspension design_suspension() {
    Suspension s;
    s.xu = 1.5;
    s.yu = -2.0;
    s.wu = 30.0;
    s.xo = 11.0;
    s.yo = 0.5;
    s.wo = -30.0;
    s.fl = 10.0;
    s.ax = 0.0;
    s.fk = 64.0;
    s.wi = 2.5;
    s.th = 0.05;
    s.em = 2.1e6;
    s.xki = 0.5;
    s.yki = -1.25;
    s.di = 3.2;
    return s;
}

}  // namespace quelvint::support
