// The strain-aware design of the workshop (workshop::strain_design): the
// period and the weight held with the strain margin asked, the thickness,
// the width or both solved.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"

#include "serial/workshop/json.hpp"

#include <quelvint/workshop.hpp>

namespace quelvint::explore {

json do_strain_design(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::DesignRequest r;
    r.mass_kp = read_mass(m);
    r.period_s = read_period(m);
    r.min_strain_margin = m.optional_number("min_strain_margin").value_or(r.min_strain_margin);
    r.unknown = read_choice(m, "unknown", workshop::unknowns, r.unknown);
    r.material.alpha = read_alpha(m);
    r.budget = read_budget(m);
    r.mend_length = m.optional_flag("mend_length").value_or(r.mend_length);
    const ModelOptions model = read_model(m);
    m.finish();
    const workshop::StrainDesign d = workshop::strain_design(s, r, work.model(model, "the strain design"));
    // The library's refusal of a requirement (a margin that is not above 0, ...), as it says it.
    if (d.outcome == workshop::DesignOutcome::bad_request) throw BadRequest(d.message);
    // The serialiser's StrainDesign, with the model and the request's targets.
    json j = d;
    j["model"] = to_string(model.model);
    j["target_mass"] = r.mass_kp;
    j["target_period"] = r.period_s;
    return j;
}

}  // namespace quelvint::explore
