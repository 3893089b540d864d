// quelvint: the parts of the physical model's instrument, written once.
//
// physical::Instrument and physical::CrossedFlexure described as rows of the
// kind parameters.hpp's Parameter<Owner> rows are: each field's name, unit,
// meaning and the part it belongs to, and the least value it may take.
// Whatever names an instrument field (the Python keywords and their
// docstrings, a form, a record) takes it from here.  The fields that are not
// numbers (the flexure itself, the mass's shape, the plate switch, the
// flexure's strip count) are rows of instrument_choices.
#pragma once

#include <quelvint/parameters.hpp>
#include <quelvint/physical.hpp>

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace quelvint {

// A numeric field of a part of the instrument: the row, and the least value
// it may take (above `least` when `open`, else at least `least`); and the
// value it stays below (`below`: a Poisson ratio below 0.5, where the plate
// stiffness E/(1 - nu^2) of an isotropic material ends).
template <class Owner>
struct InstrumentParameter {
    Parameter<Owner> row;
    double least = -std::numeric_limits<double>::infinity();
    bool open = false;
    double below = std::numeric_limits<double>::infinity();
    // Whether `v` is finite and keeps the least value.
    bool admits(double v) const { return std::isfinite(v) && (open ? v > least : v >= least); }
    // "0 or more", "above 0", "" (any finite value).
    std::string_view rule() const {
        if (least == -std::numeric_limits<double>::infinity()) return "";
        return open ? "above 0" : "0 or more";
    }
    // Whether `v` keeps the least value and stays below `below`.
    bool within(double v) const { return admits(v) && v < below; }
    // The whole range: rule(), and "below 0.5" where there is an upper end.
    std::string range() const {
        std::string r(rule());
        if (below != std::numeric_limits<double>::infinity()) {
            std::string b = std::to_string(below);
            b.erase(b.find_last_not_of('0') + 1);
            if (b.back() == '.') b.pop_back();
            r += (r.empty() ? "below " : ", below ") + b;
        }
        return r;
    }
};

namespace instrument_detail {
using In = physical::Instrument;
using Fx = physical::CrossedFlexure;
template <class O>
constexpr Parameter<O> row(std::string_view name, std::string_view unit, std::string_view description,
                           std::string_view group, double O::*member) {
    return Parameter<O>{name,          unit,           description, description, "",    Constraint::any,
                        no_leaf_field, StepKind::none, -1,          0.0,         group, member};
}
}  // namespace instrument_detail

// The instrument's numeric fields, in the order of physical::Instrument.
// The value when not given is the field's default in physical::Instrument
// (each default leaves its part out); `fallback` is 0 only to say that none
// is required.
inline constexpr std::array<InstrumentParameter<physical::Instrument>, 13> instrument_parameters = {{
    {instrument_detail::row<physical::Instrument>(
        "hinge_stiffness", "kp*cm/rad",
        "rotational stiffness of the hinge about its axis, no torque at the central boom position", "Hinge",
        &physical::Instrument::hinge_stiffness)},
    {instrument_detail::row<physical::Instrument>("mass_inertia", "kg*cm^2",
                                                  "moment of inertia of the mass about its own centre, added to "
                                                  "that of its shape",
                                                  "Mass", &physical::Instrument::mass_inertia),
     0.0},
    {instrument_detail::row<physical::Instrument>("mass_diameter", "cm", "diameter of the mass (cylinder, sphere)",
                                                  "Mass", &physical::Instrument::mass_diameter),
     0.0},
    {instrument_detail::row<physical::Instrument>("mass_density", "g/cm^3",
                                                  "density of the mass (a sphere without a diameter)", "Mass",
                                                  &physical::Instrument::mass_density),
     0.0},
    {instrument_detail::row<physical::Instrument>("boom_mass", "g", "weight of the boom itself", "Boom",
                                                  &physical::Instrument::boom_mass),
     0.0},
    {instrument_detail::row<physical::Instrument>("boom_cg_x", "cm",
                                                  "centre of gravity of the boom, x in the boom's frame (from the "
                                                  "hinge through the mass)",
                                                  "Boom", &physical::Instrument::boom_cg_x)},
    {instrument_detail::row<physical::Instrument>("boom_cg_y", "cm",
                                                  "centre of gravity of the boom, y in the boom's frame (90 "
                                                  "degrees counter-clockwise from x)",
                                                  "Boom", &physical::Instrument::boom_cg_y)},
    {instrument_detail::row<physical::Instrument>("boom_inertia", "kg*cm^2",
                                                  "moment of inertia of the boom about its centre of gravity", "Boom",
                                                  &physical::Instrument::boom_inertia),
     0.0},
    {instrument_detail::row<physical::Instrument>("spring_density", "g/cm^3",
                                                  "density of the spring: its own weight and inertia (0: a "
                                                  "massless spring)",
                                                  "Spring", &physical::Instrument::spring_density),
     0.0},
    {instrument_detail::row<physical::Instrument>("poisson", "1",
                                                  "Poisson ratio of the spring (used when plate is set)", "Spring",
                                                  &physical::Instrument::poisson),
     0.0, false, 0.5},
    {instrument_detail::row<physical::Instrument>("clamp_length", "cm",
                                                  "compliance of each clamp: the spring bends inside it as if it "
                                                  "were this much longer at each end, a rotational spring "
                                                  "E*I/clamp_length (0: rigid clamps)",
                                                  "Spring", &physical::Instrument::clamp_length),
     0.0},
    {instrument_detail::row<physical::Instrument>("strain_limit", "1", "permitted bending strain of the spring",
                                                  "Spring", &physical::Instrument::strain_limit),
     0.0, true},
    {instrument_detail::row<physical::Instrument>("gravity", "cm/s^2", "local acceleration of gravity", "Site",
                                                  &physical::Instrument::gravity),
     0.0, true},
}};

// The crossed flexure's numeric fields (its strip count is a choice below,
// its switches are flexure_flags).
inline constexpr std::array<InstrumentParameter<physical::CrossedFlexure>, 7> flexure_parameters = {{
    {instrument_detail::row<physical::CrossedFlexure>("modulus", "kp/cm^2", "elastic modulus of the strips", "Hinge",
                                                      &physical::CrossedFlexure::modulus),
     0.0, true},
    {instrument_detail::row<physical::CrossedFlexure>("poisson", "1",
                                                      "Poisson ratio of the strips (used when plate is set)", "Hinge",
                                                      &physical::CrossedFlexure::poisson),
     0.0, false, 0.5},
    {instrument_detail::row<physical::CrossedFlexure>("width", "cm", "width of each strip", "Hinge",
                                                      &physical::CrossedFlexure::width),
     0.0, true},
    {instrument_detail::row<physical::CrossedFlexure>("length", "cm", "free length of each strip", "Hinge",
                                                      &physical::CrossedFlexure::length),
     0.0, true},
    {instrument_detail::row<physical::CrossedFlexure>("thickness", "cm", "thickness of each strip", "Hinge",
                                                      &physical::CrossedFlexure::thickness),
     0.0, true},
    {instrument_detail::row<physical::CrossedFlexure>("crossing", "1",
                                                      "fraction of each strip's length from its frame end at which "
                                                      "the strips cross (on the hinge axis; used when loaded)",
                                                      "Hinge", &physical::CrossedFlexure::crossing),
     0.0, true, 1.0},
    {instrument_detail::row<physical::CrossedFlexure>("orientation", "degrees",
                                                      "direction of the strips' boom ends, at +-45 degrees about it, "
                                                      "counter-clockwise from the boom's direction to the mass (used "
                                                      "when loaded)",
                                                      "Hinge", &physical::CrossedFlexure::orientation)},
}};

// A switch of a part (True or False): its name, meaning and group, and its
// member.
template <class Owner>
struct FlagOf {
    std::string_view name;
    std::string_view description;
    std::string_view group;
    bool Owner::*member;
};

// The crossed flexure's switches, members of physical::CrossedFlexure.
using FlexureFlag = FlagOf<physical::CrossedFlexure>;
inline constexpr std::array<FlexureFlag, 1> flexure_flags = {{
    {"loaded",
     "the strips solved as elastica under the force the hinge carries (their stiffness, torque and the "
     "pivot's shift under load); False: the unloaded stiffness strips*E*I/L",
     "Hinge", &physical::CrossedFlexure::loaded},
}};

// The fields that are not numbers.
struct InstrumentChoice {
    std::string_view name;
    std::string_view values;  // what it takes
    std::string_view description;
    std::string_view group;
};
inline constexpr std::array<InstrumentChoice, 3> instrument_choices = {{
    {"flexure", "a CrossedFlexure or None", "a crossed-flexure hinge; its stiffness adds to hinge_stiffness", "Hinge"},
    {"mass_shape", "\"point\", \"cylinder\" or \"sphere\"",
     "shape of the mass: its inertia about its centre, m*D^2/8 for a cylinder whose axis is parallel to the "
     "hinge, m*D^2/10 for a sphere",
     "Mass"},
    {"plate", "None, True or False",
     "the plate modulus: None each member (the spring, the strips) by its own proportions (Searle's parameter "
     "b^2 k/t on its curvature at the central position: a beam, E, well below 1, a plate, E/(1 - nu^2), well "
     "above 20); True E/(1 - nu^2) for all; False E for all",
     "Spring"},
}};
// The instrument's switches besides `plate` (True or False, each off by
// default): the rod's own strains, members of physical::Instrument.
using InstrumentFlag = FlagOf<physical::Instrument>;
inline constexpr std::array<InstrumentFlag, 3> instrument_flags = {{
    {"rod_axial", "the spring's axial strain N/(E*A), A = width*thickness (an extensible rod)", "Spring",
     &physical::Instrument::rod_axial},
    {"rod_shear", "the spring's shear strain V/(k*G*A), k = 5/6, G = E/(2*(1 + poisson)) (a shearable rod)", "Spring",
     &physical::Instrument::rod_shear},
    {"rod_curved",
     "the curved bar's strain of the spring's centroid, thickness^2/12 * k0 * (its change of curvature), and "
     "the change of curvature k0*N/(E*A) it brings (k0 the unloaded curvature)",
     "Spring", &physical::Instrument::rod_curved},
}};
inline constexpr std::string_view flag_values = "True or False";

inline constexpr InstrumentChoice flexure_strips = {"strips", "an integer, 1 or more (2 or more when loaded)",
                                                    "number of equal strips, alternating between the two directions",
                                                    "Hinge"};

// The names of the plate switch's settings, in the order of
// physical::PlateModulus (a design file's and a request's words for
// Python's None, True and False).
inline constexpr std::array<std::string_view, 3> plate_names = {"proportions", "plate", "beam"};

// The names of the mass shapes, in the order of physical::MassShape: its
// table's (physical::names_of), as a list of words for forms and messages.
inline constexpr std::array<std::string_view, 3> mass_shape_names = [] {
    std::array<std::string_view, 3> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = physical::mass_shape_table[i].name;
    return out;
}();

// The least strip count of a crossed flexure (flexure_strips says it in words).
inline constexpr int least_flexure_strips = 1;

// The crossed flexure's material: the name of one of physical::materials(),
// which sets its modulus and poisson (an explicit modulus or poisson given
// with it overrides the material's).
inline constexpr InstrumentChoice flexure_material = {
    "material", "the name of a material of the table of materials",
    "material of the strips: sets their modulus and Poisson ratio (a modulus or a Poisson ratio given with it "
    "overrides the material's)",
    "Hinge"};

// The parts the groups of the rows name, in the order a form shows them.
inline constexpr std::array<std::string_view, 5> instrument_groups = {"Hinge", "Mass", "Boom", "Spring", "Site"};

// Where the fields of the instrument and of its flexure stand side by side
// in one flat record (a request of the explorer, a form), the flexure's
// are named with this prefix: "flexure_width", "flexure_material",
// "flexure_strips".
inline constexpr std::string_view flexure_prefix = "flexure_";

}  // namespace quelvint
