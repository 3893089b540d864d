// The evaluation of one suspension, on either model, the astatic and the
// period searches, and the sweep of one field.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"
#include "quelvint/physical.hpp"
#include "quelvint/units.hpp"
#include "serial/workshop/json.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvint::explore {
namespace {

// The travel of the mass over which the physical model's temperature
// window is taken, mm at the mass: +-1 mm.
constexpr double temperature_travel_mm = 1.0;

// What a model that builds the instrument adds to its evaluation's reply:
// its own result at full precision (physical::Result, with its errors and
// counts), the legacy evaluation of the same fields beside it, the drift
// for the two materials, and the picture with the instrument's parts.
void add_instrument_figures(json& j, const Suspension& s, const ModelOptions& model, double alpha, bool svg,
                            const physical::Material* spring, const physical::Material* frame) {
    const physical::Instrument& in = model.instrument;
    const physical::Result r = physical::evaluate(s, in, model.numeric);
    const Evaluation legacy = evaluate(s);
    j["physical"] = r;  // the serialiser's physical::Result
    j["legacy"] = to_json(legacy, alpha);
    if (spring != nullptr && frame != nullptr) {
        // The drift of the mass along its path, the weight held, for the
        // spring's and the frame's materials; the window for +-1 mm of travel.
        const physical::TemperatureWindow w = physical::temperature_window(s, physical::thermal(*spring, *frame),
                                                                           units::mm_to_cm(temperature_travel_mm), in);
        // The serialiser's window, with the materials and the travel it is for.
        json window = w;
        window["spring_material"] = spring->name;
        window["frame_material"] = frame->name;
        window["travel_mm"] = temperature_travel_mm;
        j["temperature"] = std::move(window);
    }
    if (svg) j["svg"] = physical_picture(s, legacy, in, r);
}

}  // namespace

json do_evaluate(Members& m, const Work&) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double alpha = read_alpha(m);
    const bool svg = m.optional_flag("svg").value_or(true);
    const ModelOptions model = read_model(m);
    const physical::Material* spring = m.has("spring_material") ? &read_material(m, "spring_material") : nullptr;
    const physical::Material* frame = m.has("frame_material") ? &read_material(m, "frame_material") : nullptr;
    if ((spring == nullptr) != (frame == nullptr))
        throw BadRequest("the drift of the physical model needs both \"spring_material\" and \"frame_material\"",
                         spring == nullptr ? "spring_material" : "frame_material");
    if (spring != nullptr && !takes_instrument(model.model))
        throw BadRequest(
            "\"spring_material\" and \"frame_material\" are the physical model's drift: give "
            "\"model\": \"physical\" with them (the legacy drift takes \"alpha\")",
            "spring_material");
    m.finish();
    // The evaluation on the model asked, through the library's seam as
    // every other call; a model that builds the instrument adds its own.
    const Evaluation e = evaluate(s, model);
    json j{{"suspension", to_json(s)}, {"evaluation", to_json(e, alpha)}};
    name_model(j, model);
    if (takes_instrument(model.model))
        add_instrument_figures(j, s, model, alpha, svg, spring, frame);
    else if (svg)
        j["svg"] = picture(s, e);
    return j;
}

json do_astatic(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    SearchOptions o = read_search(m, work, "the astatic search");
    o.shape = read_shape(m);
    const double alpha = read_alpha(m);
    m.finish();
    json j = to_json(astatic_search(s, o), alpha);
    name_model(j, o.model);
    return j;
}

json do_period(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double period = read_period(m);
    SearchOptions o = read_search(m, work, "the period search");
    o.shape = read_shape(m);
    const double alpha = read_alpha(m);
    m.finish();
    json j = to_json(period_search(s, period, o), alpha);
    j["target_period"] = period;
    name_model(j, o.model);
    return j;
}

json do_sweep(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    const std::string name = m.text("field");
    if (field(s, name) == nullptr)
        throw BadRequest("\"field\": no suspension field is called \"" + name + "\"", "field");
    const double from = m.number("from");
    const double to = m.number("to");
    // Both ends finite is not enough: from 1e308 to -1e308 spans more than a
    // double holds, and every point between would be NaN.
    if (!std::isfinite(to - from))
        throw BadRequest("\"to\" - \"from\" is " + json(to).dump() + " - " + json(from).dump() +
                             ", more than a double holds: sweep a narrower span",
                         "to");
    const int cap = work.limits.max_sweep_points;
    const int points = read_capped(m, "points", 41, cap, [cap](const std::string& asked) {
        return "a sweep of " + asked + " points would run too long; at most " + std::to_string(cap) +
               " points are evaluated in one request";
    });
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();

    // value_i = from + i (to - from) / (points - 1), the last one `to` itself.
    std::vector<Suspension> all(static_cast<std::size_t>(points), s);
    std::vector<double> values(all.size());
    for (int i = 0; i < points; ++i) {
        const double v = (i == points - 1) ? to : from + (to - from) * i / std::max(points - 1, 1);
        // (to - from) * i may overflow on the way even when the span does not.
        if (!std::isfinite(v))
            throw BadRequest("point " + std::to_string(i + 1) + " of the sweep from " + json(from).dump() + " to " +
                                 json(to).dump() + " is not a finite number: sweep a narrower span",
                             "to");
        values[i] = v;
        *field(all[i], name) = v;
        try {
            check_physical(all[i]);
        } catch (const BadRequest& e) {
            throw BadRequest("the sweep reaches " + name + " = " + json(v).dump() + ": " + e.what(), "from");
        }
    }

    // One batch, cancelled at the deadline, so that a sweep whose evaluations
    // are slower than expected is given up instead of holding its thread.
    const std::vector<Evaluation> results = evaluate_all(all, work.limits.sweep_jobs, {}, work.cancelled(), model);
    if (results.size() < all.size())
        work.stop("the sweep, given up after " + std::to_string(results.size()) + " of " + std::to_string(all.size()) +
                  " points,");
    json out = json::array();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Evaluation& e = results[i];
        out.push_back({{"value", values[i]},
                       {"status", to_string(e.status)},
                       {"fr2", number_or_null(e.fr2)},
                       {"period", json(serial::number(e.period()))},
                       {"nlin1", number_or_null(e.nlin1)},
                       {"strain_margin", number_or_null(e.strain_margin())},
                       {"mass", number_or_null(e.mass)},
                       {"drift_per_kelvin", drift_or_null(e, alpha)}});
    }
    json j{{"field", name}, {"points", out}};
    name_model(j, model);
    return j;
}

}  // namespace quelvint::explore
