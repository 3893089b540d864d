// The model switch.  The legacy model is the default everywhere and gives
// what the functions without a model give, to the last bit.  On the
// physical model each design function is checked against the physical
// model itself, called directly at its result (physical::evaluate), and
// the derivatives against finite differences of it taken here.
#include "quelvint/physical.hpp"
#include "quelvint/quelvint.hpp"
#include "quelvint/workshop.hpp"

#include "support/example_spring.hpp"
#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

namespace quelvint {
namespace {

namespace fs = std::filesystem;
using support::example_suspension;

// Two evaluations alike to the last bit, figure for figure.
void expect_same(const Evaluation& a, const Evaluation& b) {
    auto bits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.failed_index, b.failed_index);
    for (auto m : {&Evaluation::failed_angle, &Evaluation::fr2, &Evaluation::nlin1, &Evaluation::nlin2, &Evaluation::xo,
                   &Evaluation::yo, &Evaluation::wo, &Evaluation::ax, &Evaluation::xfrc, &Evaluation::yfrc,
                   &Evaluation::torq, &Evaluation::rmax, &Evaluation::rmin, &Evaluation::rlim, &Evaluation::mass,
                   &Evaluation::mass_energy, &Evaluation::masslim})
        EXPECT_TRUE(bits(a.*m, b.*m)) << a.*m << " against " << b.*m;
    EXPECT_EQ(a.blf_calls, b.blf_calls);
    for (std::size_t i = 0; i < a.loads.size(); ++i) {
        EXPECT_TRUE(bits(a.loads[i].xk, b.loads[i].xk));
        EXPECT_TRUE(bits(a.loads[i].yk, b.loads[i].yk));
        EXPECT_TRUE(bits(a.loads[i].d, b.loads[i].d));
    }
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.physical, b.physical);
}

ModelOptions physical_model(const physical::Instrument& in = {}) {
    ModelOptions m;
    m.model = Model::physical;
    m.instrument = in;
    return m;
}

// The instrument's parts switched on in the tests: a crossed-flexure hinge
// of two steel strips 10 mm wide, 5 mm long, 0.05 mm thick; a brass
// cylinder 6 cm across as the mass.
physical::Instrument with_flexure() {
    physical::Instrument in;
    const physical::Material& steel = physical::material("steel");
    in.flexure = physical::CrossedFlexure{steel.modulus, steel.poisson, 1.0, 0.5, 0.005, 2};
    return in;
}

physical::Instrument with_cylinder() {
    physical::Instrument in;
    in.mass_shape = physical::MassShape::cylinder;
    in.mass_diameter = 6.0;
    in.mass_density = physical::material("brass").density;
    return in;
}

// The 15 s, 3 kp design of the README on the legacy model.
const DesignResult& legacy_design() {
    static const DesignResult d = design(example_suspension(), 3.0, 15.0);
    return d;
}

TEST(ModelSwitch, NamesReadBack) {
    for (const Model m : {Model::legacy, Model::physical}) EXPECT_EQ(model_from_string(to_string(m)), m);
    EXPECT_STREQ(to_string(Model::legacy), "legacy");
    EXPECT_STREQ(to_string(Model::physical), "physical");
    EXPECT_FALSE(model_from_string("Legacy"));
    EXPECT_FALSE(model_from_string(""));
}

// The default model is the legacy one, bit for bit: the example, every
// line of the reference runs, and each design function.
TEST(ModelSwitch, TheDefaultIsTheLegacyModelBitForBit) {
    const Suspension s = example_suspension();
    expect_same(evaluate(s, ModelOptions{}), evaluate(s));
    EXPECT_FALSE(evaluate(s).physical);
    int lines = 0;
    for (const auto& dir : fs::directory_iterator(QUELVINT_REFERENCE_DIR)) {
        if (!dir.is_directory()) continue;
        std::istringstream in(support::slurp((dir.path() / "leaf.in").string()));
        for (std::string line; std::getline(in, line);) {
            LeafLine l;
            try {
                l = from_leaf_line(line);
            } catch (const std::invalid_argument&) {
                continue;
            }
            expect_same(evaluate(l.s, ModelOptions{}), evaluate(l.s));
            ++lines;
        }
    }
    EXPECT_GE(lines, 10);

    const SearchResult a = period_search(s, 15.0, SearchOptions{});
    const SearchResult b = period_search(s, 15.0);
    EXPECT_EQ(a.end, b.end);
    expect_same(a.final, b.final);
    EXPECT_EQ(astatic_search(s, SearchOptions{}).end, astatic_search(s).end);
    const DesignResult& d = legacy_design();
    const DesignResult e = design(example_suspension(), 3.0, 15.0, SearchOptions{});
    EXPECT_EQ(e.design, d.design);
    expect_same(e.evaluation, d.evaluation);
    EXPECT_EQ(thickness_search(s, 3.0, ModelOptions{}).s, thickness_search(s, 3.0).s);
    EXPECT_EQ(thickness_for_mass(s, 3.0, ModelOptions{}), thickness_for_mass(s, 3.0));
    const Sensitivities p = sensitivities(d.design, 1.0, 1, ModelOptions{});
    const Sensitivities q = sensitivities(d.design, 1.0, 1);
    ASSERT_EQ(p.parameters.size(), q.parameters.size());
    for (std::size_t i = 0; i < p.parameters.size(); ++i) {
        EXPECT_EQ(p.parameters[i].dfr2, q.parameters[i].dfr2);
        EXPECT_EQ(p.parameters[i].tolerance, q.parameters[i].tolerance);
    }
    const std::vector<TravelPoint> t = travel(d.design, 0.01, 5, 1, {}, ModelOptions{});
    const std::vector<TravelPoint> u = travel(d.design, 0.01, 5, 1);
    ASSERT_EQ(t.size(), u.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].fr2, u[i].fr2);
        EXPECT_EQ(t[i].mass, u[i].mass);
    }
}

// The physical evaluation is physical::evaluate's, in the Evaluation's form,
// with its own figures.
TEST(ModelSwitch, APhysicalEvaluationIsThePhysicalModels) {
    const Suspension s = legacy_design().design;
    const physical::Instrument in = with_flexure();
    const Evaluation e = evaluate(s, physical_model(in));
    const physical::Result r = physical::evaluate(s, in);
    expect_same(e, [&] {
        Evaluation x = physical::to_evaluation(s, r);
        x.physical = e.physical;
        return x;
    }());
    ASSERT_TRUE(e.physical);
    EXPECT_EQ(e.physical->fr2_error, r.error.fr2);
    EXPECT_EQ(e.physical->mass_error, r.error.mass);
    EXPECT_EQ(e.physical->stiffness, r.stiffness);
    EXPECT_EQ(e.physical->hinge_stiffness, r.hinge_stiffness);
    EXPECT_GT(e.physical->hinge_stiffness, 0.0);
    EXPECT_EQ(e.physical->inertia, r.inertia);
    EXPECT_EQ(e.physical->flexure_load, r.flexure_load);
    EXPECT_EQ(e.physical->hinge_y, r.hinge_y);
}

// The README's 15 s design is 14.01 s on the physical model: the period
// search on it brings the clamp back to 15 s, which physical::evaluate
// confirms at the end, a fraction of a micrometre away.
TEST(ModelSwitch, APeriodSearchOnThePhysicalModelReachesThePeriod) {
    const Suspension start = legacy_design().design;
    const physical::Result before = physical::evaluate(start);
    ASSERT_TRUE(before.converged());
    EXPECT_NEAR(*before.period(), 14.012, 0.001);
    SearchOptions o;
    o.model = physical_model();
    const SearchResult r = period_search(start, 15.0, o);
    ASSERT_TRUE(r.succeeded()) << to_string(r.stop);
    EXPECT_EQ(r.final.model, Model::physical);
    const physical::Result at = physical::evaluate(r.end);
    ASSERT_TRUE(at.converged());
    EXPECT_LE(std::fabs(at.fr2 * 225.0 - 1.0), period_tolerance);
    EXPECT_LE(std::fabs(at.nlin1 * 0.1) * 225.0, period_tolerance);
    // The move against the Newton step of the linear model made here from
    // central differences of physical::evaluate: fr2 to 1/225, nlin1 to 0.
    // The two agree to the stop test's slack and the curvature over a few um.
    auto at_clamp = [&](double dx, double dy) {
        Suspension q = start;
        q.xu += dx;
        q.yu += dy;
        return physical::evaluate(q);
    };
    const double h = 1e-5;
    const physical::Result xp = at_clamp(h, 0), xm = at_clamp(-h, 0), yp = at_clamp(0, h), ym = at_clamp(0, -h);
    const double a11 = (xp.fr2 - xm.fr2) / (2 * h), a12 = (yp.fr2 - ym.fr2) / (2 * h);
    const double a21 = (xp.nlin1 - xm.nlin1) / (2 * h), a22 = (yp.nlin1 - ym.nlin1) / (2 * h);
    const double f1 = 1.0 / 225.0 - before.fr2, f2 = -before.nlin1;
    const double det = a11 * a22 - a12 * a21;
    const double dx = (f1 * a22 - f2 * a12) / det, dy = (a11 * f2 - a21 * f1) / det;
    const double mx = r.end.xu - start.xu, my = r.end.yu - start.yu;
    std::printf(
        "the 15 s design on the physical model: %.6f s; to %.6f s the clamp moves xu %+.4f um, yu %+.4f um"
        " (%.4f um; xu alone %+.4f um) in %d passes\n",
        *before.period(), *at.period(), mx * 1e4, my * 1e4, std::hypot(mx, my) * 1e4, f1 / a11 * 1e4,
        static_cast<int>(r.passes.size()));
    EXPECT_NEAR(mx, dx, 0.05 * std::hypot(dx, dy));
    EXPECT_NEAR(my, dy, 0.05 * std::hypot(dx, dy));

    // The astatic search on the physical model, its test on the point with
    // the error estimates.
    const SearchResult z = astatic_search(example_suspension(), o);
    ASSERT_TRUE(z.succeeded()) << to_string(z.stop);
    const physical::Result flat = physical::evaluate(z.end);
    EXPECT_LE(std::hypot(flat.fr2, flat.nlin1), std::sqrt(1e-9));
}

// The arc keeps its shape on the physical model too, and the searches'
// failures are named as on the legacy model.
TEST(ModelSwitch, PhysicalSearchesKeepTheArcAndNameTheirFailures) {
    SearchOptions o;
    o.model = physical_model();
    o.shape = Shape::circular_arc;
    const SearchResult arc = period_search(example_suspension(), 15.0, o);
    ASSERT_TRUE(arc.succeeded()) << to_string(arc.stop);
    const double chord = circular_arc(arc.end).xo - arc.end.xu;
    EXPECT_NEAR(arc.end.xo - arc.end.xu, chord, 1e-12);
    EXPECT_EQ(arc.end.yo, arc.end.yu);
    EXPECT_LE(std::fabs(physical::evaluate(arc.end).fr2 * 225.0 - 1.0), period_tolerance);

    o.shape = Shape::given;
    Suspension unreachable = example_suspension();
    unreachable.xo = 9.5;  // the spring cannot reach the second clamp
    const SearchResult p = period_search(unreachable, 15.0, o);
    EXPECT_EQ(p.stop, SearchStop::unreachable);
    EXPECT_EQ(p.evaluations, 1);
    EXPECT_EQ(astatic_search(unreachable, o).stop, SearchStop::no_step);
    EXPECT_EQ(period_search(example_suspension(), 2000.0, o).stop, SearchStop::unreachable);  // beyond longest_period
    EXPECT_THROW(period_search(example_suspension(), 0.0, o), std::invalid_argument);
    EXPECT_THROW(thickness_search(example_suspension(), -1.0, physical_model()), std::invalid_argument);
    EXPECT_EQ(thickness_search(unreachable, 3.0, physical_model()).stop, ThicknessStop::solve_failed);
    EXPECT_THROW(thickness_for_mass(unreachable, 3.0, physical_model()), DesignError);
    SearchOptions budget = o;
    budget.budget = 1;
    EXPECT_EQ(period_search(example_suspension(), 15.0, budget).stop, SearchStop::budget_spent);
}

// The thickness for a mass and the whole design, with an instrument part
// on, hold the mass and the period as the physical model gives them.
TEST(ModelSwitch, ThicknessAndDesignOnThePhysicalModelHoldTheirTargets) {
    const Suspension s = legacy_design().design;
    const physical::Instrument flexure = with_flexure();
    const ThicknessResult t = thickness_search(s, 2.5, physical_model(flexure));
    ASSERT_TRUE(t.succeeded()) << to_string(t.stop);
    EXPECT_NEAR(physical::evaluate(t.s, flexure).mass, 2.5, 2.5 * thickness_rtol);
    EXPECT_EQ(t.s.th, thickness_for_mass(s, 2.5, physical_model(flexure)).th);
    EXPECT_NE(t.s.th, thickness_search(s, 2.5).s.th);

    const physical::Instrument cylinder = with_cylinder();
    SearchOptions o;
    o.model = physical_model(cylinder);
    const DesignResult d = design(example_suspension(), 3.0, 15.0, o);
    ASSERT_TRUE(d.succeeded()) << to_string(d.stop);
    const physical::Result r = physical::evaluate(d.design, cylinder);
    EXPECT_NEAR(r.mass, 3.0, 3.0 * thickness_rtol);
    EXPECT_LE(std::fabs(r.fr2 * 225.0 - 1.0), period_tolerance);
    EXPECT_LE(std::fabs(r.nlin1 * 0.1) * 225.0, period_tolerance);
    // The inertia: the mass at the arm and the cylinder's own m D^2/8.
    const double kg = 3.0 * physical::standard_gravity / cylinder.gravity;
    EXPECT_NEAR(r.inertia, kg * (25.0 + 36.0 / 8.0), 1e-6);
}

// The tolerance of xu on the physical model against a central difference of
// physical::evaluate taken here with a step of its own; with the flexure,
// whose stiffness does not scale with the spring's, the thickness enters
// fr2 at the balanced weight, and its derivative is checked likewise.
TEST(ModelSwitch, SensitivitiesOnThePhysicalModelAreItsDerivatives) {
    const Suspension s = legacy_design().design;
    auto dfr2 = [](Suspension at, double Suspension::*p, double h, const physical::Instrument& in) {
        Suspension a = at, b = at;
        a.*p += h;
        b.*p -= h;
        return (physical::evaluate(a, in).fr2 - physical::evaluate(b, in).fr2) / (2.0 * h);
    };
    const physical::Instrument plain;
    const Sensitivities p = sensitivities(s, 1.0, 3, physical_model(plain));
    EXPECT_EQ(p.base.model, Model::physical);
    const Sensitivity* xu = p.find("xu");
    ASSERT_TRUE(xu && xu->resolved && xu->tolerance);
    const double fr2 = physical::evaluate(s).fr2;
    const double d = dfr2(s, &Suspension::xu, 3e-5, plain);
    EXPECT_NEAR(xu->dfr2, d, 1e-5 * std::fabs(d));
    EXPECT_NEAR(*xu->tolerance, (1.0 - 1.0 / 1.21) * fr2 / std::fabs(d), 1e-5 * *xu->tolerance);
    // Without a hinge the thickness scales every force: no change of fr2.
    EXPECT_FALSE(p.find("th")->resolved);

    const physical::Instrument flexure = with_flexure();
    const Sensitivities q = sensitivities(s, 1.0, 1, physical_model(flexure));
    const Sensitivity* th = q.find("th");
    ASSERT_TRUE(th->resolved);
    const double dth = dfr2(s, &Suspension::th, 2e-6, flexure);
    EXPECT_NEAR(th->dfr2, dth, 1e-4 * std::fabs(dth));
    EXPECT_LT(th->dfr2, 0.0);  // a stiffer spring carries more weight against the same hinge
}

// The travel on the physical model, a spring with its own weight and the
// cylinder as the mass: the centre is the evaluation there, and the weight
// that holds the boom away from it changes as the stiffness of the central
// position says, dW/da = -(V'' - hinge) / (arm cos ax), which holds only if
// the turned boom is the physical model's.
TEST(ModelSwitch, TravelOnThePhysicalModelTurnsTheBoom) {
    const Suspension s = legacy_design().design;
    physical::Instrument in = with_cylinder();
    in.spring_density = physical::material("spring_steel").density;
    const ModelOptions m = physical_model(in);
    const double a = 2e-4;
    const std::vector<TravelPoint> t = travel(s, a, 3, 2, {}, m);
    ASSERT_EQ(t.size(), 3u);
    const physical::Result centre = physical::evaluate(s, in);
    EXPECT_EQ(t[1].fr2, centre.fr2);
    EXPECT_EQ(t[1].mass, centre.mass);
    ASSERT_EQ(t[0].status, EvalStatus::converged);
    ASSERT_EQ(t[2].status, EvalStatus::converged);
    // The central differences at a and a/2, extrapolated to zero step: their
    // error goes with a^2.
    const std::vector<TravelPoint> h = travel(s, a / 2.0, 3, 2, {}, m);
    const double slope = (4.0 * (h[2].mass - h[0].mass) / a - (t[2].mass - t[0].mass) / (2.0 * a)) / 3.0;
    const double expected = -centre.stiffness / (s.mass_arm * std::cos(s.ax * std::acos(-1.0) / 180.0));
    EXPECT_NEAR(slope, expected, 1e-6 * std::fabs(expected));
    // The clamp load is given in the frame's axes, as the legacy travel gives it.
    const std::vector<TravelPoint> legacy = travel(s, a, 3, 1);
    EXPECT_NEAR(t[2].xfrc - t[0].xfrc, legacy[2].xfrc - legacy[0].xfrc,
                0.05 * std::fabs(legacy[2].xfrc - legacy[0].xfrc));
    EXPECT_EQ(travel(s, a, 3, 1, {}, m)[2].mass, t[2].mass);  // one thread or two
}

// With a crossed flexure the travel's boom is held by the hinge's torque
// -k a as well: the spring's torque at each angle is the flexure-free one,
// so the weight at the arm changes by exactly -k a / (arm cos(ax + a)); the
// slope at the centre is -V''/(arm cos ax) with k in V''; the points are the
// same on one thread and on several, and the workshop's turned boom is the
// travel's point (its solve started from the design's estimate instead of
// the neighbour's load: the same to rounding).
TEST(ModelSwitch, TravelOnThePhysicalModelHoldsTheHingeTorque) {
    const Suspension s = legacy_design().design;
    physical::Instrument bare = with_cylinder();
    physical::Instrument in = bare;
    in.flexure = with_flexure().flexure;
    const double k = in.flexure->stiffness(false), ax = s.ax * std::acos(-1.0) / 180.0;
    const double a = 0.02;
    const std::vector<TravelPoint> t = travel(s, a, 5, 1, {}, physical_model(in));
    const std::vector<TravelPoint> t0 = travel(s, a, 5, 1, {}, physical_model(bare));
    ASSERT_EQ(t.size(), 5u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(t[i].angle);
        ASSERT_EQ(t[i].status, EvalStatus::converged);
        EXPECT_NEAR(t[i].mass - t0[i].mass, -k * t[i].angle / (s.mass_arm * std::cos(ax + t[i].angle)),
                    1e-12 * t[i].mass);
        EXPECT_NEAR(t[i].xfrc, t0[i].xfrc, 1e-12 * std::fabs(t0[i].xfrc));
    }
    EXPECT_EQ(t[2].fr2, evaluate(s, physical_model(in)).fr2);
    const std::vector<TravelPoint> many = travel(s, a, 5, 4, {}, physical_model(in));
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(many[i].mass, t[i].mass);
        EXPECT_EQ(many[i].fr2, t[i].fr2);
        EXPECT_EQ(many[i].nlin1, t[i].nlin1);
    }
    const double h = 1e-4;
    const std::vector<TravelPoint> c = travel(s, h, 3, 2, {}, physical_model(in));
    const std::vector<TravelPoint> c2 = travel(s, h / 2, 3, 2, {}, physical_model(in));
    const double slope = (4.0 * (c2[2].mass - c2[0].mass) / h - (c[2].mass - c[0].mass) / (2.0 * h)) / 3.0;
    const physical::Result centre = physical::evaluate(s, in);
    EXPECT_NEAR(slope, -centre.stiffness / (s.mass_arm * std::cos(ax)), 1e-6 * std::fabs(slope));
    int n = 0;
    const TravelPoint w = workshop::physical_model(in).evaluate_turned(s, t[4].angle, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(w.angle, t[4].angle);
    EXPECT_NEAR(w.mass, t[4].mass, 1e-12 * t[4].mass);
    EXPECT_NEAR(w.fr2, t[4].fr2, 1e-9 * t[4].fr2);
}

TEST(ModelSwitch, EvaluateAllOnThePhysicalModelIsOneByOneToItsEstimates) {
    const ModelOptions m = physical_model(with_flexure());
    std::vector<Suspension> many;
    for (int i = 0; i < 5; ++i) many.push_back(example_suspension(-1.8 + 0.01 * i, -0.6));
    many[3].xo = 9.5;  // no solve
    const std::vector<Evaluation> all = evaluate_all(many, 3, {}, {}, m);
    ASSERT_EQ(all.size(), many.size());
    // The first is solved cold, each after it from its neighbour's load:
    // the same figures to their error estimates.
    expect_same(all[0], evaluate(many[0], m));
    for (std::size_t i = 1; i < many.size(); ++i) {
        const Evaluation one = evaluate(many[i], m);
        ASSERT_EQ(all[i].status, one.status) << i;
        if (!one.converged()) continue;
        EXPECT_NEAR(all[i].fr2, one.fr2, all[i].physical->fr2_error + one.physical->fr2_error) << i;
        EXPECT_NEAR(all[i].mass, one.mass, all[i].physical->mass_error + one.physical->mass_error) << i;
    }
    EXPECT_FALSE(all[3].converged());
}

// The workshop's table of the model switch makes its calls on that model.
TEST(ModelSwitch, TheWorkshopsTableCallsTheModel) {
    const Suspension s = legacy_design().design;
    const physical::Instrument in = with_cylinder();
    const workshop::ModelCalls w = workshop::physical_model(in);
    expect_same(w.evaluate(s), evaluate(s, physical_model(in)));
    const SearchResult r = w.period_search(s, 15.0, search_budget);
    ASSERT_TRUE(r.succeeded());
    EXPECT_LE(std::fabs(physical::evaluate(r.end, in).fr2 * 225.0 - 1.0), period_tolerance);
    EXPECT_EQ(w.bending_line(s, w.evaluate(s), 2).size(), 65u);
    const workshop::ModelCalls& legacy = workshop::legacy_model();
    expect_same(workshop::model_of(ModelOptions{}).evaluate(s), legacy.evaluate(s));
}

// The options' calls and the calls each model's row adds give, on the
// default options, what the legacy calls give, to the last bit.
TEST(ModelSwitch, TheOptionsCallsAreTheLegacyCallsOnTheirDefaults) {
    const Suspension s = legacy_design().design;
    const Evaluation e = evaluate(s);
    for (int i = 0; i < 5; ++i) {
        const std::vector<Point> a = bending_line(s, e, i, ModelOptions{}), b = bending_line(s, e, i);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_TRUE(a[k].x == b[k].x && a[k].y == b[k].y);
    }
    EXPECT_TRUE(bending_line(s, e, 5, physical_model()).empty());
    EXPECT_EQ(bending_line(s, e, 2, physical_model()).size(), 65u);

    TravelOptions t;
    t.max_angle = 0.01;
    t.points = 5;
    t.jobs = 1;
    const std::vector<TravelPoint> a = travel(s, t), b = travel(s, 0.01, 5, 1);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].fr2, b[i].fr2);
        EXPECT_EQ(a[i].xfrc, b[i].xfrc);
    }
    // The boom turned by hand is travel's point on that side, in three
    // evaluations (one at the centre).
    for (const double angle : {-0.004, 0.0, 0.006}) {
        int n = 0;
        const TravelPoint p = boom_turned(s, angle, ModelOptions{}, &n);
        const std::vector<TravelPoint> q = angle == 0.0 ? travel(s, 0.01, 1) : travel(s, std::fabs(angle), 2);
        const TravelPoint& r = angle > 0.0 ? q.back() : q.front();
        EXPECT_EQ(p.angle, angle);
        EXPECT_EQ(p.fr2, r.fr2);
        EXPECT_EQ(p.mass, r.mass);
        EXPECT_EQ(n, angle == 0.0 ? 1 : 3);
    }
    // Any angle: a tuning turns the boom where it must.
    EXPECT_EQ(boom_turned(s, 2.0, ModelOptions{}).angle, 2.0);

    const Sensitivities p = sensitivities(s, SensitivityOptions{0.5, 1, {}});
    const Sensitivities q = sensitivities(s, 0.5, 1);
    ASSERT_EQ(p.parameters.size(), q.parameters.size());
    for (std::size_t i = 0; i < p.parameters.size(); ++i) EXPECT_EQ(p.parameters[i].dfr2, q.parameters[i].dfr2);

    const std::vector<Suspension> all{s, example_suspension()};
    const std::vector<Evaluation> x = evaluate_all(all, BatchOptions{});
    ASSERT_EQ(x.size(), 2u);
    for (std::size_t i = 0; i < x.size(); ++i) expect_same(x[i], evaluate(all[i]));
}

// Each model is one row: its name reads back, and a value none of the
// enum's is refused by name wherever a call takes the model.
TEST(ModelSwitch, EveryModelIsARowAndNoOtherIsTaken) {
    ASSERT_EQ(models().size(), 2u);
    for (const Model m : models()) EXPECT_EQ(model_from_string(to_string(m)), m);
    EXPECT_FALSE(takes_instrument(Model::legacy));
    EXPECT_TRUE(takes_instrument(Model::physical));
    ModelOptions none;
    none.model = static_cast<Model>(7);
    const Suspension s = example_suspension();
    EXPECT_THROW(none.validate(), std::invalid_argument);
    EXPECT_THROW(evaluate(s, none), std::invalid_argument);
    EXPECT_THROW(astatic_search(s, SearchOptions{3, Shape::given, none}), std::invalid_argument);
    EXPECT_THROW(workshop::model_of(none), std::invalid_argument);
}

// The limits: each call refuses what lies outside its range with the
// library's one message (the argument, the value, what it must be), and
// takes the range's ends.
TEST(Limits, TheCallsRefuseWhatLiesOutsideTheirRangesInOneWording) {
    const Suspension s = example_suspension();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto search = [](int budget) { return SearchOptions{budget, Shape::given, {}}; };
    auto with_travel = [](double a, int n) {
        TravelOptions t;
        t.max_angle = a;
        t.points = n;
        return t;
    };
    const struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;  // empty: accepted
    } cases[] = {
        {"budget 0", [&] { astatic_search(s, search(0)); },
         "budget = 0: the search budget must be at least 1 and at most 100000 passes"},
        {"budget -3 of a period search", [&] { period_search(s, 15.0, search(-3)); },
         "budget = -3: the search budget must be at least 1 and at most 100000 passes"},
        {"budget past the most", [&] { design(s, 3.0, 15.0, 100'001); },
         "budget = 100001: the search budget must be at least 1 and at most 100000 passes"},
        {"budget 1", [&] { astatic_search(s, search(1)); }, ""},
        {"the legacy run's spent budget", [&] { astatic_search(s, 0); }, ""},
        {"mass 0", [&] { thickness_search(s, 0.0); }, "mass_kp = 0: the target mass must be finite and above 0 kp"},
        {"mass -1 of a design", [&] { design(s, -1.0, 15.0); },
         "mass_kp = -1: the target mass must be finite and above 0 kp"},
        {"mass inf", [&] { thickness_for_mass(s, inf); },
         "mass_kp = inf: the target mass must be finite and above 0 kp"},
        {"mass NaN", [&] { thickness_search(s, nan, physical_model()); },
         "mass_kp = nan: the target mass must be finite and above 0 kp"},
        {"period 0", [&] { period_search(s, 0.0); },
         "period_s = 0: the target period must be above 0 s (infinity: the astatic search)"},
        {"period NaN of a design", [&] { design(s, 3.0, nan); },
         "period_s = nan: the target period must be above 0 s (infinity: the astatic search)"},
        {"period -15 on the physical model",
         [&] {
             period_search(s, -15.0, SearchOptions{3, {}, physical_model()});
         },
         "period_s = -15: the target period must be above 0 s (infinity: the astatic search)"},
        {"max_angle 0", [&] { travel(s, with_travel(0.0, 3)); },
         "max_angle = 0: the travel's widest boom angle must be above 0 and at most 1.5707963267948966 rad (a "
         "quarter turn)"},
        {"max_angle past a quarter turn", [&] { travel(s, 1.6, 3); },
         "max_angle = 1.6: the travel's widest boom angle must be above 0 and at most 1.5707963267948966 rad (a "
         "quarter turn)"},
        {"max_angle NaN", [&] { travel(s, with_travel(nan, 3)); },
         "max_angle = nan: the travel's widest boom angle must be above 0 and at most 1.5707963267948966 rad (a "
         "quarter turn)"},
        {"max_angle a quarter turn, one point", [&] { travel(s, with_travel(std::numbers::pi / 2, 1)); }, ""},
        {"no points", [&] { travel(s, with_travel(0.02, 0)); },
         "points = 0: the travel's count of boom angles must be at least 1 and at most 1000000 points"},
        {"step_scale 0", [&] { sensitivities(s, 0.0); },
         "step_scale = 0: the scale of the steps must be finite and above 0"},
        {"jobs past the most",
         [&] {
             evaluate_all(std::vector<Suspension>{s}, BatchOptions{5000, {}, {}, {}});
         },
         "jobs = 5000: the count of threads must be at least 0 and at most 4096 threads (0: every hardware thread)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.message == '\0') {
            EXPECT_NO_THROW(c.call());
            continue;
        }
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The defaults lie within the ranges they are defaults of.
    EXPECT_NO_THROW(SearchOptions{}.validate());
    EXPECT_NO_THROW(TravelOptions{}.validate());
    EXPECT_NO_THROW(SensitivityOptions{}.validate());
    EXPECT_NO_THROW(BatchOptions{}.validate());
    // A refusal a front end spells in its own key keeps the rest.
    EXPECT_EQ(refusal(mass_range, -2.5, "mass"), "mass = -2.5: the target mass must be finite and above 0 kp");
}

// A design that cannot be made is a refusal of what was given, with its
// own type and message.
TEST(Limits, ADesignErrorIsAnInvalidArgument) {
    Suspension s = example_suspension();
    s.th = 0.0;
    try {
        thickness_for_mass(s, 3.0);
        ADD_FAILURE() << "a spring of no thickness held a weight";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(dynamic_cast<const DesignError*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "thickness_for_mass: the clamp-force solve gave up at th = 0.000000");
    }
}

}  // namespace
}  // namespace quelvint
