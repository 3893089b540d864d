// The workshop's parts of a design record: the serialiser's JSON of each
// result, in the record's form.
#include "design/design_records.hpp"

#include "serial/workshop/json.hpp"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace quelvint::records {
namespace {

using serial::number;

// `j` without the keys `gone`.
Json without(Json j, std::initializer_list<const char*> gone) {
    for (const char* key : gone) j.erase(key);
    return j;
}

// `j` with the member `from` under `to` in its place, times `factor`.
Json renamed(const Json& j, const char* from, const char* to, double factor = 1.0) {
    Json out = Json::object();
    for (const auto& [key, value] : j.items())
        out[key == from ? to : key] = key == from && value.is_number() ? number(value.get<double>() * factor) : value;
    return out;
}

// A list of named items as an object keyed by their names (each then has
// its CSV columns), the name left out of each.
Json keyed(const Json& list, const char* name) {
    Json out = Json::object();
    for (const Json& item : list) out[item.at(name).get<std::string>()] = without(item, {name});
    return out;
}

constexpr double mm_per_cm = 10.0;

// The optimiser's candidate: the clearances in mm.
Json candidate_record(const Json& c) {
    return renamed(renamed(without(c, {"suspension", "evaluation"}), "clearance", "clearance_mm", mm_per_cm),
                   "flexure_clearance", "flexure_clearance_mm", mm_per_cm);
}

// A change of a knob in the workshop's unit alone, under the plain key.
Json workshop_units(Json j, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const std::string w = std::string(key) + "_workshop";
        j[key] = j.at(w);
        j.erase(w);
    }
    return j;
}

}  // namespace

// The record's form of the workshop's results and of the instrument is the
// serialiser's JSON of each (serial/workshop/json.hpp) with these
// differences alone (docs/records.md):
//  - what the record holds once at its top level is left out of its parts:
//    a result's suspension and evaluation (the record's final and figures),
//    the build sheet's drawing (its file) and readouts;
//  - a list of named items is an object keyed by their names (the
//    tolerances, the as-built errors by knob), so that CSV has columns for each;
//  - the optimiser's candidates give their clearances in mm (clearance_mm,
//    flexure_clearance_mm);
//  - the tuning gives a knob's change in the workshop's unit alone, under
//    the plain keys (error, correction, ..., and retrim_g), and under
//    "as_built" the as-built error of every knob, its check's period as "period";
//  - the calibration leaves out its suspension (the record's final).

Json instrument_json(const physical::Instrument& in, const std::string& flexure_material) {
    Json j = in;
    if (in.flexure) {
        Json f = {{"material", serial::text_or_null(flexure_material)}};
        f.update(j["flexure"]);
        j["flexure"] = std::move(f);
    }
    return j;
}

Json readouts_json(const workshop::Readouts& r) {
    Json j = without(r, {"evaluation", "temperature"});
    j["tolerances"] = keyed(j["tolerances"], "name");
    // The frame-inclusive window is the record's own "temperature": here
    // only what nulls its drift (null without a frame named).
    const workshop::TemperatureReadouts none;
    const Json t = r.temperature ? Json(*r.temperature) : Json(none);
    for (const char* key :
         {"compensating_modulus_tc", "compensating_frame_expansion", "recentred_compensating_frame_expansion"})
        j[key] = r.temperature ? t.at(key) : Json(nullptr);
    return j;
}

Json strain_design_json(const workshop::StrainDesign& d) {
    return without(d, {"succeeded", "suspension", "evaluation"});
}

Json reading_json(const workshop::Reading& r) { return r; }

Json tuning_json(const workshop::Tuning& t, const std::vector<workshop::AsBuiltError>& as_built) {
    Json j = without(workshop_units(t, {"error", "linear_correction", "correction", "dfr2"}),
                     {"succeeded", "retrim", "as_built", "suspension"});
    Json errors = Json::object();
    for (const workshop::AsBuiltError& e : as_built) {
        Json x = without(workshop_units(e, {"error"}), {"knob", "check"});
        x["period"] = number(e.check.period);
        errors[workshop::to_string(e.knob)] = std::move(x);
    }
    j["as_built"] = std::move(errors);
    return j;
}

Json optimize_json(const workshop::OptimizeResult& r) {
    Json j = without(r, {"succeeded", "suspension"});
    j["best"] = candidate_record(j["best"]);
    j["start"] = candidate_record(j["start"]);
    return j;
}

Json sheet_json(const workshop::BuildSheet& b, const std::string& file) {
    Json j = {{"file", serial::text_or_null(file)}};
    j.update(without(b, {"svg", "readouts"}));
    return j;
}

Json yield_json(const workshop::YieldStudy& y, const std::string& histograms_file) {
    Json j = {{"histograms", serial::text_or_null(histograms_file)}};
    j.update(Json(y));
    return j;
}

Json temperature_json(const physical::TemperatureWindow& w, double travel_mm) {
    Json j = {{"status", physical::to_string(w.status)}, {"travel_mm", number(travel_mm)}};
    j.update(Json(w));
    return j;
}

Json calibration_json(const workshop::Calibration& c) { return without(c, {"succeeded", "suspension"}); }

}  // namespace quelvint::records
