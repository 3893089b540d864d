// A design file in TOML: one suspension with every field named and at full
// precision, the modulus coefficient, and the targets of a design.
//
//   [[design]]
//   xu = -1.8
//   ...            (the fifteen fields, then optionally:)
//   mass_arm = 5.0
//   alpha = -0.00024   # temperature coefficient of the modulus, 1/K
//   period = 15.0      # target period, s
//   mass = 3.0         # target mass, kp
//
// The fields may also stand at the top level without a [[design]] header;
// of several [[design]] tables the first is read.  The keys that only
// quelvint-design acts on (name, task, budget, shape, max_angle, points and
// the sweeps) are passed over and listed.
#pragma once

#include "quelvint/quelvint.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::explore {

struct DesignFile {
    Suspension suspension;
    std::optional<double> alpha;   // 1/K
    std::optional<double> period;  // s
    std::optional<double> mass;    // kp
    std::vector<std::string> ignored;  // keys of a quelvint-design file that only that program acts on
};

// The file could not be read; what() gives the line and column, or the key.
struct DesignFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

DesignFile read_design_file(std::string_view text);
// Shortest round-trip digits, so that reading the text back gives the same
// doubles.
std::string write_design_file(const DesignFile& d);

}  // namespace quelvint::explore
