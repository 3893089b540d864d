// Today's frequency evaluation as the workshop's model, and the section laws.
#include "workshop/calls.hpp"

#include <quelvint/physical.hpp>

#include <cmath>
#include <cstdio>

namespace quelvint::workshop {

namespace {

// The legacy boom turned as travel() turns it: its points at -a and +a,
// and the one asked for.  (travel() is the one home of the legacy model's
// turned boom; it also evaluates the centre and the other side, three
// evaluations in all.)
TravelPoint turned_by_travel(const Suspension& s, double angle, int& evaluations, const ModelOptions& m) {
    if (angle == 0.0) {
        const std::vector<TravelPoint> p = travel(s, 0.0, 1, 0, {}, m);
        evaluations = 1;
        return p.front();
    }
    const std::vector<TravelPoint> p = travel(s, std::fabs(angle), 2, 0, {}, m);
    evaluations = 3;
    TravelPoint q = angle > 0.0 ? p[1] : p[0];
    q.angle = angle;
    return q;
}

// The boom turned to rest by `angle` rad on the physical model: one
// evaluation, physical::evaluate_turned (the hinge holding -k*angle), its
// solve started from the load estimate of `s`.
TravelPoint turned_physical(const Suspension& s, double angle, int& evaluations, const ModelOptions& m) {
    const physical::Result r = physical::evaluate_turned(s, angle, m.instrument, m.numeric);
    evaluations = 1;
    return travel_point(angle, physical::to_evaluation(s, r));
}

Model make_legacy() {
    Model m;
    m.evaluate = [](const Suspension& s) { return quelvint::evaluate(s); };
    m.evaluate_turned = [](const Suspension& s, double angle, int& evaluations) {
        return turned_by_travel(s, angle, evaluations, ModelOptions{});
    };
    m.period_search = [](const Suspension& s, double period_s, int budget) {
        return quelvint::period_search(s, period_s, budget);
    };
    m.thickness_search = [](const Suspension& s, double mass_kp) { return quelvint::thickness_search(s, mass_kp); };
    m.sensitivities = [](const Suspension& s) { return quelvint::sensitivities(s); };
    m.bending_line = [](const Suspension& s, const Evaluation& e, int i) { return quelvint::bending_line(s, e, i); };
    // The frequency evaluation solves the bending lines at +0.02, 0 and -0.02 rad.
    m.travel_lines = {0, 2, 4};
    return m;
}

}  // namespace

const Model& legacy_model() {
    static const Model m = make_legacy();
    return m;
}

Model model_of(const ModelOptions& options) {
    if (options.model == quelvint::Model::legacy) return legacy_model();
    Model m;
    m.instrument = options.instrument;
    m.evaluate = [options](const Suspension& s) { return quelvint::evaluate(s, options); };
    m.evaluate_turned = [options](const Suspension& s, double angle, int& evaluations) {
        return turned_physical(s, angle, evaluations, options);
    };
    m.period_search = [options](const Suspension& s, double period_s, int budget) {
        return quelvint::period_search(s, period_s, SearchOptions{budget, Shape::given, options});
    };
    m.thickness_search = [options](const Suspension& s, double mass_kp) {
        return quelvint::thickness_search(s, mass_kp, options);
    };
    m.sensitivities = [options](const Suspension& s) { return quelvint::sensitivities(s, 1.0, 0, options); };
    m.bending_line = [options](const Suspension& s, const Evaluation&, int i) {
        if (i < 0 || i > 4) return std::vector<Point>{};
        return physical::bending_line(s, options.instrument, boom_angles[static_cast<std::size_t>(i)], 65,
                                      options.numeric);
    };
    m.travel_lines = {0, 2, 4};
    return m;
}

Model physical_model(const physical::Instrument& in) {
    ModelOptions o;
    o.model = quelvint::Model::physical;
    o.instrument = in;
    return model_of(o);
}

double strain_rlim(const Evaluation& e, double th, const Material& m) {
    return m.strain_reciprocal > 0.0 ? th * m.strain_reciprocal / 2.0 : e.rlim;
}

double strain_margin(const Evaluation& e, double th, const Material& m) { return e.rmin / strain_rlim(e, th, m); }

namespace detail {

bool solve_section(Suspension& s, const Evaluation& e, double mass_kp, Unknown unknown, double min_margin,
                   const Material& material) {
    if (!e.converged() || !(e.mass > 0.0) || !std::isfinite(e.mass)) return false;
    const double ratio = mass_kp / e.mass;  // of E*I, and so of every clamp load
    switch (unknown) {
        case Unknown::thickness:
            s.th *= std::cbrt(ratio);
            break;
        case Unknown::width:
            s.wi *= ratio;
            break;
        case Unknown::section: {
            // The thickness at which the margin is min_margin, a hair inside
            // it so that the scatter of rmin does not put it just outside.
            // (rlim goes as th: the limit's radius at the thickness th is
            // strain_rlim * th / s.th.)
            const double th = e.rmin / (min_margin * (strain_rlim(e, s.th, material) / s.th)) * (1.0 - 1e-8);
            if (!(th > 0.0) || !std::isfinite(th)) return false;
            const double t = s.th / th;
            s.wi *= ratio * ((t * t) * t);
            s.th = th;
            break;
        }
    }
    s.xki = e.xfrc * ratio;
    s.yki = e.yfrc * ratio;
    s.di = e.torq * ratio;
    return std::isfinite(s.th) && std::isfinite(s.wi);
}

std::string num(double v, int digits) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

}  // namespace detail

}  // namespace quelvint::workshop
