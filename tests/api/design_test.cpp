// Design for a target: the period search for a finite period, the
// thickness for a weight, the two alternated, the sensitivities, the
// thermal drift and the travel of the boom.  Each result is checked by
// evaluations made here, and against the physics the design rests on.
#include "quelvint/quelvint.hpp"

#include "driver/input.hpp"
#include "driver/report.hpp"
#include "support/example_spring.hpp"
#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace quelvint {
using namespace legacy;
namespace {

namespace fs = std::filesystem;
using support::example_suspension;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double twopi2 = (2.0 * 3.14159265358979323846) * (2.0 * 3.14159265358979323846);
const double deg = std::acos(-1.0) / 180.0;

// The stop test written out from the evaluation's figures: fr2 within 1e-3
// of 1/T^2, and the change of fr2 over the +-0.02 rad of mass travel
// within 1e-3 of it too (the nlin1 floor only matters beyond 30 s).
void expect_holds_period(const Evaluation& e, double period, double arm = 5.0) {
    ASSERT_TRUE(e.converged());
    EXPECT_GT(e.mass, 0.0);
    const double target = 1.0 / (period * period);
    EXPECT_LE(std::fabs(e.fr2 - target), 1e-3 * target) << "fr2 " << e.fr2;
    EXPECT_LE(std::fabs(e.nlin1) * (0.02 * arm), 1e-3 * target) << "nlin1 " << e.nlin1;
    ASSERT_TRUE(e.period());
    EXPECT_NEAR(*e.period() / period, 1.0, 5e-4);
}

// The example taken to 15 s and 3 kp, made once for the tests that study it.
const DesignResult& fifteen_seconds() {
    static const DesignResult d = design(example_suspension(), 3.0, 15.0);
    return d;
}

// ---------------------------------------------------------------------------
// The period search.

TEST(PeriodSearch, ReachesTheTargetAsAnIndependentEvaluationSees) {
    struct Case {
        double period;
        Shape shape;
        Suspension start;
    };
    const Case cases[] = {
        {15.0, Shape::given, example_suspension()},
        {10.0, Shape::given, example_suspension()},
        {20.0, Shape::given, example_suspension()},
        {0.5, Shape::given, example_suspension()},  // shorter than the start's 0.66 s
        {15.0, Shape::circular_arc, example_suspension(-2.5, -0.9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " s, shape " << static_cast<int>(c.shape));
        const SearchResult r = period_search(c.start, c.period, search_budget, c.shape);
        ASSERT_EQ(r.stop, SearchStop::converged) << to_string(r.stop);
        EXPECT_TRUE(r.succeeded());
        EXPECT_TRUE(period_mismatch(r.final, c.period).holds());
        // A fresh evaluation of the suspension handed back, from the load
        // estimates it carries, holds the period as well.
        expect_holds_period(evaluate(r.end), c.period);
        // The first pass starts where the suspension is; every pass
        // stepped; five evaluations a pass and the final one.
        ASSERT_FALSE(r.passes.empty());
        EXPECT_EQ(r.passes[0].xu, c.start.xu);
        EXPECT_EQ(r.passes[0].yu, c.start.yu);
        for (const SearchPass& p : r.passes) EXPECT_TRUE(p.step_taken);
        EXPECT_EQ(r.evaluations, 5 * static_cast<int>(r.passes.size()) + 1);
        EXPECT_EQ(r.budget_left, search_budget - static_cast<int>(r.passes.size()));
        EXPECT_GT(r.blf_calls, r.final.blf_calls);
    }
}

TEST(PeriodSearch, ArcKeepsTheSecondClampAtTheChord) {
    const Suspension s = example_suspension(-2.5, -0.9);
    const SearchResult r = period_search(s, 15.0, search_budget, Shape::circular_arc);
    ASSERT_TRUE(r.succeeded());
    const Suspension arc = circular_arc(s);
    EXPECT_NEAR(r.end.xo - r.end.xu, arc.xo - arc.xu, 1e-14);
    EXPECT_EQ(r.end.yo, r.end.yu);
    EXPECT_EQ(r.end.wo, arc.wo);
    EXPECT_EQ(r.final.xo, r.end.xo);
}

TEST(PeriodSearch, LongPeriodsLieBetweenFifteenSecondsAndTheAstaticPoint) {
    // fr2 falls monotonically along the way to the astatic point, so the
    // clamp for 15 s, 20 s and infinity lie in that order, within microns.
    const double xu15 = period_search(example_suspension(), 15.0).end.xu;
    const double xu20 = period_search(example_suspension(), 20.0).end.xu;
    const double xu_inf = astatic_search(example_suspension()).end.xu;
    EXPECT_GT(xu15, xu20);
    EXPECT_GT(xu20, xu_inf);
    EXPECT_LT(xu15 - xu_inf, 10e-4);  // 10 um
}

TEST(PeriodSearch, StartThatHoldsThePeriodMakesNoPass) {
    const SearchResult first = period_search(example_suspension(), 15.0);
    ASSERT_TRUE(first.succeeded());
    const SearchResult again = period_search(first.end, 15.0, 3);
    EXPECT_EQ(again.stop, SearchStop::converged);
    EXPECT_TRUE(again.passes.empty());
    EXPECT_EQ(again.evaluations, 1);
    EXPECT_EQ(again.budget_left, 3);
    EXPECT_EQ(again.end.xu, first.end.xu);
    EXPECT_EQ(again.end.yu, first.end.yu);
}

TEST(PeriodSearch, BudgetSpentIsNoDesign) {
    // Two passes get only part of the way from 0.66 s to 15 s; with no
    // budget left it still makes the one pass the astatic search makes.
    for (const int budget : {2, 0}) {
        const SearchResult r = period_search(example_suspension(), 15.0, budget);
        EXPECT_EQ(r.stop, SearchStop::budget_spent) << budget;
        EXPECT_FALSE(r.succeeded());
        EXPECT_EQ(r.passes.size(), budget == 0 ? 1u : 2u);
        EXPECT_EQ(r.budget_left, budget - static_cast<int>(r.passes.size()));
        EXPECT_FALSE(period_mismatch(evaluate(r.end), 15.0).holds());
    }
}

TEST(PeriodSearch, UnreachableTargetsAreReportedAsSuch) {
    // 0.1 s: the steps drive the weight the spring holds through zero (fr2
    // = stiffness*g/(weight*arm^2) has its pole there) and come no nearer.
    // The design example: no solve fits the spring between its clamps.
    struct Case {
        const char* name;
        Suspension start;
        double period;
    };
    const Case cases[] = {
        {"beyond what the geometry gives", example_suspension(), 0.1},
        {"solves fail at the start", support::design_suspension(), 15.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchResult r = period_search(c.start, c.period);
        EXPECT_EQ(r.stop, SearchStop::unreachable);
        EXPECT_FALSE(r.succeeded());
        EXPECT_LT(r.passes.size(), static_cast<std::size_t>(search_budget));
        EXPECT_FALSE(period_mismatch(r.final, c.period).holds());
        EXPECT_EQ(r.evaluations, 5 * static_cast<int>(r.passes.size()) + 1);
    }
    EXPECT_STREQ(to_string(SearchStop::unreachable), "unreachable");
}

TEST(PeriodSearch, PeriodsBeyondWhatTheEvaluationResolvesAreRefused) {
    // Past longest_period the fr2 bound falls below ten times the solves'
    // scatter: a search there once claimed 1e9 s for a spring with no
    // period and 1e4 s for one 2.4 % off.  It now evaluates the start and
    // gives up, whatever the start.
    for (const double t : {longest_period * 1.0001, 1e4, 1e9}) {
        SCOPED_TRACE(t);
        const SearchResult r = period_search(example_suspension(), t);
        EXPECT_EQ(r.stop, SearchStop::unreachable);
        EXPECT_TRUE(r.passes.empty());
        EXPECT_EQ(r.evaluations, 1);
        EXPECT_FALSE(period_mismatch(r.final, t).resolved);
        // Not even an astatic point holds it.
        EXPECT_FALSE(period_mismatch(astatic_search(example_suspension()).final, t).holds());
    }
    // At the longest resolved period, the bound is the relative tolerance:
    // a point that holds it has its period within 0.05 %.
    const PeriodMismatch m = period_mismatch(evaluate(example_suspension()), longest_period);
    EXPECT_TRUE(m.resolved);
    EXPECT_EQ(m.fr2_bound, period_tolerance);
}

TEST(Evaluation, AFailedSolveIsNotCalledOverstrained) {
    // A failed evaluation shows no radii, rmin 0 below any rlim: no spring
    // at all, not an overstrained one.
    const Evaluation e = evaluate(support::design_suspension());
    ASSERT_FALSE(e.converged());
    EXPECT_GT(e.rlim, e.rmin);
    EXPECT_FALSE(e.overstrained());
}

TEST(PeriodSearch, RefusesAPeriodThatIsNotPositive) {
    for (const double t : {0.0, -15.0, std::nan("")})
        EXPECT_THROW(period_search(example_suspension(), t), std::invalid_argument) << t;
}

// The same search field for field: passes, why it stopped, where it left
// the clamp, its final evaluation and its counts.
void expect_same_search(const SearchResult& a, const SearchResult& b) {
    ASSERT_EQ(a.passes.size(), b.passes.size());
    for (std::size_t i = 0; i < a.passes.size(); ++i) {
        EXPECT_EQ(a.passes[i].xu, b.passes[i].xu);
        EXPECT_EQ(a.passes[i].yu, b.passes[i].yu);
        EXPECT_EQ(a.passes[i].fr2, b.passes[i].fr2);
        EXPECT_EQ(a.passes[i].nlin, b.passes[i].nlin);
        EXPECT_EQ(a.passes[i].step_taken, b.passes[i].step_taken);
    }
    EXPECT_EQ(a.stop, b.stop);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.final.fr2, b.final.fr2);
    EXPECT_EQ(a.final.nlin1, b.final.nlin1);
    EXPECT_EQ(a.final.nlin2, b.final.nlin2);
    EXPECT_EQ(a.final.mass, b.final.mass);
    EXPECT_EQ(a.final.status, b.final.status);
    EXPECT_EQ(a.budget_left, b.budget_left);
    EXPECT_EQ(a.blf_calls, b.blf_calls);
    EXPECT_EQ(a.evaluations, b.evaluations);
}

TEST(PeriodSearch, InfinityIsTheAstaticSearch) {
    struct Case {
        Suspension start;
        int budget;
        Shape shape;
    };
    const Case cases[] = {
        {example_suspension(), search_budget, Shape::given},
        {example_suspension(), 2, Shape::given},
        {example_suspension(-2.5, -0.9), search_budget, Shape::circular_arc},
        {support::design_suspension(), search_budget, Shape::given},
        {support::design_suspension(), search_budget, Shape::circular_arc},
    };
    for (const Case& c : cases)
        expect_same_search(period_search(c.start, inf, c.budget, c.shape), astatic_search(c.start, c.budget, c.shape));
}

TEST(PeriodSearch, InfinityReproducesTheReferenceSearches) {
    // Every reference run again, its searches made by period_search at an
    // infinite period: the pass lines and the final block of each processed
    // line must stand in the reference text, in order, byte for byte.
    int searches = 0;
    for (const auto& dir : fs::directory_iterator(QUELVINT_REFERENCE_DIR)) {
        const std::string expected = support::slurp((dir.path() / "stdout.txt").string());
        std::istringstream in(support::slurp((dir.path() / "leaf.in").string()));
        LineReader reader(in);
        LeafLine line{0, {}};
        int budget = search_budget;
        long long total = 0;
        std::size_t at = 0;
        for (;;) {
            const LineRead read = read_line(reader, line);
            if (check_line(read, line) != Verdict::process) break;
            LineReport r;
            r.iopt = line.iopt;
            std::ostringstream text, same;
            fieldio::Printer out(text, same);
            if (line.iopt == 2 || line.iopt == 3) {
                const SearchResult s =
                    period_search(line.s, inf, budget, line.iopt == 3 ? Shape::circular_arc : Shape::given);
                budget = s.budget_left;
                write_search(out, s);
                r.final = s.end;
                r.evaluation = s.final;
                total += s.blf_calls;
                ++searches;
            } else {
                r.final = line.s;
                r.evaluation = evaluate(line.s);
                total += r.evaluation.blf_calls;
            }
            r.blf_total = total;
            write_final(out, r);
            const std::size_t found = expected.find(text.str(), at);
            ASSERT_NE(found, std::string::npos) << dir.path() << "\n" << text.str();
            at = found + text.str().size();
        }
    }
    // The reference runs hold a dozen searches.
    EXPECT_GE(searches, 8);
}

// ---------------------------------------------------------------------------
// The thickness for a weight.

TEST(ThicknessForMass, HoldsThreeKpAtTheSameGeometry) {
    const Suspension s = example_suspension();
    const Evaluation before = evaluate(s);
    const Suspension t = thickness_for_mass(s, 3.0);
    const Evaluation after = evaluate(t);
    ASSERT_TRUE(after.converged());
    EXPECT_NEAR(after.mass, 3.0, 1e-9 * 3.0);
    // The weight goes with E*I, the cube of the thickness, at a fixed
    // geometry; and the period does not move.
    EXPECT_NEAR(t.th, s.th * std::cbrt(3.0 / before.mass), 1e-9 * s.th);
    EXPECT_NEAR(after.fr2, before.fr2, 1e-9 * before.fr2);
    EXPECT_NEAR(after.mass_energy, 3.0, 1e-3 * 3.0);
    // Only the thickness and the load estimates changed.
    Suspension same = t;
    same.th = s.th;
    same.xki = s.xki;
    same.yki = s.yki;
    same.di = s.di;
    EXPECT_EQ(same, s);
    EXPECT_NEAR(t.xki, after.xfrc, 1e-9 * std::fabs(after.xfrc));
    // The cube-law step lands at once: the start and one trial.
    EXPECT_LE(thickness_search(s, 3.0).evaluations, 3);
}

TEST(ThicknessForMass, FarTargetsStayInTheBracket) {
    // Three decades either way of the example's 3.07 kp.
    for (const double m : {0.003, 0.5, 30.0, 3000.0}) {
        const ThicknessResult r = thickness_search(example_suspension(), m);
        ASSERT_EQ(r.stop, ThicknessStop::converged) << m;
        EXPECT_NEAR(evaluate(r.s).mass, m, 1e-9 * m) << m;
    }
}

TEST(ThicknessForMass, FailuresAreNamed) {
    // Where the search for 0.1 s gave up the spring pushes the boom down,
    // a negative weight, and a thicker spring only pushes harder.
    const Suspension pushing = period_search(example_suspension(), 0.1).end;
    ASSERT_TRUE(evaluate(pushing).converged());
    ASSERT_LT(evaluate(pushing).mass, 0.0);
    struct Case {
        const char* name;
        Suspension s;
        double mass;
        ThicknessStop stop;
    };
    const Case cases[] = {
        {"spring pushes", pushing, 3.0, ThicknessStop::no_weight},
        {"solves fail", support::design_suspension(), 3.0, ThicknessStop::solve_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThicknessResult r = thickness_search(c.s, c.mass);
        EXPECT_EQ(r.stop, c.stop) << to_string(r.stop);
        EXPECT_FALSE(r.succeeded());
        EXPECT_THROW(thickness_for_mass(c.s, c.mass), DesignError);
    }
}

// A target that is no weight is the caller's mistake, refused as a period
// that is not positive is: not a stop of the solve.
TEST(ThicknessSearch, RefusesAMassThatIsNotAPositiveFiniteWeight) {
    for (const double m : {0.0, -3.0, std::nan(""), inf}) {
        EXPECT_THROW(thickness_search(example_suspension(), m), std::invalid_argument) << m;
        EXPECT_THROW(thickness_for_mass(example_suspension(), m), std::invalid_argument) << m;
        EXPECT_THROW(design(example_suspension(), m, 15.0), std::invalid_argument) << m;
    }
    for (const double t : {0.0, -15.0, std::nan("")})
        EXPECT_THROW(design(example_suspension(), 3.0, t), std::invalid_argument) << t;
}

// ---------------------------------------------------------------------------
// The design: period and weight together.

TEST(Design, FifteenSecondsAndThreeKp) {
    const DesignResult& d = fifteen_seconds();
    ASSERT_EQ(d.stop, DesignStop::converged) << to_string(d.stop);
    EXPECT_TRUE(d.succeeded());
    // An evaluation made here sees both targets.
    const Evaluation e = evaluate(d.design);
    expect_holds_period(e, 15.0);
    EXPECT_NEAR(e.mass, 3.0, 1e-9 * 3.0);
    // One period search, one thickness solve: the thickness leaves the
    // period where the search put it.
    ASSERT_EQ(d.steps.size(), 2u);
    EXPECT_EQ(d.rounds, 2);
    EXPECT_EQ(d.steps[0].kind, DesignStep::Kind::period);
    EXPECT_EQ(d.steps[1].kind, DesignStep::Kind::thickness);
    EXPECT_EQ(d.evaluations, d.steps[0].evaluations + d.steps[1].evaluations);
    EXPECT_EQ(d.steps[1].xu, d.steps[0].xu);
    EXPECT_EQ(d.steps[1].th, d.design.th);
    // The clamp is where a period search alone puts it.
    EXPECT_EQ(d.design.xu, period_search(example_suspension(), 15.0).end.xu);
}

TEST(Design, StrainMarginIsFlagged) {
    // rmin is set by the geometry and rlim = th*140: the 3 kp spring is
    // strained past the limit, a spring for 0.5 kp (thinner) is not.
    struct Case {
        double mass;
        bool overstrained;
    };
    for (const Case c : {Case{3.0, true}, Case{0.5, false}}) {
        const DesignResult d = c.mass == 3.0 ? fifteen_seconds() : design(example_suspension(), c.mass, 15.0);
        ASSERT_TRUE(d.succeeded()) << c.mass;
        const Evaluation e = evaluate(d.design);
        EXPECT_NEAR(d.strain_margin(), e.rmin / (d.design.th * 280.0 / 2.0), 1e-9) << c.mass;
        EXPECT_EQ(d.overstrained(), c.overstrained) << c.mass;
        EXPECT_EQ(d.strain_margin() < 1.0, c.overstrained) << c.mass;
    }
}

// With the circular-arc shape the design holds mass and period with a
// spring that is still the arc from its first clamp.
TEST(Design, AnArcDesignStaysAnArc) {
    const DesignResult d =
        design(example_suspension(), 3.0, 15.0, SearchOptions{search_budget, Shape::circular_arc, {}});
    ASSERT_TRUE(d.succeeded()) << to_string(d.stop);
    const Suspension arc = circular_arc(d.design);
    EXPECT_NEAR(arc.xo, d.design.xo, 1e-12);
    EXPECT_NEAR(arc.yo, d.design.yo, 1e-12);
    EXPECT_NEAR(arc.wo, d.design.wo, 1e-9);
    EXPECT_TRUE(period_mismatch(evaluate(d.design), 15.0).holds());
    EXPECT_NEAR(d.evaluation.mass, 3.0, 3.0 * 10 * thickness_rtol);
    // The given shape keeps the second clamp where it was.
    const DesignResult g = design(example_suspension(), 3.0, 15.0, SearchOptions{});
    EXPECT_EQ(g.design.xo, example_suspension().xo);
    EXPECT_NE(d.design.xo, example_suspension().xo);
}

TEST(Design, FailuresNameTheStepThatFailed) {
    struct Case {
        const char* name;
        Suspension start;
        double mass, period;
        DesignStop stop;
    };
    const Case cases[] = {
        {"no solve fits", support::design_suspension(), 3.0, 15.0, DesignStop::period_unreachable},
        {"period out of reach", example_suspension(), 3.0, 0.1, DesignStop::period_unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignResult d = design(c.start, c.mass, c.period);
        EXPECT_EQ(d.stop, c.stop) << to_string(d.stop);
        EXPECT_FALSE(d.succeeded());
        EXPECT_FALSE(d.steps.empty());
        EXPECT_EQ(d.period_stop, SearchStop::unreachable);
    }
}

// ---------------------------------------------------------------------------
// Sensitivities and tolerances.

TEST(Sensitivities, TwoStepSizesAgree) {
    // The documented steps and half of them: the derivatives agree to 1e-5
    // of themselves (truncation and scatter are both far below that).
    const Sensitivities a = sensitivities(fifteen_seconds().design);
    const Sensitivities b = sensitivities(fifteen_seconds().design, 0.5);
    ASSERT_EQ(a.parameters.size(), 12u);
    ASSERT_EQ(b.parameters.size(), 12u);
    EXPECT_EQ(a.evaluations, 25);
    for (std::size_t i = 0; i < a.parameters.size(); ++i) {
        const Sensitivity& p = a.parameters[i];
        const Sensitivity& q = b.parameters[i];
        SCOPED_TRACE(std::string(p.name));
        ASSERT_EQ(p.name, q.name);
        EXPECT_EQ(q.step, p.step * 0.5);
        ASSERT_EQ(p.status, EvalStatus::converged);
        EXPECT_EQ(p.resolved, q.resolved);
        EXPECT_NEAR(q.dfr2, p.dfr2, 1e-5 * std::fabs(p.dfr2));
        EXPECT_NEAR(q.dmass, p.dmass, 1e-5 * std::fabs(p.dmass));
    }
}

TEST(Sensitivities, MatchTwoEvaluationsMadeHere) {
    // Central differences of two evaluate() calls ten times the library's
    // step apart, against its derivative, to 1e-4.
    const Suspension s = fifteen_seconds().design;
    const Sensitivities sens = sensitivities(s);
    for (const char* name : {"xu", "yu", "wu", "xo", "yo", "wo", "fl", "ax", "fk", "mass_arm"}) {
        SCOPED_TRACE(name);
        const Sensitivity* p = sens.find(name);
        ASSERT_NE(p, nullptr);
        const double h = 10.0 * p->step;
        Suspension up = s, down = s;
        *field(up, name) += h;
        *field(down, name) -= h;
        const Evaluation a = evaluate(up), b = evaluate(down);
        EXPECT_NEAR(p->dfr2, (a.fr2 - b.fr2) / (2.0 * h), 1e-4 * std::fabs(p->dfr2));
        EXPECT_NEAR(p->dmass, (a.mass - b.mass) / (2.0 * h), 1e-4 * std::fabs(p->dmass));
    }
    EXPECT_EQ(sens.find("tk"), nullptr);
}

TEST(Sensitivities, FollowTheScalingLaws) {
    // E*I = em*wi*th^3/12 scales the weight and leaves fr2; the weight
    // balances the spring's torque at the arm, and fr2 = k/(m*arm^2) with
    // k the torque stiffness over the arm: both go as 1/arm.
    const Sensitivities sens = sensitivities(fifteen_seconds().design);
    const Evaluation& e = sens.base;
    const Suspension& s = fifteen_seconds().design;
    for (const char* name : {"th", "em"}) {
        const Sensitivity& p = *sens.find(name);
        EXPECT_FALSE(p.resolved) << name;
        EXPECT_EQ(p.dfr2, 0.0) << name;
        EXPECT_EQ(p.tolerance, inf) << name;  // an optional that holds infinity
    }
    EXPECT_NEAR(sens.find("th")->dmass, 3.0 * e.mass / s.th, 1e-7 * 3.0 * e.mass / s.th);
    EXPECT_NEAR(sens.find("em")->dmass, e.mass / s.em, 1e-7 * e.mass / s.em);
    EXPECT_NEAR(sens.find("mass_arm")->dfr2, -e.fr2 / s.mass_arm, 1e-6 * e.fr2 / s.mass_arm);
    EXPECT_NEAR(sens.find("mass_arm")->dmass, -e.mass / s.mass_arm, 1e-6 * e.mass / s.mass_arm);
    // The weight's torque is mass*arm*cos(ax): the mass goes as 1/cos(ax).
    EXPECT_NEAR(sens.find("ax")->dmass, e.mass * std::tan(s.ax * deg) * deg, 1e-6 * e.mass * deg);
    // dT/dfr2 = -T^3/2.
    const double T = *e.period();
    const Sensitivity& xu = *sens.find("xu");
    ASSERT_TRUE(xu.dperiod);
    EXPECT_NEAR(*xu.dperiod, -0.5 * T * T * T * xu.dfr2, 1e-12 * std::fabs(*xu.dperiod));
}

TEST(Sensitivities, ToleranceMovesThePeriodByTenPercent) {
    // Moving a clamp by its tolerance towards the longer period lengthens
    // it by 10 % (fr2 is nearly linear over such a change: to within a
    // percent of the 10 %); the other way shortens it by less.
    const Suspension s = fifteen_seconds().design;
    const Sensitivities sens = sensitivities(s);
    const double T = *sens.base.period();
    for (const char* name : {"xu", "yu", "xo", "yo", "wu", "fl"}) {
        SCOPED_TRACE(name);
        const Sensitivity& p = *sens.find(name);
        ASSERT_TRUE(p.tolerance && std::isfinite(*p.tolerance));
        const double longer = p.dfr2 > 0.0 ? -*p.tolerance : *p.tolerance;
        Suspension a = s, b = s;
        *field(a, name) += longer;
        *field(b, name) -= longer;
        EXPECT_NEAR(*evaluate(a).period() / T, 1.1, 1e-3);
        const double shorter = *evaluate(b).period() / T;
        EXPECT_LT(shorter, 1.0);
        EXPECT_GT(shorter, 0.9);
    }
    // A builder's figure: the first clamp must sit within a micron.
    EXPECT_LT(sens.find("xu")->tolerance.value(), 1e-4);
}

TEST(Sensitivities, FailedBaseGivesNoFigures) {
    const Sensitivities sens = sensitivities(support::design_suspension());
    EXPECT_FALSE(sens.base.converged());
    ASSERT_EQ(sens.parameters.size(), 12u);
    for (const Sensitivity& p : sens.parameters) {
        EXPECT_EQ(p.status, EvalStatus::solve_failed) << p.name;
        EXPECT_TRUE(std::isnan(p.dfr2)) << p.name;
        EXPECT_FALSE(p.tolerance) << p.name;
    }
}

// ---------------------------------------------------------------------------
// Thermal drift.

TEST(Drift, ModulusScalesTheWeightAndLeavesThePeriod) {
    const Suspension s = example_suspension();
    Suspension warm = s;
    warm.em = s.em * (1.0 + steel_alpha);  // one kelvin warmer
    const Evaluation e0 = evaluate(s), e1 = evaluate(warm);
    EXPECT_NEAR(e1.mass / e0.mass, 1.0 + steel_alpha, 1e-12);
    EXPECT_NEAR(e1.fr2, e0.fr2, 1e-9 * e0.fr2);
    EXPECT_NEAR(e0.mass_trim_per_kelvin(), e1.mass - e0.mass, 1e-9 * e0.mass);
    EXPECT_NEAR(e0.mass_trim_per_kelvin(constant_modulus_alpha), e0.mass * 1e-5, 1e-15);
}

TEST(Drift, MassMovesToWhereTheWarmerSpringHoldsItsWeight) {
    // One kelvin warmer the spring holds (1 + alpha) times the weight at
    // every boom angle; the boom with the old weight comes to rest at the
    // angle where the warmer spring holds just that.  That angle, from the
    // weights along the warmer spring's travel, times the arm, is the
    // drift of the mass along its path.  Where the axis is tilted only
    // g*cos(ax) of the weight acts along the path.
    for (const double ax : {45.0, 0.0}) {
        SCOPED_TRACE(ax);
        Suspension s = example_suspension();
        s.ax = ax;
        const Evaluation e = evaluate(s);
        ASSERT_TRUE(e.converged());
        Suspension warm = s;
        warm.em = s.em * (1.0 + steel_alpha);
        const double h = 0.002;
        const std::vector<TravelPoint> t = travel(warm, h, 3);
        ASSERT_EQ(t.size(), 3u);
        const double slope = (t[2].mass - t[0].mass) / (2.0 * h);  // kp/rad
        const double angle = (e.mass - t[1].mass) / slope;
        const double drift = angle * s.mass_arm;
        ASSERT_TRUE(e.drift_per_kelvin());
        EXPECT_NEAR(*e.drift_per_kelvin(), drift, 2e-3 * std::fabs(drift));
        EXPECT_NEAR(drift, steel_alpha * 981.0 * std::cos(ax * deg) / (twopi2 * e.fr2), 2e-3 * std::fabs(drift));
        // Steel softens when warmed: the mass sinks.
        EXPECT_LT(*e.drift_per_kelvin(), 0.0);
        EXPECT_LT(angle, 0.0);
    }
    // The alloy's coefficient in place of steel's scales the drift.
    const Evaluation e = evaluate(example_suspension());
    ASSERT_TRUE(e.drift_per_kelvin());
    EXPECT_NEAR(*e.drift_per_kelvin(constant_modulus_alpha) / *e.drift_per_kelvin(), 1e-5 / steel_alpha, 1e-12);
    // Without a restoring force there is no drift, as there is no period.
    Suspension unstable = example_suspension();
    unstable.xu = -2.0;
    const Evaluation u = evaluate(unstable);
    ASSERT_TRUE(u.converged());
    ASSERT_LE(u.fr2, 0.0);
    EXPECT_FALSE(u.period());
    EXPECT_FALSE(u.drift_per_kelvin());
}

// ---------------------------------------------------------------------------
// The travel of the boom.

TEST(Travel, CentreIsTheEvaluationAndTheAnglesAreSymmetric) {
    const Suspension s = example_suspension();
    const Evaluation e = evaluate(s);
    const std::vector<TravelPoint> t = travel(s, 0.02, 5);
    ASSERT_EQ(t.size(), 5u);
    const TravelPoint& c = t[2];
    EXPECT_EQ(c.angle, 0.0);
    EXPECT_EQ(c.status, e.status);
    EXPECT_EQ(c.fr2, e.fr2);
    EXPECT_EQ(c.period, e.period());
    EXPECT_EQ(c.nlin1, e.nlin1);
    EXPECT_EQ(c.mass, e.mass);
    EXPECT_EQ(c.xfrc, e.xfrc);
    EXPECT_EQ(c.yfrc, e.yfrc);
    EXPECT_EQ(c.torq, e.torq);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(t[i].angle, -t[4 - i].angle);
    EXPECT_EQ(t[0].angle, -0.02);
    EXPECT_EQ(t[1].angle, -0.01);
    // One point is the centre; an even count straddles it.
    const std::vector<TravelPoint> one = travel(s, 0.02, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].fr2, e.fr2);
    const std::vector<TravelPoint> four = travel(s, 0.03, 4);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[1].angle, -0.01);
    EXPECT_EQ(four[2].angle, 0.01);
    EXPECT_THROW(travel(s, 0.02, 0), std::invalid_argument);
    EXPECT_THROW(travel(s, inf, 3), std::invalid_argument);
}

TEST(Travel, TurnsTheBoomAsTheEvaluationDoes) {
    // At +-0.01 and +-0.02 rad the clamp load is the one the central
    // evaluation solved at those boom angles (scaled load times E*I*rad).
    const Suspension s = example_suspension();
    const Evaluation e = evaluate(s);
    const double eir = (s.em * s.wi * s.th * s.th * s.th / 12.0) * deg;
    const std::vector<TravelPoint> t = travel(s, 0.02, 5);
    for (std::size_t i = 0; i < 5; ++i) {
        // boom_angles runs from +0.02 down, the travel from -0.02 up.
        const ScaledLoad& l = e.loads[4 - i];
        EXPECT_NEAR(t[i].xfrc, l.xk * eir, 1e-7 * std::fabs(e.yfrc)) << i;
        EXPECT_NEAR(t[i].yfrc, l.yk * eir, 1e-7 * std::fabs(e.yfrc)) << i;
        EXPECT_NEAR(t[i].torq, 5.0 * l.d * eir, 1e-7 * std::fabs(e.torq)) << i;
    }
    // The weight that holds the boom falls as it rises, by the stiffness:
    // d mass / d angle = -(2 pi)^2 fr2 mass arm / (g cos ax).
    const std::vector<TravelPoint> near = travel(s, 0.002, 3);
    const double slope = (near[2].mass - near[0].mass) / 0.004;
    EXPECT_NEAR(slope, -twopi2 * e.fr2 * e.mass * s.mass_arm / (981.0 * std::cos(s.ax * deg)), 2e-3 * std::fabs(slope));
}

TEST(Travel, FifteenSecondsHoldOnlyNearTheCentre) {
    // The period of the 15 s design, at rest at other boom angles: it
    // shortens both ways, by more than 10 % at +-0.01 rad (+-0.5 mm at the
    // mass), which a steel spring drifts in a twentieth of a kelvin.
    const std::vector<TravelPoint> t = travel(fifteen_seconds().design, 0.01, 5);
    ASSERT_EQ(t.size(), 5u);
    for (const TravelPoint& p : t) ASSERT_EQ(p.status, EvalStatus::converged);
    const double T = *t[2].period;
    EXPECT_NEAR(T, 15.0, 0.01);
    EXPECT_LT(*t[0].period, 0.9 * T);
    EXPECT_LT(*t[4].period, 0.9 * T);
    EXPECT_LT(*t[1].period, T);
    EXPECT_LT(*t[3].period, T);
    EXPECT_GT(*t[1].period, 0.9 * T);
}

}  // namespace
}  // namespace quelvint
