#include "serial/workshop/json.hpp"

#include <quelvint/units.hpp>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>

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

}  // namespace

void to_json(Json& j, const HingeClearance& c) {
    j = {{"found", c.found},
         {"distance_mm", figure(c.found, units::cm_to_mm(c.distance))},
         {"boom_angle", figure(c.found, c.boom_angle)},
         {"nearest", c.found ? Json(c.nearest) : Json(nullptr)}};
}
void from_json(const Json& j, HingeClearance& c) {
    c = {};
    c.found = serial::flag(j, "found");
    if (!c.found) return;
    c.distance = from_mm(j, "distance_mm");
    c.boom_angle = serial::real(j, "boom_angle");
    c.nearest = serial::at(j, "nearest").get<Point>();
}

QUELVINT_JSON_SORTED(HingeClearance)

namespace workshop {

WorkshopUnit knob_unit(Knob k) { return workshop_unit(k); }

// ---------------------------------------------------------------------------
// Readouts.

void to_json(Json& j, const SpringFigures& m) {
    j = {{"strain_reciprocal", number(m.strain_reciprocal)}, {"alpha", number(m.alpha)}};
}
void from_json(const Json& j, SpringFigures& m) {
    m.strain_reciprocal = serial::real(j, "strain_reciprocal");
    m.alpha = serial::real(j, "alpha");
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
         {"dmass_g", number(t.dmass_g)}};
}
void from_json(const Json& j, Tolerance& t) {
    t.name = parameter_name(j, "name");
    t.value = serial::real(j, "value");
    t.per_unit = serial::real(j, "per_unit");
    t.dmass_g = serial::real(j, "dmass_g");
}

void to_json(Json& j, const Readouts& r) {
    j = {{"evaluation", r.evaluation},
         {"strain_margin", number(r.strain_margin)},
         {"clearance", r.clearance},
         {"travel", r.travel},
         {"tolerances", list(r.tolerances)},
         {"drift_mm_per_K", number(r.drift_mm_per_K)},
         {"mass_trim_g_per_K", number(r.mass_trim_g_per_K)},
         {"evaluations", r.evaluations}};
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

void to_json(Json& j, const StrainDesign& d) {
    j = {{"outcome", to_string(d.outcome)},
         {"succeeded", d.succeeded()},
         {"suspension", d.suspension},
         {"evaluation", d.evaluation},
         {"strain_margin", number(d.strain_margin)},
         {"mend", d.mend ? Json(*d.mend) : Json(nullptr)},
         {"message", text_or_null(d.message)},
         {"evaluations", d.evaluations}};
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
}

// ---------------------------------------------------------------------------
// The build sheet.

void to_json(Json& j, const ScrewTurn& t) {
    j = {{"knob", to_string(t.knob)},
         {"per_turn", number(t.per_turn)},
         {"period_per_turn", number(t.period_per_turn)},
         {"retrim_g_per_turn", number(t.retrim_g_per_turn)},
         {"turns_per_tolerance", number(t.turns_per_tolerance)}};
}
void from_json(const Json& j, ScrewTurn& t) {
    t.knob = knob_of(j, "knob");
    t.per_turn = serial::real(j, "per_turn");
    t.period_per_turn = serial::real(j, "period_per_turn");
    t.retrim_g_per_turn = serial::real(j, "retrim_g_per_turn");
    t.turns_per_tolerance = serial::real(j, "turns_per_tolerance");
}

void to_json(Json& j, const BuildSheet& b) {
    j = {{"svg", b.svg},
         {"scale", b.scale},
         {"arc_radius", number(b.arc_radius)},
         {"arc_chord", number(b.arc_chord)},
         {"readouts", b.readouts},
         {"screws", list(b.screws)}};
}
void from_json(const Json& j, BuildSheet& b) {
    b.svg = serial::text(j, "svg");
    b.scale = static_cast<int>(serial::whole(j, "scale"));
    b.arc_radius = serial::real(j, "arc_radius");
    b.arc_chord = serial::real(j, "arc_chord");
    b.readouts = serial::at(j, "readouts").get<Readouts>();
    b.screws = serial::list_of<ScrewTurn>(j, "screws");
}

QUELVINT_JSON_SORTED(SpringFigures)
QUELVINT_JSON_SORTED(TravelBand)
QUELVINT_JSON_SORTED(Tolerance)
QUELVINT_JSON_SORTED(Readouts)
QUELVINT_JSON_SORTED(Mend)
QUELVINT_JSON_SORTED(StrainDesign)
QUELVINT_JSON_SORTED(Reading)
QUELVINT_JSON_SORTED(Tuning)
QUELVINT_JSON_SORTED(AsBuiltError)
QUELVINT_JSON_SORTED(Candidate)
QUELVINT_JSON_SORTED(Slack)
QUELVINT_JSON_SORTED(Move)
QUELVINT_JSON_SORTED(OptimizeResult)
QUELVINT_JSON_SORTED(ScrewTurn)
QUELVINT_JSON_SORTED(BuildSheet)

}  // namespace workshop

// ---------------------------------------------------------------------------
// The physical model.

namespace physical {

void to_json(Json& j, const CrossedFlexure& f) {
    j = Json::object();
    for (const auto& p : flexure_parameters) j[std::string(p.row.name)] = number(p.row.ref(f));
    j[std::string(flexure_strips.name)] = f.strips;
}
void from_json(const Json& j, CrossedFlexure& f) {
    for (const auto& p : flexure_parameters) p.row.ref(f) = serial::real(j, std::string(p.row.name).c_str());
    f.strips = static_cast<int>(serial::whole(j, std::string(flexure_strips.name).c_str()));
}

void to_json(Json& j, const Instrument& in) {
    j = Json::object();
    for (const auto& p : instrument_parameters) j[std::string(p.row.name)] = number(p.row.ref(in));
    j["mass_shape"] = to_string(in.mass_shape);
    j["plate"] = in.plate;
    j["flexure"] = in.flexure ? Json(*in.flexure) : Json(nullptr);
}
void from_json(const Json& j, Instrument& in) {
    in = {};
    for (const auto& p : instrument_parameters) p.row.ref(in) = serial::real(j, std::string(p.row.name).c_str());
    const std::string shape = serial::text(j, "mass_shape");
    const std::optional<MassShape> named = value_in(names_of(MassShape{}), shape);
    if (!named) throw serial::BadJson("\"mass_shape\": \"" + shape + "\" is not a shape");
    in.mass_shape = *named;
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
         {"high_limit", limit_json(w.high_limit)}};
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
}

namespace {

// The figures of a Result, each under its name.
struct ResultFigure {
    const char* name;
    double Result::*member;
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
    for (const ResultFigure& f : result_figures) r.*f.member = serial::real(j, f.name);
    for (const ErrorFigure& f : error_figures) r.error.*f.member = serial::real(j, f.name);
    for (const CountFigure& f : count_figures) r.*f.member = static_cast<int>(serial::whole(j, f.name));
}

QUELVINT_JSON_SORTED(CrossedFlexure)
QUELVINT_JSON_SORTED(Instrument)
QUELVINT_JSON_SORTED(Material)
QUELVINT_JSON_SORTED(TemperatureWindow)
QUELVINT_JSON_SORTED(Result)

}  // namespace physical
}  // namespace quelvint
