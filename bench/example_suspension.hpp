// The example spring of examples/leaf.in as the library's Suspension, and
// the 15 s design the legacy model makes of it.
#pragma once

#include <quelvint/instrument.hpp>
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

// examples/design/seismometer_20s.toml's 20 s, 1 kp vertical design on the
// physical model, as its strain design finds it, and its instrument: a
// crossed flexure of spring steel, `flexure_factor` times its modulus.
inline Suspension seismometer_20s() {
    Suspension s = example_suspension(0.0);
    s.xu = -2.100676123657892;
    s.yu = -0.4190188219273406;
    s.wi = 16.52197499174889;
    s.th = 0.018657341184228238;
    s.em = 2100615.3987345323;
    s.xki = -4.16355184354423;
    s.yki = 0.21257426205154192;
    s.di = 7.19115626531113;
    s.mass_arm = 5.0;
    return s;
}
inline physical::Instrument seismometer_20s_instrument(double flexure_factor = 1.0) {
    physical::Instrument in;
    in.poisson = 0.29;
    in.strain_limit = 1.0 / 280.0;
    in.flexure = physical::CrossedFlexure{2100615.3987345323 * flexure_factor, 0.29, 1.0, 0.5, 0.005, 2};
    return in;
}

}  // namespace quelvint::bench
