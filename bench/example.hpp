// The example spring of examples/leaf.in, as the spring model's records.
#pragma once

#include "spring/model.hpp"

namespace quelvint::bench {

inline engine::SpringInput example_input() {
    return {1, -1.8, -0.6, 30.0, 7.625, -0.71, -30.0, 10.0, 45.0, 64.0, 2.5, 0.05, 2.1e6, -0.01, 0.0, 11.84};
}

}  // namespace quelvint::bench
