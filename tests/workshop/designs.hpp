// The designs the workshop tests start from, each made once by the public
// library's own design(): the example spring at 15 s holding 3 kp (the
// README's walk-through), and the same spring hung vertically at 20 s
// holding 1 kp.
#pragma once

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

inline double period_of(const Suspension& s) { return quelvint::evaluate(s).period().value_or(0.0); }

}  // namespace quelvint::workshop::testing
