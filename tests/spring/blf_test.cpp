// The bending line against its closed forms and the worked values.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace quelvint::engine {
namespace {

// A spring of length fl with the unloaded end-to-end turning fk_degrees.
Spring spring(double fl, double fk_degrees) {
    SpringInput in;
    in.fl = fl;
    in.fk = fk_degrees;
    return make_spring(in);
}

const double inf = std::numeric_limits<double>::infinity();

TEST(BendingLine, UnloadedStraightSpring) {
    const BlfEnd e = BLF(spring(10.0, 0.0), 3.0, 0.0, 0.0, 0.0);
    const double phi0 = 30.0 * model::rad;
    EXPECT_NEAR(e.xe, 10.0 * std::cos(phi0), 1e-13);
    EXPECT_NEAR(e.ye, 10.0 * std::sin(phi0), 1e-13);
    EXPECT_NEAR(e.we, 3.0, 1e-14);
    EXPECT_EQ(e.cint, 0.0);
    EXPECT_EQ(e.rmax, inf);
    EXPECT_EQ(e.rmin, inf);
}

TEST(BendingLine, UnloadedCurvedSpringEndsTurnedByItsCurvature) {
    const BlfEnd e = BLF(spring(10.0, 20.0), 1.0, 0.0, 0.0, 0.0);
    EXPECT_NEAR(e.we, 1.0 + 2.0, 1e-13);  // start plus 20 degrees, in ten degrees
    EXPECT_EQ(e.cint, 0.0);
    // The polygon of 64 equal turns approximates the circular arc of the
    // same length and turning.
    const double arc_chord = 10.0 * std::sin(10.0 * model::rad) / (10.0 * model::rad);
    const double chord = std::hypot(e.xe, e.ye);
    EXPECT_LT(chord, 10.0);
    EXPECT_NEAR(chord, arc_chord, 1e-4);
}

TEST(BendingLine, PureMomentBendsEvenly) {
    const Spring sp = spring(10.0, 0.0);
    const BlfEnd e = BLF(sp, 0.0, 0.0, 0.0, 0.1);
    EXPECT_NEAR(e.xe, 9.987311, 5e-7);
    EXPECT_NEAR(e.ye, -0.436055, 5e-7);
    EXPECT_NEAR(e.we, -0.5, 1e-14);  // a positive moment turns the line clockwise
    EXPECT_NEAR(e.cint, 0.000761544, 5e-10);
    EXPECT_NEAR(e.rmax, 114.5916, 5e-5);
    EXPECT_NEAR(e.rmin, 114.5916, 5e-5);
    // Every corner turns by -5 d c: radius 1/(5 |d| rad), cint = 64 t^2 / ds.
    const double t = -5.0 * 0.1 * (model::rad * sp.ds);
    EXPECT_NEAR(e.rmax, 1.0 / (5.0 * 0.1 * model::rad), 1e-9);
    EXPECT_NEAR(e.cint, 64.0 * t * t / sp.ds, 1e-16);
}

TEST(BendingLine, GeneralLoadOnACurvedSpring) {
    const BlfEnd e = BLF(spring(10.0, 20.0), 3.0, 0.5, -0.3, 0.2);
    EXPECT_NEAR(e.xe, 8.916591, 5e-7);
    EXPECT_NEAR(e.ye, 4.448795, 5e-7);
    EXPECT_NEAR(e.we, 1.477215, 5e-7);
    EXPECT_NEAR(e.cint, 0.0440278, 5e-8);
    EXPECT_NEAR(e.rmax, 55.1012, 5e-5);
    EXPECT_NEAR(e.rmin, 9.76618, 5e-6);
}

TEST(BendingLine, NotANumberRunsThroughWithoutExtremes) {
    const BlfEnd e = BLF(spring(10.0, 0.0), 0.0, 1.0, 2.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(e.xe));
    // No q compares, so the extremes keep their starting values.
    EXPECT_EQ(e.rmax, (10.0 / 64.0) / std::sqrt(1e12));
    EXPECT_EQ(e.rmin, inf);
}

// Lines integrated together end bit for bit where each ends alone, whatever
// the load: ordinary loads, huge ones, zeros of either sign, infinities and
// NaN, each line in every position beside any other.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

::testing::AssertionResult same_end(const BlfEnd& a, const BlfEnd& b) {
    const double fa[6] = {a.xe, a.ye, a.we, a.cint, a.rmax, a.rmin};
    const double fb[6] = {b.xe, b.ye, b.we, b.cint, b.rmax, b.rmin};
    for (int i = 0; i < 6; ++i)
        if (!same_bits(fa[i], fb[i]))
            return ::testing::AssertionFailure() << "figure " << i << ": together " << fa[i] << ", alone " << fb[i];
    return ::testing::AssertionSuccess();
}

TEST(BendingLine, LinesTogetherEndAsEachAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values = {0.0,    -0.0,   1.0,   -0.3,   3.769, 0.0289, 1.831,
                                        1e-300, 5e-324, 1e300, -1e300, inf,   -inf,   nan};
    // Loads from the table, each element from the values in turn, and
    // random ones about the example's solved load and far from it.
    std::vector<Vec3> loads;
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = 0; j < values.size(); ++j)
            loads.push_back({values[i], values[j], values[(i + 2 * j) % values.size()]});
    std::mt19937_64 rng(7);
    std::normal_distribution<double> near(0.0, 0.05), far(0.0, 30.0);
    for (int i = 0; i < 600; ++i) {
        loads.push_back({3.769 + near(rng), 0.0289 + near(rng), 1.831 + near(rng)});
        loads.push_back({far(rng), far(rng), far(rng)});
    }
    struct Case {
        Spring sp;
        double wus;
    };
    const Case cases[] = {
        {spring(10.0, 64.0), 3.0}, {spring(10.0, 0.0), 0.0}, {spring(7.5, -20.0), -1.2}, {spring(10.0, 64.0), nan}};
    for (const Case& c : cases) {
        std::vector<BlfEnd> alone;
        for (const Vec3& l : loads) alone.push_back(BLF(c.sp, c.wus, l[0], l[1], l[2]));
        const std::size_t n = loads.size();
        // Neighbours at strides 1 and 7, so that each load meets several others.
        for (std::size_t stride : {std::size_t{1}, std::size_t{7}}) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t k[4] = {i, (i + stride) % n, (i + 2 * stride) % n, (i + 3 * stride) % n};
                const auto three =
                    BLF_together(c.sp, c.wus, std::array<Vec3, 3>{loads[k[0]], loads[k[1]], loads[k[2]]});
                const auto four =
                    BLF_together(c.sp, c.wus, std::array<Vec3, 4>{loads[k[0]], loads[k[1]], loads[k[2]], loads[k[3]]});
                for (int j = 0; j < 3; ++j) ASSERT_TRUE(same_end(three[j], alone[k[j]])) << "load " << k[j];
                for (int j = 0; j < 4; ++j) ASSERT_TRUE(same_end(four[j], alone[k[j]])) << "load " << k[j];
            }
        }
    }
}

}  // namespace
}  // namespace quelvint::engine
