// The model switch: the legacy frequency evaluation or the physical model,
// behind one evaluate() and the design functions built on it.
#include "quelvint/physical.hpp"
#include "quelvint/quelvint.hpp"

#include <stdexcept>

namespace quelvint {

const char* to_string(Model m) {
    switch (m) {
        case Model::legacy: return "legacy";
        case Model::physical: return "physical";
    }
    return "?";
}

std::optional<Model> model_from_string(std::string_view name) {
    for (const Model m : {Model::legacy, Model::physical})
        if (name == to_string(m)) return m;
    return std::nullopt;
}

Evaluation evaluate(const Suspension& s, const ModelOptions& m) {
    if (m.model == Model::legacy) return evaluate(s);
    const physical::Result r = physical::evaluate(s, m.instrument, m.numeric);
    Evaluation e = physical::to_evaluation(s, r);
    e.model = Model::physical;
    PhysicalFigures f;
    f.fr2_error = r.error.fr2;
    f.nlin1_error = r.error.nlin1;
    f.mass_error = r.error.mass;
    f.rmin_error = r.error.rmin;
    f.stiffness = r.stiffness;
    f.spring_stiffness = r.spring_stiffness;
    f.gravity_stiffness = r.gravity_stiffness;
    f.hinge_stiffness = r.hinge_stiffness;
    f.inertia = r.inertia;
    f.spring_inertia = r.spring_inertia;
    f.hinge_x = r.hinge_x;
    f.hinge_y = r.hinge_y;
    f.flexure_load = r.flexure_load;
    e.physical = f;
    return e;
}

namespace {

[[noreturn]] void not_yet(const char* who) {
    throw std::logic_error(std::string(who) + ": the physical model is not yet served here");
}

}  // namespace

ThicknessResult thickness_search(const Suspension& s, double mass_kp, const ModelOptions& m) {
    if (m.model == Model::legacy) return thickness_search(s, mass_kp);
    not_yet("thickness_search");
}

Suspension thickness_for_mass(const Suspension& s, double mass_kp, const ModelOptions& m) {
    if (m.model == Model::legacy) return thickness_for_mass(s, mass_kp);
    not_yet("thickness_for_mass");
}

Sensitivities sensitivities(const Suspension& s, double step_scale, unsigned jobs, const ModelOptions& m) {
    if (m.model == Model::legacy) return sensitivities(s, step_scale, jobs);
    not_yet("sensitivities");
}

std::vector<TravelPoint> travel(const Suspension& s, double max_angle, int points, unsigned jobs,
                                const std::function<bool()>& cancelled, const ModelOptions& m) {
    if (m.model == Model::legacy) return travel(s, max_angle, points, jobs, cancelled);
    not_yet("travel");
}

}  // namespace quelvint
