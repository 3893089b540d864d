// The temperature compensation of a design on the physical model: the
// frame-inclusive window (the boom free, and the drift with the boom
// re-centred), what nulls the boom's drift, and, for a window asked, how
// closely the spring's modulus coefficient must be held.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"
#include "quelvint/workshop.hpp"
#include "serial/workshop/json.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace quelvint::explore {

// Members: suspension, model (physical), instrument, spring_material and
// frame_material (names of the table), modulus_tc (1/K: the spring's own
// coefficient, its ordered heat treatment's, instead of the table's),
// window_kelvin (the window to hold: the hold's bracket of coefficients).
json do_temperature(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    const ModelOptions model = read_model(m);
    physical::Material spring = read_material(m, "spring_material");
    const physical::Material frame = read_material(m, "frame_material");
    if (!(spring.strain_limit > 0.0))
        throw BadRequest("\"spring_material\": " + std::string(spring.name) +
                             " is a frame material, not a spring material (no strain limit)",
                         "spring_material");
    if (const std::optional<double> tc = m.optional_number("modulus_tc")) {
        if (!std::isfinite(*tc) || std::fabs(*tc) > workshop::max_coefficient)
            throw BadRequest("\"modulus_tc\" must be a finite coefficient within +-" +
                                 count_text(workshop::max_coefficient) + " 1/K",
                             "modulus_tc");
        spring.modulus_tc = *tc;
    }
    const std::optional<double> window = m.optional_number("window_kelvin");
    m.finish();
    if (model.model != Model::physical)
        throw BadRequest("the temperature compensation is the physical model's: give \"model\": \"physical\"", "model");
    work.check("the temperature compensation");
    json j = workshop::temperature_readouts(s, spring, frame, model.instrument);
    j["hold"] = nullptr;
    if (window) {
        const workshop::ModulusHold h =
            workshop::modulus_hold(s, spring, frame, *window, model.instrument, workshop::default_temperature_travel_cm,
                                   [&](int) { return !work.over(); });
        if (work.over()) work.stop("the hold of the modulus coefficient");
        j["hold"] = h;
    }
    j["model"] = to_string(model.model);
    return j;
}

}  // namespace quelvint::explore
