// The calibration from bench readings: the as-built instrument fitted to
// them and the knob's setting for the target (workshop::calibrate), with
// the fitted curve of fr2 against the setting for the page's chart.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"
#include "quelvint/workshop.hpp"
#include "serial/workshop/json.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace quelvint::explore {
namespace {

// One reading: {"setting": ..., "period": s or null (no period), "retrim_g": g}.
workshop::BenchReading read_reading(const json& item, std::size_t i) {
    const std::string where = "readings[" + std::to_string(i) + "]";
    if (!item.is_object())
        throw BadRequest("\"" + where + "\" must be an object {\"setting\": ..., \"period\": s or null}", "readings");
    Members r(item, where);
    workshop::BenchReading b;
    b.setting = r.number("setting");
    // null (or left out): no period, no re-trim.
    for (const char* key : {"period", "retrim_g"}) {
        if (!item.contains(key)) continue;
        if (item.at(key).is_null()) {
            r.object(key);  // taken: null is none
            continue;
        }
        (std::string(key) == "period" ? b.period : b.retrim_g) = r.number(key);
    }
    r.finish();
    return b;
}

}  // namespace

json do_calibrate(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::CalibrationRequest q;
    const json& readings = m.object("readings");
    if (!readings.is_array())
        throw BadRequest("\"readings\" must be a list of {\"setting\": ..., \"period\": s or null}", "readings");
    // As many readings as a sweep's points at most: each is an evaluation of every step of the fit.
    if (readings.size() > static_cast<std::size_t>(work.limits.max_sweep_points))
        throw too_much("\"readings\": " + std::to_string(readings.size()) + " readings, more than the server's " +
                           std::to_string(work.limits.max_sweep_points),
                       "readings");
    // A reading's fault is the table's: the page marks the readings.
    try {
        for (std::size_t i = 0; i < readings.size(); ++i) q.readings.push_back(read_reading(readings[i], i));
    } catch (const BadRequest& e) {
        throw BadRequest(e.what(), "readings");
    }
    q.knob = read_choice(m, "knob", workshop::knobs, q.knob);
    q.target_period = m.optional_number("target_period");
    if (m.has("unknowns")) {
        const json& u = m.object("unknowns");
        if (!u.is_array()) throw BadRequest("\"unknowns\" must be a list of names", "unknowns");
        for (const json& name : u) {
            if (!name.is_string()) throw BadRequest("\"unknowns\" must be a list of names", "unknowns");
            q.unknowns.push_back(name.get<std::string>());
        }
    }
    q.period_precision = read_in(m, "period_precision", workshop::period_precision_range, q.period_precision);
    const ModelOptions model = read_model(m);
    m.finish();
    workshop::validate(q);  // its Refusal names the member: 400
    const workshop::ModelCalls calls = work.model(model, "the calibration");
    const workshop::Calibration c = workshop::calibrate(s, q, calls);
    // The serialiser's Calibration, with the model and the fitted curve of
    // fr2 across the readings and the setting found.
    json j = c;
    j["model"] = to_string(model.model);
    double low = c.succeeded() ? c.setting : q.readings.front().setting, high = low;
    for (const workshop::BenchReading& r : q.readings) low = std::min(low, r.setting), high = std::max(high, r.setting);
    const double margin = (high - low) * 0.1;
    json curve = json::array();
    if (!c.unknowns.empty() && high > low)
        for (const workshop::CalibrationPoint& p : workshop::calibration_curve(
                 s, c, low - margin, high + margin, workshop::default_calibration_curve_points, calls))
            curve.push_back(p);
    j["curve"] = curve;
    return j;
}

}  // namespace quelvint::explore
