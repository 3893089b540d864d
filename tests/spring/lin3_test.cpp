// The 3x3 solve: pivots along the rows, columns stored by columns.
#include "spring/spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quelvint::engine {
namespace {

// A matrix from its rows, stored by columns.
Mat3 rows(std::initializer_list<std::initializer_list<double>> r) {
    Mat3 a{};
    int i = 0;
    for (const auto& row : r) {
        int j = 0;
        for (double v : row) a[static_cast<std::size_t>(i + 3 * j++)] = v;
        ++i;
    }
    return a;
}

double& at(Mat3& a, int i, int j) { return a[static_cast<std::size_t>((i - 1) + 3 * (j - 1))]; }

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(LinearSolve, IdentityAndPermutation) {
    Mat3 a = rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    Vec3 b{4, -5, 6}, x{nan, nan, nan};
    ASSERT_TRUE(LIN3(a, b, x));
    EXPECT_EQ(x, (Vec3{4, -5, 6}));

    Mat3 p = rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
    Vec3 c{7, 8, 9}, y{};
    ASSERT_TRUE(LIN3(p, c, y));
    EXPECT_EQ(y, (Vec3{8, 7, 9}));
}

TEST(LinearSolve, EqualMagnitudesPickTheLowestColumn) {
    // Row 1 has 2 and -2: column 1 is its pivot, so the reduced matrix has
    // column 1 cleared in the other rows and column 2 left in them.
    Mat3 a = rows({{2, -2, 1}, {1, 3, 0}, {0, 1, 2}});
    Vec3 b{1, 2, 3}, x{};
    ASSERT_TRUE(LIN3(a, b, x));
    EXPECT_EQ(at(a, 2, 1), 0.0);
    EXPECT_EQ(at(a, 3, 1), 0.0);
    EXPECT_NE(at(a, 2, 2), 0.0);
    // and the solution is right: 2x - 2y + z = 1, x + 3y = 2, y + 2z = 3.
    EXPECT_NEAR(2 * x[0] - 2 * x[1] + x[2], 1.0, 1e-14);
    EXPECT_NEAR(x[0] + 3 * x[1], 2.0, 1e-14);
    EXPECT_NEAR(x[1] + 2 * x[2], 3.0, 1e-14);
}

TEST(LinearSolve, SymmetricPositiveDefiniteWritesEverySolution) {
    const Mat3 m = rows({{4, 1, 0.5}, {1, 3, -1}, {0.5, -1, 2}});
    Mat3 a = m;
    const Vec3 rhs{1, -2, 0.25};
    Vec3 b = rhs, x{nan, nan, nan};
    ASSERT_TRUE(LIN3(a, b, x));
    for (int i = 0; i < 3; ++i) {
        double r = 0.0;
        for (int j = 0; j < 3; ++j) r += m[static_cast<std::size_t>(i + 3 * j)] * x[static_cast<std::size_t>(j)];
        EXPECT_NEAR(r, rhs[static_cast<std::size_t>(i)], 1e-14) << "row " << i + 1;
    }
}

TEST(LinearSolve, ZeroOrUnusableRowHasNoSolution) {
    for (const Mat3& bad : {rows({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}), rows({{1, 0, 0}, {2, 0, 0}, {0, 0, 1}}),
                            rows({{1, 0, 0}, {nan, nan, nan}, {0, 0, 1}})}) {
        Mat3 a = bad;
        Vec3 b{1, 2, 3}, x{-7, -7, -7};
        EXPECT_FALSE(LIN3(a, b, x));
        EXPECT_EQ(x, (Vec3{-7, -7, -7}));
    }
}

}  // namespace
}  // namespace quelvint::engine
