// The keys of a design's record, in the order a record gives them.
#include "design/design_records.hpp"

namespace quelvint::records {
namespace {

using serial::number;

}  // namespace

Json design_record(const DesignRecord& r) {
    Json j = Json::object();
    j["name"] = r.name;
    j["task"] = r.task;
    j["point"] = r.point;
    Json sweep = Json::object();
    for (const auto& [name, value] : r.sweep) sweep[name] = number(value);
    j["sweep"] = std::move(sweep);
    j["target"] = {{"period", number(r.period_target)}, {"mass", number(r.mass_target)}};
    // The parts of a model that builds the instrument; none on the legacy model.
    const bool physical = takes_instrument(r.model);
    j["model"] = to_string(r.model);
    j["material"] = r.material.empty() ? Json(nullptr) : Json(r.material);
    j["spring_weight"] = physical ? Json(r.spring_weight) : Json(nullptr);
    j["frame_material"] = r.frame_material.empty() ? Json(nullptr) : Json(r.frame_material);
    j["instrument"] = physical ? instrument_json(r.instrument, r.flexure_material) : Json(nullptr);
    serial::put_parameters(j, r.input);
    j["final"] = serial::to_json(r.final);
    serial::put_figures(j, r.evaluation, r.alpha);
    // The physical model's own figures and their error estimates, under the
    // names the serialiser gives them.
    j["physical"] = r.evaluation.physical ? Json(*r.evaluation.physical) : Json(nullptr);
    // Why the evaluation failed, in the model's words (null otherwise).
    j["message"] = r.evaluation.message.empty() ? Json(nullptr) : Json(r.evaluation.message);
    j["search"] = r.search ? serial::search_json(*r.search) : Json(nullptr);
    j["design"] = r.design ? serial::design_json(*r.design) : Json(nullptr);
    if (r.sensitivities) {
        Json sens = Json::object();
        for (const Sensitivity& p : r.sensitivities->parameters)
            sens[std::string(p.name)] = serial::sensitivity_json(p);
        j["sensitivities"] = std::move(sens);
    } else {
        j["sensitivities"] = nullptr;
    }
    if (r.travel) {
        Json points = Json::array();
        for (const TravelPoint& p : *r.travel) points.push_back(serial::to_json(p));
        j["travel"] = std::move(points);
    } else {
        j["travel"] = nullptr;
    }
    const WorkshopResults none;
    const WorkshopResults& w = r.workshop ? *r.workshop : none;
    j["strain_design"] = w.strain_design ? strain_design_json(*w.strain_design) : Json(nullptr);
    j["tune"] = w.tuning ? tuning_json(*w.tuning, w.as_built) : Json(nullptr);
    j["optimize"] = w.optimized ? optimize_json(*w.optimized) : Json(nullptr);
    j["readouts"] = w.readouts ? readouts_json(*w.readouts) : Json(nullptr);
    j["sheet"] = w.sheet ? sheet_json(*w.sheet, w.sheet_file) : Json(nullptr);
    j["temperature"] = w.temperature ? temperature_json(*w.temperature, w.temperature_travel_mm) : Json(nullptr);
    j["calibrate"] = w.calibration ? calibration_json(*w.calibration) : Json(nullptr);
    j["yield"] = w.yield_study ? yield_json(*w.yield_study, w.histograms_file) : Json(nullptr);
    j["blf_calls"] = r.search ? r.search->blf_calls : r.evaluation.blf_calls;
    j["error"] = r.error.empty() ? Json(nullptr) : Json(r.error);
    return j;
}

std::vector<std::string> design_columns(const std::vector<DesignRecord>& records) {
    DesignRecord full;
    for (const DesignRecord& r : records)
        for (const auto& [name, value] : r.sweep) {
            bool known = false;
            for (const auto& [have, unused] : full.sweep) known = known || have == name;
            if (!known) full.sweep.emplace_back(name, 0.0);
        }
    full.search = SearchResult{};
    full.design = DesignResult{};
    Sensitivities sens;
    for (const DesignRecord& r : records)
        if (r.sensitivities && sens.parameters.empty()) sens.parameters = r.sensitivities->parameters;
    if (sens.parameters.empty())
        for (const SuspensionParameter* q : sensitivity_parameters) {
            Sensitivity p;
            p.name = q->name;
            sens.parameters.push_back(p);
        }
    full.sensitivities = std::move(sens);
    full.travel = std::vector<TravelPoint>{};
    // Every part of the physical model and of the workshop, under the names
    // their results have.
    full.model = Model::physical;
    full.instrument.flexure = physical::CrossedFlexure{};
    full.evaluation.physical = PhysicalFigures{};
    WorkshopResults& w = full.workshop_part();
    w.strain_design = workshop::StrainDesign{};
    w.strain_design->mend = workshop::Mend{};
    w.tuning = workshop::Tuning{};
    for (const workshop::Knob k : workshop::knobs) {
        workshop::AsBuiltError e;
        e.knob = k;
        w.as_built.push_back(e);
    }
    w.optimized = workshop::OptimizeResult{};
    workshop::Readouts readouts;
    for (const SuspensionParameter* q : sensitivity_parameters) {
        workshop::Tolerance t;
        t.name = q->name;
        readouts.tolerances.push_back(t);
    }
    w.readouts = std::move(readouts);
    w.sheet = workshop::BuildSheet{};
    w.temperature = physical::TemperatureWindow{};
    w.calibration = workshop::Calibration{};
    w.yield_study = workshop::YieldStudy{};
    return csv_columns(design_record(full));
}

}  // namespace quelvint::records
