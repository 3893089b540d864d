// The crossed flexure as it is loaded: its strips solved as elastica
// (physical/flexure.hpp), against the beam-column's closed forms.
#include "physical/flexure.hpp"
#include "support/example_spring.hpp"

#include <quelvint/physical.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace quelvint;
namespace ph = quelvint::physical;

// Strips of spring steel 10 x 5 mm; thick (0.05 mm) as built, or thin
// (0.005 mm), where their stretch N L/(E A) is (t/L)^2 = 1e-6 of their
// bending and the inextensible beam-column is their limit.
ph::CrossedFlexure strips(double thickness) {
    ph::CrossedFlexure f{2.1e6, 0.29, 1.0, 0.5, thickness, 2};
    f.loaded = true;
    return f;
}
double bending(const ph::CrossedFlexure& f) {
    return f.modulus * f.width * f.thickness * f.thickness * f.thickness / 12.0;
}

// One strip's stiffness about the crossing under the axial force tau E I/L^2
// (tension positive), in E I/L: the strip clamped in the frame at x = 0, its
// boom end turned by q about the crossing at x = c L, y(L) = (1 - c) L q and
// y'(L) = q; the beam-column E I y'''' = P y'' with the potential
//   int (E I y''^2 + P y'^2)/2 - P (1 - c) L q^2/2
// (the last term the work of the force, carried through the crossing, on
// the crossing's shift along the strip: the boom end comes (1 - c) L q^2/2
// nearer the frame by the turn, the strip's own shortening int y'^2/2 takes
// the rest).  Twice its least value over q^2:
//   k L/(E I) = t (c^2 t^2 sinh t - c t^2 sinh t + t cosh t - sinh t) / (t sinh t - 2 cosh t + 2),
// t^2 = tau in tension (sin and cos in compression).
double beam_column(double tau, double c) {
    const double q = c * c - c;
    if (tau > 0.0) {
        const double t = std::sqrt(tau), sh = std::sinh(t), ch = std::cosh(t);
        return t * (q * t * t * sh + t * ch - sh) / (t * sh - 2.0 * ch + 2.0);
    }
    const double t = std::sqrt(-tau), sn = std::sin(t), co = std::cos(t);
    return t * (q * t * t * sn - t * co + sn) / (2.0 - 2.0 * co - t * sn);
}

// The force the strips carry for the axial forces P0 and P1 (tension
// positive) in the strips of the two directions: the hinge's force on the
// boom, the strips' force on it, which pulls each back along itself.
std::array<double, 2> force_for(const ph::CrossedFlexure& f, double P0, double P1) {
    const double a = ph::detail::strip_direction(f, 0), b = ph::detail::strip_direction(f, 1);
    return {-(P0 * std::cos(a) + P1 * std::cos(b)), -(P0 * std::sin(a) + P1 * std::sin(b))};
}

ph::detail::Pivot pivot(const ph::CrossedFlexure& f, double a, std::array<double, 2> H, bool derivatives = true) {
    return ph::detail::solve_pivot(f, f.modulus, a, H[0], H[1], {8, 6}, 150, derivatives);
}

// Unloaded, each strip adds 4 (3c^2 - 3c + 1) E I/L: the two strips crossing
// at their middles 2 E I/L; at any orientation and for three strips too.
// Off the middle the turn asks a sideways force 6 (1 - 2c) E I/L^2 per rad
// of each strip's end, which the other strips carry along their length:
// the boom gives way by their stretch, less stiff by some 3 (t/L)^2 (1 - 2c)^2
// of the beams' figure.
TEST(PhysicalFlexure, UnloadedStripsAreTheBeamsStiffness) {
    for (const double c : {0.5, 0.3, 0.127}) {
        for (const double orientation : {0.0, 30.0, 200.0}) {
            for (const int n : {2, 3}) {
                SCOPED_TRACE(std::to_string(c) + " " + std::to_string(orientation) + " " + std::to_string(n));
                for (const double t : {0.005, 0.0025}) {
                    ph::CrossedFlexure f = strips(t);
                    f.crossing = c, f.orientation = orientation, f.strips = n;
                    const ph::detail::Pivot p = pivot(f, 0.0, {0.0, 0.0});
                    ASSERT_TRUE(p.ok) << p.message;
                    const double k = n * 4.0 * (3.0 * c * c - 3.0 * c + 1.0) * bending(f) / f.length;
                    const double stretch = 3.0 * (t / f.length) * (t / f.length) * (1 - 2 * c) * (1 - 2 * c);
                    EXPECT_LT(p.stiffness, k * (1.0 + 1e-9));
                    EXPECT_GT(p.stiffness, k * (1.0 - 1.5 * stretch - 1e-9));
                    EXPECT_NEAR(p.torque, 0.0, 1e-12 * k);
                }
            }
        }
    }
    // The unloaded flexure of the instrument: strips * E I/L.
    EXPECT_NEAR(pivot(strips(0.005), 0.0, {0.0, 0.0}).stiffness, strips(0.005).stiffness(false), 1e-9 * 0.0875);
}

// Under load each strip is the beam-column of its axial force: both strips
// pulled or pushed along the bisector, or one pulled and one pushed, in
// tension past the flexure's load of the 15 s design (17) and in
// compression to near the strips' buckling load 4 pi^2 E I/L^2.  The
// strips stretch by N L/(E A), which moves the figures by some (t/L)^2 (up
// to 1e3 (t/L)^2 near buckling): the stiffness in E I/L at two thicknesses,
// extrapolated in (t/L)^2 to the inextensible strip, is the beam-column's.
double extrapolated(double c, double tau, double other, double (*figure)(const ph::detail::Pivot&, double, double)) {
    double v[2];
    for (int i = 0; i < 2; ++i) {
        ph::CrossedFlexure f = strips(i == 0 ? 0.0025 : 0.00125);
        f.crossing = c;
        const double EI = bending(f), L = f.length, unit = EI / (L * L);
        const ph::detail::Pivot p = pivot(f, 0.0, force_for(f, tau * unit, other * tau * unit), false);
        EXPECT_TRUE(p.ok) << p.message;
        v[i] = figure(p, EI / L, unit);
    }
    return (4.0 * v[1] - v[0]) / 3.0;
}
double stiffness_of(const ph::detail::Pivot& p, double EI_L, double) { return p.stiffness / EI_L; }
double tension_of(const ph::detail::Pivot& p, double, double unit) { return p.tension[0] / unit; }

TEST(PhysicalFlexure, LoadedStripsAreTheBeamColumn) {
    for (const double c : {0.5, 0.2}) {
        for (const double tau : {-35.0, -20.0, -5.0, 0.5, 5.0, 20.0, 35.0}) {
            for (const double other : {1.0, -1.0}) {
                SCOPED_TRACE(std::to_string(c) + " " + std::to_string(tau) + " " + std::to_string(other));
                const double k = beam_column(tau, c) + beam_column(other * tau, c);
                EXPECT_NEAR(extrapolated(c, tau, other, stiffness_of), k, 1e-6 * (std::fabs(k) + 1.0));
                EXPECT_NEAR(extrapolated(c, tau, other, tension_of), tau, 1e-7 * (1.0 + std::fabs(tau)));
            }
        }
    }
    // The strips as built (t/L = 0.01) stay within 1e-3 of it at tau = 10.
    const ph::CrossedFlexure f = strips(0.005);
    const double EI = bending(f), L = f.length;
    const double k = 2.0 * beam_column(10.0, 0.5) * EI / L;
    EXPECT_NEAR(pivot(f, 0.0, force_for(f, 10.0 * EI / (L * L), 10.0 * EI / (L * L)), false).stiffness, k,
                1e-3 * std::fabs(k));
}

// Where the strips cross so that, at small angles, the stiffness does not
// depend on the load.  To first order in tau the beam-column above is
//   k L/(E I) = 4 (3q + 1) + tau 2 (9q + 1)/15,  q = c^2 - c,
// the term in tau being (by the envelope theorem) the potential's P terms
// on the unloaded cubic y = (2 - 3c) x^2 + (2c - 1) x^3 (L = q = 1):
//   int y'^2 - (1 - c) = 4a^2/3 + 3ab + 9b^2/5 - (1 - c) = (18c^2 - 18c + 2)/15
// with a = 2 - 3c, b = 2c - 1; it vanishes where 9c^2 - 9c + 1 = 0, at
//   c = 1/2 - sqrt(5)/6 = 0.1273 of the length from one end
// (or as far from the other).  The same polynomial gives the crossing's shift
// along each strip per rad^2 of the turn, -(L/15)(9c^2 - 9c + 1): the work of
// the load on that shift is the load's share of the stiffness.  The figure
// 1/2 - sqrt(2)/4 = 0.1464 solves c(1 - c) = 1/8 instead of 1/9: at that
// crossing the stiffness keeps a first-order term, -0.0067 tau of itself.
TEST(PhysicalFlexure, CrossingWhereTheStiffnessIgnoresTheLoad) {
    auto slope = [&](double c) {
        // The first derivative against tau of both strips' stiffness, over
        // the unloaded one, by a central difference on the inextensible limit.
        const double tau = 0.05;
        const double up = extrapolated(c, tau, 1.0, stiffness_of), down = extrapolated(c, -tau, 1.0, stiffness_of);
        return (up - down) / (2.0 * tau) / (8.0 * (3.0 * c * c - 3.0 * c + 1.0));
    };
    const double free = 0.5 - std::sqrt(5.0) / 6.0;
    EXPECT_NEAR(slope(free), 0.0, 1e-6);
    EXPECT_NEAR(slope(0.5), -1.0 / 6.0, 1e-5);
    const double c = 0.5 - std::sqrt(2.0) / 4.0, q = c * c - c;
    EXPECT_NEAR(slope(c), (2.0 * (9.0 * q + 1.0) / 15.0) / (4.0 * (3.0 * q + 1.0)), 1e-5);
    EXPECT_LT(slope(c), -6e-3);
}

// As the boom turns by t the crossing shifts along each strip by
// -(L/15)(9c^2 - 9c + 1) t^2 (unloaded): at the middle crossing L t^2/12
// along each, towards the boom's ends, and not at all at the crossing found
// above.
TEST(PhysicalFlexure, CrossingShiftsAsTheBoomTurns) {
    for (const double c : {0.5, 0.3, 0.5 - std::sqrt(5.0) / 6.0}) {
        for (const double orientation : {0.0, 70.0}) {
            SCOPED_TRACE(std::to_string(c) + " " + std::to_string(orientation));
            ph::CrossedFlexure f = strips(0.0025);
            f.crossing = c, f.orientation = orientation;
            const ph::detail::Pivot p = pivot(f, 0.0, {0.0, 0.0});
            ASSERT_TRUE(p.ok) << p.message;
            const double along = -(f.length / 15.0) * (9.0 * c * c - 9.0 * c + 1.0);
            for (int i = 0; i < 2; ++i) {
                const double d = ph::detail::strip_direction(f, i);
                EXPECT_NEAR(p.shift2[0] * std::cos(d) + p.shift2[1] * std::sin(d), along, 1e-5 * f.length);
            }
        }
    }
}

// A strip pushed past its buckling load 4 pi^2 E I/L^2 is a failure that
// names it, alone or in the evaluation (a boom heavy enough to push it).
TEST(PhysicalFlexure, StripPastItsBucklingLoadIsNamed) {
    const ph::CrossedFlexure f = strips(0.005);
    const double buckling = 4.0 * std::numbers::pi * std::numbers::pi * bending(f) / (f.length * f.length);
    const ph::detail::Pivot p = pivot(f, 0.0, force_for(f, 0.0, -1.01 * buckling));
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.message.find("orientation - 45 degrees"), std::string::npos) << p.message;
    EXPECT_NE(p.message.find("buckling"), std::string::npos) << p.message;
    EXPECT_TRUE(pivot(f, 0.0, force_for(f, 0.0, -0.9 * buckling)).ok);

    const Suspension s = support::fifteen_second_design();
    ph::Instrument in;
    in.flexure = strips(0.005);
    in.flexure->orientation = 0.0;
    in.boom_mass = 1000.0;  // its weight, at the hinge, on the strip that leans towards the mass
    const ph::Result r = ph::evaluate(s, in);
    EXPECT_EQ(r.status, ph::Status::invalid);
    EXPECT_NE(r.message.find("orientation + 45 degrees"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("buckling"), std::string::npos) << r.message;
}

}  // namespace

namespace {

// The period against amplitude and the temperature's rest position take the
// loaded flexure's stiffness of the central position, so that at a small
// amplitude and at the design temperature they are the evaluation's period
// (they took the unloaded strips': 5.4 s for 3.28 s).
TEST(PhysicalFlexure, AmplitudeAndTemperatureTakeTheLoadedStiffness) {
    const Suspension s = support::fifteen_second_design();
    ph::Instrument in;
    in.flexure = strips(0.005);
    in.flexure->orientation = 45.0;
    const ph::Result r = ph::evaluate(s, in);
    ASSERT_TRUE(r.converged()) << r.message;
    const ph::Displaced d =
        ph::at_temperature(s, ph::thermal(ph::material("spring_steel"), ph::material("steel")), 0.0, in);
    EXPECT_NEAR(d.fr2, r.fr2, 1e-9 * r.fr2);
    const double amplitude[] = {1e-4};
    const std::vector<ph::AmplitudePoint> p = ph::period_vs_amplitude(s, amplitude, in);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].period, *r.period(), 1e-4 * *r.period());
}

}  // namespace
