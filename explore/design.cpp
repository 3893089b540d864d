// The thickness for a weight, and the design of a suspension for a weight
// and a period.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"

namespace quelvint::explore {

json do_mass(Members& m, const Work&) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double mass = read_mass(m);
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    const Suspension found = thickness_for_mass(s, mass, model);
    json j{
        {"suspension", to_json(found)}, {"evaluation", to_json(evaluate(found, model), alpha)}, {"target_mass", mass}};
    name_model(j, model);
    return j;
}

json do_design(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double mass = read_mass(m);
    const double period = read_period(m);
    const SearchOptions o = read_search(m, work, "the design");
    const double alpha = read_alpha(m);
    m.finish();
    json j(serial::to_json(design(s, mass, period, o), alpha));
    j["target_mass"] = mass;
    j["target_period"] = period;
    name_model(j, o.model);
    return j;
}

}  // namespace quelvint::explore
