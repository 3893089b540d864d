// The sensitivities and the travel on several threads: their evaluations are
// independent, so every figure is the same bit for bit on any number of jobs
// as one after another.
#include "quelvint/quelvint.hpp"

#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvint {
namespace {

const unsigned job_counts[] = {2, 3, 0};  // against 1; 0: every hardware thread

// Equal bits, NaN included.
::testing::AssertionResult same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << ", " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]))
            return ::testing::AssertionFailure() << "figure " << i << ": " << a[i] << " against " << b[i];
    return ::testing::AssertionSuccess();
}

void append(std::vector<double>& v, const Evaluation& e) {
    v.insert(v.end(), {static_cast<double>(e.status),
                       e.failed_angle,
                       static_cast<double>(e.failed_index),
                       e.fr2,
                       e.nlin1,
                       e.nlin2,
                       e.xo,
                       e.yo,
                       e.wo,
                       e.ax,
                       e.xfrc,
                       e.yfrc,
                       e.torq,
                       e.rmax,
                       e.rmin,
                       e.rlim,
                       e.mass,
                       e.mass_energy,
                       e.masslim,
                       static_cast<double>(e.blf_calls)});
    for (const ScaledLoad& l : e.loads) v.insert(v.end(), {l.xk, l.yk, l.d});
}

std::vector<double> figures(const Sensitivities& r) {
    std::vector<double> v{static_cast<double>(r.evaluations), static_cast<double>(r.parameters.size())};
    append(v, r.base);
    for (const Sensitivity& p : r.parameters)
        v.insert(v.end(), {static_cast<double>(p.status), static_cast<double>(p.resolved), p.step, p.dfr2,
                           p.dperiod.value_or(std::nan("")), p.dmass, p.tolerance.value_or(std::nan(""))});
    return v;
}

std::vector<double> figures(const std::vector<TravelPoint>& t) {
    std::vector<double> v{static_cast<double>(t.size())};
    for (const TravelPoint& p : t)
        v.insert(v.end(), {p.angle, static_cast<double>(p.status), p.fr2, p.period.value_or(-1.0), p.nlin1, p.mass,
                           p.xfrc, p.yfrc, p.torq});
    return v;
}

// The example, whose every solve converges; its first clamp moved to the
// edge where the solves stop converging, so that some of the stepped
// evaluations fail (those of xu, xo and fl) and the others do not; moved
// beyond it, so that the centre fails and only the travel's lower points
// converge;
// and a suspension whose every solve fails.
struct Case {
    const char* name;
    Suspension s;
};
const Case cases[] = {
    {"example", support::example_suspension()},
    {"edge", support::example_suspension(-1.45275, -0.6)},
    {"beyond the edge", support::example_suspension(-1.44, -0.6)},
    {"failing", support::design_suspension()},
};

TEST(ParallelSensitivities, SameOnEveryNumberOfJobs) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sensitivities one = sensitivities(c.s, 1.0, 1);
        ASSERT_EQ(one.parameters.size(), 12u);
        EXPECT_EQ(one.evaluations, one.base.converged() ? 25 : 1);
        for (const unsigned jobs : job_counts) {
            SCOPED_TRACE("jobs " + std::to_string(jobs));
            EXPECT_TRUE(same(figures(sensitivities(c.s, 1.0, jobs)), figures(one)));
        }
    }
}

TEST(ParallelTravel, SameOnEveryNumberOfJobs) {
    // Odd counts share the centre between the two directions, even ones do
    // not; one point is the centre alone, two have no centre.
    for (const Case& c : cases) {
        for (const int points : {1, 2, 3, 4, 9}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(points) + " points");
            const std::vector<TravelPoint> one = travel(c.s, 0.1, points, 1);
            ASSERT_EQ(one.size(), static_cast<std::size_t>(points));
            for (const unsigned jobs : job_counts) {
                SCOPED_TRACE("jobs " + std::to_string(jobs));
                EXPECT_TRUE(same(figures(travel(c.s, 0.1, points, jobs)), figures(one)));
            }
        }
    }
}

}  // namespace
}  // namespace quelvint
