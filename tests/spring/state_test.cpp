// The fixed values and the per-line derived constants.
#include "spring/state.hpp"

#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quelvint {
namespace {

TEST(SpringState, StartUpValues) {
    const SpringState st;
    EXPECT_EQ(st.rad * 180.0, std::numbers::pi);
    EXPECT_EQ(st.pi4 * 4.0, std::numbers::pi);
    EXPECT_EQ(st.strn, 280.0);
    EXPECT_EQ(st.itrace, 0);
    EXPECT_EQ(st.maxblf, 333);
    EXPECT_EQ(st.nseg, 64);
    EXPECT_EQ(st.nseg1, 63);
    EXPECT_EQ(st.nsrch, 17);
    EXPECT_EQ(st.nblf + st.nbtot, 0);
    EXPECT_EQ(st.iok, 0);
}

TEST(SpringState, DerivedConstantsOfTheExampleSpring) {
    SpringState st;
    st.in = support::design_input();
    st.in.ax = 45.0;
    derive_first(st);
    EXPECT_EQ(st.rlim, 7.0);
    EXPECT_EQ(st.ds, 0.15625);
    // 0.05 is not exact in binary: in the written order the stiffness comes
    // out a unit in the last place above 27.34375.
    EXPECT_NEAR(st.eih, 27.34375, 4 * std::nextafter(27.34375, 30.0) - 4 * 27.34375);
    EXPECT_EQ(st.eir, (st.eih * 2.0) * st.rad);

    derive_second(st);
    EXPECT_EQ(st.in.fk, st.rad);  // 64 degrees over 64 segments
    EXPECT_DOUBLE_EQ(st.in.ax, std::numbers::pi / 4.0);
    EXPECT_EQ(st.xks, 0.5 / st.eir);
    EXPECT_EQ(st.yks, -1.25 / st.eir);
    EXPECT_EQ(st.dks, (3.2 / st.eir) / 5.0);
}

}  // namespace
}  // namespace quelvint
