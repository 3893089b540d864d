// The instrument's parts as the explorer's requests give them: the members
// of a request's "instrument" object, which both read a request and are
// served to the page (/api/instrument) to build its form.  Each member is a
// row of include/quelvint/instrument_parameters.hpp, whose name, unit,
// meaning, part and range it takes from there: the instrument's own fields
// by their names, the crossed flexure's with the prefix "flexure_"
// (flexure_width, flexure_material, flexure_strips).  The defaults are the
// library's, so an instrument with every member left out is the legacy
// suspension in its continuum limit.
#pragma once

#include "explore/json_io.hpp"

#include <quelvint/instrument_parameters.hpp>
#include <quelvint/physical.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quelvint::explore {

enum class InstrumentKind {
    number,    // a finite number within its row's range
    choice,    // one of `choices` (the mass's shape; the plate switch, which takes true, false, null too)
    flag,      // true or false (a switch of the flexure)
    material,  // the name of a material of physical::materials()
    count,     // a whole number of at least least_flexure_strips
};

// A member of the request's "instrument" object: its name there, its kind,
// and the header's row it stands for (one of the three pointers).
struct InstrumentField {
    std::string name;
    InstrumentKind kind = InstrumentKind::number;
    const InstrumentParameter<physical::Instrument>* of_instrument = nullptr;
    const InstrumentParameter<physical::CrossedFlexure>* of_flexure = nullptr;
    const InstrumentChoice* choice = nullptr;   // for a choice, a flag, a material, a count
    const FlexureFlag* flexure_flag = nullptr;  // for a flag of the flexure (its `choice` is null)
    std::vector<std::string_view> choices;      // for a choice

    bool flexure() const { return name.starts_with(flexure_prefix); }
    std::string_view unit() const;     // "" for what is not a number
    std::string_view meaning() const;  // the row's description
    std::string group() const;         // the row's part, in small letters: "hinge", "mass", ...
    // For a number: whether `v` keeps the row's range, and the range in words.
    bool within(double v) const;
    std::string range() const;
};

// The members in the order the page shows them: the parts in the order of
// instrument_groups, and within each the instrument's numbers, then its
// choices (the crossed flexure in its members: its material, its numbers,
// its strip count).  A flexure is there when any flexure_ member is given;
// it then needs flexure_width, flexure_length, flexure_thickness and
// flexure_material or flexure_modulus.  Throws std::logic_error, naming
// it, for a choice of the header the explorer does not know how to read.
const std::vector<InstrumentField>& instrument_fields();

// The instrument of a request's "instrument" object, strictly: unknown
// members, wrong types and values out of range refused with the member
// named ("instrument.flexure_width").
physical::Instrument read_instrument(const json& object);

// The members that read_instrument reads back as `in`: every numeric
// member, the shape and the plate switch, and with a flexure its members
// (its material too when it is named: the modulus and Poisson ratio given
// beside it win, so the strips read back as they are).
json instrument_members(const physical::Instrument& in, const std::string& flexure_material = {});

// The table for the page, with the library's defaults and the materials.
json instrument_table();

// A default of the table's member, as JSON (null for the flexure's
// material, which has none).
json instrument_default(const InstrumentField& f);

}  // namespace quelvint::explore
