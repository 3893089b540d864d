// The instrument's parts as the explorer's requests give them: one table
// of the members of a request's "instrument" object (name, unit, meaning,
// default), which both reads a request and is served to the page
// (/api/instrument) to build its form.  Each member is a field of
// physical::Instrument, or of its crossed flexure; the defaults are the
// library's, so an instrument with every member left out is the legacy
// suspension in its continuum limit.
#pragma once

#include "explore/json_io.hpp"

#include "quelvint/physical.hpp"

#include <string_view>

namespace quelvint::explore {

enum class InstrumentKind {
    number,    // a finite number
    choice,    // one of `choices` (space-separated)
    flag,      // true or false
    material,  // the name of a material of physical::materials()
    count,     // a whole number of at least 1
};

struct InstrumentField {
    std::string_view name;
    std::string_view unit;   // "" for a choice, a flag or a material
    std::string_view group;  // hinge, mass, boom, spring, site
    std::string_view meaning;
    InstrumentKind kind = InstrumentKind::number;
    std::string_view choices;  // for a choice
    bool non_negative = true;  // a number below 0 is refused (the boom's centre of gravity may be anywhere)
};

// The members in the order the page shows them.  A flexure is there when
// any flexure_ member is given; it then needs flexure_material,
// flexure_width, flexure_length and flexure_thickness.
constexpr InstrumentField number_field(std::string_view name, std::string_view unit, std::string_view group,
                                       std::string_view meaning, bool non_negative = true) {
    return {name, unit, group, meaning, InstrumentKind::number, "", non_negative};
}
constexpr InstrumentField other_field(std::string_view name, InstrumentKind kind, std::string_view group,
                                      std::string_view meaning, std::string_view choices = "") {
    return {name, "", group, meaning, kind, choices, true};
}

inline constexpr InstrumentField instrument_fields[] = {
    number_field("hinge_stiffness", "kp*cm/rad", "hinge", "rotational stiffness of the hinge about its axis"),
    other_field("flexure_material", InstrumentKind::material, "hinge", "material of the crossed flexure's strips"),
    number_field("flexure_width", "cm", "hinge", "width of each strip of the crossed flexure"),
    number_field("flexure_length", "cm", "hinge", "free length of each strip"),
    number_field("flexure_thickness", "cm", "hinge", "thickness of each strip"),
    other_field("flexure_strips", InstrumentKind::count, "hinge", "number of strips crossing at their middles"),
    other_field("mass_shape", InstrumentKind::choice, "mass", "body of the mass: its inertia about its own centre",
                "point cylinder sphere"),
    number_field("mass_diameter", "cm", "mass", "diameter of the cylinder or the sphere"),
    number_field("mass_density", "g/cm^3", "mass", "density of a sphere given without a diameter"),
    number_field("mass_inertia", "kg*cm^2", "mass",
                 "moment of inertia of the mass about its centre, beside its shape's"),
    number_field("boom_mass", "g", "boom", "the boom's own weight"),
    number_field("boom_cg_x", "cm", "boom", "the boom's centre of gravity, from the hinge along the boom", false),
    number_field("boom_cg_y", "cm", "boom", "the boom's centre of gravity, 90 degrees counter-clockwise from the boom",
                 false),
    number_field("boom_inertia", "kg*cm^2", "boom", "the boom's moment of inertia about its centre of gravity"),
    number_field("spring_density", "g/cm^3", "spring", "density of the spring: its own weight (0: massless)"),
    other_field("plate", InstrumentKind::flag, "spring",
                "plate stiffness E/(1-nu^2) of a wide strip, for the spring and the flexure"),
    number_field("poisson", "", "spring", "Poisson ratio of the spring"),
    number_field("strain_limit", "", "spring", "permitted bending strain of the spring"),
    number_field("gravity", "cm/s^2", "site", "local acceleration of gravity"),
};

// The instrument of a request's "instrument" object, strictly: unknown
// members, wrong types and values out of range refused with the member
// named ("instrument.flexure_width").
physical::Instrument read_instrument(const json& object);

// The table for the page, with the library's defaults and the materials.
json instrument_table();

// A default of the table's member, as JSON.
json instrument_default(const InstrumentField& f);

}  // namespace quelvint::explore
