#include "designfile/design_file.hpp"

#include "records/records.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quelvint::designs {
namespace {

// The values a circular arc computes for itself.
bool arc_computes(std::string_view name) {
    return name == "xo" || name == "yo" || name == "wo" || name == "xki" || name == "yki" || name == "di";
}

// The task the reader takes when a table names none.
Task implied_task(const Design& d) {
    if (d.mass) return Task::mass;
    if (d.period) return Task::period;
    return Task::evaluate;
}

void refuse_fault(const std::string& fault) {
    if (!fault.empty()) throw std::invalid_argument(fault);
}

}  // namespace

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
    const bool takes_period = d.task == Task::period || d.task == Task::mass;
    if (d.period) refuse_fault(physical_fault("period", *d.period));
    if (d.mass) refuse_fault(physical_fault("mass", *d.mass));
    if (d.period ? !takes_period : d.task == Task::period)
        throw std::invalid_argument(std::string("task '") + to_string(d.task) +
                                    (d.period ? "' takes no period" : "' needs a period"));
    if (d.mass.has_value() != (d.task == Task::mass))
        throw std::invalid_argument(std::string("task '") + to_string(d.task) +
                                    (d.mass ? "' takes no mass" : "' needs a mass"));

    std::string out = "\n[[design]]\n";
    const auto note = [](const std::string& n) { return n.empty() ? std::string() : "  # " + comment_text(n); };
    if (!d.name.empty()) out += "name = " + toml_string(d.name) + "\n";
    if (d.task != implied_task(d) || !notes.task.empty())
        out += std::string("task = \"") + to_string(d.task) + "\"" + note(notes.task) + "\n";
    if (arc) out += "shape = \"circular_arc\"" + note(notes.shape) + "\n";
    if (d.budget != search_budget) out += "budget = " + std::to_string(d.budget) + "\n";
    if (d.task == Task::travel) {
        out += "max_angle = " + toml_number(d.max_angle) + "\n";
        out += "points = " + std::to_string(d.points) + "\n";
    }
    if (d.period) out += "period = " + toml_number(*d.period) + "\n";
    if (d.mass) out += "mass = " + toml_number(*d.mass) + "\n";
    if (d.alpha != steel_alpha) out += "alpha = " + toml_number(d.alpha) + "\n";
    if (!notes.before.empty()) out += "# " + comment_text(notes.before) + "\n";
    // The fields in columns; a parameter with a default (the mass arm) is
    // left out at it only when the notes say so.
    for (const SuspensionParameter& p : suspension_parameters) {
        if (!p.required() && !notes.mass_arm && p.ref(d.s) == *p.fallback) continue;
        std::string key(p.name);
        if (p.required()) key.resize(8, ' ');
        out += key + " = " + toml_number(p.ref(d.s)) + "\n";
    }
    return out;
}

}  // namespace quelvint::designs
