// The example spring of examples/leaf.in as the library's Suspension, and
// the 15 s design the legacy model makes of it.
#pragma once

#include <quelvint/quelvint.hpp>

namespace quelvint::bench {

// The line of examples/leaf.in, with the axis of sensitivity given.
inline Suspension example_suspension(double ax = 45.0) {
    return {.xu = -1.8,
            .yu = -0.6,
            .wu = 30,
            .xo = 7.625,
            .yo = -0.71,
            .wo = -30,
            .fl = 10,
            .ax = ax,
            .fk = 64,
            .wi = 2.5,
            .th = 0.05,
            .em = 2.1e6,
            .xki = -0.01,
            .yki = 0,
            .di = 11.84};
}

// The 15 s design the legacy model makes of it for 3 kp
// (design(example_suspension(), 3.0, 15.0)).
inline Suspension fifteen_second_design() {
    Suspension s = example_suspension();
    s.xu = -1.9238388255856012;
    s.yu = -0.7087937571372089;
    s.th = 0.04820435456610021;
    return s;
}

}  // namespace quelvint::bench
