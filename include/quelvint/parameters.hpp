// quelvint: the parameters of a suspension, written once.
//
// Every part that names a parameter (the leaf.in reader and writer, the
// design files, the JSON and CSV records, the Python keywords and their
// docstrings, the explorer's form, the sensitivities, the warnings about a
// spring that cannot exist) takes it from the table below: its name, unit,
// meaning, the rule its value must keep, its place on a leaf.in line and the
// kind of step a central difference takes in it.
//
// A table is a std::array of Parameter<Owner>, each row reaching its value
// through a pointer to a member of Owner.  The suspension's table is
// suspension_parameters; a further part of a model (a hinge, a body) gets a
// struct of its own and a table of its own of the same kind, and every
// consumer that walks a table serves it as well.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quelvint {

// The members of an enum, each with its name, written once beside the
// enum: to_string gives the name, the serialiser writes and reads it, and
// Python's enum of the same name has it as a member.  names_of(E) (found by
// argument-dependent lookup) is the table of E.
template <class E>
struct EnumName {
    E value;
    const char* name;
    const char* text = "";  // a phrase for people, where the name is not enough
};
// The name of v in `table`, "?" for a value it does not hold.
template <class E, std::size_t N>
constexpr const char* name_in(const std::array<EnumName<E>, N>& table, E v) {
    for (const EnumName<E>& n : table)
        if (n.value == v) return n.name;
    return "?";
}
// The members of `table`, in its order.
template <class E, std::size_t N>
constexpr std::array<E, N> values_of(const std::array<EnumName<E>, N>& table) {
    std::array<E, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = table[i].value;
    return out;
}
// The phrase of v in `table` (its name where it has none).
template <class E, std::size_t N>
constexpr const char* text_in(const std::array<EnumName<E>, N>& table, E v) {
    for (const EnumName<E>& n : table)
        if (n.value == v) return *n.text != '\0' ? n.text : n.name;
    return "?";
}
// The member that `table` names `name`, or none.
template <class E, std::size_t N>
constexpr std::optional<E> value_in(const std::array<EnumName<E>, N>& table, std::string_view name) {
    for (const EnumName<E>& n : table)
        if (name == n.name) return n.value;
    return std::nullopt;
}

// One suspension: the fifteen values of a line of leaf.in, in its units, and
// the distance of the mass from the hinge.  What each is: see
// suspension_parameters.
struct Suspension {
    double xu = 0.0;
    double yu = 0.0;
    double wu = 0.0;
    double xo = 0.0;
    double yo = 0.0;
    double wo = 0.0;
    double fl = 0.0;
    double ax = 0.0;
    double fk = 0.0;
    double wi = 0.0;
    double th = 0.0;
    double em = 0.0;
    double xki = 0.0;
    double yki = 0.0;
    double di = 0.0;
    double mass_arm = 5.0;

    bool operator==(const Suspension&) const = default;
};

// The legacy model's constants, which the instrument's defaults
// (quelvint/instrument.hpp) take over.
// The permitted bending strain is 1/strain_reciprocal.
inline constexpr double strain_reciprocal = 280.0;

// The acceleration of gravity that the frequency evaluation uses, cm/s^2.
inline constexpr double gravity = 981.0;

// The rule a value must keep besides being finite.
enum class Constraint {
    any,       // any finite value
    positive,  // a size: zero or below describes nothing that can be built
};
inline constexpr std::array<EnumName<Constraint>, 2> constraint_names = {
    {{Constraint::any, "any", "any finite value"}, {Constraint::positive, "positive", "finite and above 0"}}};
constexpr const auto& names_of(Constraint) { return constraint_names; }
inline const char* to_string(Constraint c) { return name_in(names_of(c), c); }

// The step of a central difference in the parameter (see sensitivities()).
enum class StepKind {
    none,      // not differentiated
    length,    // length_step, cm
    angle,     // angle_step, degrees
    relative,  // relative_step times the value
};
inline constexpr std::array<EnumName<StepKind>, 4> step_kind_names = {{{StepKind::none, "none"},
                                                                       {StepKind::length, "length"},
                                                                       {StepKind::angle, "angle"},
                                                                       {StepKind::relative, "relative"}}};
constexpr const auto& names_of(StepKind) { return step_kind_names; }
inline const char* to_string(StepKind k) { return name_in(names_of(k), k); }

// The fields of a leaf.in line after the option digit: five columns each,
// the first starting at column 3.
inline constexpr int leaf_fields = 15;
inline constexpr int no_leaf_field = -1;
inline constexpr int leaf_first_column(int leaf_field) { return 3 + 5 * leaf_field; }

template <class Owner>
struct Parameter {
    std::string_view name;         // the key everywhere: C++, leaf.in's help, TOML, JSON, CSV, Python, the page
    std::string_view unit;         // "cm", "degrees", "kp", "kp*cm", "kp/cm^2"
    std::string_view description;  // what it is, a phrase without its unit
    // For messages: the quantity and, where it is a part's, that part
    // ("thickness", "spring": "the thickness of the spring").
    std::string_view quantity;
    std::string_view of;
    Constraint constraint = Constraint::any;
    int leaf_field = no_leaf_field;  // its place among the fifteen fields of a leaf.in line, from 0
    StepKind step = StepKind::none;
    int sensitivity = -1;            // its place in the list of sensitivities(), from 0; -1 when it has none
    std::optional<double> fallback;  // the value when not given; none: it must be given
    std::string_view group;          // the part of the instrument it belongs to, for forms
    double Owner::*member = nullptr;

    double& ref(Owner& o) const { return o.*member; }
    const double& ref(const Owner& o) const { return o.*member; }
    bool positive() const { return constraint == Constraint::positive; }
    bool required() const { return !fallback.has_value(); }
    // Whether `v` keeps the rule (finite, and above zero where it must be).
    bool admits(double v) const { return std::isfinite(v) && (!positive() || v > 0.0); }
    // "the thickness of the spring", "the elastic modulus".
    std::string noun() const {
        std::string n = "the " + std::string(quantity);
        if (!of.empty()) n += " of the " + std::string(of);
        return n;
    }
};

using SuspensionParameter = Parameter<Suspension>;

// The suspension's sixteen parameters: the fifteen of a leaf.in line in its
// order, then the mass arm (which a line cannot hold: the legacy program
// fixes it at 5 cm).
inline constexpr std::array<SuspensionParameter, 16> suspension_parameters = {{
    {"xu", "cm", "x of the first clamp (fixed to the frame)", "first clamp, x", "", Constraint::any, 0,
     StepKind::length, 0, std::nullopt, "Frame clamp", &Suspension::xu},
    {"yu", "cm", "y of the first clamp", "first clamp, y", "", Constraint::any, 1, StepKind::length, 1, std::nullopt,
     "Frame clamp", &Suspension::yu},
    {"wu", "degrees", "angle of the spring at the first clamp, counter-clockwise from the x axis",
     "angle of the spring at the first clamp", "", Constraint::any, 2, StepKind::angle, 2, std::nullopt, "Frame clamp",
     &Suspension::wu},
    {"xo", "cm", "x of the second clamp at the central boom position (turns with the boom)", "second clamp, x", "",
     Constraint::any, 3, StepKind::length, 3, std::nullopt, "Boom clamp", &Suspension::xo},
    {"yo", "cm", "y of the second clamp", "second clamp, y", "", Constraint::any, 4, StepKind::length, 4, std::nullopt,
     "Boom clamp", &Suspension::yo},
    {"wo", "degrees", "angle of the spring at the second clamp", "angle of the spring at the second clamp", "",
     Constraint::any, 5, StepKind::angle, 5, std::nullopt, "Boom clamp", &Suspension::wo},
    {"fl", "cm", "length of the spring", "length", "spring", Constraint::positive, 6, StepKind::length, 6, std::nullopt,
     "Spring", &Suspension::fl},
    {"ax", "degrees", "axis of sensitivity against the vertical", "axis of sensitivity against the vertical", "",
     Constraint::any, 7, StepKind::angle, 7, std::nullopt, "Mass and axis", &Suspension::ax},
    {"fk", "degrees", "unloaded curvature: end-to-end turning without load", "unloaded curvature", "", Constraint::any,
     8, StepKind::angle, 11, std::nullopt, "Spring", &Suspension::fk},
    {"wi", "cm", "width of the spring", "width", "spring", Constraint::positive, 9, StepKind::none, -1, std::nullopt,
     "Spring", &Suspension::wi},
    {"th", "cm", "thickness of the spring", "thickness", "spring", Constraint::positive, 10, StepKind::relative, 8,
     std::nullopt, "Spring", &Suspension::th},
    {"em", "kp/cm^2", "elastic modulus", "elastic modulus", "", Constraint::positive, 11, StepKind::relative, 9,
     std::nullopt, "Spring", &Suspension::em},
    {"xki", "kp", "estimated clamp force, x (the solves start from it)", "estimated clamp force, x", "",
     Constraint::any, 12, StepKind::none, -1, std::nullopt, "Load estimates", &Suspension::xki},
    {"yki", "kp", "estimated clamp force, y", "estimated clamp force, y", "", Constraint::any, 13, StepKind::none, -1,
     std::nullopt, "Load estimates", &Suspension::yki},
    {"di", "kp*cm", "estimated clamp moment", "estimated clamp moment", "", Constraint::any, 14, StepKind::none, -1,
     std::nullopt, "Load estimates", &Suspension::di},
    {"mass_arm", "cm", "distance of the mass from the hinge", "distance of the mass from the hinge", "",
     Constraint::positive, no_leaf_field, StepKind::length, 10, 5.0, "Mass and axis", &Suspension::mass_arm},
}};

// The row of `name` in a table, or nullptr.
template <class Owner, std::size_t N>
constexpr const Parameter<Owner>* find_parameter(const std::array<Parameter<Owner>, N>& table, std::string_view name) {
    for (const Parameter<Owner>& p : table)
        if (p.name == name) return &p;
    return nullptr;
}
constexpr const SuspensionParameter* find_parameter(std::string_view name) {
    return find_parameter(suspension_parameters, name);
}

// The row of the leaf.in field at `leaf_field` (0 ... 14), or nullptr.
constexpr const SuspensionParameter* leaf_parameter(int leaf_field) {
    for (const SuspensionParameter& p : suspension_parameters)
        if (p.leaf_field == leaf_field && p.leaf_field != no_leaf_field) return &p;
    return nullptr;
}

namespace detail {
// Found by value, not through a pointer: a compiler checking pointers for
// null (a sanitizer's build) cannot fold such a check into a constant.
constexpr std::string_view leaf_name(int leaf_field) {
    for (const SuspensionParameter& p : suspension_parameters)
        if (p.leaf_field == leaf_field) return p.name;
    return {};
}
template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> leaf_names(std::index_sequence<I...>) {
    return {leaf_name(static_cast<int>(I))...};
}
template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> all_names(std::index_sequence<I...>) {
    return {suspension_parameters[I].name...};
}
}  // namespace detail

// The names of the fifteen fields in the order of a leaf.in line, and of all
// sixteen parameters (the mass arm last).
inline constexpr std::array<std::string_view, leaf_fields> field_names =
    detail::leaf_names(std::make_index_sequence<leaf_fields>{});
inline constexpr std::array<std::string_view, suspension_parameters.size()> parameter_names =
    detail::all_names(std::make_index_sequence<suspension_parameters.size()>{});

// The parameters sensitivities() differentiates, in the order it lists them.
inline constexpr std::size_t sensitivity_count = [] {
    std::size_t n = 0;
    for (const SuspensionParameter& p : suspension_parameters) n += p.sensitivity >= 0 ? 1 : 0;
    return n;
}();
inline constexpr std::array<const SuspensionParameter*, sensitivity_count> sensitivity_parameters = [] {
    std::array<const SuspensionParameter*, sensitivity_count> out{};
    for (const SuspensionParameter& p : suspension_parameters)
        if (p.sensitivity >= 0) out[static_cast<std::size_t>(p.sensitivity)] = &p;
    return out;
}();

// Access to a parameter of a suspension by its name; nullptr for an unknown
// name.  Every one of the sixteen, "mass_arm" included.
inline double* field(Suspension& s, std::string_view name) {
    const SuspensionParameter* p = find_parameter(name);
    return p ? &p->ref(s) : nullptr;
}
inline const double* field(const Suspension& s, std::string_view name) {
    const SuspensionParameter* p = find_parameter(name);
    return p ? &p->ref(s) : nullptr;
}

namespace detail {
// The table is whole: one row for each leaf.in field, one for each place of
// the sensitivities, each differentiated parameter with a step.  (Rows are
// counted rather than pointers compared with null, which a sanitizer's
// build cannot fold into a constant.)
constexpr bool table_is_whole() {
    for (int k = 0; k < leaf_fields; ++k) {
        int rows = 0;
        for (const SuspensionParameter& p : suspension_parameters) rows += p.leaf_field == k ? 1 : 0;
        if (rows != 1) return false;
    }
    for (std::size_t k = 0; k < sensitivity_count; ++k) {
        int rows = 0;
        for (const SuspensionParameter& p : suspension_parameters)
            rows += p.sensitivity == static_cast<int>(k) && p.step != StepKind::none ? 1 : 0;
        if (rows != 1) return false;
    }
    return true;
}
static_assert(table_is_whole());
}  // namespace detail

}  // namespace quelvint
