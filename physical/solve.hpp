// The suspension of one evaluation in the physical model's terms, the
// clamp-load solve at a boom angle, and the Taylor coefficients of the
// spring's torque and potential along the boom angle.
#pragma once

#include "physical/elastica.hpp"

#include <quelvint/physical.hpp>

#include <array>
#include <string>

namespace quelvint::physical::detail {

// Everything dimensional the evaluation needs, after the instrument's parts
// and a temperature offset are applied.
struct Model {
    double xu = 0, yu = 0;     // first clamp, cm
    double xo = 0, yo = 0;     // second clamp at the central position, cm
    double wo = 0;             // its angle, rad
    double L = 0;              // spring length, cm
    double EI = 0;             // kp*cm^2
    double th = 0;             // cm
    double ax = 0;             // rad
    double arm = 0;            // cm
    double spring_weight = 0;  // kp
    double spring_mass = 0;    // kg
    double boom_weight = 0;    // kp
    double cgx = 0, cgy = 0;   // cm, boom frame
    double hinge = 0;          // kp*cm/rad (the flexure's unloaded)
    // The loaded flexure, when its stiffness follows the hinge's force (the
    // instrument's, which outlives the model).
    const CrossedFlexure* loaded = nullptr;
    double fixed_inertia = 0;  // kg*cm^2: the boom's about the hinge and the mass's given own
    elastica::Line line;
    double start[3] = {0, 0, 0};  // the scaled load estimate
    std::string invalid;          // why the model is not a spring, or empty
};

Model make_model(const Suspension& s, const Instrument& in, const Thermal* t = nullptr, double dT = 0.0);

// The solved spring at one boom angle: the scaled load, its Jacobian, and
// the spring's torque on the boom and its potential (elastic energy and own
// weight) with their derivatives along the boom angle, dimensional.
struct Local {
    bool ok = false;
    std::string message;
    std::array<double, 3> p{};     // scaled load
    std::array<double, 3> p1{};    // d p / d angle
    std::array<double, 3> p2{};    // second Taylor coefficient
    double tau[4] = {0, 0, 0, 0};  // torque of the spring on the boom and its derivatives, kp*cm/rad^k
    double U[4] = {0, 0, 0, 0};    // potential of the spring and its derivatives (U[3] NaN: not computed)
    double residual = 0;
    int iterations = 0;
    int integrations = 0;
    // The line's stability with the boom held (both clamps fixed): the
    // fraction of the length at which the first conjugate point lies, where
    // the determinant of the end's Jacobian against the clamp load,
    // d(xi, eta, phi)(sigma) / d(fx, fy, d), changes sign; -1 when it keeps
    // its sign to the second clamp (the line is an energy minimum).
    double conjugate = -1.0;
    bool stable() const { return conjugate < 0.0; }
    // The condition of the end's Jacobian against the scaled load (maximum
    // norms): how much the load's rounding is magnified.
    double condition = 0.0;
    // The Jacobian of the end against the scaled load, [row][column], and
    // the torque's gradient in the load, scaled, for the third order.
    std::array<std::array<double, 3>, 3> jacobian{};
    std::array<double, 3> dtau{};
};

// How a clamp-load solve steps: damped least squares (stays on the branch
// of its start), or Newton's steps shortened by halving until the mismatch
// falls (reaches farther, and may change branch).
enum class Method { damped, newton };

// `order` is how many of the path's coefficients are made: 1 the torque and
// the potential with their first derivatives, 2 the torque's second one
// too (the potential's are NaN), 3 the potential's second and the torque's
// third too (the integrations of the path's jets).
// Once the mismatch is at rounding level the solve takes `polish` steps
// more while they still reduce it (so that the load is the solution to the
// last bit the integration resolves, whatever the start); 0 stops there.
Local solve_local(const Model& m, double angle, const std::array<double, 3>& start, const elastica::Scheme& sc,
                  int max_newton, int order = 3, Method method = Method::damped, int polish = 2);

// A line solved at order 2 taken to order 3 on the same scheme; false (with
// the message) when the Jacobian is singular.
bool third_order(const Model& m, double angle, const elastica::Scheme& sc, Local& l);

}  // namespace quelvint::physical::detail
