// quelvint: the instrument's parts that the physical model adds to a
// suspension, the spring and frame materials, and the numeric options of
// the physical model's solve.  The physical model (quelvint/physical.hpp)
// evaluates a Suspension with them; the library's model switch
// (quelvint::ModelOptions in quelvint.hpp) carries them to every design
// function.  Units as in quelvint/physical.hpp.
#pragma once

#include "quelvint/parameters.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace quelvint::physical {

// ---------------------------------------------------------------------------
// Materials.

struct Material {
    std::string_view name;
    double modulus = 0.0;       // Young's modulus E at 20 C, kp/cm^2
    double poisson = 0.0;       // Poisson ratio
    double density = 0.0;       // g/cm^3
    double modulus_tc = 0.0;    // temperature coefficient of E, (1/E) dE/dT, 1/K
    double expansion = 0.0;     // linear thermal expansion, 1/K
    double strain_limit = 0.0;  // permitted bending strain; 0: not a spring material
};

// The table (values and their sources in physical/materials.cpp): spring
// steel, stainless spring steel, constant-modulus alloy, beryllium copper,
// phosphor bronze, and the frame materials aluminium, brass, steel, invar.
std::span<const Material> materials();
// The material of that name; throws std::invalid_argument naming the known ones.
const Material& material(std::string_view name);

// ---------------------------------------------------------------------------
// The instrument's parts.  Each default leaves the part out.

enum class MassShape {
    point,     // no inertia about its own centre (besides mass_inertia)
    cylinder,  // a cylinder whose axis is parallel to the hinge axis: m*D^2/8
    sphere,    // m*D^2/10; D from mass_density when mass_diameter is 0
};
inline constexpr std::array<EnumName<MassShape>, 3> mass_shape_table = {
    {{MassShape::point, "point"}, {MassShape::cylinder, "cylinder"}, {MassShape::sphere, "sphere"}}};
constexpr const auto& names_of(MassShape) { return mass_shape_table; }
inline const char* to_string(MassShape m) { return name_in(names_of(m), m); }

// A crossed-flexure hinge of `strips` equal strips.  Unloaded its stiffness
// is strips * E*I/L with I = width*thickness^3/12, E of the strip
// (E/(1-nu^2) when Instrument::plate is set: the strips are wide), that of
// strips turned about their middles.
//
// Loaded (`loaded`), the strips cross at right angles on the hinge axis, at
// the fraction `crossing` of their length from the frame's end, their boom
// ends at +-45 degrees about the direction `orientation` (degrees counter-
// clockwise in the boom's frame, 0 pointing to the mass), the strips
// alternating between the two directions, straight and relaxed at the
// central position.  Each is then solved as an elastica clamped in the
// frame and in the boom (stretching by N L/(E A)), the boom turning and
// shifting as the strips let it under the force the hinge carries: the
// strips' torque, their stiffness and the shift of the pivot follow the
// load (docs/physical-model.md).  A strip loaded past its buckling load is
// a failure naming it.  Not loaded, the crossing and the orientation are
// not used.  strip_stiffness and loaded_stiffness are the linear
// beam-column's closed forms of the same strips (inextensible, the boom
// turning about the crossing), for comparison.
struct CrossedFlexure {
    double modulus = 0.0;    // kp/cm^2
    double poisson = 0.0;    // used when Instrument::plate is set
    double width = 0.0;      // cm, of each strip
    double length = 0.0;     // free length of each strip, cm
    double thickness = 0.0;  // cm
    int strips = 2;
    bool loaded = false;
    double crossing = 0.5;               // fraction of the length from the frame's end
    double orientation = 0.0;            // degrees, in the boom's frame
    double stiffness(bool plate) const;  // kp*cm/rad, unloaded
    // The rotational stiffness about the crossing of one strip under the
    // axial force `tension` (kp, negative: compression), kp*cm/rad: with
    // t^2 = |tension| L^2/(E I) and c the crossing,
    //   k L/(E I) = t (c^2 t^2 sinh t - c t^2 sinh t + t cosh t - sinh t) / (t sinh t - 2 cosh t + 2)
    // in tension (sinh, cosh to sin, cos in compression), 4 (3c^2 - 3c + 1)
    // unloaded (1 at the middle) and 1 - t^2/6 there to first order; NaN at
    // and past the strip's buckling load (t = 2 pi in compression).
    double strip_stiffness(bool plate, double tension) const;
    // The flexure's stiffness under the force (fx, fy) that the boom puts on
    // the hinge, kp, in the boom's frame; NaN when a strip buckles, and
    // `buckled` the direction (0: orientation + 45 degrees, 1: - 45).
    double loaded_stiffness(bool plate, double fx, double fy, int* buckled = nullptr) const;
    bool operator==(const CrossedFlexure&) const = default;
};

struct Instrument {
    // The hinge: a rotational stiffness about the hinge axis, kp*cm/rad, with
    // no torque at the central boom position; a crossed flexure adds its own.
    double hinge_stiffness = 0.0;
    std::optional<CrossedFlexure> flexure;

    // The mass's moment of inertia about its own centre, kg*cm^2, added to
    // that of its shape.
    double mass_inertia = 0.0;
    MassShape mass_shape = MassShape::point;
    double mass_diameter = 0.0;  // cm (cylinder, sphere)
    double mass_density = 0.0;   // g/cm^3 (sphere without a diameter)

    // The boom: its own weight, g; its centre of gravity in the boom's frame,
    // cm (x from the hinge through the mass, y 90 degrees counter-clockwise
    // from it; at the central position the boom's frame is the suspension's);
    // its moment of inertia about that centre, kg*cm^2.
    double boom_mass = 0.0;
    double boom_cg_x = 0.0;
    double boom_cg_y = 0.0;
    double boom_inertia = 0.0;

    // The spring's own mass: its density, g/cm^3 (0: a massless spring).
    // Its weight is a load distributed along the bending line, along gravity
    // as the mass's weight: down is -(sin ax, cos ax) in the suspension's
    // frame; its points move with the boom, which adds to the inertia.
    double spring_density = 0.0;

    // The plate stiffness of a wide strip: E/(1 - nu^2) instead of E, for
    // the spring (and the flexure strips) when `plate` is set, the beam's E
    // when not; with `plate_by_proportions` each member takes the modulus
    // its own proportions give instead (Searle's parameter b^2 k/t on its
    // total curvature k at the central position: a beam well below 1, a
    // plate well above 20, the anticlastic transition between; the
    // flexure's strips, straight there, are beams) and `plate` is not used.
    // Python's plate=None is plate_by_proportions.
    bool plate = false;
    bool plate_by_proportions = false;
    double poisson = 0.3;  // of the spring

    // The clamps' compliance: the spring bends a little inside each clamp,
    // as if it were clamp_length cm longer at each end; a rotational spring
    // of E I/clamp_length between each clamp and the spring's end (0: rigid
    // clamps).
    double clamp_length = 0.0;

    // The rod's own strains (Reissner's extensible, shearable, precurved
    // rod), each switchable: the axial strain N/(E A), A = width*thickness;
    // the shear strain V/(k G A), k = 5/6, G = E/(2 (1 + poisson)); the
    // curved bar's strain of its centroid, thickness^2/12 * k0 * (the change
    // of curvature), with its reciprocal, the change of curvature
    // k0 N/(E A) under the axial force (k0 the unloaded curvature).
    bool rod_axial = false;
    bool rod_shear = false;
    bool rod_curved = false;

    // The permitted bending strain of the spring (the legacy 1/280).
    double strain_limit = 1.0 / strain_reciprocal;

    // Local acceleration of gravity, cm/s^2 (the legacy model's 981).
    double gravity = quelvint::gravity;

    bool operator==(const Instrument&) const = default;
};

// The plate switch as one of three settings (Python's None, True, False).
enum class PlateModulus {
    proportions,  // each member by its own proportions (plate_by_proportions)
    plate,        // E/(1 - nu^2) for the spring and the strips
    beam,         // E
};
inline PlateModulus plate_modulus(const Instrument& in) {
    return in.plate_by_proportions ? PlateModulus::proportions : in.plate ? PlateModulus::plate : PlateModulus::beam;
}
inline void set_plate_modulus(Instrument& in, PlateModulus p) {
    in.plate_by_proportions = p == PlateModulus::proportions;
    in.plate = p == PlateModulus::plate;
}

// A part of the instrument given without what it needs: the member to give
// (empty when nothing is missing) and the part's need, in words.  A
// cylindrical mass needs its diameter, a spherical one its diameter or its
// density.
struct MissingPart {
    std::string_view member;
    std::string_view need;
};
inline MissingPart missing_part(const Instrument& in) {
    if (in.mass_shape == MassShape::cylinder && !(in.mass_diameter > 0.0))
        return {"mass_diameter", "a cylinder needs \"mass_diameter\""};
    if (in.mass_shape == MassShape::sphere && !(in.mass_diameter > 0.0) && !(in.mass_density > 0.0))
        return {"mass_diameter", "a sphere needs \"mass_diameter\" or \"mass_density\""};
    return {};
}

// Whether the mass's body, a cylinder or a sphere of the diameter given,
// reaches through the hinge: its centre, `arm` cm from the hinge, nearer
// than its radius.  No such instrument can be built.
inline bool body_through_hinge(const Instrument& in, double arm) {
    return in.mass_shape != MassShape::point && in.mass_diameter / 2.0 > (arm < 0.0 ? -arm : arm);
}

// The spring made of `m`: the modulus into s.em, and its Poisson ratio and
// strain limit into the instrument; with weigh_spring its density too.
void use_material(const Material& m, Suspension& s, Instrument& in, bool weigh_spring = false);

// ---------------------------------------------------------------------------
// Numeric options.

struct Options {
    // The bending line is integrated in `steps` equal steps, each by the
    // modified midpoint rule at 2, 4, ..., 2*levels substeps extrapolated to
    // zero step (order 2*levels).  The error estimate compares with the same
    // scheme at steps/2.
    int steps = 8;
    int levels = 6;
    bool error_estimate = true;
    // With the error estimate on, the steps are doubled (up to max_steps)
    // while the integration's estimated error of the balanced weight, which
    // no cancellation hides, exceeds `tolerance` of it.
    double tolerance = 1e-12;
    int max_steps = 128;
    int max_newton = 150;  // accepted steps of one clamp-load solve
};

}  // namespace quelvint::physical
