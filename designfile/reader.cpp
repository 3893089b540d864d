#include "designfile/design_file.hpp"

#include "designfile/bounds.hpp"

#include "files/errors.hpp"
#include "records/names.hpp"
#include "records/records.hpp"

#include "quelvint/instrument_parameters.hpp"
#include "quelvint/physical.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_map>

namespace quelvint::designs {

const char* to_string(Task t) { return name_in(names_of(t), t); }

bool workshop_task(Task t) {
    return t == Task::strain_design || t == Task::tune || t == Task::optimize || t == Task::build_sheet ||
           t == Task::calibrate || t == Task::yield;
}

workshop::YieldRequest WorkshopSettings::yield_request() const {
    workshop::YieldRequest r;
    r.tolerances = tolerances;
    r.builds = builds;
    r.seed = seed;
    r.knob = knob;
    r.knob_range = knob_range;
    r.target_period = target_period;
    return r;
}
bool takes_period(Task t) {
    return t == Task::period || t == Task::mass || t == Task::strain_design || t == Task::optimize;
}
bool takes_mass(Task t) { return t == Task::mass || t == Task::strain_design || t == Task::optimize; }

ModelOptions model_options(const Design& d) {
    ModelOptions m;
    m.model = d.model;
    if (takes_instrument(d.model)) m.instrument = d.instrument;
    return m;
}

workshop::SpringFigures workshop_material(const Design& d) {
    workshop::SpringFigures m;
    m.alpha = d.alpha;
    // The drift in the frame named, on the physical model (the readouts'
    // frame-inclusive figures; the coefficient stays alpha).
    if (d.model == Model::physical && !d.material.empty() && !d.frame_material.empty()) {
        m.spring_material = physical::material(d.material);
        m.frame_material = physical::material(d.frame_material);
    }
    // The strain limit stays the model's own (strain_reciprocal 0): the one
    // the evaluation's rlim is made with, the legacy model's 1/280 or the
    // instrument's, which the material sets.
    return m;
}

// The numbers come first, then the choices. instrument() reads the numbers by walking the same
// table, but it asks for mass_shape, plate and flexure by name, so a choice added to the table is
// accepted as a key at once and read just when instrument() gets a step for it.
std::vector<std::string_view> instrument_keys() {
    std::vector<std::string_view> keys;
    for (const auto& p : instrument_parameters) keys.push_back(p.row.name);
    for (const InstrumentChoice& c : instrument_choices) keys.push_back(c.name);
    return keys;
}

std::vector<std::string_view> flexure_keys() {
    std::vector<std::string_view> keys;
    for (const auto& p : flexure_parameters) keys.push_back(p.row.name);
    keys.push_back("material");
    keys.push_back(flexure_strips.name);
    for (const FlexureFlag& f : flexure_flags) keys.push_back(f.name);
    return keys;
}

namespace {

constexpr std::array<Task, task_names.size()> all_tasks = values_of(task_names);

// The keys that belong to some tasks only.
struct TaskKey {
    std::string_view key;
    std::vector<Task> tasks;
};
const std::vector<TaskKey> task_keys = {
    {"max_angle", {Task::travel}},
    {"points", {Task::travel}},
    {"min_strain_margin", {Task::strain_design, Task::optimize}},
    {"unknown", {Task::strain_design, Task::optimize}},
    {"measured_period", {Task::tune}},
    {"target_period", {Task::tune, Task::calibrate, Task::yield}},
    {"knob", {Task::tune, Task::calibrate, Task::yield, Task::optimize}},
    {"centred", {Task::tune}},
    {"min_clearance", {Task::optimize}},
    {"objective", {Task::optimize}},
    {"bounds", {Task::optimize}},
    {"max_candidates", {Task::optimize}},
    {"max_seconds", {Task::optimize}},
    {"screw_pitch_mm", {Task::build_sheet}},
    {"tilt_lever_mm", {Task::build_sheet}},
    {"clamp_grip_mm", {Task::build_sheet}},
    {"sheet", {Task::build_sheet}},
    {"readings", {Task::calibrate}},
    {"unknowns", {Task::calibrate}},
    {"period_precision", {Task::calibrate}},
    {"tolerances", {Task::yield, Task::optimize}},
    {"builds", {Task::yield, Task::optimize}},
    {"seed", {Task::yield, Task::optimize}},
    {"knob_range", {Task::yield, Task::optimize}},
    {"histograms", {Task::yield}},
};

// The parts of a design that only the physical model has.
constexpr std::string_view physical_keys[] = {"material", "spring_weight", "frame_material", "instrument"};

// The values a circular arc computes for itself.
bool arc_computes(std::string_view name) {
    // With shape = "circular_arc" a design may leave these six out. One that is given all the same
    // is still read and checked like the other fields.
    return name == "xo" || name == "yo" || name == "wo" || name == "xki" || name == "yki" || name == "di";
}

// The keys of a design: its settings and targets, then the parameters of
// its suspension; a sweep takes the parameters and the targets.
std::vector<std::string_view> with_parameters(std::vector<std::string_view> keys) {
    // The list comes in by value, so the caller's own is left as it was.
    keys.insert(keys.end(), parameter_names.begin(), parameter_names.end());
    return keys;
}
std::vector<std::string_view> design_key_list() {
    std::vector<std::string_view> keys = {"name",          "task",           "model",      "material",
                                          "spring_weight", "frame_material", "instrument", "period",
                                          "mass",          "alpha",          "budget",     "shape"};
    for (const TaskKey& k : task_keys) keys.push_back(k.key);
    keys.push_back("sweep");
    return with_parameters(keys);
}
// Serves three checks: the keys of a [[design]] table, the search for design keys left above the
// first [[design]], and the message for a design key that cannot be swept.
const std::vector<std::string_view> design_keys = design_key_list();
const std::vector<std::string_view> top_keys = {"design", "sweep"};
const std::vector<std::string_view> range_keys = {"from", "to", "steps"};
const std::vector<std::string_view> sweep_keys = with_parameters({"period", "mass"});

// Infinity and nan are written as TOML spells them, so that a message shows the value as the file
// would have it.
std::string shown_number(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return records::number_text(v);
}

class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // Being [[noreturn]], it may end a function that returns a value, as word_of and material do.
    // The place is the beginning of the region.
    [[noreturn]] void fail(const toml::source_region& at, const std::string& message) const {
        throw InputError(source_, at.begin.line, at.begin.column, message);
    }

    // Compares names alone; types and ranges are left to whoever reads the values. An empty answer
    // from records::nearest means that no suggestion is made.
    void check_keys(const toml::table& t, const std::vector<std::string_view>& known) const {
        // In the order of the file, so that the first fault is the one reported.
        std::vector<const toml::key*> keys;
        for (auto&& [k, v] : t) keys.push_back(&k);
        std::sort(keys.begin(), keys.end(), [](const toml::key* a, const toml::key* b) {
            return std::pair(a->source().begin.line, a->source().begin.column) <
                   std::pair(b->source().begin.line, b->source().begin.column);
        });
        for (const toml::key* k : keys) {
            if (std::find(known.begin(), known.end(), k->str()) != known.end()) continue;
            std::string message = "unknown key '" + std::string(k->str()) + "'";
            const std::string near = records::nearest(k->str(), known);
            if (!near.empty()) message += ", did you mean '" + near + "'?";
            fail(k->source(), message);
        }
    }

    // The words carry their article because the messages put them after "must be ..., not". Dates,
    // times and both together share the last answer.
    static const char* type_name(const toml::node& n) {
        switch (n.type()) {
            case toml::node_type::string:
                return "a string";
            case toml::node_type::integer:
                return "an integer";
            case toml::node_type::floating_point:
                return "a number";
            case toml::node_type::boolean:
                return "a boolean";
            case toml::node_type::table:
                return "a table";
            case toml::node_type::array:
                return "an array";
            default:
                return "a date or time";
        }
    }

    // TOML's inf and nan come through here as ordinary numbers, so each caller has to settle
    // whether they are allowed. As an example of the rounding, the integer 9007199254740993 (2^53
    // + 1) becomes 9007199254740992.0.
    double number(const toml::node& n, std::string_view name) const {
        if (!n.is_number()) fail(n.source(), std::string(name) + " must be a number, not " + type_name(n));
        // An integer is the double nearest to it, as the same digits with a
        // point would be: beyond 2^53 the exact conversion has no value.
        if (const toml::value<std::int64_t>* i = n.as_integer()) return static_cast<double>(i->get());
        return n.as_floating_point()->get();
    }

    // A physical value: finite, and positive where the physics needs it.
    double physical(const toml::node& n, std::string_view name) const {
        const double v = number(n, name);
        check_physical(n.source(), name, v);
        return v;
    }

    // Takes the place separately from the value, so that sweep() can check a value it has
    // computed, which has no node of its own, and report it at the range it came from.
    void check_physical(const toml::source_region& at, std::string_view name, double v) const {
        if (const std::string fault = physical_fault(name, v); !fault.empty()) fail(at, fault);
    }

    // A whole number written with a point gets a message that shows the right spelling: steps =
    // 8.0 is answered with "write steps = 8". The limit of 1e15 keeps the conversion to long long
    // defined and its digits exact; inf, nan, fractions and larger values fall to the general
    // message below.
    int integer(const toml::node& n, std::string_view name, long long low, long long high) const {
        if (const toml::value<double>* f = n.as_floating_point();
            f && std::trunc(f->get()) == f->get() && std::fabs(f->get()) < 1e15)
            fail(n.source(), std::string(name) + " must be an integer: write " + std::string(name) + " = " +
                                 std::to_string(static_cast<long long>(f->get())) + ", without a point");
        if (!n.is_integer()) fail(n.source(), std::string(name) + " must be an integer, not " + type_name(n));
        const long long v = n.as_integer()->get();
        // The range is checked on the 64-bit value, before the narrowing to int. For that cast to
        // keep the value, `low` and `high` must themselves fit an int.
        if (v < low || v > high)
            fail(n.source(), std::string(name) + " = " + std::to_string(v) + ": must be from " + std::to_string(low) +
                                 " to " + std::to_string(high));
        return static_cast<int>(v);
    }

    // A value of one of the library's ranges, refused with the library's
    // message under the file's key.
    double in_range(const toml::node& n, const Range& r, std::string_view key) const {
        const double v = number(n, key);
        if (!r.contains(v)) fail(n.source(), refusal(r, v, key));
        return v;
    }
    int integer_in(const toml::node& n, const Range& r, std::string_view key) const {
        if (const toml::value<double>* f = n.as_floating_point();
            f && std::trunc(f->get()) == f->get() && std::fabs(f->get()) < 1e15)
            fail(n.source(), std::string(key) + " must be an integer: write " + std::string(key) + " = " +
                                 std::to_string(static_cast<long long>(f->get())) + ", without a point");
        if (!n.is_integer()) fail(n.source(), std::string(key) + " must be an integer, not " + type_name(n));
        return static_cast<int>(in_range(n, r, key));
    }

    std::string text(const toml::node& n, std::string_view name) const {
        if (!n.is_string()) fail(n.source(), std::string(name) + " must be a string, not " + type_name(n));
        return std::string(*n.value<std::string>());
    }

    // 0, 1 and "true" are refused: just a TOML boolean is taken.
    bool flag(const toml::node& n, std::string_view name) const {
        if (!n.is_boolean()) fail(n.source(), std::string(name) + " must be true or false, not " + type_name(n));
        return *n.value<bool>();
    }

    // A word of `words`, or a refusal with the nearest.
    std::size_t word_of(const toml::node& n, std::string_view name, const std::vector<std::string_view>& words) const {
        // The result is a position in `words`, so the order of the caller's list is part of its
        // meaning: model() takes 0 for physical, and instrument() casts the position to MassShape.
        const std::string word = text(n, name);
        for (std::size_t i = 0; i < words.size(); ++i)
            if (word == words[i]) return i;
        std::string all;
        // Three words come out as "a, b or c". The first position is tested before the last, so a
        // list of one word gets no " or ".
        for (std::size_t i = 0; i < words.size(); ++i)
            all += std::string(i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i]);
        const std::string near = records::nearest(word, words);
        fail(n.source(), "unknown " + std::string(name) + " '" + word + "'" +
                             (near.empty() ? " (" + all + ")" : ", did you mean '" + near + "'? (" + all + ")"));
    }

    // A choice of the workshop's (to_string names each), or the refusal of
    // word_of.
    template <class Choice, std::size_t N>
    Choice choice_of(const toml::node& n, std::string_view name, const std::array<Choice, N>& choices) const {
        // The words are made in the order of `choices`, which is what allows the position found to
        // pick the choice itself.
        std::vector<std::string_view> words;
        for (const Choice c : choices) words.push_back(workshop::to_string(c));
        return choices[word_of(n, name, words)];
    }

    // A material of the library's table; `spring`: one with a strain limit.
    const physical::Material& material(const toml::node& n, std::string_view name, bool spring) const {
        // `names` holds just the materials that may be used here and serves the messages. The
        // search below goes through the whole table instead, so that a known material of the wrong
        // kind can be told from an unknown word. The result refers to the library's entry, whose
        // figures the callers copy out.
        std::vector<std::string_view> names;
        for (const physical::Material& m : physical::materials())
            if (!spring || m.strain_limit > 0.0) names.push_back(m.name);
        const std::string word = text(n, name);
        for (const physical::Material& m : physical::materials())
            if (m.name == word) {
                // Written as a negation so that a strain limit of nan counts as none.
                if (spring && !(m.strain_limit > 0.0)) break;
                return m;
            }
        std::string all;
        for (const std::string_view k : names) all += (all.empty() ? "" : ", ") + std::string(k);
        bool frame = false;
        // A name found in the table gets this far just by the break above, so `frame` means that
        // the material exists but has no strain limit.
        for (const physical::Material& m : physical::materials()) frame = frame || m.name == word;
        if (frame)
            fail(n.source(), std::string(name) + " = \"" + word +
                                 "\": a frame material, not a spring material (it has no strain limit); the spring "
                                 "materials are " +
                                 all);
        const std::string near = records::nearest(word, names);
        fail(n.source(), "unknown " + std::string(name) + " '" + word + "'" +
                             (near.empty() ? "" : ", did you mean '" + near + "'?") + " (the materials are " + all +
                             ")");
    }

    // A number of the instrument's tables, with its row's rule.
    template <class Owner>
    double instrument_number(const toml::node& n, const InstrumentParameter<Owner>& p, std::string_view part) const {
        // The row's own rule decides first; the test for a finite value then picks the message,
        // since "must be greater than 0" would say nothing to someone who wrote inf. `part` gives
        // the dotted name shown, as in "instrument.flexure.width = 0".
        const double v = number(n, p.row.name);
        if (!p.admits(v)) {
            const std::string shown = std::string(part) + "." + std::string(p.row.name) + " = " + shown_number(v);
            if (!std::isfinite(v)) fail(n.source(), shown + ": must be a finite number");
            fail(n.source(), shown + ": the " + std::string(p.row.description) + " must be " +
                                 (p.open ? "greater than 0 " : "0 or more ") + std::string(p.row.unit));
        }
        return v;
    }

    void flexure(const toml::node& n, Design& d) const {
        if (!n.is_table())
            fail(n.source(), std::string("flexure must be a table ([design.instrument.flexure]), not ") + type_name(n));
        const toml::table& t = *n.as_table();
        check_keys(t, flexure_keys());
        physical::CrossedFlexure f;
        if (const toml::node* m = t.get("material")) {
            const physical::Material& mat = material(*m, "material", false);
            d.flexure_material = std::string(mat.name);
            f.modulus = mat.modulus;
            f.poisson = mat.poisson;
        }
        const physical::CrossedFlexure none;
        for (const auto& p : flexure_parameters) {
            if (const toml::node* v = t.get(p.row.name)) {
                p.row.ref(f) = instrument_number(*v, p, "instrument.flexure");
                if (!p.within(p.row.ref(f)))
                    fail(v->source(), "instrument.flexure." + std::string(p.row.name) + " = " +
                                          shown_number(p.row.ref(f)) + ": the " + std::string(p.row.description) +
                                          " must be " + p.range());
                continue;
            }
            // A member with a default of its own (the Poisson ratio, the
            // crossing, the orientation) may be left out.
            if (p.within(p.row.ref(none)) || (p.row.name == "modulus" && !d.flexure_material.empty())) continue;
            fail(t.source(), "design '" + d.name + "': the flexure lacks " + std::string(p.row.name) + " (" +
                                 std::string(p.row.description) + ", " + std::string(p.row.unit) + ")" +
                                 (p.row.name == "modulus" ? "; or give its material" : ""));
        }
        if (const toml::node* v = t.get(flexure_strips.name))
            f.strips = integer(*v, "instrument.flexure.strips", 1, 1000);
        for (const FlexureFlag& x : flexure_flags)
            if (const toml::node* v = t.get(x.name))
                f.*(x.member) = flag(*v, "instrument.flexure." + std::string(x.name));
        d.instrument.flexure = f;
    }

    void instrument(const toml::node& n, Design& d) const {
        if (!n.is_table())
            fail(n.source(), std::string("instrument must be a table ([design.instrument]), not ") + type_name(n));
        const toml::table& t = *n.as_table();
        check_keys(t, instrument_keys());
        for (const auto& p : instrument_parameters)
            if (const toml::node* v = t.get(p.row.name))
                p.row.ref(d.instrument) = instrument_number(*v, p, "instrument");
        if (const toml::node* v = t.get("mass_shape"))
            d.instrument.mass_shape =
                physical::mass_shape_table[word_of(*v, "mass_shape",
                                                   std::vector<std::string_view>(mass_shape_names.begin(),
                                                                                 mass_shape_names.end()))]
                    .value;
        // The plate switch: true, false, or "proportions" (each member by
        // its own).
        if (const toml::node* v = t.get("plate")) {
            if (v->is_string())
                physical::set_plate_modulus(
                    d.instrument,
                    static_cast<physical::PlateModulus>(
                        word_of(*v, "plate", std::vector<std::string_view>(plate_names.begin(), plate_names.end()))));
            else
                physical::set_plate_modulus(
                    d.instrument, flag(*v, "plate") ? physical::PlateModulus::plate : physical::PlateModulus::beam);
        }
        if (const toml::node* v = t.get("flexure")) flexure(*v, d);
    }

    // The model, the materials and the instrument.
    void model(const toml::table& t, Design& d) const {
        if (const toml::node* n = t.get("model")) {
            std::vector<std::string_view> names;
            for (const Model m : models()) names.emplace_back(to_string(m));
            d.model = models()[word_of(*n, "model", names)];
        }
        if (!takes_instrument(d.model))
            for (const std::string_view key : physical_keys)
                if (const toml::node* n = t.get(key)) {
                    const toml::key* k = nullptr;
                    for (auto&& [name, v] : t)
                        if (name.str() == key) k = &name;
                    fail(k ? k->source() : n->source(),
                         (key == "instrument" ? std::string("[design.instrument]") : std::string(key)) +
                             " is a part of the physical model only, and this design has model = \"legacy\": "
                             "remove it, or write model = \"physical\"");
                }
        const physical::Material* spring = nullptr;
        if (const toml::node* n = t.get("material")) {
            spring = &material(*n, "material", true);
            d.material = std::string(spring->name);
        }
        if (const toml::node* n = t.get("spring_weight")) {
            d.spring_weight = flag(*n, "spring_weight");
            if (d.spring_weight && !spring)
                fail(n->source(),
                     "spring_weight = true takes the density of the spring's material: give material = \"...\", or "
                     "the density itself as spring_density in [design.instrument]");
        }
        if (const toml::node* n = t.get("frame_material")) {
            d.frame_material = std::string(material(*n, "frame_material", false).name);
            if (!spring)
                fail(n->source(),
                     "frame_material is the drift's other half: the spring's expansion against the frame's; give the "
                     "spring's material = \"...\" too");
        }
        if (spring) {
            // The file's own values, read after this, win over the material's.
            d.s.em = spring->modulus;
            d.alpha = spring->modulus_tc;
            d.instrument.poisson = spring->poisson;
            d.instrument.strain_limit = spring->strain_limit;
            if (d.spring_weight) d.instrument.spring_density = spring->density;
        }
        if (const toml::node* n = t.get("instrument")) instrument(*n, d);
    }

    void workshop_settings(const toml::table& t, Design& d) const {
        WorkshopSettings& w = d.workshop;
        if (const toml::node* n = t.get("min_strain_margin"))
            w.min_strain_margin = in_range(*n, workshop::strain_margin_range, "min_strain_margin");
        if (const toml::node* n = t.get("unknown")) w.unknown = choice_of(*n, "unknown", workshop::unknowns);
        if (const toml::node* n = t.get("measured_period"))
            w.measured_period = in_range(*n, workshop::tune_period_range, "measured_period");
        if (const toml::node* n = t.get("target_period"))
            w.target_period = in_range(*n, workshop::tune_period_range, "target_period");
        if (const toml::node* n = t.get("knob")) w.knob = choice_of(*n, "knob", workshop::knobs);
        if (const toml::node* n = t.get("centred")) w.centred = flag(*n, "centred");
        if (const toml::node* n = t.get("min_clearance"))
            w.min_clearance = in_range(*n, workshop::min_clearance_range, "min_clearance");
        if (const toml::node* n = t.get("objective")) w.objective = choice_of(*n, "objective", workshop::objectives);
        if (const toml::node* n = t.get("bounds")) {
            if (!n->is_table())
                fail(n->source(), std::string("bounds must be a table ([design.bounds]), not ") + type_name(*n));
            const toml::table& b = *n->as_table();
            check_keys(b, parameter_names_list());
            std::vector<std::pair<toml::source_position, std::pair<std::string, workshop::Range>>> ranges;
            for (auto&& [k, v] : b) {
                const std::string name(k.str());
                if (!v.is_array() || v.as_array()->size() != 2)
                    fail(v.source(),
                         "the bounds of " + name + " must be a list of two numbers: " + name + " = [lo, hi]");
                const double lo = number(*v.as_array()->get(0), name), hi = number(*v.as_array()->get(1), name);
                if (!(std::isfinite(lo) && std::isfinite(hi) && lo < hi))
                    fail(v.source(), "the bounds of " + name + " = [" + shown_number(lo) + ", " + shown_number(hi) +
                                         "] must be finite with the lower first and below the upper");
                ranges.push_back({k.source().begin, {name, {lo, hi}}});
            }
            std::sort(ranges.begin(), ranges.end(), [](const auto& x, const auto& y) {
                return std::pair(x.first.line, x.first.column) < std::pair(y.first.line, y.first.column);
            });
            for (auto& [at, r] : ranges) w.bounds.push_back(std::move(r));
        }
        if (const toml::node* n = t.get("max_candidates"))
            w.max_candidates = integer_in(*n, workshop::max_candidates_range, "max_candidates");
        if (const toml::node* n = t.get("max_seconds"))
            w.max_seconds = in_range(*n, workshop::max_seconds_range, "max_seconds");
        if (const toml::node* n = t.get("screw_pitch_mm"))
            w.screw_pitch_mm = in_range(*n, workshop::screw_pitch_range, "screw_pitch_mm");
        if (const toml::node* n = t.get("tilt_lever_mm"))
            w.tilt_lever_mm = in_range(*n, workshop::tilt_lever_range, "tilt_lever_mm");
        if (const toml::node* n = t.get("clamp_grip_mm"))
            w.clamp_grip_mm = in_range(*n, workshop::clamp_grip_range, "clamp_grip_mm");
        if (const toml::node* n = t.get("sheet")) {
            w.sheet = text(*n, "sheet");
            w.sheet_line = n->source().begin.line;
            w.sheet_column = n->source().begin.column;
            if (w.sheet.empty()) fail(n->source(), "sheet is empty: give the file of the build sheet, or leave it out");
        }
        if (const toml::node* n = t.get("readings")) w.readings = readings(*n);
        if (const toml::node* n = t.get("unknowns")) {
            if (!n->is_array()) fail(n->source(), "unknowns must be a list of names: unknowns = [\"offset\", \"xu\"]");
            for (const toml::node& u : *n->as_array()) w.unknowns.push_back(text(u, "unknowns"));
        }
        if (const toml::node* n = t.get("period_precision"))
            w.period_precision = in_range(*n, workshop::period_precision_range, "period_precision");
        yield_settings(t, w);
    }

    // The bench readings of task calibrate: [setting, period or "none"(,
    // retrim_g)] each, every number finite (the library says the rest).
    std::vector<workshop::BenchReading> readings(const toml::node& n) const {
        const char* form =
            "readings must be a list of [setting, period or \"none\"] (and the re-trim in g), "
            "one a reading: readings = [[0.0, 19.2], [0.05, \"none\"]]";
        if (!n.is_array()) fail(n.source(), form);
        std::vector<workshop::BenchReading> out;
        for (const toml::node& item : *n.as_array()) {
            const toml::array* a = item.as_array();
            if (!a || a->size() < 2 || a->size() > 3) fail(item.source(), form);
            workshop::BenchReading r;
            r.setting = finite(*a->get(0), "a reading's setting");
            const toml::node& period = *a->get(1);
            if (period.is_string()) {
                if (text(period, "a reading's period") != "none")
                    fail(period.source(), "a reading's period is a number of seconds or \"none\" (no period)");
            } else {
                r.period = in_range(period, workshop::tune_period_range, "a reading's period");
            }
            if (a->size() == 3) r.retrim_g = finite(*a->get(2), "a reading's re-trim");
            out.push_back(r);
        }
        return out;
    }

    double finite(const toml::node& n, std::string_view name) const {
        const double v = number(n, name);
        if (!std::isfinite(v)) fail(n.source(), std::string(name) + " = " + shown_number(v) + ": must be finite");
        return v;
    }

    // The yield study's: [design.tolerances] (a field = its half-width, or
    // ["normal", sigma]; the flexure's as "flexure.thickness" or a
    // [design.tolerances.flexure] table), builds, seed, knob_range, and the
    // file of its histograms; checked by the library's validate().
    void yield_settings(const toml::table& t, WorkshopSettings& w) const {
        if (const toml::node* n = t.get("tolerances")) {
            if (!n->is_table())
                fail(n->source(),
                     std::string("tolerances must be a table ([design.tolerances]), not ") + type_name(*n));
            std::vector<std::pair<toml::source_position, workshop::FieldTolerance>> found;
            const auto one = [&](const std::string& name, const toml::node& v) {
                workshop::FieldTolerance f;
                f.field = name;
                if (const toml::array* a = v.as_array()) {
                    if (a->size() != 2 || !a->get(0)->is_string())
                        fail(v.source(), "the tolerance of " + name + " must be a half-width or [\"normal\", sigma]");
                    const std::optional<workshop::Scatter> sc =
                        workshop::choice_from(workshop::scatters, *a->get(0)->value<std::string>());
                    if (!sc)
                        fail(a->get(0)->source(),
                             "the scatter of " + name + " must be " + workshop::choices_text(workshop::scatters));
                    f.scatter = *sc;
                    f.size = number(*a->get(1), name);
                } else {
                    f.size = number(v, name);
                }
                found.push_back({v.source().begin, f});
            };
            for (auto&& [k, v] : *n->as_table()) {
                const std::string name(k.str());
                if (const toml::table* sub = v.as_table()) {
                    for (auto&& [k2, v2] : *sub) one(name + "." + std::string(k2.str()), v2);
                } else {
                    one(name, v);
                }
            }
            std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
                return std::pair(x.first.line, x.first.column) < std::pair(y.first.line, y.first.column);
            });
            for (auto& [at, f] : found) w.tolerances.push_back(std::move(f));
        }
        if (const toml::node* n = t.get("builds")) w.builds = integer_in(*n, workshop::builds_range, "builds");
        if (const toml::node* n = t.get("seed")) {
            if (!n->is_integer() || n->as_integer()->get() < 0)
                fail(n->source(), std::string("seed must be an integer, 0 or more, not ") + type_name(*n));
            w.seed = static_cast<std::uint64_t>(n->as_integer()->get());
        }
        if (const toml::node* n = t.get("knob_range")) {
            if (!n->is_array() || n->as_array()->size() != 2)
                fail(n->source(), "knob_range must be a list of two numbers: knob_range = [lo, hi]");
            w.knob_range = {number(*n->as_array()->get(0), "knob_range"), number(*n->as_array()->get(1), "knob_range")};
        }
        if (const toml::node* n = t.get("histograms")) {
            w.histograms = text(*n, "histograms");
            w.histograms_line = n->source().begin.line;
            w.histograms_column = n->source().begin.column;
            if (w.histograms.empty())
                fail(n->source(), "histograms is empty: give the file of the yield's histograms, or leave it out");
        }
        if (!w.tolerances.empty() || t.contains("knob_range")) {
            try {
                w.yield_request().validate();
            } catch (const std::invalid_argument& e) {
                fail(t.get("tolerances") ? t.get("tolerances")->source() : t.source(), e.what());
            }
        }
    }

    static std::vector<std::string_view> parameter_names_list() {
        return std::vector<std::string_view>(parameter_names.begin(), parameter_names.end());
    }

    // Needs d.task to be settled, because the task decides which parameters can be swept. It reads
    // no suspension value of `d`, and design() calls it before those are filled in.
    std::vector<Axis> sweep(const toml::node& n, const Design& d) const {
        if (!n.is_table()) fail(n.source(), std::string("sweep must be a table, not ") + type_name(n));
        const toml::table& t = *n.as_table();
        // Catches keys that are right in a design but not in a sweep, such as task or budget.
        // check_keys would call them unknown and might suggest some other name; real misspellings
        // pass this loop and get their suggestion there.
        for (auto&& [k, v] : t)
            if (std::find(sweep_keys.begin(), sweep_keys.end(), k.str()) == sweep_keys.end() &&
                std::find(design_keys.begin(), design_keys.end(), k.str()) != design_keys.end())
                fail(k.source(), "'" + std::string(k.str()) +
                                     "' cannot be swept: a sweep takes the fifteen values of the suspension "
                                     "(xu ... di), mass_arm, period or mass");
        check_keys(t, sweep_keys);
        std::vector<std::pair<toml::source_position, Axis>> axes;
        for (auto&& [k, v] : t) {
            const std::string name(k.str());
            // The same rule as for a single target: a period or a mass is swept just where the
            // task takes one.
            if ((name == "period" && !takes_period(d.task)) || (name == "mass" && !takes_mass(d.task)))
                fail(k.source(), "a sweep of " + name + " needs a task that uses it, not '" + to_string(d.task) + "'");
            // The thickness is what task mass solves for: each point would
            // end at the same spring.
            if (name == "th" && d.task == Task::mass)
                fail(k.source(),
                     "task 'mass' solves for th, so a sweep of th gives the same spring at every point: sweep mass "
                     "instead");
            Axis axis{name, {}};
            if (v.is_array()) {
                const toml::array& a = *v.as_array();
                if (a.empty()) fail(v.source(), "the sweep of " + name + " lists no value");
                for (const toml::node& e : a) {
                    // The value is stored before it is checked, which does no harm: a fault leaves
                    // by exception and the axis goes with it. A period of inf passes
                    // check_physical, so the finite test after it is needed.
                    axis.values.push_back(number(e, name));
                    check_physical(e.source(), name, axis.values.back());
                    // The astatic target is a design of its own: a sweep's
                    // values lie on the chart's axis.
                    if (!std::isfinite(axis.values.back()))
                        fail(e.source(), name + " = " + shown_number(axis.values.back()) +
                                             ": a swept value must be finite; for the astatic position give a "
                                             "design of its own with " +
                                             name + " = inf");
                }
            } else if (v.is_table()) {
                const toml::table& r = *v.as_table();
                check_keys(r, range_keys);
                for (const std::string_view need : range_keys)
                    if (!r.contains(need))
                        fail(v.source(), "the sweep of " + name + " lacks " + std::string(need) +
                                             " (a range is { from, to, steps })");
                const double from = number(*r.get("from"), "from");
                const double to = number(*r.get("to"), "to");
                // The number counts intervals, not values. Even 1 gives two values, `from` and
                // `to`.
                const int steps = integer(*r.get("steps"), "steps", 1, 100'000);
                check_physical(r.get("from")->source(), name, from);
                check_physical(r.get("to")->source(), name, to);
                // Two infinite periods are equal and stop here too.
                if (from == to)
                    fail(v.source(), "the sweep of " + name + " runs from " + shown_number(from) + " to " +
                                         shown_number(to) + ": every point would be the same; for one value write " +
                                         name + " = [" + shown_number(from) + "]");
                // steps equal steps from `from` to `to`: steps + 1 values, both ends exact.
                for (int i = 0; i <= steps; ++i) {
                    // For from = -1.9, to = -1.7, steps = 8 this makes nine values about 0.025
                    // apart, with step 4 at about -1.8. The last is `to` itself, because the sum
                    // could miss it by a rounding. With -1e308 to 1e308 the difference is already
                    // inf, and inf times 0 is nan, so step 0 is refused; a period range with one
                    // infinite end stops the same way.
                    axis.values.push_back(i == steps ? to : from + (to - from) * i / steps);
                    // A span wider than the largest double overflows on the way.
                    if (!std::isfinite(axis.values.back()))
                        fail(v.source(), "the sweep of " + name + " from " + shown_number(from) + " to " +
                                             shown_number(to) + " in " + std::to_string(steps) +
                                             " steps has no finite value at step " + std::to_string(i) +
                                             ": the span is beyond the range of a double; narrow it");
                    // The ends have been checked above at their own places. The values between
                    // them have none, so a fault is reported at the range.
                    if (i > 0 && i < steps) check_physical(v.source(), name, axis.values.back());
                }
            } else {
                fail(v.source(), "the sweep of " + name + " must be a list of values or { from, to, steps }");
            }
            axes.emplace_back(k.source().begin, std::move(axis));
        }
        if (axes.empty()) fail(n.source(), "the sweep names no parameter");
        if (axes.size() > 2)
            fail(n.source(), "a sweep takes one or two parameters, not " + std::to_string(axes.size()));
        // The order decides how the points are numbered: the parameter written first in the file
        // becomes the axis that varies slowest. TOML gives the keys by name, so without the sort
        // ax would come before xu however they were written.
        std::sort(axes.begin(), axes.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.line, a.first.column) < std::pair(b.first.line, b.first.column);
        });
        std::vector<Axis> out;
        // At most two axes get here. Two of the longest ranges have 100,001 values each, and their
        // product of about 10^10 fits a 64-bit size_t, so the comparison with max_sweep_points
        // sees the true number. It is made before a single point exists.
        std::size_t count = 1;
        for (auto& [at, axis] : axes) {
            count *= axis.values.size();
            out.push_back(std::move(axis));
        }
        if (count > max_sweep_points)
            fail(n.source(), "the sweep has " + std::to_string(count) + " points; at most " +
                                 std::to_string(max_sweep_points) + " are taken");
        return out;
    }

    Design design(const toml::table& t, std::size_t index, const toml::node* file_sweep) const {
        check_keys(t, design_keys);
        Design d;
        d.line = t.source().begin.line;
        for (auto&& [k, v] : t) d.keys.emplace_back(k.str());
        d.name = "design " + std::to_string(index + 1);
        if (const toml::node* n = t.get("name")) {
            d.name = text(*n, "name");
            if (d.name.empty()) fail(n->source(), "name is empty: give the design a name, or leave name out");
        }

        // The task: given, or the one the targets imply.
        const toml::node* task = t.get("task");
        if (task) {
            const std::string word = text(*task, "task");
            bool found = false;
            std::vector<std::string_view> names;
            for (const Task k : all_tasks) {
                names.push_back(to_string(k));
                if (word == to_string(k)) d.task = k, found = true;
            }
            if (!found) {
                std::string message = "unknown task '" + word + "'";
                const std::string near = records::nearest(word, names);
                message += near.empty() ? " (evaluate, astatic, period, mass, sensitivities, travel, "
                                          "strain_design, tune, optimize, build_sheet, calibrate or yield)"
                                        : ", did you mean '" + near + "'?";
                fail(task->source(), message);
            }
        } else if (t.contains("mass")) {
            d.task = Task::mass;
        } else if (t.contains("period")) {
            d.task = Task::period;
        }

        model(t, d);
        if (const toml::node* n = t.get("period")) {
            if (!takes_period(d.task))
                fail(n->source(), std::string("period is a target, and task '") + to_string(d.task) +
                                      "' has none (use task = \"period\", \"mass\", \"strain_design\" or "
                                      "\"optimize\")");
            d.period = physical(*n, "period");
        }
        if (const toml::node* n = t.get("mass")) {
            if (!takes_mass(d.task))
                fail(n->source(), std::string("mass is a target, and task '") + to_string(d.task) +
                                      "' has none (use task = \"mass\", \"strain_design\" or \"optimize\")");
            d.mass = physical(*n, "mass");
        }
        if (const toml::node* n = t.get("alpha")) d.alpha = physical(*n, "alpha");
        if (const toml::node* n = t.get("budget")) d.budget = integer_in(*n, budget_range, "budget");
        if (const toml::node* n = t.get("shape")) {
            const std::string word = text(*n, "shape");
            if (word == "circular_arc")
                d.shape = Shape::circular_arc;
            else if (word != "given") {
                const std::string near = records::nearest(word, {"given", "circular_arc"});
                fail(n->source(), "unknown shape '" + word + "'" +
                                      (near.empty() ? " (given or circular_arc)" : ", did you mean '" + near + "'?"));
            }
            if (d.shape == Shape::circular_arc && (d.task == Task::mass || workshop_task(d.task)))
                fail(n->source(), std::string("task '") + to_string(d.task) +
                                      "' keeps the second clamp where it is: shape = \"circular_arc\" is not "
                                      "available with it");
        }
        for (const TaskKey& k : task_keys) {
            const toml::node* n = t.get(k.key);
            if (!n || std::find(k.tasks.begin(), k.tasks.end(), d.task) != k.tasks.end()) continue;
            std::string owners;
            for (std::size_t i = 0; i < k.tasks.size(); ++i)
                owners += std::string(i == 0 ? "" : " or ") + "'" + to_string(k.tasks[i]) + "'";
            fail(n->source(), std::string(k.key) + " belongs to task " + owners + ", not '" + to_string(d.task) + "'");
        }
        if (const toml::node* n = t.get("max_angle")) d.max_angle = in_range(*n, travel_angle_range, "max_angle");
        if (const toml::node* n = t.get("points")) d.points = integer_in(*n, travel_points_range, "points");
        workshop_settings(t, d);

        if (d.task == Task::period && !d.period)
            fail(t.source(), "design '" + d.name + "': task 'period' needs period (the target period, s)");
        if (takes_mass(d.task) && !d.mass)
            fail(t.source(),
                 "design '" + d.name + "': task '" + to_string(d.task) + "' needs mass (the target mass, kp)");
        if ((d.task == Task::strain_design || d.task == Task::optimize) && !d.period)
            fail(t.source(),
                 "design '" + d.name + "': task '" + to_string(d.task) + "' needs period (the target period, s)");
        if (d.task == Task::calibrate && d.workshop.readings.empty())
            fail(t.source(), "design '" + d.name +
                                 "': task 'calibrate' needs readings (the bench's [setting, period or \"none\"], one "
                                 "a reading)");
        if (d.task == Task::tune && !d.workshop.measured_period)
            fail(t.source(), "design '" + d.name +
                                 "': task 'tune' needs measured_period (the period read on the "
                                 "built instrument, s)");
        if (d.task == Task::yield && d.workshop.tolerances.empty())
            fail(t.source(), "design '" + d.name +
                                 "': task 'yield' needs [design.tolerances] (each built field's half-width, or "
                                 "[\"normal\", sigma])");
        if (d.task == Task::yield || !d.workshop.tolerances.empty()) {
            // The fields the model has: an instrument's part on the physical model, a flexure's with a flexure.
            for (const workshop::FieldTolerance& f : d.workshop.tolerances) {
                if (f.field.find('.') != std::string::npos && !(takes_instrument(d.model) && d.instrument.flexure))
                    fail(t.source(), "design '" + d.name + "': the tolerance of " + f.field +
                                         " is of a crossed flexure, which the design has none of");
            }
        }

        const toml::node* sweep_node = t.get("sweep");
        if (!sweep_node && file_sweep) {
            sweep_node = file_sweep;
            d.file_sweep = true;
        }
        if (sweep_node && workshop_task(d.task) && d.task != Task::strain_design)
            fail(sweep_node->source(), std::string("task '") + to_string(d.task) +
                                           "' takes no sweep: it answers for one built instrument (a sweep of "
                                           "designs is task 'strain_design', or a design of each point)");
        if (sweep_node) d.sweep = sweep(*sweep_node, d);

        for (const SuspensionParameter& p : suspension_parameters) {
            if (const toml::node* n = t.get(p.name)) {
                p.ref(d.s) = physical(*n, p.name);
                continue;
            }
            const bool swept =
                std::any_of(d.sweep.begin(), d.sweep.end(), [&](const Axis& a) { return a.name == p.name; });
            // The material gives the modulus when the design does not.
            const bool from_material = p.name == "em" && !d.material.empty();
            if (!p.required() || swept || from_material || (d.shape == Shape::circular_arc && arc_computes(p.name)))
                continue;
            fail(t.source(), "design '" + d.name + "' lacks " + std::string(p.name) + " (" + p.noun() + ", " +
                                 std::string(p.unit) + ")");
        }
        return d;
    }

    // Each stage relies on the one before: the parser gets just a text within the bounds, and the
    // tables are read just once the top-level keys are known to be right.
    DesignFile file(std::string_view text) const {
        if (const std::optional<BoundFault> f = beyond_bounds(text))
            throw InputError(source_, f->line, f->column, f->message);
        toml::table root;
        try {
            // The parser's own exception is turned into an InputError, so callers have one type to
            // catch for a file that is refused, with line and column in the usual form.
            root = toml::parse(text, source_);
        } catch (const toml::parse_error& e) {
            fail(e.source(), std::string(e.description()));
        }
        // In the order of the file, as check_keys reports.
        const toml::key* loose = nullptr;
        // Looks for design keys written above the first [[design]], such as a lone name = "a", and
        // keeps the one nearest the top. It runs before check_keys, which would just call them
        // unknown. sweep is left out because it is valid at both levels.
        for (auto&& [k, v] : root)
            if (k.str() != "sweep" && std::find(design_keys.begin(), design_keys.end(), k.str()) != design_keys.end() &&
                (!loose || std::pair(k.source().begin.line, k.source().begin.column) <
                               std::pair(loose->source().begin.line, loose->source().begin.column)))
                loose = &k;
        if (loose)
            fail(loose->source(), "'" + std::string(loose->str()) +
                                      "' belongs in a [[design]] table: write [[design]] on a line of its own above "
                                      "the design's keys");
        check_keys(root, top_keys);
        const toml::node* designs = root.get("design");
        if (!designs)
            fail(root.source(),
                 "no [[design]] table: a design file holds one or more, each a suspension with its task "
                 "(examples/design/fifteen_seconds.toml is one; --from-leaf makes one from a leaf.in)");
        if (!designs->is_array_of_tables())
            fail(designs->source(), "design must be an array of tables: write each as [[design]]");
        // Null when there is none. Its contents are not looked at here, so it is checked when the
        // first design without a sweep of its own reads it. The pointer leads into `root`, which
        // lives until the last design is done.
        const toml::node* file_sweep = root.get("sweep");
        DesignFile out;
        // The name is all that tells rows, records and found designs apart:
        // each name and the line of the design that has it.
        std::unordered_map<std::string, std::size_t> names;
        std::size_t i = 0;
        for (const toml::node& n : *designs->as_array()) {
            // The test for an array of tables above is what makes it right to dereference
            // as_table() without a check.
            const toml::table& t = *n.as_table();
            Design d = design(t, i++, file_sweep);
            // emplace leaves an existing entry alone, so at->second is the line of the earlier
            // design. Default names take part: if the first design is named "design 2" and the
            // second has no name, the second is refused. The name is copied into the map, as `d`
            // is moved away below.
            if (const auto [at, fresh] = names.emplace(d.name, d.line); !fresh) {
                const toml::node* name = t.get("name");
                fail(name ? name->source() : t.source(), "design '" + d.name + "' has the name of the design at line " +
                                                             std::to_string(at->second) +
                                                             ": give each design a name of its own");
            }
            out.designs.push_back(std::move(d));
        }
        return out;
    }

private:
    std::string source_;
};

}  // namespace

DesignFile parse_design_file(std::string_view text, const std::string& source) { return Reader(source).file(text); }

DesignFile read_design_file(const std::string& path) {
    // A folder opens like a file here and reads as nothing.
    std::error_code ec;
    // The overload with an error code does not throw. If the path cannot be examined, the answer
    // is false and opening the stream reports the trouble.
    if (std::filesystem::is_directory(path, ec)) throw InputError(path + ": cannot be read: it is a folder");
    // Cleared first so that a value left by some earlier call cannot be shown as the reason for
    // this failure.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot be read: " + files::reason(errno));
    // One byte beyond the bound tells a file that passes it.
    std::string text;
    char chunk[1 << 16];
    // Reads in pieces of 65,536 bytes and stops after the first that takes the text past the
    // bound, so no more than 16 MiB and one piece is held. The text is then refused by
    // beyond_bounds like any other that is too large.
    while (in && text.size() <= max_file_bytes) {
        errno = 0;
        in.read(chunk, sizeof chunk);
        // The end of the file sets the fail and end bits but not the bad bit, so this singles out
        // a real read error. The last, shorter piece is still appended through gcount() before the
        // loop looks at the stream again.
        if (in.bad()) throw InputError(path + ": cannot be read: " + files::reason(errno));
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    return parse_design_file(text, path);
}

std::string physical_fault(std::string_view name, double v) {
    const std::string shown = std::string(name) + " = " + shown_number(v);
    if (name == "period") {
        // inf is the astatic target.
        if (!period_range.contains(v)) return refusal(period_range, v, name);
        // Beyond it fr^2 is within the scatter of the solves: the search
        // could not tell the target from its neighbours or from no period.
        if (std::isfinite(v) && v > longest_period)
            return shown + ": a period longer than " + shown_number(longest_period) +
                   " s cannot be told from no period at all; for the astatic position write period = inf";
        return {};
    }
    if (name == "mass" && !mass_range.contains(v)) return refusal(mass_range, v, name);
    if (!std::isfinite(v)) return shown + ": must be a finite number";
    if (const SuspensionParameter* p = find_parameter(name); p && !p->admits(v))
        return shown + ": " + p->noun() + " must be greater than 0 " + std::string(p->unit);
    return {};
}

std::string_view field_unit(std::string_view name) {
    const SuspensionParameter* p = find_parameter(name);
    return p ? p->unit : std::string_view{};
}

// Sets the value without checking it; for sweeps read from a file that has been done by sweep().
// An unknown name is a mistake in the calling code and not in a design file, hence a logic_error
// and not an InputError.
void set_parameter(Design& d, std::string_view name, double value) {
    if (name == "period")
        d.period = value;
    else if (name == "mass")
        d.mass = value;
    else if (double* f = field(d.s, name))
        *f = value;
    else
        throw std::logic_error("set_parameter: unknown parameter " + std::string(name));
}

// With no axis the product is 1, the design itself. Axes of 3 and 9 values give 27.
std::size_t point_count(const Design& d) {
    std::size_t n = 1;
    for (const Axis& a : d.sweep) n *= a.values.size();
    return n;
}

// The count is fixed here while the axes are read from `d` at each call of operator[], so the
// Design must outlive this object and its sweep must not change meanwhile.
PointsOf::PointsOf(const Design& d) : design_(&d), count_(point_count(d)) {
    // A point is one suspension: a copy of the axes in each would make the
    // points of a sweep take memory as the square of their number.
    unswept_ = d;
    unswept_.sweep.clear();
    // clear() keeps the memory of the axes; this asks for its release.
    unswept_.sweep.shrink_to_fit();
}

DesignPoint PointsOf::operator[](std::size_t k) const {
    const Design& d = *design_;
    // A design without a sweep is returned as it is, for whatever `k`, with an empty list of swept
    // values.
    if (d.sweep.empty()) return {d, {}, 0};
    const Axis& a = d.sweep[0];
    const Axis* b = d.sweep.size() > 1 ? &d.sweep[1] : nullptr;
    const std::size_t nb = b ? b->values.size() : 1;
    // The number is split like one with two digits, the second axis being the fast one. With 3 and
    // 9 values, k = 14 gives i = 1 and j = 5. With one axis nb is 1, so i is k itself. `k` is not
    // checked and must be below size().
    const std::size_t i = k / nb, j = k % nb;
    DesignPoint p{unswept_, {{a.name, a.values[i]}}, k};
    set_parameter(p.design, a.name, a.values[i]);
    // Each swept value goes in twice: into the design, where the tasks find it, and into the
    // point's own list, which tells which values make this point.
    if (b) {
        p.sweep.emplace_back(b->name, b->values[j]);
        set_parameter(p.design, b->name, b->values[j]);
    }
    return p;
}

// Holds a whole Design for each point at once, up to max_sweep_points of them for a sweep that was
// read from a file. Going through PointsOf directly needs just one at a time.
std::vector<DesignPoint> points_of(const Design& d) {
    std::vector<DesignPoint> out;
    const PointsOf points(d);
    out.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) out.push_back(points[k]);
    return out;
}

}  // namespace quelvint::designs
