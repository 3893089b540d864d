// The workshop's parts of a design record: every key of them written here
// alone, in the workshop's units.
#include "design/design_records.hpp"

#include "quelvint/instrument_parameters.hpp"

#include <cmath>
#include <limits>

namespace quelvint::records {
namespace {

using serial::number;

// Coordinates stay in the unit they come in, unlike the lengths below whose keys end in _mm.
Json point_json(const Point& p) { return {{"x", number(p.x)}, {"y", number(p.y)}}; }

}  // namespace

// The factor takes a value from the library's unit to the one shown. Trim is answered here before
// the lookup by name: a trim of 0.002 kp shows as 2 g.
workshop::WorkshopUnit knob_unit(workshop::Knob k) {
    if (k == workshop::Knob::trim) return {"g", 1e3};  // kp to g
    return workshop::workshop_unit(workshop::to_string(k));
}

// The numeric keys come from the parameter tables, so a row added to a table appears here by
// itself. The fields written by hand are those outside the tables. The material's name is passed
// in beside the instrument.
Json instrument_json(const physical::Instrument& in, const std::string& flexure_material) {
    Json j = Json::object();
    for (const auto& p : instrument_parameters) j[std::string(p.row.name)] = number(p.row.ref(in));
    // The enumerator is used as an index, so mass_shape_names must keep the order of the enum.
    j["mass_shape"] = std::string(mass_shape_names[static_cast<std::size_t>(in.mass_shape)]);
    j["plate"] = in.plate;
    if (in.flexure) {
        Json f = Json::object();
        f["material"] = flexure_material.empty() ? Json(nullptr) : Json(flexure_material);
        for (const auto& p : flexure_parameters) f[std::string(p.row.name)] = number(p.row.ref(*in.flexure));
        f[std::string(flexure_strips.name)] = in.flexure->strips;
        j["flexure"] = std::move(f);
    } else {
        // The key is written even without a flexure, so a reader can tell a missing flexure from
        // an older set of keys.
        j["flexure"] = nullptr;
    }
    return j;
}

// Clearance is held in cm and written in mm, so 0.35 becomes 3.5. Where none was found, its
// distance and angle are null, but nearest is still written.
Json readouts_json(const workshop::Readouts& r) {
    Json j = Json::object();
    j["strain_margin"] = number(r.strain_margin);
    j["clearance"] = {{"found", r.clearance.found},
                      {"distance_mm", r.clearance.found ? number(r.clearance.distance * 10.0) : Json(nullptr)},
                      {"boom_angle", r.clearance.found ? number(r.clearance.boom_angle) : Json(nullptr)},
                      {"nearest", point_json(r.clearance.nearest)}};
    // The band is the library's constant and not a value of r, so it describes the window only for
    // readouts made with that default.
    j["travel"] = {{"band", workshop::default_period_band},
                   {"low_mm", number(r.travel.low_mm)},
                   {"high_mm", number(r.travel.high_mm)},
                   {"width_mm", number(r.travel.width_mm())}};
    Json tol = Json::object();
    // Values are already in the unit each tolerance names and are not converted. The name is the
    // key, so a repeated name would keep only the last entry.
    for (const workshop::Tolerance& t : r.tolerances)
        tol[std::string(t.name)] = {{"unit", std::string(t.unit)},
                                    {"value", number(t.value)},
                                    {"per_unit", number(t.per_unit)},
                                    {"dmass_g", number(t.dmass_g)}};
    j["tolerances"] = std::move(tol);
    j["drift_mm_per_K"] = number(r.drift_mm_per_K);
    j["mass_trim_g_per_K"] = number(r.mass_trim_g_per_K);
    j["evaluations"] = r.evaluations;
    return j;
}

// Also written for a design that failed, since carry_out keeps this part beside the error; outcome
// and message then say how it ended. The suspension itself goes to the record's final, not here.
Json strain_design_json(const workshop::StrainDesign& d) {
    Json j = Json::object();
    j["outcome"] = workshop::to_string(d.outcome);
    j["strain_margin"] = number(d.strain_margin);
    if (d.mend) {
        const workshop::Mend& m = *d.mend;
        j["mend"] = {{"thickness", number(m.thickness)},
                     {"width", number(m.width)},
                     {"length", number(m.length)},
                     {"length_note", m.length_note},
                     {"evaluations", m.evaluations}};
    } else {
        j["mend"] = nullptr;
    }
    j["message"] = d.message.empty() ? Json(nullptr) : Json(d.message);
    j["evaluations"] = d.evaluations;
    return j;
}

// The figures are written whether or not the reading was found, so found has to be read before
// them. The weight stays in kp.
Json reading_json(const workshop::Reading& r) {
    return {{"found", r.found},
            {"period", number(r.period)},
            {"fr2", number(r.fr2)},
            {"offset_mm", number(r.offset_mm)},
            {"weight", number(r.weight_kp)},
            {"evaluations", r.evaluations},
            {"message", r.message.empty() ? Json(nullptr) : Json(r.message)}};
}

// Amounts of the knob are multiplied by its factor and slopes per unit of it are divided, so that
// slope times correction is unchanged. With trim's factor of 1000, a correction of 0.002 kp
// becomes 2 g and a dfr2 of 5 per kp becomes 0.005 per g.
Json tuning_json(const workshop::Tuning& t, const std::vector<workshop::AsBuiltError>& as_built) {
    const workshop::WorkshopUnit u = knob_unit(t.knob);
    Json j = Json::object();
    j["outcome"] = workshop::to_string(t.outcome);
    j["knob"] = workshop::to_string(t.knob);
    j["unit"] = std::string(u.unit);
    j["target_period"] = number(t.target_period);
    j["error"] = number(t.error * u.factor);
    j["linear_correction"] = number(t.linear_correction * u.factor);
    j["correction"] = number(t.correction * u.factor);
    j["dfr2"] = number(t.dfr2 / u.factor);
    // The retrim is a weight whichever knob is turned, so it takes the fixed kp to g factor and
    // not the knob's.
    j["retrim_g"] = number(t.retrim * 1e3);
    j["untrimmed"] = reading_json(t.untrimmed);
    j["check"] = reading_json(t.check);
    j["evaluations"] = t.evaluations;
    j["message"] = t.message.empty() ? Json(nullptr) : Json(t.message);
    Json errors = Json::object();
    for (const workshop::AsBuiltError& e : as_built) {
        // Each error belongs to its own knob and needs that knob's unit; u is only right for the
        // one being tuned.
        const workshop::WorkshopUnit v = knob_unit(e.knob);
        errors[workshop::to_string(e.knob)] = {{"found", e.found},
                                               {"unit", std::string(v.unit)},
                                               {"error", e.found ? number(e.error * v.factor) : Json(nullptr)},
                                               {"period", number(e.check.period)},
                                               {"message", e.message.empty() ? Json(nullptr) : Json(e.message)}};
    }
    j["as_built"] = std::move(errors);
    return j;
}

Json optimize_json(const workshop::OptimizeResult& r) {
    Json j = Json::object();
    j["outcome"] = workshop::to_string(r.outcome);
    // Start and best share one writer, so their keys and units match and the two can be compared
    // directly.
    const auto candidate = [](const workshop::Candidate& c) {
        return Json{{"objective", number(c.objective)},
                    {"period_held", c.period_held},
                    {"strain_margin", number(c.strain_margin)},
                    {"clearance_mm", number(c.clearance * 10.0)},
                    {"least_tolerance", number(c.least_tolerance)},
                    {"least_tolerance_of", std::string(c.least_tolerance_of)},
                    {"travel_mm", number(c.travel_mm)}};
    };
    j["start"] = candidate(r.start);
    j["best"] = candidate(r.best);
    // Starting from an array makes an empty list read as [] and not null.
    Json slacks = Json::array();
    for (const workshop::Slack& s : r.slacks)
        slacks.push_back({{"name", s.name},
                          {"value", number(s.value)},
                          {"bound", number(s.bound)},
                          {"slack", number(s.slack)},
                          {"holds", s.holds()}});
    j["slacks"] = std::move(slacks);
    Json moved = Json::array();
    for (const workshop::Move& m : r.moved)
        moved.push_back({{"name", m.name}, {"from", number(m.from)}, {"to", number(m.to)}});
    j["moved"] = std::move(moved);
    j["candidates"] = r.candidates;
    j["evaluations"] = r.evaluations;
    j["seconds"] = number(r.seconds);
    j["stop"] = r.stop;
    j["message"] = r.message.empty() ? Json(nullptr) : Json(r.message);
    return j;
}

// The drawing's SVG text is left out; the record only names its file, or null when no name was
// given.
Json sheet_json(const workshop::BuildSheet& b, const std::string& file) {
    Json j = Json::object();
    j["file"] = file.empty() ? Json(nullptr) : Json(file);
    j["scale"] = b.scale;
    j["arc_radius"] = number(b.arc_radius);
    j["arc_chord"] = number(b.arc_chord);
    Json screws = Json::array();
    for (const workshop::ScrewTurn& t : b.screws)
        screws.push_back({{"knob", std::string(t.knob)},
                          {"per_turn", number(t.per_turn)},
                          {"period_per_turn", number(t.period_per_turn)},
                          {"retrim_g_per_turn", number(t.retrim_g_per_turn)},
                          {"turns_per_tolerance", number(t.turns_per_tolerance)}});
    j["screws"] = std::move(screws);
    return j;
}

// The travel is the one asked for, in mm as given; temperature() divides it by 10 for the library.
Json temperature_json(const physical::TemperatureWindow& w, double travel_mm) {
    const bool ok = w.status == physical::Status::converged;
    // Only a converged window has figures to show. Any other status writes null, so a leftover
    // zero can't pass for no drift.
    const auto figure = [&](double v) { return ok ? number(v) : Json(nullptr); };
    return {{"status", physical::to_string(w.status)},
            {"travel_mm", number(travel_mm)},
            {"drift_mm_per_K", figure(w.drift_per_kelvin * 10.0)},
            {"modulus_drift_mm_per_K", figure(w.modulus_drift_per_kelvin * 10.0)},
            {"period_per_kelvin", figure(w.period_per_kelvin)},
            {"low", figure(w.low)},
            {"high", figure(w.high)},
            {"low_limit", w.low_limit},
            {"high_limit", w.high_limit}};
}

}  // namespace quelvint::records
