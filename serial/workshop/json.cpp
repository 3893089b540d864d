#include "serial/workshop/json.hpp"

#include <quelvint/units.hpp>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace quelvint {
namespace {

using serial::Json;
using serial::number;
using serial::text_or_null;

// A figure that exists only when `exists`: null otherwise.
Json figure(bool exists, double v) { return exists ? number(v) : Json(nullptr); }

// A figure written in mm from cm, and back (null: NaN).
double from_mm(const Json& j, const char* key) { return units::mm_to_cm(serial::real(j, key)); }

template <class T>
Json list(const std::vector<T>& items) {
    Json out = Json::array();
    for (const T& x : items) out.push_back(x);
    return out;
}

// The table's own spelling of a parameter's name (a view that outlives the
// JSON it was read from); empty for null or "".
std::string_view parameter_name(const Json& j, const char* key) {
    const std::string name = serial::text(j, key);
    if (name.empty()) return {};
    const SuspensionParameter* row = find_parameter(name);
    if (row == nullptr) throw serial::BadJson("\"" + std::string(key) + "\": \"" + name + "\" is not a parameter");
    return row->name;
}

workshop::Knob knob_of(const Json& j, const char* key) { return serial::named<workshop::Knob>(j, key); }

// A clearance's common members: found, distance_mm, boom_angle, nearest.
template <class C>
Json clearance_json(const C& c) {
    return {{"found", c.found},
            {"distance_mm", figure(c.found, units::cm_to_mm(c.distance))},
            {"boom_angle", figure(c.found, c.boom_angle)},
            {"nearest", c.found ? Json(c.nearest) : Json(nullptr)}};
}
template <class C>
void read_clearance(const Json& j, C& c) {
    c = {};
    c.found = serial::flag(j, "found");
    if (!c.found) return;
    c.distance = from_mm(j, "distance_mm");
    c.boom_angle = serial::real(j, "boom_angle");
    c.nearest = serial::at(j, "nearest").get<Point>();
}

}  // namespace

void to_json(Json& j, const HingeClearance& c) { j = clearance_json(c); }
void from_json(const Json& j, HingeClearance& c) { read_clearance(j, c); }

void to_json(Json& j, const FlexureClearance& c) {
    j = clearance_json(c);
    j["on_strip"] = c.found ? Json(c.on_strip) : Json(nullptr);
}
void from_json(const Json& j, FlexureClearance& c) {
    read_clearance(j, c);
    if (c.found) c.on_strip = serial::at(j, "on_strip").get<Point>();
}

QUELVINT_JSON_SORTED(HingeClearance)
QUELVINT_JSON_SORTED(FlexureClearance)

namespace workshop {

WorkshopUnit knob_unit(Knob k) { return workshop_unit(k); }

// ---------------------------------------------------------------------------
// Readouts.

void to_json(Json& j, const SpringFigures& m) {
    j = {{"strain_reciprocal", number(m.strain_reciprocal)}, {"alpha", number(m.alpha)}};
    j["spring_material"] = m.spring_material ? Json(*m.spring_material) : Json(nullptr);
    j["frame_material"] = m.frame_material ? Json(*m.frame_material) : Json(nullptr);
}
void from_json(const Json& j, SpringFigures& m) {
    m.strain_reciprocal = serial::real(j, "strain_reciprocal");
    m.alpha = serial::real(j, "alpha");
    // Earlier records name no material.
    for (auto [key, member] : {std::pair{"spring_material", &m.spring_material}, {"frame_material", &m.frame_material}})
        if (serial::has(j, key) && !serial::at(j, key).is_null())
            *member = serial::at(j, key).get<physical::Material>();
        else
            member->reset();
}

void to_json(Json& j, const TemperatureReadouts& t) {
    j = {{"spring", t.spring},
         {"frame", t.frame},
         {"travel_mm", number(units::cm_to_mm(t.travel_cm))},
         {"window", t.window},
         {"compensating_modulus_tc", number(t.compensating_modulus_tc)},
         {"compensating_frame_expansion", number(t.compensating_frame_expansion)},
         {"recentred_compensating_frame_expansion", number(t.recentred_compensating_frame_expansion)}};
}
void from_json(const Json& j, TemperatureReadouts& t) {
    t.spring = serial::at(j, "spring").get<physical::Material>();
    t.frame = serial::at(j, "frame").get<physical::Material>();
    t.travel_cm = from_mm(j, "travel_mm");
    t.window = serial::at(j, "window").get<physical::TemperatureWindow>();
    t.compensating_modulus_tc = serial::real(j, "compensating_modulus_tc");
    t.compensating_frame_expansion = serial::real(j, "compensating_frame_expansion");
    t.recentred_compensating_frame_expansion = serial::real(j, "recentred_compensating_frame_expansion");
}

void to_json(Json& j, const ModulusHold& h) {
    j = {{"found", h.found},
         {"window_kelvin", number(h.window_kelvin)},
         {"travel_mm", number(units::cm_to_mm(h.travel_cm))},
         {"compensating", number(h.compensating)},
         {"low", number(h.low)},
         {"high", number(h.high)},
         {"window_low", number(h.window_low)},
         {"window_high", number(h.window_high)},
         {"message", text_or_null(h.message)},
         {"windows", h.windows}};
}
void from_json(const Json& j, ModulusHold& h) {
    h.found = serial::flag(j, "found");
    h.window_kelvin = serial::real(j, "window_kelvin");
    h.travel_cm = from_mm(j, "travel_mm");
    h.compensating = serial::real(j, "compensating");
    h.low = serial::real(j, "low");
    h.high = serial::real(j, "high");
    h.window_low = serial::real(j, "window_low");
    h.window_high = serial::real(j, "window_high");
    h.message = serial::text(j, "message");
    h.windows = static_cast<int>(serial::whole(j, "windows"));
}

void to_json(Json& j, const TravelBand& t) {
    j = {{"band", number(t.band)},
         {"low_mm", number(t.low_mm)},
         {"high_mm", number(t.high_mm)},
         {"width_mm", number(t.width_mm())}};
}
void from_json(const Json& j, TravelBand& t) {
    t.low_mm = serial::real(j, "low_mm");
    t.high_mm = serial::real(j, "high_mm");
    // A record written before the band was kept: the band readouts take.
    t.band = j.contains("band") ? serial::real(j, "band") : default_period_band;
}

void to_json(Json& j, const Tolerance& t) {
    j = {{"name", std::string(t.name)},
         {"unit", std::string(t.unit())},
         {"value", number(t.value)},
         {"per_unit", number(t.per_unit)},
         {"dmass_g", number(t.dmass_g)},
         {"tunable", number(t.tunable)},
         {"knob_per_unit", number(t.knob_per_unit)}};
}
void from_json(const Json& j, Tolerance& t) {
    t.name = parameter_name(j, "name");
    t.value = serial::real(j, "value");
    t.per_unit = serial::real(j, "per_unit");
    t.dmass_g = serial::real(j, "dmass_g");
    // Records written before the tunable tolerances hold none.
    t.tunable = serial::has(j, "tunable") ? serial::real(j, "tunable") : std::numeric_limits<double>::quiet_NaN();
    t.knob_per_unit =
        serial::has(j, "knob_per_unit") ? serial::real(j, "knob_per_unit") : std::numeric_limits<double>::quiet_NaN();
}

void to_json(Json& j, const TuningKnob& k) {
    const WorkshopUnit u = knob_unit(k.knob);
    j = {{"knob", to_string(k.knob)},
         {"low", number(k.low)},
         {"high", number(k.high)},
         {"unit", std::string(u.unit)},
         {"low_workshop", number(k.low * u.factor)},
         {"high_workshop", number(k.high * u.factor)}};
}
void from_json(const Json& j, TuningKnob& k) {
    k.knob = knob_of(j, "knob");
    k.low = serial::real(j, "low");
    k.high = serial::real(j, "high");
}

void to_json(Json& j, const Readouts& r) {
    j = {{"evaluation", r.evaluation},
         {"strain_margin", number(r.strain_margin)},
         {"clearance", r.clearance},
         {"travel", r.travel},
         {"tolerances", list(r.tolerances)},
         {"drift_mm_per_K", number(r.drift_mm_per_K)},
         {"mass_trim_g_per_K", number(r.mass_trim_g_per_K)},
         {"evaluations", r.evaluations},
         {"temperature", r.temperature ? Json(*r.temperature) : Json(nullptr)},
         {"clamp_period_per_cm", number(r.clamp_period_per_cm)},
         {"clamp_period_per_thickness", number(r.clamp_period_per_thickness)},
         {"tuning", r.tuning}};
    j["flexure_clearance"] = r.flexure_clearance;
    j["warnings"] = r.warnings;
}
void from_json(const Json& j, Readouts& r) {
    r.evaluation = serial::at(j, "evaluation").get<Evaluation>();
    r.strain_margin = serial::real(j, "strain_margin");
    r.clearance = serial::at(j, "clearance").get<HingeClearance>();
    r.travel = serial::at(j, "travel").get<TravelBand>();
    r.tolerances = serial::list_of<Tolerance>(j, "tolerances");
    r.drift_mm_per_K = serial::real(j, "drift_mm_per_K");
    r.mass_trim_g_per_K = serial::real(j, "mass_trim_g_per_K");
    r.evaluations = static_cast<int>(serial::whole(j, "evaluations"));
    // Earlier records hold neither the frame-inclusive figures nor the clamps'.
    r.temperature.reset();
    if (serial::has(j, "temperature") && !serial::at(j, "temperature").is_null())
        r.temperature = serial::at(j, "temperature").get<TemperatureReadouts>();
    const auto optional = [&](const char* key) {
        return serial::has(j, key) ? serial::real(j, key) : std::numeric_limits<double>::quiet_NaN();
    };
    r.clamp_period_per_cm = optional("clamp_period_per_cm");
    r.clamp_period_per_thickness = optional("clamp_period_per_thickness");
    // Records written before the flexure's clearance and the warnings have neither.
    if (serial::has(j, "flexure_clearance"))
        r.flexure_clearance = serial::at(j, "flexure_clearance").get<FlexureClearance>();
    if (serial::has(j, "warnings")) r.warnings = serial::at(j, "warnings").get<std::vector<std::string>>();
    r.tuning = serial::has(j, "tuning") ? serial::at(j, "tuning").get<TuningKnob>() : TuningKnob{};
}

// ---------------------------------------------------------------------------
// Strain-aware design.

void to_json(Json& j, const Mend& m) {
    j = {{"thickness", number(m.thickness)},
         {"width", number(m.width)},
         {"length", number(m.length)},
         {"at_length", m.at_length},
         {"length_note", text_or_null(m.length_note)},
         {"evaluations", m.evaluations}};
}
void from_json(const Json& j, Mend& m) {
    m.thickness = serial::real(j, "thickness");
    m.width = serial::real(j, "width");
    m.length = serial::optional_real(j, "length");
    m.at_length = serial::has(j, "at_length") ? serial::at(j, "at_length").get<Suspension>() : Suspension{};
    m.length_note = serial::text(j, "length_note");
    m.evaluations = static_cast<int>(serial::whole(j, "evaluations"));
}

void to_json(Json& j, const BandMargins& b) {
    j = {{"centre", number(b.centre)},
         {"low", number(b.low)},
         {"high", number(b.high)},
         {"low_angle", number(b.low_angle)},
         {"high_angle", number(b.high_angle)},
         {"least", number(b.least())}};
}
void from_json(const Json& j, BandMargins& b) {
    b.centre = serial::real(j, "centre");
    b.low = serial::real(j, "low");
    b.high = serial::real(j, "high");
    b.low_angle = serial::real(j, "low_angle");
    b.high_angle = serial::real(j, "high_angle");
}

void to_json(Json& j, const ProportionsFix& f) {
    j = {{"field", f.field},
         {"value", number(f.value)},
         {"width", number(f.width)},
         {"strain_margin", number(f.strain_margin)},
         {"at", f.at}};
}
void from_json(const Json& j, ProportionsFix& f) {
    f.field = serial::text(j, "field");
    f.value = serial::real(j, "value");
    f.width = serial::real(j, "width");
    f.strain_margin = serial::real(j, "strain_margin");
    f.at = serial::at(j, "at").get<Suspension>();
}

void to_json(Json& j, const Proportions& p) {
    j = {{"width_to_length", number(p.width_to_length)},
         {"fixes", list(p.fixes)},
         {"note", text_or_null(p.note)},
         {"evaluations", p.evaluations}};
}
void from_json(const Json& j, Proportions& p) {
    p.width_to_length = serial::real(j, "width_to_length");
    p.fixes = serial::list_of<ProportionsFix>(j, "fixes");
    p.note = serial::text(j, "note");
    p.evaluations = static_cast<int>(serial::whole(j, "evaluations"));
}

void to_json(Json& j, const StrainDesign& d) {
    j = {{"outcome", to_string(d.outcome)},
         {"succeeded", d.succeeded()},
         {"suspension", d.suspension},
         {"evaluation", d.evaluation},
         {"strain_margin", number(d.strain_margin)},
         {"mend", d.mend ? Json(*d.mend) : Json(nullptr)},
         {"message", text_or_null(d.message)},
         {"evaluations", d.evaluations},
         {"band", d.band},
         {"proportions", d.proportions ? Json(*d.proportions) : Json(nullptr)},
         {"warning", text_or_null(d.warning)}};
}
void from_json(const Json& j, StrainDesign& d) {
    d.outcome = serial::named<DesignOutcome>(j, "outcome");
    d.suspension = serial::at(j, "suspension").get<Suspension>();
    d.evaluation = serial::at(j, "evaluation").get<Evaluation>();
    d.strain_margin = serial::real(j, "strain_margin");
    const Json& mend = serial::at(j, "mend");
    d.mend = mend.is_null() ? std::nullopt : std::optional<Mend>(mend.get<Mend>());
    d.message = serial::text(j, "message");
    d.evaluations = serial::whole(j, "evaluations");
    // Records from before the band and the proportions have neither.
    if (serial::has(j, "band")) d.band = serial::at(j, "band").get<BandMargins>();
    if (serial::has(j, "proportions") && !serial::at(j, "proportions").is_null())
        d.proportions = serial::at(j, "proportions").get<Proportions>();
    if (serial::has(j, "warning")) d.warning = serial::text(j, "warning");
}

// ---------------------------------------------------------------------------
// Tuning.

void to_json(Json& j, const Reading& r) {
    j = {{"found", r.found},
         {"period", number(r.period)},
         {"fr2", number(r.fr2)},
         {"offset_mm", number(r.offset_mm)},
         {"weight_kp", number(r.weight_kp)},
         {"evaluations", r.evaluations},
         {"message", text_or_null(r.message)}};
}
void from_json(const Json& j, Reading& r) {
    r.found = serial::flag(j, "found");
    r.period = serial::optional_real(j, "period");
    r.fr2 = serial::real(j, "fr2");
    r.offset_mm = serial::real(j, "offset_mm");
    r.weight_kp = serial::real(j, "weight_kp", {"weight"});  // "weight": earlier records
    r.evaluations = static_cast<int>(serial::whole(j, "evaluations"));
    r.message = serial::text(j, "message");
}

namespace {

// The figures of a knob's change, in the suspension's unit under `key` and
// in the workshop's under key_workshop (per unit for a derivative).
struct KnobFigure {
    const char* key;
    const char* workshop_key;
    double Tuning::*member;
    bool per_unit;
};
constexpr KnobFigure knob_figures[] = {
    {"error", "error_workshop", &Tuning::error, false},
    {"linear_correction", "linear_correction_workshop", &Tuning::linear_correction, false},
    {"correction", "correction_workshop", &Tuning::correction, false},
    {"dfr2", "dfr2_workshop", &Tuning::dfr2, true},
};

}  // namespace

void to_json(Json& j, const Tuning& t) {
    const WorkshopUnit u = knob_unit(t.knob);
    j = {{"outcome", to_string(t.outcome)},
         {"succeeded", t.succeeded()},
         {"knob", to_string(t.knob)},
         {"unit", std::string(u.unit)},
         {"target_period", number(t.target_period)}};
    for (const KnobFigure& f : knob_figures) {
        j[f.key] = number(t.*f.member);
        j[f.workshop_key] = number(f.per_unit ? t.*f.member / u.factor : t.*f.member * u.factor);
    }
    j["retrim"] = number(t.retrim);
    j["retrim_g"] = number(units::kp_to_g(t.retrim));
    j["as_built"] = t.as_built;
    j["suspension"] = t.suspension;
    j["untrimmed"] = t.untrimmed;
    j["check"] = t.check;
    j["evaluations"] = t.evaluations;
    j["message"] = text_or_null(t.message);
}
// A record of quelvint-design holds the figures in the workshop's unit
// alone, under the plain keys, and no suspensions: it reads as well.
void from_json(const Json& j, Tuning& t) {
    t.outcome = serial::named<TuneOutcome>(j, "outcome");
    t.knob = knob_of(j, "knob");
    const WorkshopUnit u = knob_unit(t.knob);
    t.target_period = serial::real(j, "target_period");
    const bool workshop_only = !serial::has(j, knob_figures[0].workshop_key);
    for (const KnobFigure& f : knob_figures) {
        const double v = serial::real(j, f.key);
        t.*f.member = !workshop_only ? v : f.per_unit ? v * u.factor : v / u.factor;
    }
    t.retrim = serial::has(j, "retrim") ? serial::real(j, "retrim") : units::g_to_kp(serial::real(j, "retrim_g"));
    if (serial::has(j, "suspension")) {
        t.as_built = serial::at(j, "as_built").get<Suspension>();
        t.suspension = serial::at(j, "suspension").get<Suspension>();
    }
    t.untrimmed = serial::at(j, "untrimmed").get<Reading>();
    t.check = serial::at(j, "check").get<Reading>();
    t.evaluations = static_cast<int>(serial::whole(j, "evaluations"));
    t.message = serial::text(j, "message");
}

void to_json(Json& j, const AsBuiltError& e) {
    const WorkshopUnit u = knob_unit(e.knob);
    j = {{"knob", to_string(e.knob)},
         {"found", e.found},
         {"unit", std::string(u.unit)},
         {"error", figure(e.found, e.error)},
         {"error_workshop", figure(e.found, e.error * u.factor)},
         {"check", e.check},
         {"message", text_or_null(e.message)}};
}
void from_json(const Json& j, AsBuiltError& e) {
    e.knob = knob_of(j, "knob");
    e.found = serial::flag(j, "found");
    e.error = e.found ? serial::real(j, "error") : 0.0;
    e.check = serial::at(j, "check").get<Reading>();
    e.message = serial::text(j, "message");
}

// ---------------------------------------------------------------------------
// The optimiser.

void to_json(Json& j, const Candidate& c) {
    const bool named_tolerance = !c.least_tolerance_of.empty();
    j = {{"objective", number(c.objective)},
         {"period_held", c.period_held},
         {"strain_margin", number(c.strain_margin)},
         {"clearance", number(c.clearance)},
         {"least_tolerance", number(c.least_tolerance)},
         {"least_tolerance_of", text_or_null(c.least_tolerance_of)},
         {"least_tolerance_unit",
          named_tolerance ? Json(std::string(workshop_unit(c.least_tolerance_of).unit)) : Json(nullptr)},
         {"travel_mm", number(c.travel_mm)},
         {"evaluations", c.evaluations},
         {"message", text_or_null(c.message)},
         {"flexure_clearance", c.flexure ? number(c.flexure_clearance) : Json(nullptr)},
         {"suspension", c.suspension},
         {"evaluation", c.evaluation}};
}
void from_json(const Json& j, Candidate& c) {
    c.objective = serial::real(j, "objective");
    c.period_held = serial::flag(j, "period_held");
    c.strain_margin = serial::real(j, "strain_margin");
    c.clearance = serial::real(j, "clearance");
    c.least_tolerance = serial::real(j, "least_tolerance");
    c.least_tolerance_of = parameter_name(j, "least_tolerance_of");
    c.travel_mm = serial::real(j, "travel_mm");
    c.evaluations = static_cast<int>(serial::whole(j, "evaluations"));
    c.message = serial::text(j, "message");
    c.suspension = serial::at(j, "suspension").get<Suspension>();
    c.evaluation = serial::at(j, "evaluation").get<Evaluation>();
    // None where the model has no flexure, and in records from before it.
    c.flexure = serial::has(j, "flexure_clearance") && !serial::at(j, "flexure_clearance").is_null();
    c.flexure_clearance = c.flexure ? serial::real(j, "flexure_clearance") : 0.0;
}

void to_json(Json& j, const Slack& s) {
    j = {{"name", s.name},
         {"value", number(s.value)},
         {"bound", number(s.bound)},
         {"slack", number(s.slack)},
         {"holds", s.holds()}};
}
void from_json(const Json& j, Slack& s) {
    s.name = serial::text(j, "name");
    s.value = serial::real(j, "value");
    s.bound = serial::real(j, "bound");
    s.slack = serial::real(j, "slack");
}

void to_json(Json& j, const Move& m) { j = {{"name", m.name}, {"from", number(m.from)}, {"to", number(m.to)}}; }
void from_json(const Json& j, Move& m) {
    m.name = serial::text(j, "name");
    m.from = serial::real(j, "from");
    m.to = serial::real(j, "to");
}

namespace {

// Why the optimiser stopped: its name, or the phrase earlier records held.
OptimizeStop optimize_stop_of(const Json& j) {
    const std::string word = serial::text(j, "stop");
    for (const EnumName<OptimizeStop>& n : optimize_stop_names)
        if (word == n.name || word == n.text || (n.value == OptimizeStop::gave_up && word.rfind(n.text, 0) == 0))
            return n.value;
    throw serial::BadJson("\"stop\": \"" + word + "\" is not one of the library's names");
}

}  // namespace

void to_json(Json& j, const OptimizeResult& r) {
    j = {{"outcome", to_string(r.outcome)},
         {"succeeded", r.succeeded()},
         {"suspension", r.suspension},
         {"best", r.best},
         {"start", r.start},
         {"slacks", list(r.slacks)},
         {"moved", list(r.moved)},
         {"candidates", r.candidates},
         {"screened", r.screened},
         {"evaluations", r.evaluations},
         {"seconds", number(r.seconds)},
         {"stop", to_string(r.stop)},
         {"message", text_or_null(r.message)}};
}
void from_json(const Json& j, OptimizeResult& r) {
    r.outcome = serial::named<OptimizeOutcome>(j, "outcome");
    r.suspension = serial::at(j, "suspension").get<Suspension>();
    r.best = serial::at(j, "best").get<Candidate>();
    r.start = serial::at(j, "start").get<Candidate>();
    r.slacks = serial::list_of<Slack>(j, "slacks");
    r.moved = serial::list_of<Move>(j, "moved");
    r.candidates = static_cast<int>(serial::whole(j, "candidates"));
    r.evaluations = serial::whole(j, "evaluations");
    r.seconds = serial::real(j, "seconds");
    r.stop = optimize_stop_of(j);
    r.message = serial::text(j, "message");
    // Records from before the global phase have none screened.
    r.screened = j.contains("screened") ? static_cast<int>(serial::whole(j, "screened")) : 0;
}

// ---------------------------------------------------------------------------
// The build sheet.

void to_json(Json& j, const ScrewTurn& t) {
    j = {{"knob", to_string(t.knob)},
         {"per_turn", number(t.per_turn)},
         {"period_per_turn", number(t.period_per_turn)},
         {"retrim_g_per_turn", number(t.retrim_g_per_turn)},
         {"turns_per_tolerance", number(t.turns_per_tolerance)},
         {"period_turned_up", number(t.period_turned_up)},
         {"period_turned_down", number(t.period_turned_down)},
         {"retrim_turned_up_g", number(t.retrim_turned_up_g)},
         {"retrim_turned_down_g", number(t.retrim_turned_down_g)}};
}
void from_json(const Json& j, ScrewTurn& t) {
    t.knob = knob_of(j, "knob");
    t.per_turn = serial::real(j, "per_turn");
    t.period_per_turn = serial::real(j, "period_per_turn");
    t.retrim_g_per_turn = serial::real(j, "retrim_g_per_turn");
    t.turns_per_tolerance = serial::real(j, "turns_per_tolerance");
    // Records written before the turns were evaluated have only the slope.
    if (serial::has(j, "period_turned_up")) {
        t.period_turned_up = serial::optional_real(j, "period_turned_up");
        t.period_turned_down = serial::optional_real(j, "period_turned_down");
        t.retrim_turned_up_g = serial::real(j, "retrim_turned_up_g");
        t.retrim_turned_down_g = serial::real(j, "retrim_turned_down_g");
    }
}

void to_json(Json& j, const PartTolerance& t) { j = {{"name", t.name}, {"unit", t.unit}, {"value", number(t.value)}}; }
void from_json(const Json& j, PartTolerance& t) {
    t.name = serial::text(j, "name");
    t.unit = serial::text(j, "unit");
    t.value = serial::real(j, "value");
}

void to_json(Json& j, const BuildSheet& b) {
    j = {{"svg", b.svg},
         {"scale", b.scale},
         {"arc_radius", number(b.arc_radius)},
         {"arc_chord", number(b.arc_chord)},
         {"readouts", b.readouts},
         {"screws", list(b.screws)},
         {"parts", list(b.parts)},
         {"blank_length", number(b.blank_length)},
         {"thickest", number(b.thickest)}};
}
void from_json(const Json& j, BuildSheet& b) {
    b.svg = serial::text(j, "svg");
    b.scale = static_cast<int>(serial::whole(j, "scale"));
    b.arc_radius = serial::real(j, "arc_radius");
    b.arc_chord = serial::real(j, "arc_chord");
    b.readouts = serial::at(j, "readouts").get<Readouts>();
    b.screws = serial::list_of<ScrewTurn>(j, "screws");
    if (serial::has(j, "parts")) b.parts = serial::list_of<PartTolerance>(j, "parts");
    if (serial::has(j, "blank_length")) b.blank_length = serial::real(j, "blank_length");
    if (serial::has(j, "thickest")) b.thickest = serial::real(j, "thickest");
}

// ---------------------------------------------------------------------------
// Calibration.

void to_json(Json& j, const BenchReading& r) {
    j = {{"setting", number(r.setting)}, {"period", number(r.period)}, {"retrim_g", number(r.retrim_g)}};
}
void from_json(const Json& j, BenchReading& r) {
    r.setting = serial::real(j, "setting");
    r.period = serial::optional_real(j, "period");
    r.retrim_g = serial::has(j, "retrim_g") ? serial::optional_real(j, "retrim_g") : std::nullopt;
}

void to_json(Json& j, const CalibrationResidual& r) {
    j = {{"setting", number(r.setting)},
         {"measured", number(r.measured)},
         // 1/T^2 of the reading, as the fit weighs it against the fitted fr2 (none: no period).
         {"measured_fr2", r.measured ? number(1.0 / (*r.measured * *r.measured)) : Json(nullptr)},
         {"fitted", number(r.fitted)},
         {"residual", number(r.residual)},
         {"sigmas", number(r.sigmas)},
         {"retrim_g", number(r.retrim_g)},
         {"fitted_retrim_g", number(r.fitted_retrim_g)}};
}
void from_json(const Json& j, CalibrationResidual& r) {
    r.setting = serial::real(j, "setting");
    r.measured = serial::optional_real(j, "measured");
    r.fitted = serial::optional_real(j, "fitted");
    r.residual = serial::real(j, "residual");
    r.sigmas = serial::real(j, "sigmas");
    r.retrim_g = serial::optional_real(j, "retrim_g");
    r.fitted_retrim_g = serial::real(j, "fitted_retrim_g");
}

namespace {

// The unit of a fitted unknown: its field's in the workshop, the knob's for the offset.
WorkshopUnit unknown_unit(std::string_view name, Knob knob) {
    return name == knob_offset ? knob_unit(knob) : workshop_unit(name);
}

}  // namespace

void to_json(Json& j, const Calibration& c) {
    const WorkshopUnit u = knob_unit(c.knob);
    Json fitted = Json::array();
    for (const FittedUnknown& f : c.unknowns) {
        const WorkshopUnit fu = unknown_unit(f.name, c.knob);
        fitted.push_back({{"name", f.name},
                          {"unit", std::string(fu.unit)},
                          {"value", number(f.value)},
                          {"uncertainty", number(f.uncertainty)},
                          {"value_workshop", number(f.value * fu.factor)},
                          {"uncertainty_workshop", number(f.uncertainty * fu.factor)}});
    }
    j = {{"outcome", to_string(c.outcome)},
         {"succeeded", c.succeeded()},
         {"knob", to_string(c.knob)},
         {"unit", std::string(u.unit)},
         {"target_period", number(c.target_period)},
         {"setting", number(c.setting)},
         {"setting_uncertainty", number(c.setting_uncertainty)},
         {"setting_uncertainty_workshop", number(c.setting_uncertainty * u.factor)},
         {"unknowns", std::move(fitted)},
         {"residuals", list(c.residuals)},
         {"rms_sigmas", number(c.rms_sigmas)},
         {"condition", number(c.condition)},
         {"separable", c.separable},
         {"suspension", c.suspension},
         {"check", c.check},
         {"retrim_g", number(c.retrim_g)},
         {"iterations", c.iterations},
         {"evaluations", c.evaluations},
         {"message", text_or_null(c.message)}};
}
void from_json(const Json& j, Calibration& c) {
    c.outcome = serial::named<CalibrationOutcome>(j, "outcome");
    c.knob = knob_of(j, "knob");
    c.target_period = serial::real(j, "target_period");
    c.setting = serial::real(j, "setting");
    c.setting_uncertainty = serial::real(j, "setting_uncertainty");
    c.unknowns.clear();
    for (const Json& f : serial::at(j, "unknowns")) {
        FittedUnknown u;
        u.name = serial::text(f, "name");
        if (u.name != knob_offset && !find_parameter(u.name))
            throw serial::BadJson("\"unknowns\": \"" + u.name + "\" is not a parameter");
        u.unit = unknown_unit(u.name, c.knob).unit;
        u.value = serial::real(f, "value");
        u.uncertainty = serial::real(f, "uncertainty");
        c.unknowns.push_back(u);
    }
    c.residuals = serial::list_of<CalibrationResidual>(j, "residuals");
    c.rms_sigmas = serial::real(j, "rms_sigmas");
    c.condition = serial::real(j, "condition");
    c.separable = serial::flag(j, "separable");
    c.suspension = serial::at(j, "suspension").get<Suspension>();
    c.check = serial::at(j, "check").get<Reading>();
    c.retrim_g = serial::real(j, "retrim_g");
    c.iterations = static_cast<int>(serial::whole(j, "iterations"));
    c.evaluations = static_cast<int>(serial::whole(j, "evaluations"));
    c.message = serial::text(j, "message");
}

QUELVINT_JSON_SORTED(TuningKnob)
QUELVINT_JSON_SORTED(BenchReading)
QUELVINT_JSON_SORTED(CalibrationResidual)
QUELVINT_JSON_SORTED(Calibration)

void to_json(Json& j, const CalibrationPoint& p) {
    j = {{"setting", number(p.setting)}, {"fr2", number(p.fr2)}, {"period", number(p.period)}};
}
void from_json(const Json& j, CalibrationPoint& p) {
    p.setting = serial::real(j, "setting");
    p.fr2 = serial::real(j, "fr2");
    p.period = serial::optional_real(j, "period");
}
QUELVINT_JSON_SORTED(CalibrationPoint)

QUELVINT_JSON_SORTED(SpringFigures)
QUELVINT_JSON_SORTED(TravelBand)
QUELVINT_JSON_SORTED(Tolerance)
QUELVINT_JSON_SORTED(Readouts)
QUELVINT_JSON_SORTED(TemperatureReadouts)
QUELVINT_JSON_SORTED(ModulusHold)
QUELVINT_JSON_SORTED(Mend)
QUELVINT_JSON_SORTED(StrainDesign)
QUELVINT_JSON_SORTED(BandMargins)
QUELVINT_JSON_SORTED(ProportionsFix)
QUELVINT_JSON_SORTED(Proportions)
QUELVINT_JSON_SORTED(Reading)
QUELVINT_JSON_SORTED(Tuning)
QUELVINT_JSON_SORTED(AsBuiltError)
QUELVINT_JSON_SORTED(Candidate)
QUELVINT_JSON_SORTED(Slack)
QUELVINT_JSON_SORTED(Move)
QUELVINT_JSON_SORTED(OptimizeResult)
QUELVINT_JSON_SORTED(ScrewTurn)
QUELVINT_JSON_SORTED(PartTolerance)
QUELVINT_JSON_SORTED(BuildSheet)

}  // namespace workshop

// ---------------------------------------------------------------------------
// The physical model.

namespace physical {

void to_json(Json& j, const CrossedFlexure& f) {
    j = Json::object();
    for (const auto& p : flexure_parameters) j[std::string(p.row.name)] = number(p.row.ref(f));
    j[std::string(flexure_strips.name)] = f.strips;
    for (const FlexureFlag& x : flexure_flags) j[std::string(x.name)] = f.*(x.member);
}
void from_json(const Json& j, CrossedFlexure& f) {
    // A member with a default of its own (the crossing, the orientation, the
    // switches) may be absent, as in the records written before it.
    const CrossedFlexure none;
    for (const auto& p : flexure_parameters) {
        const std::string name(p.row.name);
        if (p.within(p.row.ref(none)) && !j.contains(name)) continue;
        p.row.ref(f) = serial::real(j, name.c_str());
    }
    f.strips = static_cast<int>(serial::whole(j, std::string(flexure_strips.name).c_str()));
    for (const FlexureFlag& x : flexure_flags)
        if (j.contains(std::string(x.name))) f.*(x.member) = serial::flag(j, std::string(x.name).c_str());
}

void to_json(Json& j, const Instrument& in) {
    j = Json::object();
    for (const auto& p : instrument_parameters) j[std::string(p.row.name)] = number(p.row.ref(in));
    j["mass_shape"] = to_string(in.mass_shape);
    // The plate switch: true, false, or null by the members' proportions.
    j["plate"] = in.plate_by_proportions ? Json(nullptr) : Json(in.plate);
    j["flexure"] = in.flexure ? Json(*in.flexure) : Json(nullptr);
}
void from_json(const Json& j, Instrument& in) {
    in = {};
    for (const auto& p : instrument_parameters) p.row.ref(in) = serial::real(j, std::string(p.row.name).c_str());
    const std::string shape = serial::text(j, "mass_shape");
    const std::optional<MassShape> named = value_in(names_of(MassShape{}), shape);
    if (!named) throw serial::BadJson("\"mass_shape\": \"" + shape + "\" is not a shape");
    in.mass_shape = *named;
    if (serial::at(j, "plate").is_null())
        physical::set_plate_modulus(in, PlateModulus::proportions);
    else
        in.plate = serial::flag(j, "plate");
    const Json& f = serial::at(j, "flexure");
    if (!f.is_null()) in.flexure = f.get<CrossedFlexure>();
}

void to_json(Json& j, const Material& m) {
    j = {{"name", std::string(m.name)},           {"modulus", number(m.modulus)},
         {"poisson", number(m.poisson)},          {"density", number(m.density)},
         {"modulus_tc", number(m.modulus_tc)},    {"expansion", number(m.expansion)},
         {"strain_limit", number(m.strain_limit)}};
}
void from_json(const Json& j, Material& m) {
    const std::string name = serial::text(j, "name");
    try {
        m = material(name);
    } catch (const std::invalid_argument& e) {
        throw serial::BadJson(std::string("\"name\": ") + e.what());
    }
    m.modulus = serial::real(j, "modulus");
    m.poisson = serial::real(j, "poisson");
    m.density = serial::real(j, "density");
    m.modulus_tc = serial::real(j, "modulus_tc");
    m.expansion = serial::real(j, "expansion");
    m.strain_limit = serial::real(j, "strain_limit");
}

namespace {

// What ends a side of the window; null for none (earlier records: "").
Json limit_json(WindowLimit l) { return l == WindowLimit::none ? Json(nullptr) : Json(to_string(l)); }
WindowLimit limit_of(const Json& j, const char* key) {
    return serial::text(j, key).empty() ? WindowLimit::none : serial::named<WindowLimit>(j, key);
}

}  // namespace

void to_json(Json& j, const TemperatureWindow& w) {
    const bool ok = w.status == Status::converged;
    j = {{"status", to_string(w.status)},
         {"drift_mm_per_K", figure(ok, units::cm_to_mm(w.drift_per_kelvin))},
         {"modulus_drift_mm_per_K", figure(ok, units::cm_to_mm(w.modulus_drift_per_kelvin))},
         {"fr2_per_kelvin", figure(ok, w.fr2_per_kelvin)},
         {"period_per_kelvin", figure(ok, w.period_per_kelvin)},
         {"linear_low", figure(ok, w.linear_low)},
         {"linear_high", figure(ok, w.linear_high)},
         {"low", figure(ok, w.low)},
         {"high", figure(ok, w.high)},
         {"low_limit", limit_json(w.low_limit)},
         {"high_limit", limit_json(w.high_limit)},
         {"recentred_fr2_per_kelvin", figure(ok, w.recentred_fr2_per_kelvin)},
         {"recentred_period_per_kelvin", figure(ok, w.recentred_period_per_kelvin)},
         {"recentred_mass_g_per_K", figure(ok, units::kp_to_g(w.recentred_mass_per_kelvin))}};
}
void from_json(const Json& j, TemperatureWindow& w) {
    w = {};
    w.status = serial::named<Status>(j, "status");
    w.low_limit = limit_of(j, "low_limit");
    w.high_limit = limit_of(j, "high_limit");
    if (w.status != Status::converged) return;
    w.drift_per_kelvin = from_mm(j, "drift_mm_per_K");
    w.modulus_drift_per_kelvin = from_mm(j, "modulus_drift_mm_per_K");
    // Earlier records hold neither fr2_per_kelvin nor the linear window.
    const auto optional = [&](const char* key) { return serial::has(j, key) ? serial::real(j, key) : 0.0; };
    w.fr2_per_kelvin = optional("fr2_per_kelvin");
    w.period_per_kelvin = serial::real(j, "period_per_kelvin");
    w.linear_low = optional("linear_low");
    w.linear_high = optional("linear_high");
    w.low = serial::real(j, "low");
    w.high = serial::real(j, "high");
    // Earlier records hold no re-centred view.
    w.recentred_fr2_per_kelvin = optional("recentred_fr2_per_kelvin");
    w.recentred_period_per_kelvin = optional("recentred_period_per_kelvin");
    w.recentred_mass_per_kelvin = units::g_to_kp(optional("recentred_mass_g_per_K"));
}

namespace {

// The figures of a Result, each under its name.
struct ResultFigure {
    const char* name;
    double Result::*member;
    bool since = false;  // added later: absent from older records, read as 0
};
constexpr ResultFigure result_figures[] = {
    {"fr2", &Result::fr2},
    {"nlin1", &Result::nlin1},
    {"nlin2", &Result::nlin2},
    {"mass", &Result::mass},
    {"mass_energy", &Result::mass_energy},
    {"stiffness", &Result::stiffness},
    {"spring_stiffness", &Result::spring_stiffness},
    {"gravity_stiffness", &Result::gravity_stiffness},
    {"hinge_stiffness", &Result::hinge_stiffness},
    {"stiffness_energy", &Result::stiffness_energy},
    {"inertia", &Result::inertia},
    {"spring_inertia", &Result::spring_inertia},
    {"xfrc", &Result::xfrc},
    {"yfrc", &Result::yfrc},
    {"torq", &Result::torq},
    {"rmax", &Result::rmax},
    {"rmin", &Result::rmin},
    {"rlim", &Result::rlim},
    {"masslim", &Result::masslim},
    {"spring_weight", &Result::spring_weight},
    {"boom_weight", &Result::boom_weight},
    {"hinge_x", &Result::hinge_x},
    {"hinge_y", &Result::hinge_y},
    {"flexure_load", &Result::flexure_load},
    {"pivot_shift_x", &Result::pivot_shift_x, true},
    {"pivot_shift_y", &Result::pivot_shift_y, true},
    {"residual", &Result::residual},
};
struct ErrorFigure {
    const char* name;
    double Errors::*member;
};
constexpr ErrorFigure error_figures[] = {
    {"fr2_error", &Errors::fr2},
    {"nlin1_error", &Errors::nlin1},
    {"mass_error", &Errors::mass},
    {"rmin_error", &Errors::rmin},
};
struct CountFigure {
    const char* name;
    int Result::*member;
};
constexpr CountFigure count_figures[] = {
    {"newton_iterations", &Result::newton_iterations},
    {"integrations", &Result::integrations},
    {"steps", &Result::steps},
};

}  // namespace

// The figures, then the error estimates, the period with its error
// (T = fr2^(-1/2), dT = T/2 dfr2/fr2), the strain, and the solve's counts.
void to_json(Json& j, const Result& r) {
    j = {{"status", to_string(r.status)}, {"message", text_or_null(r.message)}};
    for (const ResultFigure& f : result_figures) j[f.name] = number(r.*f.member);
    for (const ErrorFigure& f : error_figures) j[f.name] = number(r.error.*f.member);
    const std::optional<double> t = r.period();
    j["period"] = number(t);
    j["period_error"] = t ? number(*t * 0.5 * r.error.fr2 / r.fr2) : Json(nullptr);
    j["strain_margin"] = number(r.strain_margin());
    j["overstrained"] = r.overstrained();
    for (const CountFigure& f : count_figures) j[f.name] = r.*f.member;
}
void from_json(const Json& j, Result& r) {
    r = {};
    r.status = serial::named<Status>(j, "status");
    r.message = serial::text(j, "message");
    for (const ResultFigure& f : result_figures)
        if (!f.since || j.contains(f.name)) r.*f.member = serial::real(j, f.name);
    for (const ErrorFigure& f : error_figures) r.error.*f.member = serial::real(j, f.name);
    for (const CountFigure& f : count_figures) r.*f.member = static_cast<int>(serial::whole(j, f.name));
}

QUELVINT_JSON_SORTED(CrossedFlexure)
QUELVINT_JSON_SORTED(Instrument)
QUELVINT_JSON_SORTED(Material)
QUELVINT_JSON_SORTED(TemperatureWindow)
QUELVINT_JSON_SORTED(Result)

}  // namespace physical
// ---------------------------------------------------------------------------
// The yield study.

namespace workshop {
namespace {

Json numbers(const std::vector<double>& v) {
    Json out = Json::array();
    for (const double x : v) out.push_back(number(x));
    return out;
}
std::vector<double> numbers_of(const Json& j, const char* key) {
    const Json& v = serial::at(j, key);
    if (!v.is_array()) throw serial::BadJson(std::string("\"") + key + "\" is not a list");
    std::vector<double> out;
    for (const Json& x : v) out.push_back(x.is_null() ? std::numeric_limits<double>::quiet_NaN() : x.get<double>());
    return out;
}

}  // namespace

void to_json(Json& j, const FieldTolerance& t) {
    j = {{"field", t.field}, {"scatter", to_string(t.scatter)}, {"size", number(t.size)}};
}
void from_json(const Json& j, FieldTolerance& t) {
    t.field = serial::text(j, "field");
    t.scatter = serial::named<Scatter>(j, "scatter");
    t.size = serial::real(j, "size");
}

void to_json(Json& j, const YieldShare& s) {
    j = {{"field", s.field},
         {"unit", s.unit},
         {"share", number(s.share)},
         {"dfr2", number(s.dfr2)},
         {"setting", number(s.setting)},
         {"period_change", number(s.period_change)}};
}
void from_json(const Json& j, YieldShare& s) {
    s.field = serial::text(j, "field");
    s.unit = serial::text(j, "unit");
    s.share = serial::real(j, "share");
    s.dfr2 = serial::real(j, "dfr2");
    s.setting = serial::real(j, "setting");
    s.period_change = serial::real(j, "period_change");
}

void to_json(Json& j, const Histogram& h) {
    j = {{"lo", number(h.lo)}, {"hi", number(h.hi)}, {"counts", h.counts},
         {"below", h.below},   {"above", h.above},   {"missing", h.missing}};
}
void from_json(const Json& j, Histogram& h) {
    h.lo = serial::real(j, "lo");
    h.hi = serial::real(j, "hi");
    h.counts = serial::at(j, "counts").get<std::vector<std::size_t>>();
    h.below = static_cast<std::size_t>(serial::whole(j, "below"));
    h.above = static_cast<std::size_t>(serial::whole(j, "above"));
    h.missing = static_cast<std::size_t>(serial::whole(j, "missing"));
}

void to_json(Json& j, const YieldStudy& y) {
    j = {{"target_period", number(y.target_period)},
         {"design_period", number(y.design_period)},
         {"dfr2", number(y.dfr2)},
         {"knob", to_string(y.knob)},
         {"knob_range", Json::array({number(y.knob_range.lo), number(y.knob_range.hi)})},
         {"seed", y.seed},
         {"tolerances", list(y.tolerances)},
         {"fraction_unstable", number(y.fraction_unstable)},
         {"fraction_failed", number(y.fraction_failed)},
         {"fraction_tunable", number(y.fraction_tunable)},
         {"shares", list(y.shares)},
         {"period_histogram", y.period_histogram},
         {"setting_histogram", y.setting_histogram},
         {"builds_done", y.builds_done},
         {"stopped", y.stopped},
         {"evaluations", y.evaluations},
         {"seconds", number(y.seconds)},
         {"message", text_or_null(y.message)},
         {"periods", numbers(y.periods)},
         {"fr2", numbers(y.fr2)},
         {"settings", numbers(y.settings)},
         {"retrims_g", numbers(y.retrims_g)}};
}
void from_json(const Json& j, YieldStudy& y) {
    y = {};
    y.target_period = serial::real(j, "target_period");
    y.design_period = serial::real(j, "design_period");
    y.dfr2 = serial::real(j, "dfr2");
    y.knob = knob_of(j, "knob");
    const std::vector<double> range = numbers_of(j, "knob_range");
    if (range.size() != 2) throw serial::BadJson("\"knob_range\" is not a pair");
    y.knob_range = {range[0], range[1]};
    y.seed = serial::at(j, "seed").get<std::uint64_t>();
    y.tolerances = serial::list_of<FieldTolerance>(j, "tolerances");
    y.fraction_unstable = serial::real(j, "fraction_unstable");
    y.fraction_failed = serial::real(j, "fraction_failed");
    y.fraction_tunable = serial::real(j, "fraction_tunable");
    y.shares = serial::list_of<YieldShare>(j, "shares");
    y.period_histogram = serial::at(j, "period_histogram").get<Histogram>();
    y.setting_histogram = serial::at(j, "setting_histogram").get<Histogram>();
    y.builds_done = static_cast<std::size_t>(serial::whole(j, "builds_done"));
    y.stopped = serial::flag(j, "stopped");
    y.evaluations = serial::whole(j, "evaluations");
    y.seconds = serial::real(j, "seconds");
    y.message = serial::text(j, "message");
    y.periods = numbers_of(j, "periods");
    y.fr2 = numbers_of(j, "fr2");
    y.settings = numbers_of(j, "settings");
    y.retrims_g = numbers_of(j, "retrims_g");
}

QUELVINT_JSON_SORTED(FieldTolerance)
QUELVINT_JSON_SORTED(YieldShare)
QUELVINT_JSON_SORTED(Histogram)
QUELVINT_JSON_SORTED(YieldStudy)

}  // namespace workshop
}  // namespace quelvint
