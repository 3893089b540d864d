#include "explore/instrument.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>
#include <string>

namespace quelvint::explore {
namespace {

const physical::Instrument library_default{};
const physical::CrossedFlexure flexure_default{};

// Puts the flexure's rows into the same flat namespace as the instrument's own: the row "width"
// becomes "flexure_width". InstrumentField::flexure() later recognises them by this prefix.
std::string flat_name(std::string_view flexure_row) { return std::string(flexure_prefix) + std::string(flexure_row); }

// Callers pass exactly one non-null row, and number_of relies on that to choose its structure. The
// kind stays at its default, number.
InstrumentField number_field(std::string name, const InstrumentParameter<physical::Instrument>* p,
                             const InstrumentParameter<physical::CrossedFlexure>* fp) {
    InstrumentField f;
    f.name = std::move(name);
    f.of_instrument = p;
    f.of_flexure = fp;
    return f;
}

// Stores the address of c, so c must be an entry of a table that outlives the field, not a
// temporary.
InstrumentField other_field(std::string name, InstrumentKind kind, const InstrumentChoice& c) {
    InstrumentField f;
    f.name = std::move(name);
    f.kind = kind;
    f.choice = &c;
    return f;
}

// The members of one part, in the table's order.
void add_group(std::vector<InstrumentField>& out, std::string_view group) {
    for (const auto& p : instrument_parameters)
        if (p.row.group == group) out.push_back(number_field(std::string(p.row.name), &p, nullptr));
    for (const InstrumentChoice& c : instrument_choices) {
        if (c.group != group) continue;
        if (c.name == "flexure") {
            out.push_back(other_field(flat_name(flexure_material.name), InstrumentKind::material, flexure_material));
            for (const auto& p : flexure_parameters) out.push_back(number_field(flat_name(p.row.name), nullptr, &p));
            out.push_back(other_field(flat_name(flexure_strips.name), InstrumentKind::count, flexure_strips));
            for (const FlexureFlag& x : flexure_flags) {
                InstrumentField f;
                f.name = flat_name(x.name);
                f.kind = InstrumentKind::flag;
                f.flexure_flag = &x;
                out.push_back(f);
            }
        } else if (c.name == "mass_shape") {
            out.push_back(other_field(std::string(c.name), InstrumentKind::choice, c));
            out.back().choices.assign(mass_shape_names.begin(), mass_shape_names.end());
        } else if (c.name == "plate") {
            // Three settings: by proportions, a plate, a beam.
            out.push_back(other_field(std::string(c.name), InstrumentKind::choice, c));
            out.back().choices.assign(plate_names.begin(), plate_names.end());
        } else {
            throw std::logic_error("explore/instrument.cpp: the instrument's choice \"" + std::string(c.name) +
                                   "\" (include/quelvint/instrument_parameters.hpp) is not read by the explorer");
        }
    }
}

std::vector<InstrumentField> make_fields() {
    std::vector<InstrumentField> out;
    for (const std::string_view g : instrument_groups) add_group(out, g);
    return out;
}

// The number of the member in the instrument, or in its flexure.
double& number_of(const InstrumentField& f, physical::Instrument& in, physical::CrossedFlexure& fl) {
    // For numbers only: the other kinds have both row pointers null. The result refers into in or
    // fl, so assigning to it sets that member.
    return f.of_instrument ? f.of_instrument->row.ref(in) : f.of_flexure->row.ref(fl);
}

const InstrumentField& field(std::string_view name) {
    for (const InstrumentField& f : instrument_fields())
        if (f.name == name) return f;
    // A logic_error, not a BadRequest: the names looked up come from the tables, so a miss is a
    // mistake in the program and not in a request.
    throw std::logic_error("explore/instrument.cpp: no instrument member \"" + std::string(name) + "\"");
}

// "above 0 cm", "0 or more, below 0.5": the range and the unit (none for a ratio).
std::string range_in_unit(const InstrumentField& f) {
    std::string r = f.range();
    // The unit "1" marks a ratio, for which the range stands alone: "0 or more, below 0.5" rather
    // than "0 or more, below 0.5 1".
    if (!f.unit().empty() && f.unit() != "1") r += " " + std::string(f.unit());
    return r;
}

// "instrument: \"flexure_length\" must be above 0 cm".
std::string out_of_range(const InstrumentField& f) {
    return "instrument: \"" + f.name + "\" must be " + range_in_unit(f);
}

}  // namespace

std::string_view InstrumentField::unit() const {
    if (of_instrument) return of_instrument->row.unit;
    if (of_flexure) return of_flexure->row.unit;
    return "";
}

std::string_view InstrumentField::meaning() const {
    if (of_instrument) return of_instrument->row.description;
    if (of_flexure) return of_flexure->row.description;
    return flexure_flag ? flexure_flag->description : choice->description;
}

std::string InstrumentField::group() const {
    std::string g(of_instrument  ? of_instrument->row.group
                  : of_flexure   ? of_flexure->row.group
                  : flexure_flag ? flexure_flag->group
                                 : choice->group);
    std::transform(g.begin(), g.end(), g.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return g;
}

bool InstrumentField::within(double v) const {
    if (of_instrument) return of_instrument->within(v);
    if (of_flexure) return of_flexure->within(v);
    return std::isfinite(v);
}

std::string InstrumentField::range() const {
    if (of_instrument) return of_instrument->range();
    if (of_flexure) return of_flexure->range();
    return "";
}

const std::vector<InstrumentField>& instrument_fields() {
    // A local static is built on the first call, with concurrent first calls waiting for it, and
    // stays put afterwards, so references to its entries remain valid. If building throws, the
    // next call tries again.
    static const std::vector<InstrumentField> fields = make_fields();
    return fields;
}

json instrument_default(const InstrumentField& f) {
    physical::Instrument in = library_default;
    physical::CrossedFlexure fl = flexure_default;
    switch (f.kind) {
        case InstrumentKind::number:
            return number_of(f, in, fl);
        case InstrumentKind::choice:
            return f.name == "plate" ? plate_names[static_cast<std::size_t>(physical::plate_modulus(in))]
                                     : std::string_view(to_string(in.mass_shape));
        case InstrumentKind::flag:
            return fl.*(f.flexure_flag->member);
        case InstrumentKind::count:
            return fl.strips;
        case InstrumentKind::material:
            return nullptr;
    }
    return nullptr;
}

physical::Instrument read_instrument(const json& object) {
    physical::Instrument in;
    physical::CrossedFlexure fl;
    bool flexure = false;
    std::string at;  // the member being read
    try {
        Members m(object, "instrument");
        // The material first, so that a modulus or a Poisson ratio given
        // with it overrides the material's, whatever the members' order.
        const std::string material = flat_name(flexure_material.name);
        if (m.has(material)) {
            at = material;
            flexure = true;
            const std::string v = m.text(material);
            try {
                const physical::Material& found = physical::material(v);
                fl.modulus = found.modulus;
                fl.poisson = found.poisson;
            } catch (const std::invalid_argument& e) {
                throw BadRequest("instrument: \"" + material + "\": " + e.what());
            }
        }
        for (const InstrumentField& f : instrument_fields()) {
            at = f.name;
            if (f.kind == InstrumentKind::material || !m.has(f.name)) continue;
            if (f.flexure()) flexure = true;
            switch (f.kind) {
                case InstrumentKind::number: {
                    const double v = m.number(f.name);
                    if (!f.within(v)) throw BadRequest(out_of_range(f));
                    number_of(f, in, fl) = v;
                    break;
                }
                case InstrumentKind::choice: {
                    if (f.name == "plate") {
                        // A word of plate_names, or true, false (a plate, a beam)
                        // or null (by proportions) as Python says it.
                        const json& v = m.object(f.name);
                        const auto it = v.is_string()
                                            ? std::find(plate_names.begin(), plate_names.end(), v.get<std::string>())
                                            : plate_names.end();
                        if (v.is_null())
                            physical::set_plate_modulus(in, physical::PlateModulus::proportions);
                        else if (v.is_boolean())
                            physical::set_plate_modulus(
                                in, v.get<bool>() ? physical::PlateModulus::plate : physical::PlateModulus::beam);
                        else if (it != plate_names.end())
                            physical::set_plate_modulus(in,
                                                        static_cast<physical::PlateModulus>(it - plate_names.begin()));
                        else
                            throw BadRequest(
                                "instrument: \"plate\" must be \"proportions\", \"plate\" or \"beam\" "
                                "(or null, true, false)");
                        break;
                    }
                    const std::string v = m.text(f.name);
                    const auto shape = value_in(names_of(physical::MassShape{}), v);
                    if (!shape)
                        throw BadRequest("instrument: \"" + f.name + "\" must be " + std::string(f.choice->values) +
                                         ", not \"" + v + "\"");
                    in.mass_shape = *shape;
                    break;
                }
                case InstrumentKind::flag:
                    fl.*(f.flexure_flag->member) = *m.optional_flag(f.name);
                    break;
                case InstrumentKind::count:
                    try {
                        fl.strips = m.integer(f.name, fl.strips, least_flexure_strips, std::numeric_limits<int>::max());
                    } catch (const BadRequest&) {
                        throw BadRequest("instrument: \"" + f.name + "\" must be " + std::string(f.choice->values));
                    }
                    break;
                case InstrumentKind::material:
                    break;
            }
        }
        at.clear();
        m.finish();
        if (const physical::MissingPart gap = physical::missing_part(in); !gap.member.empty()) {
            at = gap.member;
            throw BadRequest("instrument: " + std::string(gap.need));
        }
        if (flexure) {
            // Each number of the flexure that has no default to stand on
            // (its rule refuses the library's 0) must be given, or come
            // from the material.
            for (const auto& p : flexure_parameters) {
                if (p.within(p.row.ref(flexure_default))) continue;
                at = flat_name(p.row.name);
                if (p.within(p.row.ref(fl))) continue;
                const bool of_material = p.row.member == &physical::CrossedFlexure::modulus;
                throw BadRequest("instrument: a crossed flexure needs \"" + at + "\" (" + range_in_unit(field(at)) +
                                 ")" + (of_material ? " or \"" + material + "\"" : std::string()));
            }
            in.flexure = fl;
        }
    } catch (const BadRequest& e) {
        // The member named as the page's form names it: instrument.<member>.
        const std::string name = !e.field.empty() ? e.field : at;
        throw BadRequest(e.what(), name.empty() ? "instrument" : "instrument." + name);
    }
    return in;
}

json instrument_members(const physical::Instrument& in, const std::string& flexure_material_name) {
    json out = json::object();
    physical::Instrument copy = in;
    physical::CrossedFlexure fl = in.flexure.value_or(flexure_default);
    for (const InstrumentField& f : instrument_fields()) {
        if (f.flexure() && !in.flexure) continue;
        switch (f.kind) {
            case InstrumentKind::number:
                out[f.name] = number_of(f, copy, fl);
                break;
            case InstrumentKind::choice:
                out[f.name] = f.name == "plate" ? plate_names[static_cast<std::size_t>(physical::plate_modulus(in))]
                                                : std::string_view(to_string(in.mass_shape));
                break;
            case InstrumentKind::flag:
                out[f.name] = fl.*(f.flexure_flag->member);
                break;
            case InstrumentKind::count:
                out[f.name] = fl.strips;
                break;
            case InstrumentKind::material:
                if (in.flexure && !flexure_material_name.empty()) out[f.name] = flexure_material_name;
                break;
        }
    }
    return out;
}

json instrument_table() {
    json fields = json::array();
    for (const InstrumentField& f : instrument_fields()) {
        json j{{"name", f.name},
               {"unit", f.unit()},
               {"group", f.group()},
               {"meaning", f.meaning()},
               {"default", instrument_default(f)}};
        switch (f.kind) {
            case InstrumentKind::number: {
                j["kind"] = "number";
                // A generic lambda, because the two row types are distinct instantiations of one
                // template. A bound that is not finite goes out as null, meaning no limit on that
                // side. "above" tells whether least itself is excluded: with least 0 and open
                // true, 0 is refused.
                const auto range = [&](const auto& p) {
                    j["rule"] = p.range();
                    j["least"] = number_or_null(p.least);
                    j["above"] = p.open;
                    j["below"] = number_or_null(p.below);
                    j["non_negative"] = p.least >= 0.0;
                };
                if (f.of_instrument)
                    range(*f.of_instrument);
                else
                    range(*f.of_flexure);
                break;
            }
            case InstrumentKind::choice:
                j["kind"] = "choice";
                j["choices"] = f.choices;
                j["rule"] = f.choice->values;
                break;
            case InstrumentKind::flag:
                j["kind"] = "flag";
                break;
            case InstrumentKind::count:
                j["kind"] = "count";
                j["rule"] = f.choice->values;
                j["least"] = least_flexure_strips;
                break;
            case InstrumentKind::material:
                j["kind"] = "material";
                j["rule"] = f.choice->values;
                break;
        }
        // Numbers have set this from their lower bound; the other kinds get true, so that each
        // entry carries the key.
        if (!j.contains("non_negative")) j["non_negative"] = true;
        fields.push_back(j);
    }
    json materials = json::array();
    // "spring" is derived, not stored: it is true for materials with a strain limit above 0.
    for (const physical::Material& m : physical::materials())
        materials.push_back({{"name", m.name},
                             {"modulus", m.modulus},
                             {"poisson", m.poisson},
                             {"density", m.density},
                             {"modulus_tc", m.modulus_tc},
                             {"expansion", m.expansion},
                             {"strain_limit", m.strain_limit},
                             {"spring", m.strain_limit > 0.0}});
    return {{"fields", fields}, {"materials", materials}};
}

}  // namespace quelvint::explore
