// Design files: suspensions at full precision in TOML, each with the task to
// carry out on it, and optionally a sweep of one or two of its values.  The
// one reader and the one writer of them, for quelvint-design and the
// explorer's page alike.
//
//   [[design]]
//   name = "15 s, 3 kp"
//   task = "mass"          # evaluate, astatic, period, mass, sensitivities, travel,
//                          # strain_design, tune, optimize, build_sheet, calibrate
//   model = "physical"     # the default; "legacy" for the figures of leaf.in
//   material = "spring_steel"  # sets em, alpha, the Poisson ratio and strain limit
//   mass = 3.0             # kp
//   period = 15.0          # s
//   xu = -1.8              # ... the fifteen fields of a leaf.in line, and mass_arm
//
//   [design.instrument]    # the physical model's parts: the rows of
//   hinge_stiffness = 0.0  # quelvint/instrument_parameters.hpp
//   [design.instrument.flexure]
//   material = "spring_steel"
//   width = 1.0
//   length = 0.5
//   thickness = 0.01
//
// What a design gives itself wins over its material: em, alpha, and the
// instrument's poisson, strain_limit and spring_density given in the file
// are kept, the material fills in only those left out (the same for the
// flexure's modulus and poisson and its material).
//   [sweep]                # for every design, or [design.sweep] for one
//   xu = { from = -1.9, to = -1.7, steps = 8 }
//   ax = [40.0, 45.0, 50.0]
//
// Reading checks everything before anything is computed: a file that is not
// TOML, an unknown key (with the nearest known one), a missing field, a
// value of the wrong type or outside its physical range (a thickness or a
// length that is not positive), a swept value that is not finite, a file
// larger or a key deeper than any design file is, are rejected with the
// file, line and column.
#pragma once

#include "quelvint/quelvint.hpp"
#include "quelvint/workshop.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvint::designs {

enum class Task {
    evaluate,
    astatic,
    period,
    mass,
    sensitivities,
    travel,
    strain_design,
    tune,
    optimize,
    build_sheet,
    calibrate,
    yield
};
// The tasks' names (the key `task`, the records' "task"), in the order the
// messages list them.
inline constexpr std::array<EnumName<Task>, 12> task_names = {{{Task::evaluate, "evaluate"},
                                                               {Task::mass, "mass"},
                                                               {Task::period, "period"},
                                                               {Task::astatic, "astatic"},
                                                               {Task::sensitivities, "sensitivities"},
                                                               {Task::travel, "travel"},
                                                               {Task::strain_design, "strain_design"},
                                                               {Task::tune, "tune"},
                                                               {Task::optimize, "optimize"},
                                                               {Task::build_sheet, "build_sheet"},
                                                               {Task::calibrate, "calibrate"},
                                                               {Task::yield, "yield"}}};
constexpr const auto& names_of(Task) { return task_names; }
const char* to_string(Task);
// The tasks of the workshop (quelvint/workshop.hpp).
bool workshop_task(Task);
// Whether a task takes the target period, the target mass.
bool takes_period(Task);
bool takes_mass(Task);

// The settings of the workshop tasks, each with the library's default.
struct WorkshopSettings {
    double min_strain_margin = 1.0;  // strain_design, optimize
    workshop::Unknown unknown = workshop::Unknown::thickness;
    // tune
    std::optional<double> measured_period;  // s, required
    std::optional<double> target_period;    // s; none: the design's own period
    workshop::Knob knob = workshop::Knob::ax;
    bool centred = true;
    // optimize
    double min_clearance = workshop::default_min_clearance;  // cm
    workshop::Objective objective = workshop::Objective::both;
    std::vector<std::pair<std::string, workshop::Range>> bounds;  // in the order of the file
    int max_candidates = 400;
    double max_seconds = 120.0;
    // build_sheet
    double screw_pitch_mm = 0.5;
    double tilt_lever_mm = 100.0;
    double clamp_grip_mm = workshop::SheetOptions{}.clamp_grip_mm;
    std::string sheet;  // the file of the sheet; empty: quelvint-design --sheet DIR names it
    // Where the file gives `sheet` (0: it does not).
    std::size_t sheet_line = 0, sheet_column = 0;
    // calibrate (with knob and target_period): the bench readings, a table
    //   readings = [[0.0, 19.2], [0.004, 20.5], [0.05, "none"]]
    // of the knob's setting, the period read ("none": no period) and
    // optionally the re-trim in g; the unknowns fitted (none: the offset).
    std::vector<workshop::BenchReading> readings;
    std::vector<std::string> unknowns;
    double period_precision = workshop::default_period_precision;
    // yield (and optimize with objective "yield"): the study's request
    // (its knob and target_period above), [design.tolerances] in the
    // order of the file.
    std::vector<workshop::FieldTolerance> tolerances;
    int builds = workshop::default_builds;
    std::uint64_t seed = workshop::default_seed;
    workshop::Range knob_range = workshop::YieldRequest{}.knob_range;
    std::string histograms;  // the yield's SVG of its histograms; empty: none written
    std::size_t histograms_line = 0, histograms_column = 0;
    // The study these settings ask for.
    workshop::YieldRequest yield_request() const;
};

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
    // The model the tasks evaluate on, and the physical model's instrument.
    Model model = Model::physical;
    physical::Instrument instrument;
    std::string material;          // the spring's material, of physical::materials(); empty: none named
    bool spring_weight = false;    // the spring's own weight from the material's density
    std::string frame_material;    // the frame's material, for the drift; empty: none
    std::string flexure_material;  // the crossed flexure's strips' material; empty: none
    double alpha = steel_alpha;    // modulus temperature coefficient, 1/K
    std::optional<double> period;  // target, s
    std::optional<double> mass;    // target, kp
    int budget = search_budget;    // search passes
    Shape shape = Shape::given;
    double max_angle = default_travel_angle;  // travel: boom angles across +-max_angle, rad
    int points = default_travel_points;       // travel: that many
    std::vector<Axis> sweep;                  // none, one or two axes; the first varies slowest
    bool file_sweep = false;                  // the sweep is the file's [sweep], not the design's own
    WorkshopSettings workshop;
    std::vector<std::string> keys;  // the keys its table gives, in the table's order
};

// The library's model switch for a design: its model and instrument.
ModelOptions model_options(const Design& d);
// The workshop's material of a design: the strain limit its model
// evaluates with, and its alpha.
workshop::SpringFigures workshop_material(const Design& d);

// The names of the keys of [design.instrument] and of its flexure, from the
// library's tables (quelvint/instrument_parameters.hpp).
std::vector<std::string_view> instrument_keys();
std::vector<std::string_view> flexure_keys();

struct DesignFile {
    std::vector<Design> designs;
};

// The bounds of a design file, beyond which it is refused before the TOML
// is parsed: no design file comes near them, and past them the parser's
// recursion or the memory of the machine would give out first.
inline constexpr std::size_t max_file_bytes = std::size_t{16} << 20;
inline constexpr std::size_t max_key_parts = 32;            // a.b.c has 3; design.sweep.xu.from is the deepest in use
inline constexpr std::size_t max_nesting = 32;              // arrays and tables open at once
inline constexpr std::size_t max_sweep_points = 1'000'000;  // of one design's sweep

// A rejected design file.  what() is the whole message, beginning with
// "FILE:LINE:COLUMN: " when the fault has a place in the file.
struct InputError : std::runtime_error {
    // A fault without a place: what() is `whole`.
    explicit InputError(const std::string& whole) : std::runtime_error(whole), message(whole) {}
    InputError(const std::string& source_name, std::size_t at_line, std::size_t at_column, const std::string& text)
        : std::runtime_error(source_name + ":" + std::to_string(at_line) + ":" + std::to_string(at_column) + ": " +
                             text),
          source(source_name),
          line(at_line),
          column(at_column),
          message(text) {}
    std::string source;
    std::size_t line = 0, column = 0;  // 0 when the fault has no place
    std::string message;               // what() without the place
};

// Reads design text; `source` names it in messages.  Throws InputError.
DesignFile parse_design_file(std::string_view text, const std::string& source);
// Reads a file of at most max_file_bytes (a device that never ends, such as
// /dev/zero, is read that far and refused); one that cannot be read is an
// InputError too.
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
// The same points made one at a time, point k alone (k < size()): a sweep
// of any length can be carried out point by point.  Holds `d` by reference.
class PointsOf {
public:
    explicit PointsOf(const Design& d);
    std::size_t size() const { return count_; }
    DesignPoint operator[](std::size_t k) const;

private:
    const Design* design_;
    Design unswept_;
    std::size_t count_;
};
// Their number, without making them.
std::size_t point_count(const Design& d);

// Writing.  A double as TOML writes it: the shortest round-trip digits,
// always a float ("inf" for the astatic period).
std::string toml_number(double v);
// A TOML basic string, control characters escaped.
std::string toml_string(std::string_view s);
// Text for a comment: what a comment may not hold becomes '?'.
std::string comment_text(std::string_view s);

// Notes that a writer adds to a design's table, each a comment.
struct DesignNotes {
    std::string task;      // after the task, which is then written even where the targets imply it
    std::string shape;     // after shape = "circular_arc"
    std::string before;    // a line before the fields
    bool mass_arm = true;  // false: mass_arm is left out at its default, the 5 cm of leaf.in
};

// One [[design]] table (with the blank line before it) that the reader
// reads back as `d`, every value to the last bit: the name unless empty,
// the task unless its targets imply it, the model, the materials, the
// settings that differ from their defaults, the targets, alpha unless
// steel's, the sixteen fields, the instrument's parts that differ from
// their defaults (all those a material would set).  A value
// the reader would refuse (a field that is not finite, a spring that cannot
// exist) is std::invalid_argument, and a sweep std::logic_error: a sweep is
// written as its points.
std::string design_table(const Design& d, const DesignNotes& notes = {});

}  // namespace quelvint::designs
