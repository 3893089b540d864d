// The circular-arc set-up of option 3.
#include "analysis/analysis.hpp"

#include "format/printer.hpp"
#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace quelvint {
namespace {

struct Arc {
    SpringState st;
    std::ostringstream console, file;

    explicit Arc(double wu, double fl = 10.0) {
        st.in = support::design_input(3);
        st.in.wu = wu;
        st.in.fl = fl;
        derive_first(st);
        fmt::Printer out(console, file);
        arc_setup(st, out);
    }
};

TEST(CircularArc, ReplacesTheSecondClampAndTheLoad) {
    Arc a(30.0);
    EXPECT_EQ(a.st.warc, 0.5235987755982988);
    EXPECT_NEAR(a.st.chord, 9.54929658551372, 2e-15);
    EXPECT_EQ(a.st.in.xo, 1.5 + a.st.chord);
    EXPECT_EQ(a.st.in.yo, -2.0);
    EXPECT_EQ(a.st.in.wo, -30.0);
    EXPECT_EQ(a.st.in.xki, 0.0);
    EXPECT_EQ(a.st.in.yki, 0.0);
    EXPECT_NEAR(a.st.in.di, 5.726861608106395, 1e-14);
    derive_second(a.st);
    EXPECT_NEAR(a.st.dks, (2.0 * 30.0 / 10.0) / 5.0, 1e-15);
}

TEST(CircularArc, NoticeGoesToBothOutputs) {
    Arc a(30.0);
    const char* notice =
        " The spring is assumed to be a circular arc with the\n"
        " convex side upward. Input parameters xo, yo, and wo are ignored\n"
        " and replaced by values calculated from the spring geometry.\n"
        " The same applies to xki, yki, and di.\n\n";
    EXPECT_EQ(a.console.str(), notice);
    EXPECT_EQ(a.file.str(), notice);
}

TEST(CircularArc, NegativeSmallAndZeroAngles) {
    Arc neg(-30.0);
    EXPECT_EQ(neg.st.chord, Arc(30.0).st.chord);
    EXPECT_EQ(neg.st.in.wo, 30.0);
    EXPECT_LT(neg.st.in.di, 0.0);

    Arc small(0.001);
    EXPECT_NEAR(small.st.chord, 10.0, 1e-9);

    // A straight spring: the limit of the arc, not 0/0.
    Arc straight(0.0);
    EXPECT_EQ(straight.st.chord, 10.0);
    EXPECT_EQ(straight.st.in.xo, 11.5);
    EXPECT_EQ(straight.st.in.di, 0.0);
}

}  // namespace
}  // namespace quelvint
