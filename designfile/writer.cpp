#include "designfile/design_file.hpp"

#include "records/records.hpp"

#include "quelvint/instrument_parameters.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quelvint::designs {
namespace {

// The values a circular arc computes for itself.
bool arc_computes(std::string_view name) {
    // design_table uses this to skip the range check on these fields for an arc. They are still
    // written out with whatever they hold.
    return name == "xo" || name == "yo" || name == "wo" || name == "xki" || name == "yki" || name == "di";
}

// The instrument's values as the reader reads them back: every one that
// differs from physical::Instrument's default, and those a material sets
// whenever the design names one (the reader would else take the
// material's).
std::string instrument_tables(const Design& d) {
    const physical::Instrument none;
    std::string out;
    const bool material = !d.material.empty();
    for (const auto& p : instrument_parameters) {
        const double v = p.row.ref(d.instrument);
        const bool from_material =
            material && (p.row.name == "poisson" || p.row.name == "strain_limit" || p.row.name == "spring_density");
        if (!p.admits(v))
            throw std::invalid_argument("instrument." + std::string(p.row.name) + " = " + toml_number(v) +
                                        ": out of its range");
        if (v != p.row.ref(none) || from_material) out += std::string(p.row.name) + " = " + toml_number(v) + "\n";
    }
    if (d.instrument.mass_shape != none.mass_shape)
        out += "mass_shape = \"" + std::string(to_string(d.instrument.mass_shape)) + "\"\n";
    if (const physical::PlateModulus p = physical::plate_modulus(d.instrument); p != physical::plate_modulus(none))
        out += std::string("plate = ") +
               (p == physical::PlateModulus::proportions ? "\"" + std::string(plate_names[0]) + "\""
                : p == physical::PlateModulus::plate     ? std::string("true")
                                                         : std::string("false")) +
               "\n";
    if (!out.empty() || d.instrument.flexure) out = "\n[design.instrument]\n" + out;
    if (const std::optional<physical::CrossedFlexure>& f = d.instrument.flexure) {
        out += "\n[design.instrument.flexure]\n";
        if (!d.flexure_material.empty()) out += "material = " + toml_string(d.flexure_material) + "\n";
        const physical::CrossedFlexure bare;
        for (const auto& p : flexure_parameters) {
            const double v = p.row.ref(*f);
            if (!p.admits(v))
                throw std::invalid_argument("instrument.flexure." + std::string(p.row.name) + " = " + toml_number(v) +
                                            ": out of its range");
            // The crossing and the orientation at their defaults are left out.
            const bool optional = p.row.member == &physical::CrossedFlexure::crossing ||
                                  p.row.member == &physical::CrossedFlexure::orientation;
            if (!optional || v != p.row.ref(bare)) out += std::string(p.row.name) + " = " + toml_number(v) + "\n";
        }
        out += std::string(flexure_strips.name) + " = " + std::to_string(f->strips) + "\n";
        for (const FlexureFlag& x : flexure_flags)
            if ((*f).*(x.member) != bare.*(x.member))
                out += std::string(x.name) + " = " + ((*f).*(x.member) ? "true" : "false") + "\n";
    }
    return out;
}

// The settings of a workshop task that differ from their defaults.
std::string workshop_lines(const Design& d) {
    const WorkshopSettings none;
    const WorkshopSettings& w = d.workshop;
    std::string out;
    const auto number_line = [&](const char* key, double v, double fallback) {
        if (v != fallback) out += std::string(key) + " = " + toml_number(v) + "\n";
    };
    switch (d.task) {
        case Task::strain_design:
        case Task::optimize:
            number_line("min_strain_margin", w.min_strain_margin, none.min_strain_margin);
            if (w.unknown != none.unknown) out += std::string("unknown = \"") + workshop::to_string(w.unknown) + "\"\n";
            if (d.task == Task::strain_design) break;
            number_line("min_clearance", w.min_clearance, none.min_clearance);
            if (w.objective != none.objective)
                out += std::string("objective = \"") + workshop::to_string(w.objective) + "\"\n";
            if (w.max_candidates != none.max_candidates)
                out += "max_candidates = " + std::to_string(w.max_candidates) + "\n";
            number_line("max_seconds", w.max_seconds, none.max_seconds);
            break;
        case Task::tune:
            if (w.measured_period) out += "measured_period = " + toml_number(*w.measured_period) + "\n";
            if (w.target_period) out += "target_period = " + toml_number(*w.target_period) + "\n";
            if (w.knob != none.knob) out += std::string("knob = \"") + workshop::to_string(w.knob) + "\"\n";
            if (w.centred != none.centred) out += std::string("centred = ") + (w.centred ? "true" : "false") + "\n";
            break;
        case Task::build_sheet:
            number_line("screw_pitch_mm", w.screw_pitch_mm, none.screw_pitch_mm);
            number_line("tilt_lever_mm", w.tilt_lever_mm, none.tilt_lever_mm);
            number_line("clamp_grip_mm", w.clamp_grip_mm, none.clamp_grip_mm);
            if (!w.sheet.empty()) out += "sheet = " + toml_string(w.sheet) + "\n";
            break;
        case Task::calibrate:
            if (w.target_period) out += "target_period = " + toml_number(*w.target_period) + "\n";
            if (w.knob != none.knob) out += std::string("knob = \"") + workshop::to_string(w.knob) + "\"\n";
            out += "readings = [  # the knob's setting, the period read (s; \"none\": no period), the re-trim (g)\n";
            for (const workshop::BenchReading& r : w.readings)
                out += "  [" + toml_number(r.setting) + ", " + (r.period ? toml_number(*r.period) : "\"none\"") +
                       (r.retrim_g ? ", " + toml_number(*r.retrim_g) : "") + "],\n";
            out += "]\n";
            if (!w.unknowns.empty()) {
                out += "unknowns = [";
                for (std::size_t i = 0; i < w.unknowns.size(); ++i)
                    out += (i == 0 ? "" : ", ") + toml_string(w.unknowns[i]);
                out += "]\n";
            }
            number_line("period_precision", w.period_precision, none.period_precision);
            break;
        case Task::yield:
            if (w.target_period) out += "target_period = " + toml_number(*w.target_period) + "\n";
            if (w.knob != none.knob) out += std::string("knob = \"") + workshop::to_string(w.knob) + "\"\n";
            if (!w.histograms.empty()) out += "histograms = " + toml_string(w.histograms) + "\n";
            break;
        default:
            break;
    }
    // The yield study's request (the yield task's, or the optimiser's for objective "yield").
    if (!w.tolerances.empty()) {
        if (w.builds != none.builds) out += "builds = " + std::to_string(w.builds) + "\n";
        if (w.seed != none.seed) out += "seed = " + std::to_string(w.seed) + "\n";
        out += "knob_range = [" + toml_number(w.knob_range.lo) + ", " + toml_number(w.knob_range.hi) + "]\n";
        if (d.task == Task::optimize && w.knob != none.knob)
            out += std::string("knob = \"") + workshop::to_string(w.knob) + "\"\n";
        out += "tolerances = { ";
        for (std::size_t i = 0; i < w.tolerances.size(); ++i) {
            const workshop::FieldTolerance& f = w.tolerances[i];
            out += (i ? ", " : "") + toml_string(f.field) + " = " +
                   (f.scatter == workshop::Scatter::uniform
                        ? toml_number(f.size)
                        : "[\"" + std::string(workshop::to_string(f.scatter)) + "\", " + toml_number(f.size) + "]");
        }
        out += " }\n";
    }
    return out;
}

// The task the reader takes when a table names none.
Task implied_task(const Design& d) {
    // Mass is tested first, so it decides if both are set. design_table compares this result with
    // the real task to see whether the task key can be dropped.
    if (d.mass) return Task::mass;
    if (d.period) return Task::period;
    return Task::evaluate;
}

// An empty string means no fault; any other text becomes the exception's message.
void refuse_fault(const std::string& fault) {
    if (!fault.empty()) throw std::invalid_argument(fault);
}

}  // namespace

// TOML tells integers from floats by their spelling, so a text like 2 becomes 2.0, while 0.5 and
// 1e-05 already read as floats. Infinities and NaN must return first, or ".0" would be added to a
// word such as inf.
std::string toml_number(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    std::string s = records::number_text(v);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string toml_string(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A newline in a note would end the comment and leave the rest to be parsed as TOML, so everything
// outside printable ASCII becomes a question mark. This works per byte: a two-byte UTF-8 character
// gives two marks.
std::string comment_text(std::string_view line) {
    std::string out;
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        out += (c >= 0x20 && c < 0x7f) ? ch : '?';
    }
    return out;
}

std::string design_table(const Design& d, const DesignNotes& notes) {
    if (!d.sweep.empty()) throw std::logic_error("design_table: a design with a sweep is written as its points");
    // What the reader would refuse is not written.
    const bool arc = d.shape == Shape::circular_arc;
    for (const SuspensionParameter& p : suspension_parameters)
        if (!(arc && arc_computes(p.name))) refuse_fault(physical_fault(p.name, p.ref(d.s)));
    refuse_fault(physical_fault("alpha", d.alpha));
    if (d.period) refuse_fault(physical_fault("period", *d.period));
    if (d.mass) refuse_fault(physical_fault("mass", *d.mass));
    const bool needs_period = d.task == Task::period || d.task == Task::strain_design || d.task == Task::optimize;
    if (d.period ? !takes_period(d.task) : needs_period)
        throw std::invalid_argument(std::string("task '") + to_string(d.task) +
                                    (d.period ? "' takes no period" : "' needs a period"));
    if (d.mass.has_value() != takes_mass(d.task))
        throw std::invalid_argument(std::string("task '") + to_string(d.task) +
                                    (d.mass ? "' takes no mass" : "' needs a mass"));
    if (d.task == Task::tune && !d.workshop.measured_period)
        throw std::invalid_argument("task 'tune' needs a measured period");
    if (d.task == Task::calibrate && d.workshop.readings.empty())
        throw std::invalid_argument("task 'calibrate' needs readings");
    if (!takes_instrument(d.model) && (!d.material.empty() || d.spring_weight || !d.frame_material.empty() ||
                                       !(d.instrument == physical::Instrument{})))
        throw std::invalid_argument("a design on the legacy model has no material and no instrument");
    if (!d.frame_material.empty() && d.material.empty())
        throw std::invalid_argument("frame_material takes the spring's material: it names none");
    if (d.spring_weight && d.material.empty())
        throw std::invalid_argument("spring_weight takes the density of the spring's material: it names none");

    std::string out = "\n[[design]]\n";
    const auto note = [](const std::string& n) { return n.empty() ? std::string() : "  # " + comment_text(n); };
    if (!d.name.empty()) out += "name = " + toml_string(d.name) + "\n";
    if (d.task != implied_task(d) || !notes.task.empty())
        out += std::string("task = \"") + to_string(d.task) + "\"" + note(notes.task) + "\n";
    out += std::string("model = \"") + to_string(d.model) + "\"\n";
    if (!d.material.empty()) out += "material = " + toml_string(d.material) + "\n";
    if (d.spring_weight) out += "spring_weight = true\n";
    if (!d.frame_material.empty()) out += "frame_material = " + toml_string(d.frame_material) + "\n";
    if (arc) out += "shape = \"circular_arc\"" + note(notes.shape) + "\n";
    if (d.budget != search_budget) out += "budget = " + std::to_string(d.budget) + "\n";
    if (d.task == Task::travel) {
        out += "max_angle = " + toml_number(d.max_angle) + "\n";
        out += "points = " + std::to_string(d.points) + "\n";
    }
    if (d.period) out += "period = " + toml_number(*d.period) + "\n";
    if (d.mass) out += "mass = " + toml_number(*d.mass) + "\n";
    if (d.alpha != steel_alpha || !d.material.empty()) out += "alpha = " + toml_number(d.alpha) + "\n";
    out += workshop_lines(d);
    if (!notes.before.empty()) out += "# " + comment_text(notes.before) + "\n";
    // The fields in columns; a parameter with a default (the mass arm) is
    // left out at it only when the notes say so.
    for (const SuspensionParameter& p : suspension_parameters) {
        if (!p.required() && !notes.mass_arm && p.ref(d.s) == *p.fallback) continue;
        std::string key(p.name);
        if (p.required()) key.resize(8, ' ');
        out += key + " = " + toml_number(p.ref(d.s)) + "\n";
    }
    // Tables last: every key after a table's header is the table's.
    if (d.task == Task::optimize && !d.workshop.bounds.empty()) {
        out += "\n[design.bounds]\n";
        for (const auto& [name, r] : d.workshop.bounds)
            out += name + " = [" + toml_number(r.lo) + ", " + toml_number(r.hi) + "]\n";
    }
    out += instrument_tables(d);
    return out;
}

}  // namespace quelvint::designs
