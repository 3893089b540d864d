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
    json j(serial::to_json(sensitivities(s, 1.0, 0, model), alpha));
    name_model(j, model);
    return j;
}

json do_travel(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    // The library's defaults and ranges; the server's cap on the points.
    const double max_angle = m.optional_number("max_angle").value_or(default_travel_angle);
    library_check(travel_angle_range, max_angle, "max_angle");
    const int points =
        library_integer(m, "points", default_travel_points, travel_points_range, work.limits.max_travel_points);
    const ModelOptions model = read_model(m);
    m.finish();
    json out = json::array();
    const std::vector<TravelPoint> along = travel(s, max_angle, points, 0, work.cancelled(), model);
    if (along.empty()) work.stop("the travel");
    for (const TravelPoint& p : along) out.push_back(json(serial::to_json(p)));
    json j{{"max_angle", max_angle}, {"points", out}};
    name_model(j, model);
    return j;
}

}  // namespace quelvint::explore
