// Warm starts: a solve started from a neighbour's load takes other
// iterations, not another answer; and a batch on the physical model gives
// the same bits on any number of threads, each figure within its error
// estimate of the cold evaluation one by one.
#include "support/example_spring.hpp"

#include <quelvint/physical.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace quelvint;
namespace ph = quelvint::physical;

// Two evaluations of one suspension agree to the sum of their error
// estimates (each the integration's and the rounding's, the rounding
// being what a start moves), on the same scheme.
void expect_same_figures(const ph::Result& a, const ph::Result& b) {
    ASSERT_TRUE(a.converged()) << a.message;
    ASSERT_TRUE(b.converged()) << b.message;
    EXPECT_NEAR(a.fr2, b.fr2, a.error.fr2 + b.error.fr2);
    EXPECT_NEAR(a.nlin1, b.nlin1, a.error.nlin1 + b.error.nlin1);
    EXPECT_NEAR(a.mass, b.mass, a.error.mass + b.error.mass);
    EXPECT_NEAR(a.rmin, b.rmin, a.error.rmin + b.error.rmin);
    EXPECT_EQ(a.steps, b.steps);
}

ph::Instrument every_part() {
    ph::Instrument in;
    in.hinge_stiffness = 0.01;
    in.spring_density = 7.85;
    in.mass_shape = ph::MassShape::cylinder;
    in.mass_diameter = 6.0;
    in.boom_mass = 100.0, in.boom_cg_x = 3.8, in.boom_cg_y = -0.35;
    in.plate = true;
    return in;
}

// A 20 s vertical design for 1 kp on two crossed strips, whose spring
// (18.7 um thick, 16.5 cm wide) is nearly as stiff as the strips: its net
// stiffness is a twentieth of either, and its clamp-load Jacobian has a
// condition of some 5e4.
Suspension thin_spring() {
    Suspension s = support::example_suspension(-2.100676123657892, -0.4190188219273406);
    s.ax = 0.0;
    s.wi = 16.52197499174889;
    s.th = 0.018657341184228238;
    s.em = 2100615.3987345323;
    s.xki = -4.16355184354423;
    s.yki = 0.21257426205154192;
    s.di = 7.19115626531113;
    s.mass_arm = 5.0;
    return s;
}
ph::Instrument flexure() {
    ph::Instrument in;
    in.poisson = 0.29;
    ph::CrossedFlexure f;
    f.modulus = 2100615.3987345323;
    f.poisson = 0.29;
    f.width = 1.0;
    f.length = 0.5;
    f.thickness = 0.005;
    f.strips = 2;
    in.flexure = f;
    return in;
}

std::array<double, 3> load_of(const ph::Result& r) { return {r.xfrc, r.yfrc, r.torq}; }

TEST(PhysicalWarmStart, ANeighboursLoadChangesTheIterationsNotTheFigures) {
    struct Case {
        const char* name;
        Suspension s;
        ph::Instrument in;
        double dxu, dax;  // the neighbour's offset: cm, degrees
        bool fewer;       // fewer integrations than the cold start
    };
    const Suspension d15 = support::fifteen_second_design();
    for (const Case& c :
         {Case{"25 um along xu", d15, {}, 25e-4, 0.0, true}, Case{"0.2 degrees of tilt", d15, {}, 0.0, 0.2, true},
          Case{"1 mm with every part", d15, every_part(), 0.1, 0.0, false},
          Case{"its own load", d15, {}, 0.0, 0.0, true},
          Case{"a thin spring beside a flexure", thin_spring(), flexure(), 25e-4, 0.0, false}}) {
        SCOPED_TRACE(c.name);
        const Suspension& s = c.s;
        Suspension near = s;
        near.xu += c.dxu;
        near.ax += c.dax;
        const ph::Result neighbour = ph::evaluate(near, c.in);
        ASSERT_TRUE(neighbour.converged());
        const ph::Result cold = ph::evaluate(s, c.in);
        const ph::Result warm = ph::evaluate_from(s, load_of(neighbour), 0.0, c.in);
        expect_same_figures(warm, cold);
        if (c.fewer) {
            EXPECT_LT(warm.integrations, cold.integrations);
        }
    }
}

TEST(PhysicalWarmStart, AStartThatLeadsNowhereFallsBackToTheEstimate) {
    const Suspension s = support::fifteen_second_design();
    const ph::Result cold = ph::evaluate(s);
    // A load far off (a hundred times the solved one, turned), and loads
    // that are not numbers.
    for (const std::array<double, 3> far :
         {std::array<double, 3>{100.0 * cold.yfrc, -100.0 * cold.xfrc, 0.0}, std::array<double, 3>{NAN, 0.0, 0.0},
          std::array<double, 3>{0.0, INFINITY, 1.0}}) {
        SCOPED_TRACE(far[0]);
        expect_same_figures(ph::evaluate_from(s, far), cold);
    }
}

TEST(PhysicalWarmStart, TheTurnedBoomTakesItToo) {
    const Suspension s = support::fifteen_second_design();
    const ph::Result centre = ph::evaluate(s);
    for (const double a : {0.01, -0.03}) {
        SCOPED_TRACE(a);
        expect_same_figures(ph::evaluate_from(s, load_of(centre), a), ph::evaluate_turned(s, a));
    }
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A map of the 15 s design across xu and the tilt, in input order and
// reversed: on 1, 3 and 8 threads the same bits, and each point within its
// error estimate of the cold evaluation.
TEST(PhysicalWarmStart, ABatchIsTheSameOnEveryThreadCountAndInEitherOrder) {
    std::vector<Suspension> map;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 5; ++j) {
            Suspension s = support::fifteen_second_design();
            s.xu += 5e-4 * (i - 3);
            s.ax += 0.2 * (j - 2);
            map.push_back(s);
        }
    ModelOptions m;
    m.model = Model::physical;
    const std::vector<Evaluation> one = evaluate_all(map, BatchOptions{1, {}, {}, m});
    ASSERT_EQ(one.size(), map.size());
    for (const unsigned jobs : {3u, 8u}) {
        SCOPED_TRACE(jobs);
        const std::vector<Evaluation> many = evaluate_all(map, BatchOptions{jobs, {}, {}, m});
        ASSERT_EQ(many.size(), map.size());
        for (std::size_t i = 0; i < map.size(); ++i) {
            EXPECT_TRUE(same_bits(many[i].fr2, one[i].fr2)) << i;
            EXPECT_TRUE(same_bits(many[i].nlin1, one[i].nlin1)) << i;
            EXPECT_TRUE(same_bits(many[i].mass, one[i].mass)) << i;
        }
    }
    std::vector<Suspension> reversed(map.rbegin(), map.rend());
    const std::vector<Evaluation> back = evaluate_all(reversed, BatchOptions{2, {}, {}, m});
    ASSERT_EQ(back.size(), map.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        SCOPED_TRACE(i);
        const Evaluation cold = evaluate(map[i], m);
        for (const Evaluation* e : {&one[i], &back[map.size() - 1 - i]}) {
            ASSERT_TRUE(e->converged() && e->physical && cold.physical);
            EXPECT_NEAR(e->fr2, cold.fr2, e->physical->fr2_error + cold.physical->fr2_error);
            EXPECT_NEAR(e->nlin1, cold.nlin1, e->physical->nlin1_error + cold.physical->nlin1_error);
            EXPECT_NEAR(e->mass, cold.mass, e->physical->mass_error + cold.physical->mass_error);
        }
    }
}

}  // namespace
