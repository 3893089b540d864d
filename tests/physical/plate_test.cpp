// The plate modulus of each member by its proportions (physical/plate.hpp):
// the anticlastic law against a direct minimisation across the width, its
// limits, and the modulus the evaluation takes.
#include "physical/plate.hpp"
#include "support/example_spring.hpp"

#include <quelvint/physical.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace quelvint;
namespace ph = quelvint::physical;
constexpr double deg = std::numbers::pi / 180.0;

// A strip of width b and thickness t, bent to the total curvature k by the
// change dk, as a plate across its width: the deflection w(y) across it in
// 400 cubic elements, the energy per unit length
//   int D/2 (dk^2 + 2 nu dk w'' + w''^2) + E t/2 k^2 (w - mean - slope y)^2 dy
// (the longitudinal strain k w less what a stretch and an in-plane bend of
// the strip take freely) least over w, the middle node held against the
// free modes.  Returns the bending stiffness against dk over D b, from 1 -
// nu^2 (a beam) to 1 (a plate).
double across_the_width(double b, double t, double k, double nu) {
    const double E = 1.0, D = E * t * t * t / (12.0 * (1.0 - nu * nu)), dk = 1.0;
    const int n = 400, dofs = 2 * (n + 1);
    const double h = b / n;
    std::vector<std::vector<double>> K(dofs, std::vector<double>(dofs, 0.0));
    std::vector<double> f(dofs, 0.0), m0(dofs, 0.0), m1(dofs, 0.0);
    const double kb[4][4] = {{12, 6 * h, -12, 6 * h},
                             {6 * h, 4 * h * h, -6 * h, 2 * h * h},
                             {-12, -6 * h, 12, -6 * h},
                             {6 * h, 2 * h * h, -6 * h, 4 * h * h}};
    const double km[4][4] = {{156, 22 * h, 54, -13 * h},
                             {22 * h, 4 * h * h, 13 * h, -3 * h * h},
                             {54, 13 * h, 156, -22 * h},
                             {-13 * h, -3 * h * h, -22 * h, 4 * h * h}};
    const double foundation = E * t * k * k;
    for (int e = 0; e < n; ++e) {
        const double y0 = -b / 2 + e * h;
        // int N_i dy of the element's Hermite functions.
        const double in[4] = {h / 2, h * h / 12, h / 2, -h * h / 12};
        for (int i = 0; i < 4; ++i) {
            m0[2 * e + i] += in[i];
            for (int j = 0; j < 4; ++j)
                K[2 * e + i][2 * e + j] += D / (h * h * h) * kb[i][j] + foundation * h / 420.0 * km[i][j];
        }
        // int y N_i dy by 4-point Gauss (exact for the quartic).
        const double gx[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
        const double gw[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
        for (int g = 0; g < 4; ++g) {
            const double s = h / 2 * (1 + gx[g]), u = s / h, y = y0 + s;
            const double N[4] = {1 - 3 * u * u + 2 * u * u * u, h * (u - 2 * u * u + u * u * u),
                                 3 * u * u - 2 * u * u * u, h * (-u * u + u * u * u)};
            for (int i = 0; i < 4; ++i) m1[2 * e + i] += gw[g] * h / 2 * y * N[i];
        }
    }
    // The free stretch and in-plane bend taken out of the foundation.
    const double I1 = b * b * b / 12.0;
    for (int i = 0; i < dofs; ++i)
        for (int j = 0; j < dofs; ++j) K[i][j] -= foundation * (m0[i] * m0[j] / b + m1[i] * m1[j] / I1);
    // The edge moment's work: D nu dk int w'' = D nu dk (w'(b/2) - w'(-b/2)).
    f[1] = -D * nu * dk, f[dofs - 1] = D * nu * dk;
    // Hold the middle node (n even): w and w' there.
    const int mid = 2 * (n / 2);
    std::vector<int> keep;
    for (int i = 0; i < dofs; ++i)
        if (i != mid && i != mid + 1) keep.push_back(i);
    const int N = static_cast<int>(keep.size());
    std::vector<std::vector<double>> A(N, std::vector<double>(N + 1));
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) A[i][j] = K[keep[i]][keep[j]];
        A[i][N] = -f[keep[i]];
    }
    for (int c = 0; c < N; ++c) {
        int p = c;
        for (int r = c + 1; r < N; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        std::swap(A[c], A[p]);
        for (int r = c + 1; r < N; ++r) {
            const double q = A[r][c] / A[c][c];
            if (q == 0.0) continue;
            for (int j = c; j <= N; ++j) A[r][j] -= q * A[c][j];
        }
    }
    std::vector<double> w(N);
    for (int r = N - 1; r >= 0; --r) {
        double v = A[r][N];
        for (int j = r + 1; j < N; ++j) v -= A[r][j] * w[j];
        w[r] = v / A[r][r];
    }
    // The least energy is half the load's work: Pi = f . w / 2.
    double work = 0.0;
    for (int i = 0; i < N; ++i) work += f[keep[i]] * w[i];
    const double energy = D * b * dk * dk / 2.0 + work / 2.0;
    return energy / (D * b * dk * dk / 2.0);
}

// The law against the minimisation across the width, from a narrow strip
// (a beam: 1 - nu^2 of the plate's stiffness) to a wide one (a plate), and
// its limits: E at Searle's parameter 0, E/(1 - nu^2) as it grows without
// bound, the rest falling as 2/x.
TEST(PhysicalPlate, AnticlasticLawIsTheMinimumAcrossTheWidth) {
    const double nu = 0.29, t = 0.05;
    for (const double searle : {0.01, 0.3, 1.0, 3.0, 13.5, 28.0, 100.0, 400.0}) {
        SCOPED_TRACE(searle);
        const double b = 2.5, k = searle * t / (b * b);
        const double direct = across_the_width(b, t, k, nu);
        EXPECT_NEAR(ph::detail::plate_factor(searle, nu) * (1.0 - nu * nu), direct, 2e-6);
    }
    EXPECT_EQ(ph::detail::plate_factor(0.0, nu), 1.0);
    EXPECT_NEAR(ph::detail::plate_factor(1e-4, nu), 1.0, 1e-10);  // nu^2/(1 - nu^2) x^4/180
    const double far = 1e8, x = ph::detail::anticlastic_argument(far, nu);
    EXPECT_NEAR(ph::detail::plate_factor(far, nu), (1.0 - nu * nu * 2.0 / x) / (1.0 - nu * nu), 1e-15);
    EXPECT_NEAR(ph::detail::plate_factor(far, nu), 1.0 / (1.0 - nu * nu), 2e-5);
    // Continuous where the series and the closed form meet.
    EXPECT_NEAR(ph::detail::anticlastic_share(0.3 - 1e-12), ph::detail::anticlastic_share(0.3 + 1e-12), 5e-15);
    EXPECT_NEAR(ph::detail::anticlastic_share(40.0 - 1e-12), ph::detail::anticlastic_share(40.0 + 1e-12), 1e-14);
}

// A strip bent by a pure moment into an arc has one curvature along it: by
// its proportions its moment is that of the law's modulus at its Searle
// parameter (the minimisation across the width), at both limits E and
// E/(1 - nu^2).
TEST(PhysicalPlate, ArcUnderAMomentTakesTheModulusOfItsProportions) {
    for (const double width : {0.05, 2.5, 40.0}) {
        for (const double fk : {0.0, 64.0}) {
            SCOPED_TRACE(std::to_string(width) + " " + std::to_string(fk));
            Suspension s;
            s.fl = 10.0, s.wi = width, s.th = 0.05, s.em = 2.1e6, s.fk = fk;
            s.xu = -1.0, s.yu = -0.5, s.wu = 30.0;
            const double turn = 150.0, kappa = turn * deg / s.fl, p0 = s.wu * deg;
            s.xo = s.xu + (std::sin(p0 + kappa * s.fl) - std::sin(p0)) / kappa;
            s.yo = s.yu - (std::cos(p0 + kappa * s.fl) - std::cos(p0)) / kappa;
            s.wo = s.wu + turn;
            const double EI = s.em * s.wi * s.th * s.th * s.th / 12.0, M = (kappa - fk * deg / s.fl) * EI;
            s.di = -0.9 * M;
            ph::Instrument in;
            in.poisson = 0.29;
            in.plate_by_proportions = true;
            const ph::Result r = ph::evaluate(s, in);
            ASSERT_TRUE(r.converged() || r.status == ph::Status::no_weight) << r.message;
            const double searle = s.wi * s.wi * kappa / s.th;
            const double direct = across_the_width(s.wi, s.th, kappa, in.poisson) / (1.0 - in.poisson * in.poisson);
            EXPECT_NEAR(r.torq / -M, direct, 3e-6);
            EXPECT_NEAR(r.torq / -M, ph::detail::plate_factor(searle, in.poisson), 1e-12);
            if (width == 0.05) {
                EXPECT_NEAR(r.torq / -M, 1.0, 1e-6);  // Searle's parameter 0.013: a beam
            }
            if (width == 40.0) {
                EXPECT_NEAR(r.torq / -M, 1.0 / (1.0 - 0.29 * 0.29), 2e-3);  // 8400: a plate
            }
        }
    }
}

// Forced, the plate switch is today's model to the bit; by proportions the
// 15 s design's spring (b = 2.5 cm, t = 0.048 cm) lies between the beam and
// the plate, and forcing it either way is a warning naming the figure; its
// strips, straight at the central position, are beams.
TEST(PhysicalPlate, TheSpringFollowsItsProportionsAndForcingThemIsSaid) {
    const Suspension s = support::fifteen_second_design();
    ph::Instrument beam, plate, by;
    beam.poisson = plate.poisson = by.poisson = 0.29;
    plate.plate = true;
    by.plate_by_proportions = true;
    const ph::Result rb = ph::evaluate(s, beam), rp = ph::evaluate(s, plate), r = ph::evaluate(s, by);
    ASSERT_TRUE(r.converged()) << r.message;
    EXPECT_GT(r.mass, rb.mass * 1.01);
    EXPECT_LT(r.mass, rp.mass * 0.99);
    // A massless spring: the weight is the modulus's.
    const double factor = r.mass / rb.mass;
    const std::vector<std::string> forced_plate = ph::plate_warnings(s, plate),
                                   forced_beam = ph::plate_warnings(s, beam);
    ASSERT_EQ(forced_plate.size(), 1u);
    ASSERT_EQ(forced_beam.size(), 1u);
    EXPECT_NE(forced_plate[0].find("Searle parameter"), std::string::npos) << forced_plate[0];
    EXPECT_NE(forced_plate[0].find("None"), std::string::npos) << forced_plate[0];
    char f[16];
    std::snprintf(f, sizeof f, "%.4g", factor);
    EXPECT_NE(forced_beam[0].find(f), std::string::npos) << forced_beam[0] << " " << f;
    EXPECT_TRUE(ph::plate_warnings(s, by).empty());
    // A narrow spring forced to a beam agrees with its proportions.
    Suspension narrow = s;
    narrow.wi = 0.05;
    EXPECT_TRUE(ph::plate_warnings(narrow, beam).empty());
    // The strips by their proportions are beams; forced plates, said.
    ph::Instrument strips = by;
    strips.flexure = ph::CrossedFlexure{2.1e6, 0.29, 1.0, 0.5, 0.005, 2};
    EXPECT_EQ(ph::evaluate(s, strips).hinge_stiffness, strips.flexure->stiffness(false));
    strips.plate_by_proportions = false, strips.plate = true;
    EXPECT_EQ(ph::plate_warnings(s, strips).size(), 2u);
    // Loaded, the strips the model solves are the instrument's (they were
    // a copy's that had gone: no line for them).
    strips.plate_by_proportions = true;
    strips.flexure->loaded = true, strips.flexure->orientation = 45.0;
    const ph::Result loaded = ph::evaluate(s, strips);
    ASSERT_TRUE(loaded.converged()) << loaded.message;
    EXPECT_GT(loaded.hinge_stiffness, 2.5 * strips.flexure->stiffness(false));
    EXPECT_NEAR(loaded.mass, ph::evaluate(s, by).mass, 1e-8 * loaded.mass);
}

}  // namespace
