// Design files: suspensions at full precision in TOML, each with the task to
// carry out on it, and optionally a sweep of one or two of its values.
//
//   [[design]]
//   name = "15 s, 3 kp"
//   task = "mass"          # evaluate, astatic, period, mass, sensitivities, travel
//   mass = 3.0             # kp
//   period = 15.0          # s
//   xu = -1.8              # ... the fifteen fields of a leaf.in line, and mass_arm
//
//   [sweep]                # for every design, or [design.sweep] for one
//   xu = { from = -1.9, to = -1.7, steps = 8 }
//   ax = [40.0, 45.0, 50.0]
//
// Reading checks everything before anything is computed: a file that is not
// TOML, an unknown key (with the nearest known one), a missing field, a
// value of the wrong type or outside its physical range (a thickness or a
// length that is not positive) are rejected with the file, line and column.
#pragma once

#include "quelvint/quelvint.hpp"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::designs {

enum class Task { evaluate, astatic, period, mass, sensitivities, travel };
const char* to_string(Task);

// One swept parameter and the values it takes, in order.
struct Axis {
    std::string name;  // a field of Suspension, mass_arm, or the target period or mass
    std::vector<double> values;
};

struct Design {
    std::string name;
    std::size_t line = 0;  // of its [[design]] header in the file
    Task task = Task::evaluate;
    Suspension s;
    double alpha = steel_alpha;    // modulus temperature coefficient, 1/K
    std::optional<double> period;  // target, s
    std::optional<double> mass;    // target, kp
    int budget = search_budget;    // search passes
    Shape shape = Shape::given;
    double max_angle = 0.05;  // travel: boom angles across +-max_angle, rad
    int points = 11;          // travel: that many
    std::vector<Axis> sweep;  // none, one or two axes; the first varies slowest
};

struct DesignFile {
    std::vector<Design> designs;
};

// A rejected design file.  what() is the whole message, beginning with
// "FILE:LINE:COLUMN: ".
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads design text; `source` names it in messages.  Throws InputError.
DesignFile parse_design_file(std::string_view text, const std::string& source);
// Reads a file; one that cannot be read is an InputError too.
DesignFile read_design_file(const std::string& path);

// What is wrong with `value` for the parameter `name` (a field, mass_arm,
// period or mass): "th = 0: the thickness of the spring must be greater
// than 0 cm", or empty when it is within its physical range.
std::string physical_fault(std::string_view name, double value);

// The unit of a field of the suspension ("cm", "degrees", ...), empty for
// an unknown name.
std::string_view field_unit(std::string_view name);

// The value `name` takes in a design: a field of the suspension, mass_arm,
// or the target period or mass.
void set_parameter(Design& d, std::string_view name, double value);

// The points of a design: one without a sweep, else every combination of the
// axes' values (the first axis slowest).  Each with the values it sets.
struct DesignPoint {
    Design design;  // the sweep's values set in it, and no sweep of its own
    std::vector<std::pair<std::string, double>> sweep;
    std::size_t index = 0;
};
std::vector<DesignPoint> points_of(const Design& d);

}  // namespace quelvint::designs
