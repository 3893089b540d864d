// The library's models as the workshop's table of calls, and the section laws.
#include "workshop/calls.hpp"

#include <quelvint/physical.hpp>

#include <cmath>
#include <cstdio>

namespace quelvint::workshop {

// The library's table of the model's calls (api/model.cpp) in the
// workshop's form: each call the library's on the model of `options`.
ModelCalls model_of(const ModelOptions& options) {
    options.validate();
    ModelCalls m;
    if (takes_instrument(options.model)) m.instrument = options.instrument;
    m.evaluate = [options](const Suspension& s) { return quelvint::evaluate(s, options); };
    m.evaluate_turned = [options](const Suspension& s, double angle, int& evaluations) {
        return boom_turned(s, angle, options, &evaluations);
    };
    m.period_search = [options](const Suspension& s, double period_s, int budget) {
        return quelvint::period_search(s, period_s, SearchOptions{budget, Shape::given, options});
    };
    m.thickness_search = [options](const Suspension& s, double mass_kp) {
        return quelvint::thickness_search(s, mass_kp, options);
    };
    m.sensitivities = [options](const Suspension& s) {
        return quelvint::sensitivities(s, SensitivityOptions{1.0, 0, options});
    };
    m.bending_line = [options](const Suspension& s, const Evaluation& e, int i) {
        return quelvint::bending_line(s, e, i, options);
    };
    // The evaluation solves the bending lines at +0.02, 0 and -0.02 rad.
    m.travel_lines = {0, 2, 4};
    return m;
}

const ModelCalls& legacy_model() {
    static const ModelCalls m = model_of(ModelOptions{});
    return m;
}

ModelCalls physical_model(const physical::Instrument& in) {
    ModelOptions o;
    o.model = quelvint::Model::physical;
    o.instrument = in;
    return model_of(o);
}

double strain_rlim(const Evaluation& e, double th, const SpringFigures& m) {
    return m.strain_reciprocal > 0.0 ? th * m.strain_reciprocal / 2.0 : e.rlim;
}

double strain_margin(const Evaluation& e, double th, const SpringFigures& m) { return e.rmin / strain_rlim(e, th, m); }

namespace detail {

bool solve_section(Suspension& s, const Evaluation& e, double mass_kp, Unknown unknown, double min_margin,
                   const SpringFigures& material) {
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
