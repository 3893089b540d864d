// The physical model against an independent shooting solution of the
// continuous elastica (reference_elastica.hpp), against the closed-form
// elastica of a cantilever and of a strip under an end moment, and each
// instrument part against its closed form.
#include "physical/reference_elastica.hpp"
#include "support/example_spring.hpp"

#include <quelvint/physical.hpp>

#include <gtest/gtest.h>
#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace quelvint;
namespace ph = quelvint::physical;
constexpr double deg = std::numbers::pi / 180.0;

// The line of examples/leaf.in, and the 15 s design the legacy model makes
// of it for 3 kp (design(example, 3.0, 15.0)).
Suspension example() { return support::example_suspension(); }
Suspension design15() { return support::fifteen_second_design(); }

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(PhysicalElastica, AgreesWithAnIndependentShootingSolution) {
    struct Case {
        const char* name;
        Suspension s;
        double density;  // g/cm^3: the spring's own weight
    };
    for (const Case& c : {Case{"example", example(), 0.0}, Case{"15 s design", design15(), 0.0},
                          Case{"15 s design with the spring's weight", design15(), 7.85}}) {
        SCOPED_TRACE(c.name);
        ph::Instrument in;
        in.spring_density = c.density;
        const ph::Result r = ph::evaluate(c.s, in);
        ASSERT_TRUE(r.converged()) << r.message;
        const double kg = c.density * c.s.wi * c.s.th * c.s.fl * 1e-3;
        const reference::Figures f = reference::figures(c.s, kg * 981.0 / 980.665, kg);
        EXPECT_LT(rel(r.fr2, f.fr2), 1e-6) << r.fr2 << " vs " << f.fr2;
        EXPECT_LT(rel(*r.period(), f.period), 1e-6);
        EXPECT_LT(rel(r.mass, f.mass), 1e-9);
        EXPECT_LT(rel(r.mass_energy, f.mass), 1e-9);
        EXPECT_LT(rel(r.stiffness, f.stiffness), 1e-6);
        EXPECT_NEAR(r.hinge_x, f.hinge_x, 1e-9 * r.mass);
        EXPECT_NEAR(r.hinge_y, f.hinge_y, 1e-9 * r.mass);
        // The reference's nlin1 is a second difference of the torque: good to some 1e-5.
        EXPECT_LT(rel(r.nlin1, f.nlin1), 1e-4) << r.nlin1 << " vs " << f.nlin1;
        // The error estimates cover the gap to the reference.
        EXPECT_LT(std::fabs(r.fr2 - f.fr2), 1e-6 * f.fr2);
        EXPECT_LT(r.error.fr2, 1e-8 * std::fabs(r.fr2));
        EXPECT_LT(r.error.mass, 1e-10 * r.mass);
    }
}

// A scheme too coarse for the tolerance is refined until its error estimate
// meets it, and then agrees with the reference to that estimate.
TEST(PhysicalElastica, CoarseSchemeIsRefinedToTheTolerance) {
    const reference::Figures f = reference::figures(example());
    ph::Options o;
    o.steps = 2;
    o.levels = 3;
    const ph::Result r = ph::evaluate(example(), {}, o);
    ASSERT_TRUE(r.converged());
    EXPECT_GE(r.steps, 8);
    EXPECT_LE(r.error.mass, 2e-12 * r.mass);
    EXPECT_NEAR(r.mass, f.mass, 10.0 * r.error.mass);
    EXPECT_NEAR(r.fr2, f.fr2, 1e-6 * f.fr2);
    // Without the estimate there is no refinement, and the error shows.
    o.error_estimate = false;
    const ph::Result c = ph::evaluate(example(), {}, o);
    EXPECT_EQ(c.steps, 2);
    EXPECT_GT(std::fabs(c.mass - f.mass), 1e-8 * f.mass);
}

// The reference's figures with the truncation of its differences removed:
// the five-point differences on 2 and 4 mrad, extrapolated (their error
// goes as h^4).
reference::Figures extrapolated_reference(const Suspension& s, double kg = 0.0) {
    const double w = kg * 981.0 / 980.665;
    const reference::Figures a = reference::figures(s, w, kg, 981.0, 0.0, 0.0, 2e-3);
    const reference::Figures b = reference::figures(s, w, kg, 981.0, 0.0, 0.0, 4e-3);
    reference::Figures f = a;
    f.fr2 = a.fr2 + (a.fr2 - b.fr2) / 15.0;
    f.nlin1 = a.nlin1 + (a.nlin1 - b.nlin1) / 15.0;
    return f;
}

// The 15 s design with its first clamp moved until the physical period is 30 s.
Suspension thirty_seconds() {
    Suspension s = design15();
    auto miss = [&](double xu) {
        Suspension t = s;
        t.xu = xu;
        return ph::evaluate(t).fr2 - 1.0 / 900.0;
    };
    double a = s.xu, b = s.xu - 1e-3, fa = miss(a), fb = miss(b);
    for (int i = 0; i < 30 && std::fabs(fb) > 1e-13 && fb != fa; ++i) {
        const double c = b - fb * (b - a) / (fb - fa);
        a = b, fa = fb, b = c, fb = miss(b);
    }
    s.xu = b;
    return s;
}

// Under every scheme the options allow (steps, levels, with and without the
// refinement, the tolerance), each figure's error estimate holds the true
// error, against the independent solution, to within a factor 10; the
// spring's own inertia (its quadrature of order 4 was under an estimate
// that assumed the integration's order 12), a scheme of one step (no
// half to compare with: the estimate was the rounding alone) and a
// refinement driven by the weight alone (fr2 of the 30 s design stayed
// 1.3e-5 off on 2 steps of 3 levels) were not.
TEST(PhysicalElastica, ErrorEstimateHoldsUnderEveryScheme) {
    struct Case {
        const char* name;
        Suspension s;
        double density;
    };
    for (const Case& c :
         {Case{"example", example(), 0.0}, Case{"15 s design", design15(), 0.0},
          Case{"15 s design, the spring weighed", design15(), 7.85}, Case{"30 s", thirty_seconds(), 0.0}}) {
        ph::Instrument in;
        in.spring_density = c.density;
        const double kg = c.density * c.s.wi * c.s.th * c.s.fl * 1e-3;
        const reference::Figures f = extrapolated_reference(c.s, kg);
        const ph::Result d = ph::evaluate(c.s, in);
        ASSERT_TRUE(d.converged());
        // The reference's own accuracy: its fr2 and nlin1 are first and
        // second differences of its torque, solved to 1e-14: fr2 good to
        // some 1e-13 of the stiffness's parts, nlin1 to some 1e-6.
        const double parts = (std::fabs(d.spring_stiffness) + std::fabs(d.gravity_stiffness)) / d.stiffness;
        const double fr2_ref = 1e-12 * parts * std::fabs(f.fr2), nlin1_ref = 2e-6 * std::fabs(f.nlin1);
        for (const int steps : {1, 2, 4, 8})
            for (const int levels : {1, 2, 3, 4, 6})
                for (const bool refine : {false, true})
                    for (const double tolerance : {1e-12, 1e-8}) {
                        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(steps) + " steps, " +
                                     std::to_string(levels) + " levels, refined " + std::to_string(refine) + ", " +
                                     std::to_string(tolerance));
                        ph::Options o;
                        o.steps = steps, o.levels = levels, o.tolerance = tolerance;
                        if (!refine) o.max_steps = steps;
                        const ph::Result r = ph::evaluate(c.s, in, o);
                        if (!r.converged()) {
                            // Only a scheme too coarse to hold the line, and not refined.
                            EXPECT_FALSE(refine && steps * levels >= 8) << r.message;
                            continue;
                        }
                        EXPECT_LE(std::fabs(r.fr2 - f.fr2), 10.0 * r.error.fr2 + fr2_ref);
                        EXPECT_LE(std::fabs(r.nlin1 - f.nlin1), 10.0 * r.error.nlin1 + nlin1_ref);
                        EXPECT_LE(std::fabs(r.mass - f.mass), 10.0 * r.error.mass + 1e-13 * f.mass);
                        if (refine && r.steps < o.max_steps && levels >= 3) {
                            // Refined until every figure met the tolerance.
                            EXPECT_LE(std::fabs(r.fr2 - f.fr2), 10.0 * (tolerance + 1e-12) * parts * f.fr2 + fr2_ref);
                            EXPECT_LE(std::fabs(r.mass - f.mass), 10.0 * (tolerance + 1e-13) * f.mass);
                        }
                    }
    }
}

// Without the estimate nothing is claimed: the errors are not numbers (they
// were the rounding alone, 7e-13 1/s^2, where fr2 was 7 times off).
TEST(PhysicalElastica, WithoutTheEstimateNoErrorIsClaimed) {
    ph::Options o;
    o.steps = 2, o.levels = 1, o.error_estimate = false;
    const ph::Result r = ph::evaluate(design15(), {}, o);
    ASSERT_TRUE(r.converged());
    EXPECT_EQ(r.steps, 2);
    EXPECT_TRUE(std::isnan(r.error.fr2) && std::isnan(r.error.nlin1) && std::isnan(r.error.mass) &&
                std::isnan(r.error.rmin));
    EXPECT_GT(std::fabs(r.fr2 - extrapolated_reference(design15()).fr2), 0.5 * r.fr2);
}

TEST(PhysicalElastica, FifteenSecondLegacyDesignIsFourteenSeconds) {
    const Evaluation legacy = evaluate(design15());
    const ph::Result r = ph::evaluate(design15());
    ASSERT_TRUE(r.converged());
    EXPECT_NEAR(*legacy.period(), 15.0, 0.01);
    EXPECT_NEAR(*r.period(), 14.012, 0.001);
    // The balanced weights agree far better: the weight is no difference.
    EXPECT_LT(rel(r.mass, legacy.mass), 2e-4);
}

TEST(PhysicalElastica, NoFigureDependsOnTheLoadEstimate) {
    // The 15 s design at twice the size: a 20 cm spring, where the legacy
    // figures scatter with the estimate.
    Suspension s = design15();
    for (double* v : {&s.xu, &s.yu, &s.xo, &s.yo, &s.fl, &s.mass_arm}) *v *= 2.0;
    s.xki /= 4.0, s.yki /= 4.0, s.di /= 2.0;
    const ph::Result base = ph::evaluate(s);
    ASSERT_TRUE(base.converged());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> f(0.8, 1.2);
    for (int i = 0; i < 20; ++i) {
        Suspension t = s;
        t.xki = base.xfrc * f(rng);
        t.yki = base.yfrc * f(rng);
        t.di = base.torq * f(rng);
        const ph::Result r = ph::evaluate(t);
        ASSERT_TRUE(r.converged());
        // Within the rounding the error estimate allows (some 1e-10 of fr2
        // here: the net stiffness is some 2000 times smaller than its parts).
        EXPECT_NEAR(r.fr2, base.fr2, r.error.fr2 + base.error.fr2);
        EXPECT_LT(base.error.fr2, 1e-9 * base.fr2);
        EXPECT_NEAR(r.nlin1, base.nlin1, 1e-8 * std::fabs(base.nlin1) + 1e-9);
        EXPECT_NEAR(r.mass, base.mass, 1e-13 * std::fabs(base.mass));
    }
}

// Between the same clamps a strongly bent spring can take more than one
// bending line (an arch, or an S of higher energy).  The solve stays on the
// branch its start lies on, as the legacy fit does: started from the
// example's estimate, these find the legacy arch, not an S that holds
// several times the weight.
TEST(PhysicalElastica, SolveStaysOnTheLegacyBranch) {
    const double cases[][6] = {{-2.229, 0.034, 39.72, -33.27, 102.00, 11.89},
                               {-1.123, -0.935, 48.98, -44.51, 89.84, 11.12},
                               {-1.718, -0.177, 44.10, -47.21, 89.93, 11.89}};
    for (const auto& c : cases) {
        Suspension s = example();
        s.xu = c[0], s.yu = c[1], s.wu = c[2], s.wo = c[3], s.fk = c[4], s.fl = c[5];
        const Evaluation e = evaluate(s);
        ASSERT_TRUE(e.converged());
        const ph::Result r = ph::evaluate(s);
        ASSERT_TRUE(r.converged()) << r.message;
        EXPECT_NEAR(r.mass, e.mass, 0.01 * e.mass) << c[0];
        EXPECT_NEAR(r.rmin, e.rmin, 0.01 * e.rmin) << c[0];
    }
}

// A cantilever along x under a tip force P downward: with lambda^2 =
// P/EI, k^2 = (1 + sin b)/2 for the tip angle -b and sin phi1 = 1/(k
// sqrt 2), lambda L = K(k) - F(k, phi1), the tip at x = sqrt(2 sin b) /
// lambda and y = -(L - 2 (E(k) - E(k, phi1)) / lambda).
TEST(PhysicalElastica, CantileverUnderAnEndLoadIsTheEllipticElastica) {
    for (const double b_deg : {10.0, 40.0, 75.0}) {
        SCOPED_TRACE(b_deg);
        const double b = b_deg * deg;
        const double k = std::sqrt((1.0 + std::sin(b)) / 2.0), phi1 = std::asin(1.0 / (std::sqrt(2.0) * k));
        using boost::math::ellint_1;
        using boost::math::ellint_2;
        const double lL = ellint_1(k) - ellint_1(k, phi1);
        Suspension s;
        s.fl = 10.0, s.wi = 2.5, s.th = 0.05, s.em = 2.1e6, s.mass_arm = 5.0;
        const double EI = s.em * s.wi * s.th * s.th * s.th / 12.0;
        const double lambda = lL / s.fl, P = lambda * lambda * EI;
        const double xt = std::sqrt(2.0 * std::sin(b)) / lambda;
        const double yt = -(s.fl - 2.0 * (ellint_2(k) - ellint_2(k, phi1)) / lambda);
        s.xu = -3.0, s.yu = 1.0, s.wu = 0.0, s.fk = 0.0, s.ax = 0.0;
        s.xo = s.xu + xt, s.yo = s.yu + yt, s.wo = -b_deg;
        s.xki = 0.0, s.yki = 0.8 * P, s.di = 0.8 * P * xt;
        const ph::Result r = ph::evaluate(s);
        ASSERT_TRUE(r.converged()) << r.message;
        // The first clamp holds the tip load and its moment.  (The force
        // along a nearly straight strip moves its end very little: the
        // axial force of the 10 degree case is resolved to some 1e-10.)
        EXPECT_NEAR(r.xfrc, 0.0, 1e-9 * P);
        EXPECT_NEAR(r.yfrc, P, 1e-10 * P);
        EXPECT_NEAR(r.torq, P * xt, 1e-11 * P * xt);
        // The bending moment is largest at the clamp: P x_t.
        EXPECT_NEAR(r.rmin, EI / (P * xt), 1e-10 * r.rmin);
    }
}

// A strip under a pure end moment M bends into a circular arc of curvature
// kappa0 + M/EI; the clamp holds no force.
TEST(PhysicalElastica, StripUnderAnEndMomentIsACircularArc) {
    for (const double fk : {0.0, 64.0}) {
        for (const double turn_deg : {20.0, 150.0, 300.0}) {
            SCOPED_TRACE(turn_deg);
            Suspension s;
            s.fl = 10.0, s.wi = 2.5, s.th = 0.05, s.em = 2.1e6, s.fk = fk;
            s.xu = -1.0, s.yu = -0.5, s.wu = 30.0;
            const double EI = s.em * s.wi * s.th * s.th * s.th / 12.0;
            const double kappa = turn_deg * deg / s.fl, p0 = s.wu * deg;
            s.xo = s.xu + (std::sin(p0 + kappa * s.fl) - std::sin(p0)) / kappa;
            s.yo = s.yu - (std::cos(p0 + kappa * s.fl) - std::cos(p0)) / kappa;
            s.wo = s.wu + turn_deg;
            const double M = (kappa - fk * deg / s.fl) * EI;
            s.di = -0.9 * M;
            const ph::Result r = ph::evaluate(s);
            // Where the moment turns the boom down no weight holds it: the
            // figures are kept, the balance refused.
            ASSERT_TRUE(r.converged() || (r.status == ph::Status::no_weight && r.mass < 0.0)) << r.message;
            EXPECT_NEAR(r.xfrc, 0.0, 1e-10 * std::fabs(M) / s.fl);
            EXPECT_NEAR(r.yfrc, 0.0, 1e-10 * std::fabs(M) / s.fl);
            EXPECT_NEAR(r.torq, -M, 1e-11 * std::fabs(M));
            EXPECT_NEAR(r.rmin, EI / std::fabs(M), 1e-10 * r.rmin);
            EXPECT_NEAR(r.rmax, EI / std::fabs(M), 1e-10 * r.rmax);
        }
    }
}

// The drawn line runs from the first clamp to the second, turned with the boom.
TEST(PhysicalElastica, BendingLineEndsInTheTurnedSecondClamp) {
    const Suspension s = example();
    for (const double a : {0.0, 0.02, -0.02}) {
        const std::vector<Point> line = ph::bending_line(s, {}, a, 33);
        ASSERT_EQ(line.size(), 33u);
        EXPECT_NEAR(line.front().x, s.xu, 1e-15);
        EXPECT_NEAR(line.front().y, s.yu, 1e-15);
        const double ro = std::hypot(s.xo, s.yo), t = std::atan2(s.yo, s.xo) + a;
        EXPECT_NEAR(line.back().x, ro * std::cos(t), 1e-12);
        EXPECT_NEAR(line.back().y, ro * std::sin(t), 1e-12);
        // Points evenly along the length: each chord a little under fl/32.
        for (std::size_t i = 1; i < line.size(); ++i) {
            const double chord = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
            EXPECT_LT(chord, s.fl / 32.0);
            EXPECT_GT(chord, 0.99 * s.fl / 32.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Which bending line the solve reports, and from which starts it finds it.

// A strip 10 cm long buckled between parallel clamps in its first,
// symmetric mode: with the elliptic modulus k, the clamps 2 E(k)/K(k) - 1 of
// its length apart, the axial force P = 16 K^2 E I/L^2, the clamps' moment
// M = 8 k K E I/L and the height at its middle k L/K (the elastica's closed
// form); made from the chord's fraction or from P L^2/E I.
struct BuckledStrip {
    Suspension s;
    double k = 0, K = 0, P = 0, M = 0;
};
BuckledStrip buckled_strip(double k) {
    using boost::math::ellint_1;
    using boost::math::ellint_2;
    BuckledStrip b;
    b.k = k, b.K = ellint_1(k);
    Suspension& s = b.s;
    s.fl = 10.0, s.wi = 2.5, s.th = 0.05, s.em = 2.1e6, s.mass_arm = 5.0, s.fk = 0.0, s.ax = 0.0;
    s.xu = -5.0, s.yu = 0.0, s.wu = 0.0, s.yo = 0.0, s.wo = 0.0;
    s.xo = s.xu + (2.0 * ellint_2(k) / b.K - 1.0) * s.fl;
    const double EI = s.em * s.wi * s.th * s.th * s.th / 12.0;
    b.P = 16.0 * b.K * b.K * EI / (s.fl * s.fl), b.M = 8.0 * k * b.K * EI / s.fl;
    return b;
}
// k by bisection on an increasing function of it.
template <class F>
double modulus_where(F increasing, double value) {
    double lo = 0.0, hi = 1.0 - 1e-15;
    for (int i = 0; i < 200; ++i) {
        const double k = 0.5 * (lo + hi);
        (increasing(k) < value ? lo : hi) = k;
    }
    return 0.5 * (lo + hi);
}
BuckledStrip strip_at_chord(double c) {
    using boost::math::ellint_1;
    using boost::math::ellint_2;
    return buckled_strip(modulus_where([](double k) { return 1.0 - 2.0 * ellint_2(k) / ellint_1(k); }, -c));
}
BuckledStrip strip_under(double load) {
    return buckled_strip(modulus_where([](double k) { return boost::math::ellint_1(k); }, std::sqrt(load / 16.0)));
}

// The independent reference's line and its Morse index with the boom held,
// started from a model's load on the spring (the reference's internal force
// at the first clamp is minus that load).
struct ReferenceLine {
    reference::Solution sol;
    int index = 0;
};
ReferenceLine reference_line(const Suspension& s, double xfrc, double yfrc, double torq) {
    const reference::Rod rod = reference::rod_of(s);
    ReferenceLine out;
    out.sol = reference::solve(rod, s.xo, s.yo, s.wo * deg, {-xfrc, -yfrc, -torq});
    out.index = reference::morse_index(rod, out.sol.nx0, out.sol.ny0, out.sol.m0);
    return out;
}

// Between the same clamps a strongly bent spring balances the boom on
// several lines; some of them have a conjugate point, where with the boom
// held the spring would snap to another shape.  From 400 random load
// estimates on this geometry the solve used to report four lines, two of
// them unstable (holding 5.36 and 7.59 kp): now every line it reports is an
// energy minimum by the discrete rod's Morse index.
TEST(PhysicalStability, OnlyStableLinesAreConverged) {
    Suspension s = example();
    s.xu = -2.229, s.yu = 0.034, s.wu = 39.72, s.wo = -33.27, s.fk = 102.0, s.fl = 11.89;
    // The two unstable lines, each found by the reference from a load near it.
    for (const auto& [x, y, d] :
         {std::array<double, 3>{29.06, -5.203, 8.347}, std::array<double, 3>{37.62, 2.177, 32.98}}) {
        const ReferenceLine l = reference_line(s, x, y, d);
        EXPECT_GE(l.index, 1) << "the line near the load " << x;
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> masses;
    for (int i = 0; i < 400; ++i) {
        Suspension t = s;
        t.xki = 30.0 * u(rng), t.yki = 30.0 * u(rng), t.di = 60.0 * u(rng);
        const ph::Result r = ph::evaluate(t);
        ASSERT_TRUE(r.converged()) << r.message;
        if (std::none_of(masses.begin(), masses.end(), [&](double m) { return std::fabs(m - r.mass) < 1e-6; })) {
            masses.push_back(r.mass);
            const ReferenceLine l = reference_line(s, r.xfrc, r.yfrc, r.torq);
            EXPECT_EQ(l.index, 0) << "the line holding " << r.mass << " kp";
            EXPECT_NEAR(-l.sol.nx0, r.xfrc, 1e-8 * std::fabs(r.xfrc));
            EXPECT_NEAR(-l.sol.m0, r.torq, 1e-8 * std::fabs(r.torq));
        }
    }
    // The stable line of the legacy branch is among them.
    EXPECT_TRUE(std::any_of(masses.begin(), masses.end(), [](double m) { return std::fabs(m - 0.7025) < 1e-3; }));
}

// The same symmetric mode of the strip between clamps pushed past the point
// where its ends pass each other (P L^2/EI of 90 to 150, chords -0.03 to
// -0.32 of its length) has a conjugate point: the discrete rod's Morse
// index is 1.  Started beside it the solve reports it unstable, naming the
// point, or a line that is stable; never the unstable one as converged.
TEST(PhysicalStability, StripPushedPastItselfIsUnstable) {
    for (const double load : {90.0, 100.0, 150.0}) {
        SCOPED_TRACE(load);
        BuckledStrip b = strip_under(load);
        Suspension& s = b.s;
        const double P = b.P, M = b.M;
        EXPECT_EQ(reference_line(s, P, 0.0, M).index, 1);
        s.xki = 0.9 * P, s.di = 0.9 * M;
        const ph::Result r = ph::evaluate(s);
        if (r.status == ph::Status::unstable) {
            EXPECT_NE(r.message.find("conjugate point at 0."), std::string::npos) << r.message;
            EXPECT_FALSE(ph::to_evaluation(s, r).converged());
        } else if (r.converged() || r.status == ph::Status::no_weight) {
            EXPECT_EQ(reference_line(s, r.xfrc, r.yfrc, r.torq).index, 0);
        }
    }
}

// A buckled strip between clamps at a chord c of its length L, its ends
// parallel: the elastica's first mode, 2 E(k)/K(k) - 1 = c/L, with the
// axial force P = 16 K^2 EI/L^2 and the clamps' moment M = 8 k K EI/L.
// Started from every combination of 0.5 ... 1.5 times the exact force and
// moment the solve finds that line (damped least squares alone stalled
// from 323 of these 420 starts).
TEST(PhysicalSolve, BuckledStripFromAnyReasonableStart) {
    int failed = 0;
    for (const double c : {0.90, 0.95, 0.99, 0.999, 0.9999}) {
        BuckledStrip b = strip_at_chord(c);
        Suspension& s = b.s;
        const double P = b.P, M = b.M;
        EXPECT_NEAR(s.xo - s.xu, c * s.fl, 1e-12 * s.fl);
        for (const double fp : {0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 1.05, 1.1, 1.2, 1.3, 1.4, 1.5})
            for (const double fm : {0.5, 0.75, 0.95, 1.0, 1.05, 1.25, 1.5}) {
                SCOPED_TRACE(std::to_string(c) + " " + std::to_string(fp) + " " + std::to_string(fm));
                s.xki = fp * P, s.yki = 0.0, s.di = fm * M;
                const ph::Result r = ph::evaluate(s);
                // The moment turns the boom down: no weight holds it, the loads are kept.
                const bool solved = r.converged() || r.status == ph::Status::no_weight;
                failed += !solved;
                if (!solved) continue;
                EXPECT_NEAR(r.xfrc, P, 1e-9 * P);
                EXPECT_NEAR(r.yfrc, 0.0, 1e-9 * P);
                EXPECT_NEAR(r.torq, M, 1e-8 * M + 1e-10 * P * s.fl);
            }
    }
    EXPECT_EQ(failed, 0);
}

// On the geometries of these tests (the example, the 15 s design, at twice
// its size, the strongly bent lines of the legacy branch) the solve finds
// the reference's line from every start of 0.5 ... 1.5 times its load,
// each component scaled on its own.
TEST(PhysicalSolve, TestGeometriesFromAnyReasonableStart) {
    std::vector<Suspension> cases{example(), design15()};
    Suspension big = design15();
    for (double* v : {&big.xu, &big.yu, &big.xo, &big.yo, &big.fl, &big.mass_arm}) *v *= 2.0;
    big.xki /= 4.0, big.yki /= 4.0, big.di /= 2.0;
    cases.push_back(big);
    for (const auto& c : {std::array<double, 6>{-2.229, 0.034, 39.72, -33.27, 102.00, 11.89},
                          std::array<double, 6>{-1.123, -0.935, 48.98, -44.51, 89.84, 11.12}}) {
        Suspension s = example();
        s.xu = c[0], s.yu = c[1], s.wu = c[2], s.wo = c[3], s.fk = c[4], s.fl = c[5];
        cases.push_back(s);
    }
    const double f[] = {0.5, 0.75, 1.25, 1.5};
    for (const Suspension& s : cases) {
        const ph::Result e = ph::evaluate(s);
        ASSERT_TRUE(e.converged()) << e.message;
        const ReferenceLine l = reference_line(s, e.xfrc, e.yfrc, e.torq);
        EXPECT_EQ(l.index, 0);
        for (const double a : f)
            for (const double b : f)
                for (const double d : f) {
                    Suspension t = s;
                    t.xki = a * -l.sol.nx0, t.yki = b * -l.sol.ny0, t.di = d * -l.sol.m0;
                    const ph::Result r = ph::evaluate(t);
                    ASSERT_TRUE(r.converged()) << a << " " << b << " " << d << ": " << r.message;
                    EXPECT_NEAR(r.xfrc, -l.sol.nx0, 1e-9 * std::fabs(l.sol.nx0) + 1e-12);
                    EXPECT_NEAR(r.torq, -l.sol.m0, 1e-9 * std::fabs(l.sol.m0));
                }
    }
}

// A strip between parallel clamps buckled under P L^2/EI = 16 K(k)^2 of 50
// and 80 (its chord 2 E(k)/K(k) - 1 of its length, 0.59 and 0.06): the
// drawn line is integrated on the scheme the evaluation refines to, so it
// ends in the second clamp (drawn from the unrefined solve it missed it by
// 2.2e-9 cm and 2.7e-6 cm).
TEST(PhysicalElastica, BendingLineIsRefinedAsTheEvaluationIs) {
    for (const double load : {50.0, 80.0}) {
        SCOPED_TRACE(load);
        BuckledStrip b = strip_under(load);
        Suspension& s = b.s;
        s.xki = 0.9 * b.P, s.di = 0.9 * b.M;
        const std::vector<Point> line = ph::bending_line(s, {}, 0.0, 65);
        ASSERT_EQ(line.size(), 65u);
        EXPECT_NEAR(line.back().x, s.xo, 1e-10 * s.fl);
        EXPECT_NEAR(line.back().y, s.yo, 1e-10 * s.fl);
        // The buckled strip's height at its middle, 2 k L / K(k) (the symmetric mode).
        EXPECT_NEAR(std::fabs(line[32].y), b.k * s.fl / b.K, 1e-9 * s.fl);
    }
}

TEST(PhysicalElastica, LinesThatCannotBeSolvedSayWhy) {
    Suspension s = example();
    s.th = 0.0;
    EXPECT_EQ(ph::evaluate(s).status, ph::Status::invalid);
    s = example();
    s.xu = NAN;
    EXPECT_EQ(ph::evaluate(s).status, ph::Status::invalid);
    s = example();
    s.xo = 40.0;  // farther than the spring reaches
    const ph::Result r = ph::evaluate(s);
    EXPECT_EQ(r.status, ph::Status::solve_failed);
    EXPECT_FALSE(r.message.empty());
}

// With the axis at or past the horizontal the weight's lever arm
// arm cos(ax + angle) vanishes or turns over: no weight holds the boom (the
// figures were a weight of 3.5e16 kp, or a negative one, "converged").  A
// spring that turns the boom down asks for a negative weight: refused with
// the figure, the loads kept.
TEST(PhysicalElastica, NoWeightHoldsTheBoomIsRefusedWithTheFigure) {
    for (const double ax : {90.0, 90.0 + 1e-9, 120.0, -90.0}) {
        Suspension s = example();
        s.ax = ax;
        const ph::Result r = ph::evaluate(s);
        EXPECT_EQ(r.status, ph::Status::invalid) << ax;
        EXPECT_NE(r.message.find("horizontal"), std::string::npos) << r.message;
        EXPECT_FALSE(ph::to_evaluation(s, r).converged());
    }
    Suspension s = example();
    s.ax = 89.0;
    EXPECT_TRUE(ph::evaluate(s).converged());
    // Turned so far that the axis passes the horizontal.
    EXPECT_EQ(ph::evaluate_turned(s, 1.5 * deg, {}).status, ph::Status::invalid);
    // The example mirrored: the same line holds the boom's weight from below.
    Suspension down = example();
    down.ax = -45.0;
    for (double* v : {&down.yu, &down.yo}) *v = -*v;
    for (double* v : {&down.wu, &down.wo, &down.fk}) *v = -*v;
    down.yki = -down.yki, down.di = -down.di;
    const ph::Result up = ph::evaluate(example()), r = ph::evaluate(down);
    EXPECT_EQ(r.status, ph::Status::no_weight);
    EXPECT_NEAR(r.mass, -up.mass, 1e-12 * up.mass);
    EXPECT_NE(r.message.find("-3.06"), std::string::npos) << r.message;
    EXPECT_FALSE(ph::to_evaluation(down, r).converged());
}

TEST(PhysicalElastica, AMassWhoseBodyReachesThroughTheHingeIsRefused) {
    // A cylinder 1 m across whose centre is 5 cm from the hinge: no such
    // instrument can be built.  Its radius within the arm, it evaluates.
    Suspension s = example();
    ph::Instrument in;
    in.mass_shape = ph::MassShape::cylinder;
    in.mass_diameter = 100.0;
    s.mass_arm = 5.0;
    const ph::Result r = ph::evaluate(s, in);
    EXPECT_EQ(r.status, ph::Status::invalid);
    EXPECT_NE(r.message.find("reaches through the hinge"), std::string::npos) << r.message;
    in.mass_shape = ph::MassShape::sphere;
    EXPECT_EQ(ph::evaluate(s, in).status, ph::Status::invalid);
    in.mass_diameter = 9.0;
    EXPECT_EQ(ph::evaluate(s, in).status, ph::Status::converged);
}

// In the legacy form a failed result is a failed evaluation with only rlim,
// so that what tests a legacy evaluation refuses it the same way.
TEST(PhysicalElastica, LegacyFormKeepsTheFiguresAndTheFailure) {
    const ph::Result r = ph::evaluate(design15());
    const Evaluation e = ph::to_evaluation(design15(), r);
    EXPECT_TRUE(e.converged());
    EXPECT_EQ(e.model, Model::physical);  // a failed one too (below)
    EXPECT_EQ(e.period(), r.period());
    EXPECT_EQ(e.mass, r.mass);
    EXPECT_EQ(e.strain_margin(), r.strain_margin());
    // The legacy 15 s design is flat in the legacy model only: physically
    // fr2 rises by some 45 % per cm along the path, far from the period test.
    EXPECT_FALSE(period_mismatch(e, *r.period()).holds());
    EXPECT_GT(r.nlin1 / r.fr2, 0.4);
    Suspension far = example();
    far.xo = 40.0;
    const Evaluation f = ph::to_evaluation(far, ph::evaluate(far));
    EXPECT_EQ(f.status, EvalStatus::solve_failed);
    EXPECT_EQ(f.model, Model::physical);
    EXPECT_EQ(f.mass, 0.0);
    EXPECT_DOUBLE_EQ(f.rlim, far.th * 280.0 / 2.0);
    EXPECT_FALSE(period_mismatch(f, 15.0).weight_held);
}

// ---------------------------------------------------------------------------
// The parts.

TEST(PhysicalParts, HingeAddsItsStiffness) {
    const ph::Result bare = ph::evaluate(design15());
    ph::Instrument in;
    in.hinge_stiffness = 0.05;
    const ph::Result r = ph::evaluate(design15(), in);
    EXPECT_NEAR(r.stiffness, bare.stiffness + 0.05, 1e-12);
    EXPECT_NEAR(r.fr2 / bare.fr2, r.stiffness / bare.stiffness, 1e-12);
    EXPECT_DOUBLE_EQ(r.mass, bare.mass);
    // A crossed flexure: two strips of E I / L each, unloaded.
    ph::Instrument x;
    x.flexure = ph::CrossedFlexure{2.1e6, 0.3, 1.0, 0.5, 0.005, 2};
    const double k = 2.0 * 2.1e6 * (1.0 * 0.005 * 0.005 * 0.005 / 12.0) / 0.5;
    EXPECT_NEAR(ph::evaluate(design15(), x).stiffness, bare.stiffness + k, 1e-12);
    EXPECT_FALSE(x == ph::Instrument{});
}

// ---------------------------------------------------------------------------
// The boom turned away from its central position, the hinge's torque with it.

// The steel strips of the docs' example: 10 mm wide, 5 mm free, 0.05 mm thick, two.
ph::CrossedFlexure steel_strips() { return {2.1e6, 0.29, 1.0, 0.5, 0.005, 2}; }

// A strip of the loaded crossed flexure: clamped in the frame, its other end
// in the boom turned by q about the crossing at c L, under the axial force
// P.  An independent solution: the strip in 200 cubic beam elements with
// the consistent geometric stiffness of P, the potential
// (d' (K_e + P K_g) d)/2 - P (1 - c) L q^2/2 least over the free nodes;
// twice it is the stiffness.
double strip_by_elements(const ph::CrossedFlexure& f, double P) {
    const double EI = f.modulus * f.width * f.thickness * f.thickness * f.thickness / 12.0, L = f.length;
    const int n = 200, dofs = 2 * (n + 1);
    const double h = L / n;
    std::vector<std::vector<double>> K(dofs, std::vector<double>(dofs, 0.0));
    const double ke[4][4] = {{12, 6 * h, -12, 6 * h},
                             {6 * h, 4 * h * h, -6 * h, 2 * h * h},
                             {-12, -6 * h, 12, -6 * h},
                             {6 * h, 2 * h * h, -6 * h, 4 * h * h}};
    const double kg[4][4] = {{36, 3 * h, -36, 3 * h},
                             {3 * h, 4 * h * h, -3 * h, -h * h},
                             {-36, -3 * h, 36, -3 * h},
                             {3 * h, -h * h, -3 * h, 4 * h * h}};
    for (int e = 0; e < n; ++e)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                K[2 * e + i][2 * e + j] += EI / (h * h * h) * ke[i][j] + P / (30.0 * h) * kg[i][j];
    // q = 1: the first node held, the last at ((1 - c) L, 1).
    std::vector<double> d(dofs, 0.0);
    d[dofs - 2] = (1.0 - f.crossing) * L, d[dofs - 1] = 1.0;
    const int free = dofs - 4;
    std::vector<std::vector<double>> A(free, std::vector<double>(free + 1, 0.0));
    for (int i = 0; i < free; ++i) {
        for (int j = 0; j < free; ++j) A[i][j] = K[i + 2][j + 2];
        A[i][free] = -(K[i + 2][dofs - 2] * d[dofs - 2] + K[i + 2][dofs - 1] * d[dofs - 1]);
    }
    for (int k = 0; k < free; ++k)
        for (int i = k + 1; i < std::min(free, k + 4); ++i) {
            const double m = A[i][k] / A[k][k];
            for (int j = k; j <= free; ++j) A[i][j] -= m * A[k][j];
        }
    for (int k = free - 1; k >= 0; --k) {
        double v = A[k][free];
        for (int j = k + 1; j < std::min(free, k + 4); ++j) v -= A[k][j] * d[j + 2];
        d[k + 2] = v / A[k][k];
    }
    double energy = 0.0;
    for (int i = 0; i < dofs; ++i)
        for (int j = 0; j < dofs; ++j) energy += 0.5 * d[i] * K[i][j] * d[j];
    return 2.0 * (energy - P * (1.0 - f.crossing) * L / 2.0);
}

// The loaded strip's closed form (the beam-column's tanh and tan forms)
// against the elements, in tension and compression, crossing at the middle
// and off it; unloaded 4 (3c^2 - 3c + 1) E I/L; a strip at its buckling
// load 4 pi^2 E I/L^2 has no stiffness.
TEST(PhysicalParts, LoadedStripIsTheBeamColumn) {
    ph::CrossedFlexure f = steel_strips();
    const double EI = f.modulus * f.width * f.thickness * f.thickness * f.thickness / 12.0, L = f.length;
    for (const double c : {0.5, 0.2, 0.146}) {
        f.crossing = c;
        EXPECT_NEAR(f.strip_stiffness(false, 0.0), 4.0 * (3.0 * c * c - 3.0 * c + 1.0) * EI / L, 1e-14 * EI / L);
        for (const double tau : {-35.0, -5.0, -0.005, 0.005, 5.0, 35.0, 200.0}) {
            SCOPED_TRACE(std::to_string(c) + " " + std::to_string(tau));
            const double P = tau * EI / (L * L);
            const double k = f.strip_stiffness(false, P), fe = strip_by_elements(f, P);
            EXPECT_NEAR(k, fe, 1e-7 * (std::fabs(fe) + EI / L));
        }
    }
    f.crossing = 0.5;
    // To first order the middle crossing's stiffness falls with tension: 1 - tau/6.
    EXPECT_NEAR(f.strip_stiffness(false, 1e-3 * EI / (L * L)) / (EI / L), 1.0 - 1e-3 / 6.0, 1e-8);
    const double buckling = 4.0 * std::numbers::pi * std::numbers::pi * EI / (L * L);
    EXPECT_TRUE(std::isnan(f.strip_stiffness(false, -buckling)));
    EXPECT_FALSE(std::isnan(f.strip_stiffness(false, -0.999 * buckling)));
    // Unloaded strips are the flexure's stiffness of today; the pair shares
    // a force along their bisector equally.
    EXPECT_NEAR(f.loaded_stiffness(false, 0.0, 0.0), f.stiffness(false), 1e-14);
    const double F = 3.0;
    EXPECT_NEAR(f.loaded_stiffness(false, F, 0.0), 2.0 * f.strip_stiffness(false, F / std::sqrt(2.0)), 1e-12);
    int buckled = -1;
    EXPECT_TRUE(std::isnan(f.loaded_stiffness(false, -2.0 * buckling, 0.0, &buckled)));
    EXPECT_EQ(buckled, 0);
}

// Evaluated with a loaded flexure, the hinge's stiffness is the strips'
// under the force the hinge carries (the beam-column's, within the strips'
// stretch: 2 % at 0 and 90 degrees, where one strip carries 87 % of its
// buckling load), the rest of the figures the unloaded evaluation's but for
// that stiffness; a strip past its buckling load is refused, naming it.
TEST(PhysicalParts, LoadedFlexureTakesTheHingesForce) {
    const Suspension s = design15();
    ph::Instrument unloaded;
    unloaded.flexure = steel_strips();
    ph::Instrument loaded = unloaded;
    loaded.flexure->loaded = true;
    for (const double orientation : {0.0, 45.0, 90.0, 180.0}) {
        SCOPED_TRACE(orientation);
        loaded.flexure->orientation = orientation;
        const ph::Result u = ph::evaluate(s, unloaded), r = ph::evaluate(s, loaded);
        if (!r.converged()) {
            EXPECT_EQ(r.status, ph::Status::invalid);
            EXPECT_NE(r.message.find("buckling"), std::string::npos) << r.message;
            continue;
        }
        // The strips' stretch shifts the boom by N L/(E A) (some 1e-4 cm):
        // their torque about the hinge then moves the weight by some 1e-8.
        EXPECT_NEAR(r.mass, u.mass, 1e-8 * u.mass);
        const double k = loaded.flexure->loaded_stiffness(false, -r.hinge_x, -r.hinge_y);
        EXPECT_NEAR(r.hinge_stiffness, k, 2e-2 * std::fabs(k));
        EXPECT_NEAR(r.stiffness - u.stiffness, r.hinge_stiffness - u.hinge_stiffness, 1e-7);
    }
}

// With the boom turned by a and at rest there, the hinge holds -k a: the
// spring's torque on the boom is the hinge-free one (the same line), so the
// weight it holds changes by exactly -k a / (arm cos(ax + a)), the lever of
// the weight about the hinge, and the stiffness by k plus the gravity
// stiffness of that change of weight, -dW arm sin(ax + a).
TEST(PhysicalTurned, HingeTorqueChangesTheHeldWeightByItsLever) {
    struct Case {
        const char* name;
        Suspension s;
        ph::Instrument bare;  // the parts besides the hinge
        double k;             // kp*cm/rad added: a stiffness or a flexure
        bool flexure;
    };
    ph::Instrument boom;
    boom.boom_mass = 100.0, boom.boom_cg_x = 3.8, boom.boom_cg_y = -0.35;
    ph::Instrument heavy = boom;
    heavy.spring_density = 7.85;
    const double strips = steel_strips().stiffness(false);
    for (const Case& c : {Case{"example, a stiffness", example(), {}, 0.05, false},
                          Case{"15 s design, a crossed flexure", design15(), {}, strips, true},
                          Case{"15 s design with a boom, a flexure", design15(), boom, strips, true},
                          Case{"15 s design, the spring weighed, a stiffness", design15(), heavy, 0.02, false}}) {
        ph::Instrument hinged = c.bare;
        if (c.flexure)
            hinged.flexure = steel_strips();
        else
            hinged.hinge_stiffness = c.k;
        const double ax = c.s.ax * deg, arm = c.s.mass_arm;
        for (const double a : {-0.03, -0.004, 0.011, 0.05}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(a));
            const ph::Result r0 = ph::evaluate_turned(c.s, a, c.bare);
            const ph::Result r = ph::evaluate_turned(c.s, a, hinged);
            ASSERT_TRUE(r0.converged()) << r0.message;
            ASSERT_TRUE(r.converged()) << r.message;
            const double dW = -c.k * a / (arm * std::cos(ax + a));
            EXPECT_NEAR(r.mass - r0.mass, dW, 1e-13 * r.mass);
            EXPECT_NEAR(r.mass_energy - r0.mass_energy, dW, 1e-12 * r.mass);
            EXPECT_NEAR(r.spring_stiffness, r0.spring_stiffness, 1e-12 * std::fabs(r0.spring_stiffness));
            EXPECT_EQ(r.hinge_stiffness, c.k);
            EXPECT_NEAR(r.stiffness - r0.stiffness, c.k - dW * arm * std::sin(ax + a),
                        1e-12 * std::fabs(r0.spring_stiffness));
            // The point mass's inertia follows its weight.
            EXPECT_NEAR(r.inertia - r0.inertia, dW * ph::standard_gravity / 981.0 * arm * arm, 1e-12 * r.inertia);
        }
    }
}

// The boom's own weight turns with the boom: at angle a the weight at the arm
// falls by the boom's moment about the hinge, wb (cx cos(ax+a) - cy sin(ax+a)),
// over the lever arm cos(ax + a); its gravity stiffness is
// -wb (cx sin(ax+a) + cy cos(ax+a)).  At the central position the turned
// evaluation is the evaluation, bit for bit.
TEST(PhysicalTurned, BoomWeightTurnsWithTheBoom) {
    const Suspension s = design15();
    ph::Instrument in;
    in.boom_mass = 100.0, in.boom_cg_x = 3.8, in.boom_cg_y = -0.35;
    in.flexure = steel_strips();
    ph::Instrument hinge_only;
    hinge_only.flexure = steel_strips();
    const double wb = 0.1 * 981.0 / ph::standard_gravity, cx = 3.8, cy = -0.35;
    for (const double a : {-0.02, 0.035}) {
        SCOPED_TRACE(a);
        const ph::Result r = ph::evaluate_turned(s, a, in), h = ph::evaluate_turned(s, a, hinge_only);
        ASSERT_TRUE(r.converged() && h.converged());
        const double t = s.ax * deg + a;
        EXPECT_NEAR(r.mass, h.mass - wb * (cx * std::cos(t) - cy * std::sin(t)) / (5.0 * std::cos(t)), 1e-13);
        EXPECT_NEAR(r.gravity_stiffness, -(r.mass * 5.0 + wb * cx) * std::sin(t) - wb * cy * std::cos(t), 1e-12);
        // The hinge carries the weights and what the first clamp does not.
        EXPECT_NEAR(r.hinge_y - h.hinge_y, (r.mass - h.mass + wb) * std::cos(s.ax * deg) - (r.yfrc - h.yfrc), 1e-12);
    }
    const ph::Result centre = ph::evaluate(s, in), turned = ph::evaluate_turned(s, 0.0, in);
    EXPECT_EQ(turned.fr2, centre.fr2);
    EXPECT_EQ(turned.nlin1, centre.nlin1);
    EXPECT_EQ(turned.mass, centre.mass);
    EXPECT_EQ(turned.stiffness, centre.stiffness);
    EXPECT_EQ(ph::evaluate_turned(s, INFINITY, in).status, ph::Status::invalid);
}

// Against the independent shooting solution turned to the same angle, with a
// hinge holding -k a there: the weight, the stiffness, fr2 and nlin1.
TEST(PhysicalTurned, AgreesWithTheTurnedShootingSolution) {
    const Suspension s = design15();
    ph::Instrument in;
    in.flexure = steel_strips();
    const double k = steel_strips().stiffness(false);
    for (const double a : {-0.025, 0.04}) {
        SCOPED_TRACE(a);
        const ph::Result r = ph::evaluate_turned(s, a, in);
        ASSERT_TRUE(r.converged()) << r.message;
        const reference::Figures f = reference::figures(s, 0.0, 0.0, 981.0, a, k);
        EXPECT_LT(rel(r.mass, f.mass), 1e-9);
        EXPECT_LT(rel(r.stiffness, f.stiffness), 1e-6) << r.stiffness << " vs " << f.stiffness;
        EXPECT_LT(rel(r.fr2, f.fr2), 1e-6);
        EXPECT_LT(rel(r.nlin1, f.nlin1), 1e-4) << r.nlin1 << " vs " << f.nlin1;
        EXPECT_NEAR(r.hinge_x, f.hinge_x, 1e-9 * r.mass);
        EXPECT_NEAR(r.hinge_y, f.hinge_y, 1e-9 * r.mass);
    }
}

// The work done against the balancing weight is the potential's change: with
// W(a) the weight that holds the boom at a, the point mass's torque
// W(a) arm cos(ax + a) is -U'(a) - k a (U the spring's potential), so
//   int_{a0}^{a1} W(a) arm cos(ax + a) da = -(U(a1) - U(a0)) - k (a1^2 - a0^2)/2,
// U from the shooting solution, the integral by 12-point Gauss-Legendre.
TEST(PhysicalTurned, BalanceWeightIntegratesToThePotential) {
    const Suspension s = design15();
    ph::Instrument in;
    in.flexure = steel_strips();
    const double k = steel_strips().stiffness(false), ax = s.ax * deg;
    const double a0 = -0.03, a1 = 0.045;
    // Gauss-Legendre nodes and weights on [-1, 1] by Newton on P12.
    constexpr int n = 12;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5)), dp = 1.0;
        for (int it = 0; it < 50; ++it) {
            double p0 = 1.0, p1 = x;
            for (int j = 2; j <= n; ++j) {
                const double p2 = ((2 * j - 1) * x * p1 - (j - 1) * p0) / j;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1.0);
            x -= p1 / dp;
        }
        const double w = 2.0 / ((1.0 - x * x) * dp * dp);
        const double a = 0.5 * (a0 + a1) + 0.5 * (a1 - a0) * x;
        const ph::Result r = ph::evaluate_turned(s, a, in);
        ASSERT_TRUE(r.converged());
        sum += w * r.mass * s.mass_arm * std::cos(ax + a);
    }
    sum *= 0.5 * (a1 - a0);
    const double U0 = reference::figures(s, 0.0, 0.0, 981.0, a0).potential;
    const double U1 = reference::figures(s, 0.0, 0.0, 981.0, a1).potential;
    const double want = -(U1 - U0) - k * (a1 * a1 - a0 * a0) / 2.0;
    EXPECT_NEAR(sum, want, 1e-9 * std::fabs(U1 - U0)) << sum << " vs " << want;
}

TEST(PhysicalParts, MassInertiaAddsTheTextbookValue) {
    const Suspension s = design15();
    const ph::Result bare = ph::evaluate(s);
    const double kg = bare.mass * ph::standard_gravity / 981.0;
    EXPECT_NEAR(bare.inertia, kg * 25.0, 1e-12 * bare.inertia);
    ph::Instrument cyl;
    cyl.mass_shape = ph::MassShape::cylinder;
    cyl.mass_diameter = 6.0;
    EXPECT_NEAR(ph::evaluate(s, cyl).inertia, kg * (25.0 + 36.0 / 8.0), 1e-12 * bare.inertia);
    // A brass sphere of that weight: D = cbrt(6 m / (pi rho)).
    ph::Instrument sph;
    sph.mass_shape = ph::MassShape::sphere;
    sph.mass_density = 8.5;
    const double D = std::cbrt(6.0 * kg * 1e3 / (std::numbers::pi * 8.5));
    const ph::Result r = ph::evaluate(s, sph);
    EXPECT_NEAR(r.inertia, kg * (25.0 + D * D / 10.0), 1e-12 * bare.inertia);
    EXPECT_NEAR(*r.period() / *bare.period(), std::sqrt(1.0 + D * D / 250.0), 1e-12);
    ph::Instrument given;
    given.mass_inertia = 10.0;
    EXPECT_NEAR(ph::evaluate(s, given).inertia, kg * 25.0 + 10.0, 1e-12 * bare.inertia);
}

TEST(PhysicalParts, BoomWeightAddsItsTorqueAndGravityStiffness) {
    const Suspension s = design15();
    const ph::Result bare = ph::evaluate(s);
    ph::Instrument in;
    in.boom_mass = 100.0, in.boom_cg_x = 3.8, in.boom_cg_y = -0.35, in.boom_inertia = 20.0;
    const ph::Result r = ph::evaluate(s, in);
    const double ax = 45.0 * deg, wb = 0.1 * 981.0 / ph::standard_gravity;
    EXPECT_NEAR(r.boom_weight, wb, 1e-15);
    // The spring holds the boom's torque too: less is left for the mass.
    EXPECT_NEAR(r.mass, bare.mass - wb * (3.8 * std::cos(ax) + 0.35 * std::sin(ax)) / (5.0 * std::cos(ax)), 1e-12);
    // Gravity stiffness of both weights, -(W r + wb cx) sin ax - wb cy cos ax.
    EXPECT_NEAR(r.gravity_stiffness, -(r.mass * 5.0 + wb * 3.8) * std::sin(ax) + wb * 0.35 * std::cos(ax), 1e-12);
    EXPECT_NEAR(r.spring_stiffness, bare.spring_stiffness, 1e-12);
    const double kg = r.mass * ph::standard_gravity / 981.0;
    EXPECT_NEAR(r.inertia, kg * 25.0 + 20.0 + 0.1 * (3.8 * 3.8 + 0.35 * 0.35), 1e-10);
}

TEST(PhysicalParts, PlateStiffnessScalesTheWeightAndLeavesTheMasslessPeriod) {
    const ph::Result bare = ph::evaluate(design15());
    ph::Instrument in;
    in.plate = true;
    in.poisson = 0.29;
    const ph::Result r = ph::evaluate(design15(), in);
    EXPECT_NEAR(r.mass, bare.mass / (1.0 - 0.29 * 0.29), 1e-12 * r.mass);
    EXPECT_NEAR(r.fr2, bare.fr2, 1e-9 * bare.fr2);
}

TEST(PhysicalParts, GravityEntersThePointMassPeriodAsTheLegacyModelHasIt) {
    const ph::Result bare = ph::evaluate(example());
    ph::Instrument in;
    in.gravity = 978.0;
    const ph::Result r = ph::evaluate(example(), in);
    EXPECT_DOUBLE_EQ(r.mass, bare.mass);
    EXPECT_NEAR(r.fr2 / bare.fr2, 978.0 / 981.0, 1e-12);
}

// The spring's own weight is checked against the reference solver above;
// here its overall balance: the clamps together carry the mass, the boom
// and the spring.
TEST(PhysicalParts, SpringWeightIsCarriedByTheClamps) {
    ph::Instrument in;
    in.spring_density = 7.85;
    const ph::Result r = ph::evaluate(design15(), in);
    ASSERT_TRUE(r.converged());
    const double w = 7.85 * 2.5 * design15().th * 10.0 * 1e-3 * 981.0 / ph::standard_gravity;
    EXPECT_NEAR(r.spring_weight, w, 1e-15);
    const ph::Result bare = ph::evaluate(design15());
    // About 1/2 of the spring's weight hangs on the boom: the mass it holds
    // falls by a share of it of the order of one.
    EXPECT_LT(r.mass, bare.mass);
    EXPECT_GT(r.mass, bare.mass - w * 2.0);
}

// ---------------------------------------------------------------------------
// The clamps' compliance and the rod's own strains.

// A straight strip between parallel clamps offset sideways by d = 1e-4 L.
// In the linear beam with a rotational spring E I/l at each clamp and the
// shear strain V/(k G A), the clamps' force F and moments F L/2 give
//   d = F (L^3 (1 + 6 l/L) / (12 E I) + L/(k G A)),
// with the section's angle theta + B (s - s^2/L) along it (theta = B l,
// B = F L/(2 E I), the shear angle g = F/(k G A)); the clamps stand the
// inextensible strip's chord L - int (angle + g)^2/2 + g^2 L/2 apart, so
// that it carries almost no axial force (the chord's last digits, times
// the strip's axial rigidity, leave F good to some 1e-5).  The shear
// shows on a thick strip (t/L = 0.2: a fifth of the deflection).
TEST(PhysicalRod, GuidedStripFollowsTheBeamWithSpringsAndShear) {
    struct Case {
        double length, thickness, clamp;
        bool shear;
    };
    for (const Case c : {Case{10.0, 0.05, 0.0, false}, Case{10.0, 0.05, 0.01, false}, Case{10.0, 0.05, 0.5, false},
                         Case{2.0, 0.4, 0.0, true}, Case{2.0, 0.4, 0.05, true}}) {
        SCOPED_TRACE(std::to_string(c.thickness) + " thick, clamp " + std::to_string(c.clamp) +
                     (c.shear ? " with shear" : ""));
        Suspension s;
        s.fl = c.length, s.wi = 1.0, s.th = c.thickness, s.em = 2.1e6, s.mass_arm = 5.0, s.fk = 0.0, s.ax = 0.0;
        const double L = s.fl, d = 1e-4 * L;
        s.xu = -5.0, s.yu = 0.0, s.wu = 0.0, s.wo = 0.0, s.yo = d;
        const double EI = s.em * s.wi * s.th * s.th * s.th / 12.0;
        const double kGA = 5.0 / 6.0 * s.em / (2.0 * 1.3) * s.wi * s.th;
        ph::Instrument in;
        in.clamp_length = c.clamp;
        in.rod_shear = c.shear;
        in.poisson = 0.3;
        const double bending = L * L * L * (1.0 + 6.0 * c.clamp / L) / (12.0 * EI), shear = c.shear ? L / kGA : 0.0;
        const double F = d / (bending + shear);
        if (c.shear) {
            EXPECT_GT(shear, 0.1 * bending);
        }
        const double B = F * L / (2.0 * EI), g = c.shear ? F / kGA : 0.0, A = B * c.clamp + g;
        const double squares = A * A * L + A * B * L * L / 3.0 + B * B * L * L * L / 30.0;
        s.xo = s.xu + L - squares / 2.0 + g * g * L / 2.0;
        s.yki = -0.9 * F, s.di = -0.45 * F * L;
        const ph::Result r = ph::evaluate(s, in);
        ASSERT_TRUE(r.converged() || r.status == ph::Status::no_weight) << r.message;
        EXPECT_NEAR(std::fabs(r.yfrc), F, 1e-4 * F);
        EXPECT_NEAR(std::fabs(r.torq), F * L / 2.0, 1e-4 * F * L);
    }
}

// A strip under a pure end moment M between compliant clamps: each clamp
// lets its end turn by M l/(E I), as if the strip were l longer at each
// end, so that the moment that turns the second clamp by a against the
// first is E I a/(L + 2 l), the strip an arc of curvature M/(E I) from the
// angle turned at the first clamp.
TEST(PhysicalRod, ClampsTurnAsAnExtraFreeLength) {
    for (const double clamp : {0.01, 0.1, 1.0}) {
        for (const double turn_deg : {20.0, 150.0}) {
            SCOPED_TRACE(std::to_string(clamp) + " " + std::to_string(turn_deg));
            Suspension s;
            s.fl = 10.0, s.wi = 2.5, s.th = 0.05, s.em = 2.1e6, s.fk = 0.0, s.mass_arm = 5.0;
            s.xu = -1.0, s.yu = -0.5, s.wu = 30.0;
            const double EI = s.em * s.wi * s.th * s.th * s.th / 12.0, a = turn_deg * deg;
            const double M = EI * a / (s.fl + 2.0 * clamp), kappa = M / EI;
            const double p0 = s.wu * deg + kappa * clamp, p1 = p0 + kappa * s.fl;
            s.xo = s.xu + (std::sin(p1) - std::sin(p0)) / kappa;
            s.yo = s.yu - (std::cos(p1) - std::cos(p0)) / kappa;
            s.wo = s.wu + turn_deg;
            s.di = -0.9 * M;
            ph::Instrument in;
            in.clamp_length = clamp;
            const ph::Result r = ph::evaluate(s, in);
            ASSERT_TRUE(r.converged() || r.status == ph::Status::no_weight) << r.message;
            EXPECT_NEAR(r.xfrc, 0.0, 1e-10 * M / s.fl);
            EXPECT_NEAR(r.yfrc, 0.0, 1e-10 * M / s.fl);
            EXPECT_NEAR(r.torq, -M, 1e-11 * M);
        }
    }
}

// Pulled along its length, an extensible strip stretches by N L/(E A): the
// clamps a little farther apart than its length hold it in tension.
TEST(PhysicalRod, StretchedStripCarriesItsAxialStiffness) {
    Suspension s;
    s.fl = 10.0, s.wi = 2.5, s.th = 0.05, s.em = 2.1e6, s.mass_arm = 5.0, s.fk = 0.0, s.ax = 0.0;
    s.xu = -5.0, s.yu = 0.5, s.wu = 0.0, s.wo = 0.0, s.yo = 0.5;
    ph::Instrument in;
    in.rod_axial = true;
    const double EA = s.em * s.wi * s.th;
    for (const double strain : {1e-5, 1e-4, -2e-5}) {
        s.xo = s.xu + s.fl * (1.0 + strain);
        s.xki = -0.9 * EA * strain;
        const ph::Result r = ph::evaluate(s, in);
        ASSERT_TRUE(r.converged() || r.status == ph::Status::no_weight) << r.message;
        // The force resolves the chord to its rounding, 1e-15 of L, times E A/L.
        EXPECT_NEAR(r.xfrc, -EA * strain, 1e-8 * EA * std::fabs(strain)) << strain;
        EXPECT_NEAR(r.yfrc, 0.0, 1e-8 * EA * std::fabs(strain));
    }
    // Inextensible, the clamps farther apart than the strip's length hold no line.
    s.xo = s.xu + s.fl * (1.0 + 1e-4);
    EXPECT_FALSE(ph::evaluate(s).converged());
}

// A curved strip under a pure end moment M bends to the curvature
// k0 + M/(E I) of its material length, and its centroid lengthens by
// t^2/12 * k0 * M/(E I) (the curved bar's neutral axis lies inside its
// centroid): the arc of that turn and length ends in the second clamp with
// no force.
TEST(PhysicalRod, CurvedStripUnderAMomentLengthensItsCentroid) {
    for (const double turn_deg : {20.0, 150.0}) {
        SCOPED_TRACE(turn_deg);
        Suspension s;
        s.fl = 10.0, s.wi = 2.5, s.th = 0.05, s.em = 2.1e6, s.fk = 64.0, s.mass_arm = 5.0;
        s.xu = -1.0, s.yu = -0.5, s.wu = 30.0;
        const double EI = s.em * s.wi * s.th * s.th * s.th / 12.0, k0 = s.fk * deg / s.fl;
        const double turn = turn_deg * deg, M = (turn / s.fl - k0) * EI;
        const double length = s.fl * (1.0 + s.th * s.th / 12.0 * k0 * M / EI), p0 = s.wu * deg;
        const double radius = length / turn;
        s.xo = s.xu + radius * (std::sin(p0 + turn) - std::sin(p0));
        s.yo = s.yu - radius * (std::cos(p0 + turn) - std::cos(p0));
        s.wo = s.wu + turn_deg;
        s.di = -0.9 * M;
        ph::Instrument in;
        in.rod_curved = true;
        const ph::Result r = ph::evaluate(s, in);
        ASSERT_TRUE(r.converged() || r.status == ph::Status::no_weight) << r.message;
        EXPECT_NEAR(r.xfrc, 0.0, 1e-9 * std::fabs(M) / s.fl);
        EXPECT_NEAR(r.yfrc, 0.0, 1e-9 * std::fabs(M) / s.fl);
        EXPECT_NEAR(r.torq, -M, 1e-9 * std::fabs(M));
    }
}

// The 15 s design with each effect, and all of them, against the reference
// extended to Reissner's rod with springs at its clamps: the weight, fr2
// and nlin1, and their energy route; with every effect off the figures are
// those of the rigid, inextensible spring bit for bit.
TEST(PhysicalRod, AgreesWithTheExtendedShootingSolution) {
    const Suspension s = design15();
    const double EA = s.em * s.wi * s.th, kGA = 5.0 / 6.0 * s.em / (2.0 * 1.29) * s.wi * s.th;
    struct Case {
        const char* name;
        bool axial, shear, curved;
        double clamp;
    };
    const ph::Result bare = ph::evaluate(s);
    for (const Case& c : {Case{"axial", true, false, false, 0.0}, Case{"shear", false, true, false, 0.0},
                          Case{"curved", false, false, true, 0.0}, Case{"clamps", false, false, false, 0.2 * s.th},
                          Case{"all", true, true, true, 0.2 * s.th}}) {
        SCOPED_TRACE(c.name);
        ph::Instrument in;
        in.rod_axial = c.axial, in.rod_shear = c.shear, in.rod_curved = c.curved, in.clamp_length = c.clamp;
        in.poisson = 0.29;
        const ph::Result r = ph::evaluate(s, in);
        ASSERT_TRUE(r.converged()) << r.message;
        reference::Strains st;
        st.EA = c.axial ? EA : 0.0, st.kGA = c.shear ? kGA : 0.0, st.curved = c.curved ? s.th * s.th / 12.0 : 0.0;
        st.clamp = c.clamp;
        const reference::Figures a = reference::figures(s, 0.0, 0.0, 981.0, 0.0, 0.0, 2e-3, st);
        const reference::Figures b = reference::figures(s, 0.0, 0.0, 981.0, 0.0, 0.0, 4e-3, st);
        const double fr2 = a.fr2 + (a.fr2 - b.fr2) / 15.0;
        EXPECT_LT(rel(r.mass, a.mass), 1e-10);
        EXPECT_LT(rel(r.mass_energy, a.mass), 1e-10);
        EXPECT_LT(std::fabs(r.fr2 - fr2), 1e-9 * bare.stiffness / r.stiffness * 2000.0 * r.fr2)
            << r.fr2 << " vs " << fr2;
        EXPECT_LT(rel(r.nlin1, a.nlin1), 1e-4);
        EXPECT_NE(r.fr2, bare.fr2);
    }
    ph::Instrument off;
    off.poisson = 0.1;  // used by the shear alone
    EXPECT_EQ(ph::evaluate(s, off).fr2, bare.fr2);
}

TEST(PhysicalMaterials, TableAndLookup) {
    for (const ph::Material& m : ph::materials()) {
        EXPECT_GT(m.modulus, 0.0) << m.name;
        EXPECT_GT(m.density, 0.0) << m.name;
        EXPECT_GT(m.expansion, 0.0) << m.name;
    }
    EXPECT_NEAR(ph::material("spring_steel").modulus, 2.1e6, 0.01e6);
    EXPECT_THROW(ph::material("unobtainium"), std::invalid_argument);
    Suspension s = example();
    ph::Instrument in;
    ph::use_material(ph::material("beryllium_copper"), s, in, true);
    EXPECT_EQ(s.em, ph::material("beryllium_copper").modulus);
    EXPECT_EQ(in.strain_limit, 1.0 / 180.0);
    EXPECT_EQ(in.spring_density, 8.26);
    EXPECT_NEAR(ph::evaluate(s, in).rlim, s.th * 180.0 / 2.0, 1e-12);
}

// ---------------------------------------------------------------------------

// For V = K a^2/2 + V3 a^3/6 + V4 a^4/24 and inertia I, the frequency at
// amplitude A is w0 (1 + (V4/(16 K) - 5 V3^2/(48 K^2)) A^2) to second order.
TEST(PhysicalAmplitude, SmallSwingsFollowTheAnharmonicExpansion) {
    const Suspension s = design15();
    const ph::Result r = ph::evaluate(s);
    // Near the astatic point the period moves with the amplitude already at
    // a micrometre (by 2e-5 here); at 0.1 um it is the small-amplitude one.
    const double amps[] = {1e-5, 1e-3, 0.01, -0.01, 0.03};
    const auto pts = ph::period_vs_amplitude(s, amps);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_NEAR(pts[0].period, *r.period(), 1e-6 * *r.period());
    // Taylor coefficients from the result: nlin1, nlin2 are along z = -arm*angle.
    const double c = r.inertia * 4.0 * std::numbers::pi * std::numbers::pi / ph::standard_gravity;
    const double K = r.stiffness, V3 = -r.nlin1 * 5.0 * c, V4 = r.nlin2 * 25.0 * c;
    for (int i = 1; i < 5; ++i) {
        const double A = amps[i] / 5.0;
        const double w = 1.0 + (V4 / (16.0 * K) - 5.0 * V3 * V3 / (48.0 * K * K)) * A * A;
        // The expansion's next terms are of the order of the square of its first.
        const double tol = 1e-7 + 2.0 * (1.0 - w) * (1.0 - w);
        EXPECT_NEAR(pts[i].period / (*r.period() / w), 1.0, tol) << amps[i];
        EXPECT_LT(pts[i].other_turn * amps[i], 0.0);
    }
}

TEST(PhysicalTemperature, ModulusAloneDriftsAsTheWeightsPull) {
    const Suspension s = design15();
    const ph::Result r = ph::evaluate(s);
    const ph::Thermal t{-2.4e-4, 0.0, 0.0};
    const ph::TemperatureWindow w = ph::temperature_window(s, t, 0.1);
    ASSERT_EQ(w.status, ph::Status::converged);
    // alpha g cos(ax) / ((2 pi)^2 fr2), the familiar alpha g / w^2 along a tilted path.
    const double expect = -2.4e-4 * 981.0 * std::cos(45 * deg) / (4.0 * std::numbers::pi * std::numbers::pi * r.fr2);
    EXPECT_NEAR(w.drift_per_kelvin, expect, 1e-6 * std::fabs(expect));
    EXPECT_NEAR(w.modulus_drift_per_kelvin, w.drift_per_kelvin, 1e-9 * std::fabs(expect));
    // The window's edges: the rest position there is at the travel, or the period at +-10 %.
    for (const double edge : {w.low, w.high}) {
        const ph::Displaced d = ph::at_temperature(s, t, edge);
        const double T = 1.0 / std::sqrt(d.fr2), T0 = *r.period();
        const bool at_travel = std::fabs(std::fabs(d.displacement) - 0.1) < 1e-6;
        const bool at_period = std::fabs(T / T0 - 1.1) < 1e-6 || std::fabs(T / T0 - 0.9) < 1e-6;
        EXPECT_TRUE(at_travel || at_period) << edge << " " << d.displacement << " " << T / T0;
    }
    EXPECT_LT(w.low, 0.0);
    EXPECT_GT(w.high, 0.0);
}

// A spring that expands with its frame is the same suspension scaled by
// 1 + alpha dT: its stiffness E I / L grows as the cube of the scale, the
// weight's torque as the arm, so the held weight would grow by 2 alpha per
// kelvin, as a modulus coefficient of 2 alpha would make it.
TEST(PhysicalTemperature, UniformExpansionActsAsTwiceItsCoefficientOnTheModulus) {
    const Suspension s = design15();
    const ph::Material& alloy = ph::material("constant_modulus_alloy");
    const ph::TemperatureWindow both = ph::temperature_window(s, ph::thermal(alloy, alloy), 0.1);
    const ph::TemperatureWindow modulus =
        ph::temperature_window(s, ph::Thermal{alloy.modulus_tc + 2.0 * alloy.expansion, 0.0, 0.0}, 0.1);
    ASSERT_EQ(both.status, ph::Status::converged);
    EXPECT_NEAR(both.drift_per_kelvin, modulus.drift_per_kelvin, 1e-6 * std::fabs(modulus.drift_per_kelvin));
    EXPECT_NEAR(both.drift_per_kelvin / both.modulus_drift_per_kelvin,
                (alloy.modulus_tc + 2.0 * alloy.expansion) / alloy.modulus_tc, 1e-6);
}

}  // namespace
