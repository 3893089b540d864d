// The sensitivities of every parameter and the period across the boom's
// travel.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"

#include <vector>

namespace quelvint::explore {

json do_sensitivities(Members& m, const Work&) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    SensitivityOptions o;
    o.model = model;
    json j(serial::to_json(sensitivities(s, o), alpha));
    name_model(j, model);
    return j;
}

json do_travel(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    TravelOptions o;
    o.max_angle = read_in(m, "max_angle", travel_angle_range, default_travel_angle);
    o.points = read_count(m, "points", travel_points_range, default_travel_points);
    o.cancelled = work.cancelled();
    o.model = read_model(m);
    const ModelOptions& model = o.model;
    m.finish();
    json out = json::array();
    const std::vector<TravelPoint> along = travel(s, o);
    if (along.empty()) work.stop("the travel");
    for (const TravelPoint& p : along) out.push_back(json(serial::to_json(p)));
    json j{{"max_angle", o.max_angle}, {"points", out}};
    name_model(j, model);
    return j;
}

}  // namespace quelvint::explore
