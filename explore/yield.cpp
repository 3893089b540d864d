// The yield study (workshop::yield_study): many builds of the suspension
// within the request's tolerances, each tuned by the knob within its range,
// on the server's threads; stopped at the deadline or when the client goes.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"
#include "quelvint/workshop.hpp"
#include "serial/workshop/json.hpp"

#include <string>

namespace quelvint::explore {

workshop::YieldRequest read_yield(Members& m, const Work& work) {
    workshop::YieldRequest r;
    const json& tolerances = m.object("tolerances");
    if (!tolerances.is_object())
        throw BadRequest("\"tolerances\" must be an object, {\"xu\": half-width, \"th\": [\"normal\", sigma], ...}",
                         "tolerances");
    for (const auto& [name, t] : tolerances.items()) {
        const std::string at = "tolerances." + name;
        workshop::FieldTolerance f;
        f.field = name;
        if (t.is_array() && t.size() == 2 && t[0].is_string() && t[1].is_number()) {
            const std::optional<workshop::Scatter> sc =
                workshop::choice_from(workshop::scatters, t[0].get<std::string>());
            if (!sc)
                throw BadRequest("\"" + at + "\": the scatter must be " + workshop::choices_text(workshop::scatters),
                                 at);
            f.scatter = *sc;
            f.size = t[1].get<double>();
        } else if (t.is_number()) {
            f.size = t.get<double>();
        } else {
            throw BadRequest("\"" + at + "\" must be a half-width or [\"normal\", sigma]", at);
        }
        r.tolerances.push_back(f);
    }
    const int cap = work.limits.max_builds;
    r.builds = read_capped(m, "builds", std::min(1000, cap), cap, [cap](const std::string& asked) {
        return "a yield study of " + asked + " builds would take too long; at most " + std::to_string(cap) +
               " are built in one request";
    });
    if (const std::optional<double> seed = m.optional_number("seed")) {
        if (!(*seed >= 0.0 && *seed <= 9007199254740992.0 &&
              *seed == static_cast<double>(static_cast<long long>(*seed))))
            throw BadRequest("\"seed\" must be a whole number, 0 or more", "seed");
        r.seed = static_cast<std::uint64_t>(*seed);
    }
    r.knob = read_choice(m, "knob", workshop::knobs, r.knob);
    if (m.has("knob_range")) {
        const json& range = m.object("knob_range");
        if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number())
            throw BadRequest("\"knob_range\" must be two numbers, [lo, hi]", "knob_range");
        r.knob_range = {range[0].get<double>(), range[1].get<double>()};
    }
    r.target_period = m.optional_number("target_period");
    r.jobs = work.limits.sweep_jobs;
    return r;
}

// {"suspension", "tolerances": {field: half-width or ["normal", sigma]},
// "builds", "seed", "knob", "knob_range": [lo, hi], "target_period", the
// model}: the serialiser's YieldStudy with the model.
json do_yield(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::YieldRequest r = read_yield(m, work);
    const ModelOptions model = read_model(m);
    m.finish();
    r.progress = [&](const workshop::YieldProgress&) { return !work.over(); };
    const workshop::YieldStudy y = workshop::yield_study(s, r, model);
    if (y.stopped)
        work.stop("the yield study, given up after " + std::to_string(y.builds_done) + " of " +
                  std::to_string(r.builds) + " builds,");
    json j = y;
    j["model"] = to_string(model.model);
    return j;
}

}  // namespace quelvint::explore
