// One pass of the astatic search from given corner values, and the budget.
#include "analysis/analysis.hpp"

#include "format/printer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace quelvint {
namespace {

struct Pass {
    SpringState st;
    std::ostringstream console, file;
    bool more = false;

    // Corner values A (low x, low y), B (high x, low y), C (low x, high y),
    // D (high x, high y) of fr2 and nlin1.
    Pass(const double (&fr2)[4], const double (&nlin1)[4]) {
        st.in.xu = 1.0;
        st.in.yu = 2.0;
        const int corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int c = 0; c < 4; ++c) {
            st.grid[corner[c][0]][0][corner[c][1]] = fr2[c];
            st.grid[corner[c][0]][1][corner[c][1]] = nlin1[c];
        }
        fmt::Printer out(console, file);
        more = search_step(st, out);
    }
};

TEST(SearchPass, WorkedCorners) {
    Pass p({0.010, 0.012, 0.008, 0.010}, {0.002, 0.003, 0.003, 0.004});
    EXPECT_NEAR(p.st.fav[0], 0.010, 1e-15);
    EXPECT_NEAR(p.st.fav[1], 0.003, 1e-15);
    EXPECT_NEAR(p.st.fdx[0], 0.2, 1e-12);
    EXPECT_NEAR(p.st.fdx[1], 0.1, 1e-12);
    EXPECT_NEAR(p.st.fdy[0], -0.2, 1e-12);
    EXPECT_NEAR(p.st.fdy[1], 0.1, 1e-12);
    EXPECT_NEAR(p.st.in.xu, 0.960336, 5e-7);
    EXPECT_NEAR(p.st.in.yu, 2.009916, 5e-7);
    EXPECT_EQ(p.console.str(), " xu=  1.000    yu=  2.000    fr^2=  0.010000    nlin=  0.003000\n");
    EXPECT_EQ(p.file.str(), p.console.str());
    EXPECT_TRUE(p.more);  // 0.000109 > 1e-9
    EXPECT_EQ(p.st.nsrch, 16);
}

TEST(SearchPass, NoSlopesLeaveThePoint) {
    // Every solve of the pass failed: all results 0, det = 0.
    Pass p({0, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_EQ(p.st.in.xu, 1.0);
    EXPECT_EQ(p.st.in.yu, 2.0);
    EXPECT_FALSE(p.more);
}

TEST(SearchPass, NonFiniteMeansLeaveThePointAndStop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Pass p({nan, 1, 2, 3}, {0.002, 0.003, 0.003, 0.004});
    EXPECT_EQ(p.st.in.xu, 1.0);
    EXPECT_EQ(p.st.in.yu, 2.0);
    EXPECT_FALSE(p.more);
    EXPECT_EQ(p.console.str(), " xu=  1.000    yu=  2.000    fr^2=**********    nlin=  0.003000\n");
}

TEST(SearchPass, RawStepOfOneCentimetreMovesByAThird) {
    // fav = (1, 0), fdx = (1, 0), fdy = (0, 1): the raw Newton step is 1 cm
    // along x, damped to 1/sqrt(11) cm.
    Pass q({0.995, 1.005, 0.995, 1.005}, {-0.005, -0.005, 0.005, 0.005});
    EXPECT_NEAR(q.st.in.xu, 1.0 - 0.3015113, 5e-7);
    EXPECT_NEAR(q.st.in.yu, 2.0, 1e-12);
}

}  // namespace
}  // namespace quelvint
