// The designs the workshop tests start from, each made once by the public
// library's own design(): the example spring at 15 s holding 3 kp (the
// README's walk-through), and the same spring hung vertically at 20 s
// holding 1 kp.
#pragma once

#include "quelvint/instrument.hpp"
#include "quelvint/quelvint.hpp"
#include "support/example_spring.hpp"

#include <gtest/gtest.h>

namespace quelvint::workshop::testing {

inline const DesignResult& walkthrough() {
    static const DesignResult d = quelvint::design(support::example_suspension(), 3.0, 15.0);
    return d;
}

inline Suspension vertical_start() {
    Suspension s = support::example_suspension();
    s.ax = 0.0;
    return s;
}

inline const DesignResult& vertical() {
    static const DesignResult d = quelvint::design(vertical_start(), 1.0, 20.0);
    return d;
}

// The 30 s, 0.5 kp vertical seismometer of beryllium copper: its spring and
// the crossed flexure's two strips (10 x 5 x 0.05 mm), the spring weighed,
// from the walk-through's start, cut from a stock strip 0.15 mm thick: at
// that geometry the strip would be 25.6 cm wide on a 10 cm length.
struct BerylliumCopper {
    physical::Instrument instrument;
    Suspension start = vertical_start();
    BerylliumCopper() {
        const physical::Material& becu = physical::material("beryllium_copper");
        physical::CrossedFlexure f;
        f.modulus = becu.modulus;
        f.poisson = becu.poisson;
        f.width = 1.0;
        f.length = 0.5;
        f.thickness = 0.005;
        instrument.flexure = f;
        physical::use_material(becu, start, instrument, true);
        start.th = 0.015;
        start.di = 0.0;
    }
    ModelOptions options() const {
        ModelOptions m;
        m.model = quelvint::Model::physical;
        m.instrument = instrument;
        return m;
    }
};

inline double period_of(const Suspension& s) { return quelvint::evaluate(s).period().value_or(0.0); }

// The README's 20 s, 1 kp vertical seismometer on the physical model
// (examples/design/seismometer_20s.toml) and its instrument: a crossed
// flexure of spring steel, `flexure_factor` times its modulus.
inline Suspension seismometer_20s() {
    return {-2.100676123657892,
            -0.4190188219273406,
            30.0,
            7.625,
            -0.71,
            -30.0,
            10.0,
            0.0,
            64.0,
            16.52197499174889,
            0.018657341184228238,
            2100615.3987345323,
            -4.16355184354423,
            0.21257426205154192,
            7.19115626531113,
            5.0};
}
inline physical::Instrument seismometer_20s_instrument(double flexure_factor = 1.0) {
    physical::Instrument in;
    in.poisson = 0.29;
    in.strain_limit = 1.0 / 280.0;
    in.flexure = physical::CrossedFlexure{2100615.3987345323 * flexure_factor, 0.29, 1.0, 0.5, 0.005, 2};
    return in;
}

}  // namespace quelvint::workshop::testing
