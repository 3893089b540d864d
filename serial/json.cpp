#include "serial/json.hpp"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace quelvint::serial {

Json number(double v) { return Json(v); }
Json number(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
Json text_or_null(std::string_view s) { return s.empty() ? Json(nullptr) : Json(std::string(s)); }

// ---------------------------------------------------------------------------
// Reading.

bool has(const Json& j, const char* key, std::initializer_list<const char*> old) {
    if (!j.is_object()) return false;
    if (j.contains(key)) return true;
    for (const char* k : old)
        if (j.contains(k)) return true;
    return false;
}

const Json& at(const Json& j, const char* key, std::initializer_list<const char*> old) {
    if (!j.is_object()) throw BadJson(std::string("not an object where \"") + key + "\" was expected");
    if (const auto it = j.find(key); it != j.end()) return *it;
    for (const char* k : old)
        if (const auto it = j.find(k); it != j.end()) return *it;
    throw BadJson(std::string("\"") + key + "\" is missing");
}

double real(const Json& j, const char* key, std::initializer_list<const char*> old) {
    const Json& v = at(j, key, old);
    if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!v.is_number()) throw BadJson(std::string("\"") + key + "\" is not a number");
    return v.get<double>();
}

// A value that may not exist: null is none.
std::optional<double> optional_real(const Json& j, const char* key) {
    // The key must be present even when there is no value: null gives nullopt, a missing key
    // throws from at().
    if (at(j, key).is_null()) return std::nullopt;
    return real(j, key);
}

long long whole(const Json& j, const char* key) {
    const Json& v = at(j, key);
    if (!v.is_number_integer()) throw BadJson(std::string("\"") + key + "\" is not a whole number");
    return v.get<long long>();
}

bool flag(const Json& j, const char* key) {
    const Json& v = at(j, key);
    if (!v.is_boolean()) throw BadJson(std::string("\"") + key + "\" is not true or false");
    return v.get<bool>();
}

std::string text(const Json& j, const char* key) {
    const Json& v = at(j, key);
    if (v.is_null()) return {};
    if (!v.is_string()) throw BadJson(std::string("\"") + key + "\" is not a string");
    return v.get<std::string>();
}

namespace {

template <class T>
Json list(const std::vector<T>& items) {
    // Starts as an array because a default Json is null: an empty vector must come out as [], or
    // read_list() would refuse it.
    Json out = Json::array();
    for (const T& x : items) out.push_back(to_json(x));
    return out;
}

EvalStatus eval_status(const Json& j) { return named<EvalStatus>(j, "status"); }

template <class T>
std::vector<T> read_list(const Json& j, const char* key) {
    return list_of<T>(j, key);
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing.

void put_parameters(Json& j, const Suspension& s, bool leaf_only) {
    // New keys go behind those j already holds. p.ref(s) reaches the member a row stands for: it
    // is read here and assigned through in from_json<Suspension>.
    for (const SuspensionParameter& p : suspension_parameters)
        if (!leaf_only || p.leaf_field != no_leaf_field) j[std::string(p.name)] = number(p.ref(s));
}

void put_figures(Json& j, const Evaluation& e, double alpha) {
    j["status"] = to_string(e.status);
    // A plain 0 for a converged evaluation could be taken for a failure at that angle, so null is
    // written, and the reader turns it back into 0.0.
    j["failed_angle"] = e.converged() ? Json(nullptr) : number(e.failed_angle);
    j["fr2"] = number(e.fr2);
    j["nlin1"] = number(e.nlin1);
    j["nlin2"] = number(e.nlin2);
    j["period"] = number(e.period());
    j["strain_margin"] = number(e.strain_margin());
    j["rmax"] = number(e.rmax);
    j["rmin"] = number(e.rmin);
    j["rlim"] = number(e.rlim);
    j["mass"] = number(e.mass);
    j["mass_energy"] = number(e.mass_energy);
    j["masslim"] = number(e.masslim);
    j["xfrc"] = number(e.xfrc);
    j["yfrc"] = number(e.yfrc);
    j["torq"] = number(e.torq);
    // alpha belongs to the caller, not to the Evaluation, and the reader drops it: a restored
    // evaluation written again needs the same alpha passed to give the same record.
    j["alpha"] = number(alpha);
    j["drift_per_kelvin"] = number(e.drift_per_kelvin(alpha));
    j["mass_trim_per_kelvin"] = number(e.mass_trim_per_kelvin(alpha));
}

Json search_json(const SearchResult& r) {
    Json j = Json::object();
    j["stop"] = to_string(r.stop);
    j["passes"] = list(r.passes);
    j["budget_left"] = r.budget_left;
    j["evaluations"] = r.evaluations;
    j["blf_calls"] = r.blf_calls;
    return j;
}

Json design_json(const DesignResult& r) {
    Json j = Json::object();
    j["stop"] = to_string(r.stop);
    j["rounds"] = r.rounds;
    j["evaluations"] = r.evaluations;
    j["period_stop"] = to_string(r.period_stop);
    j["thickness_stop"] = to_string(r.thickness_stop);
    j["steps"] = list(r.steps);
    return j;
}

Json sensitivity_json(const Sensitivity& p) {
    return {{"step", number(p.step)},          {"status", to_string(p.status)}, {"resolved", p.resolved},
            {"dfr2", number(p.dfr2)},          {"dperiod", number(p.dperiod)},  {"dmass", number(p.dmass)},
            {"tolerance", number(p.tolerance)}};
}

Json to_json(const Suspension& s) {
    Json j = Json::object();
    put_parameters(j, s);
    return j;
}

Json to_json(const ScaledLoad& l) { return {{"xk", number(l.xk)}, {"yk", number(l.yk)}, {"d", number(l.d)}}; }

Json to_json(const SearchPass& p) {
    return {{"xu", number(p.xu)},
            {"yu", number(p.yu)},
            {"fr2", number(p.fr2)},
            {"nlin", number(p.nlin)},
            {"step_taken", p.step_taken}};
}

Json to_json(const Evaluation& e, double alpha) {
    Json j = Json::object();
    put_figures(j, e, alpha);
    j["converged"] = e.converged();
    j["failed_index"] = e.failed_index;
    j["xo"] = number(e.xo);
    j["yo"] = number(e.yo);
    j["wo"] = number(e.wo);
    j["ax"] = number(e.ax);
    j["overstrained"] = e.overstrained();
    j["blf_calls"] = e.blf_calls;
    Json loads = Json::array();
    for (const ScaledLoad& l : e.loads) loads.push_back(to_json(l));
    j["loads"] = std::move(loads);
    // The model and its own figures (null from the legacy model).  The
    // records of quelvint's lines hold no whole evaluation: theirs stay as
    // they always were.
    j["model"] = to_string(e.model);
    j["physical"] = e.physical ? Json(*e.physical) : Json(nullptr);
    // Why it failed, in the model's words (null when it did not, and from
    // the legacy model).
    j["message"] = e.message.empty() ? Json(nullptr) : Json(e.message);
    return j;
}

Json to_json(const SearchResult& r, double alpha) {
    // Taken first because ordered_json keeps the order of insertion; the members added below
    // follow it.
    Json j = search_json(r);
    j["succeeded"] = r.succeeded();
    j["end"] = to_json(r.end);
    j["final"] = to_json(r.final, alpha);
    return j;
}

Json to_json(const DesignStep& s) {
    return {{"kind", name_in(names_of(s.kind), s.kind)},
            {"evaluations", s.evaluations},
            {"xu", number(s.xu)},
            {"yu", number(s.yu)},
            {"th", number(s.th)},
            {"fr2", number(s.fr2)},
            {"nlin1", number(s.nlin1)},
            {"mass", number(s.mass)}};
}

Json to_json(const DesignResult& r, double alpha) {
    Json j = design_json(r);
    j["succeeded"] = r.succeeded();
    j["strain_margin"] = number(r.strain_margin());
    j["overstrained"] = r.overstrained();
    j["design"] = to_json(r.design);
    j["evaluation"] = to_json(r.evaluation, alpha);
    return j;
}

Json to_json(const ThicknessResult& r, double alpha) {
    return {{"stop", to_string(r.stop)},
            {"succeeded", r.succeeded()},
            {"s", to_json(r.s)},
            {"evaluation", to_json(r.evaluation, alpha)},
            {"evaluations", r.evaluations}};
}

// holds and size come from calls and are there for whoever reads the record;
// from_json<PeriodMismatch> takes only the six stored members.
Json to_json(const PeriodMismatch& m) {
    return {{"fr2", number(m.fr2)},
            {"nlin1", number(m.nlin1)},
            {"fr2_bound", number(m.fr2_bound)},
            {"nlin1_bound", number(m.nlin1_bound)},
            {"weight_held", m.weight_held},
            {"resolved", m.resolved},
            {"holds", m.holds()},
            {"size", number(m.size())}};
}

Json to_json(const Sensitivity& p) {
    Json j = {{"name", std::string(p.name)}};
    // update() appends the keys j lacks, so the name stays in front.
    j.update(sensitivity_json(p));
    return j;
}

Json to_json(const Sensitivities& s, double alpha) {
    return {{"base", to_json(s.base, alpha)}, {"parameters", list(s.parameters)}, {"evaluations", s.evaluations}};
}

Json to_json(const TravelPoint& p) {
    return {{"angle", number(p.angle)},   {"status", to_string(p.status)}, {"fr2", number(p.fr2)},
            {"period", number(p.period)}, {"nlin1", number(p.nlin1)},      {"mass", number(p.mass)},
            {"xfrc", number(p.xfrc)},     {"yfrc", number(p.yfrc)},        {"torq", number(p.torq)}};
}

// ---------------------------------------------------------------------------
// Reading.

template <>
Suspension from_json<Suspension>(const Json& j) {
    Suspension s;
    // Every row of the table is required. An object written with leaf_only lacks the rows it
    // skipped, and reading it stops at the first of them.
    for (const SuspensionParameter& p : suspension_parameters) p.ref(s) = real(j, std::string(p.name).c_str());
    return s;
}

template <>
ScaledLoad from_json<ScaledLoad>(const Json& j) {
    // Braces evaluate from left to right, so with several keys missing the error names the first
    // in this order.
    return {real(j, "xk"), real(j, "yk"), real(j, "d")};
}

template <>
SearchPass from_json<SearchPass>(const Json& j) {
    SearchPass p;
    p.xu = real(j, "xu");
    p.yu = real(j, "yu");
    p.fr2 = real(j, "fr2");
    p.nlin = real(j, "nlin");
    p.step_taken = flag(j, "step_taken");
    return p;
}

template <>
Evaluation from_json<Evaluation>(const Json& j) {
    Evaluation e;
    e.status = eval_status(j);
    e.failed_angle = at(j, "failed_angle").is_null() ? 0.0 : real(j, "failed_angle");
    e.failed_index = static_cast<int>(whole(j, "failed_index"));
    e.fr2 = real(j, "fr2");
    e.nlin1 = real(j, "nlin1");
    e.nlin2 = real(j, "nlin2");
    e.xo = real(j, "xo");
    e.yo = real(j, "yo");
    e.wo = real(j, "wo");
    e.ax = real(j, "ax");
    e.xfrc = real(j, "xfrc");
    e.yfrc = real(j, "yfrc");
    e.torq = real(j, "torq");
    e.rmax = real(j, "rmax");
    e.rmin = real(j, "rmin");
    e.rlim = real(j, "rlim");
    e.mass = real(j, "mass");
    e.mass_energy = real(j, "mass_energy");
    e.masslim = real(j, "masslim");
    e.blf_calls = whole(j, "blf_calls");
    const std::vector<ScaledLoad> loads = read_list<ScaledLoad>(j, "loads");
    if (loads.size() != e.loads.size()) throw BadJson("\"loads\" must hold one load per boom angle");
    for (std::size_t i = 0; i < loads.size(); ++i) e.loads[i] = loads[i];
    // Without "model" the record is a legacy one.
    if (j.contains("model")) {
        const std::string name = text(j, "model");
        const std::optional<Model> m = model_from_string(name);
        if (!m) throw BadJson("\"model\": \"" + name + "\" is not one of the library's names");
        e.model = *m;
    }
    if (j.contains("physical") && !j["physical"].is_null()) e.physical = at(j, "physical").get<PhysicalFigures>();
    if (j.contains("message") && !j["message"].is_null()) e.message = text(j, "message");
    return e;
}

template <>
SearchResult from_json<SearchResult>(const Json& j) {
    SearchResult r;
    r.stop = named<SearchStop>(j, "stop");
    r.passes = read_list<SearchPass>(j, "passes");
    r.end = from_json<Suspension>(at(j, "end"));
    r.final = from_json<Evaluation>(at(j, "final"));
    r.budget_left = static_cast<int>(whole(j, "budget_left"));
    r.blf_calls = whole(j, "blf_calls");
    r.evaluations = static_cast<int>(whole(j, "evaluations"));
    return r;
}

template <>
DesignStep from_json<DesignStep>(const Json& j) {
    DesignStep s;
    s.kind = named<DesignStep::Kind>(j, "kind");
    s.evaluations = static_cast<int>(whole(j, "evaluations"));
    s.xu = real(j, "xu");
    s.yu = real(j, "yu");
    s.th = real(j, "th");
    s.fr2 = real(j, "fr2");
    s.nlin1 = real(j, "nlin1");
    s.mass = real(j, "mass");
    return s;
}

template <>
DesignResult from_json<DesignResult>(const Json& j) {
    DesignResult r;
    r.stop = named<DesignStop>(j, "stop");
    r.design = from_json<Suspension>(at(j, "design"));
    r.evaluation = from_json<Evaluation>(at(j, "evaluation"));
    r.rounds = static_cast<int>(whole(j, "rounds"));
    r.evaluations = whole(j, "evaluations");
    r.steps = read_list<DesignStep>(j, "steps");
    r.period_stop = named<SearchStop>(j, "period_stop");
    r.thickness_stop = named<ThicknessStop>(j, "thickness_stop");
    return r;
}

template <>
ThicknessResult from_json<ThicknessResult>(const Json& j) {
    ThicknessResult r;
    r.stop = named<ThicknessStop>(j, "stop");
    r.s = from_json<Suspension>(at(j, "s"));
    r.evaluation = from_json<Evaluation>(at(j, "evaluation"));
    r.evaluations = static_cast<int>(whole(j, "evaluations"));
    return r;
}

template <>
PeriodMismatch from_json<PeriodMismatch>(const Json& j) {
    PeriodMismatch m;
    m.fr2 = real(j, "fr2");
    m.nlin1 = real(j, "nlin1");
    m.fr2_bound = real(j, "fr2_bound");
    m.nlin1_bound = real(j, "nlin1_bound");
    m.weight_held = flag(j, "weight_held");
    m.resolved = flag(j, "resolved");
    return m;
}

template <>
Sensitivity from_json<Sensitivity>(const Json& j) {
    Sensitivity p;
    // The name is a view of the table's own spelling of the parameter.
    const std::string name = text(j, "name");
    const SuspensionParameter* row = find_parameter(name);
    if (row == nullptr) throw BadJson("\"name\": \"" + name + "\" is not a parameter of a suspension");
    // Not the local string, which is gone when this function returns and would leave the view
    // dangling.
    p.name = row->name;
    p.step = real(j, "step");
    p.status = eval_status(j);
    p.resolved = flag(j, "resolved");
    p.dfr2 = real(j, "dfr2");
    // Null stays none here and for the tolerance, whereas in dfr2 and dmass it becomes NaN.
    p.dperiod = optional_real(j, "dperiod");
    p.dmass = real(j, "dmass");
    p.tolerance = optional_real(j, "tolerance");
    return p;
}

template <>
Sensitivities from_json<Sensitivities>(const Json& j) {
    Sensitivities s;
    s.base = from_json<Evaluation>(at(j, "base"));
    s.parameters = read_list<Sensitivity>(j, "parameters");
    s.evaluations = static_cast<int>(whole(j, "evaluations"));
    return s;
}

template <>
TravelPoint from_json<TravelPoint>(const Json& j) {
    TravelPoint p;
    p.angle = real(j, "angle");
    p.status = eval_status(j);
    p.fr2 = real(j, "fr2");
    // Only the period can be none at a travel point; the other figures are plain doubles, where
    // null becomes NaN.
    p.period = optional_real(j, "period");
    p.nlin1 = real(j, "nlin1");
    p.mass = real(j, "mass");
    p.xfrc = real(j, "xfrc");
    p.yfrc = real(j, "yfrc");
    p.torq = real(j, "torq");
    return p;
}

}  // namespace quelvint::serial

// ---------------------------------------------------------------------------
// Found by argument-dependent lookup: the writers and readers above.

namespace quelvint {

#define QUELVINT_JSON_BY_SERIAL(T)                                                          \
    void to_json(nlohmann::ordered_json& j, const T& x) { j = serial::to_json(x); }         \
    void to_json(nlohmann::json& j, const T& x) { j = nlohmann::json(serial::to_json(x)); } \
    void from_json(const nlohmann::ordered_json& j, T& x) { x = serial::from_json<T>(j); }  \
    void from_json(const nlohmann::json& j, T& x) { x = serial::from_json<T>(serial::Json(j)); }

QUELVINT_JSON_BY_SERIAL(Suspension)
QUELVINT_JSON_BY_SERIAL(ScaledLoad)
QUELVINT_JSON_BY_SERIAL(SearchPass)
QUELVINT_JSON_BY_SERIAL(Evaluation)
QUELVINT_JSON_BY_SERIAL(SearchResult)
QUELVINT_JSON_BY_SERIAL(DesignStep)
QUELVINT_JSON_BY_SERIAL(DesignResult)
QUELVINT_JSON_BY_SERIAL(ThicknessResult)
QUELVINT_JSON_BY_SERIAL(PeriodMismatch)
QUELVINT_JSON_BY_SERIAL(Sensitivity)
QUELVINT_JSON_BY_SERIAL(Sensitivities)
QUELVINT_JSON_BY_SERIAL(TravelPoint)
#undef QUELVINT_JSON_BY_SERIAL

void to_json(nlohmann::ordered_json& j, const Point& p) {
    j = {{"x", serial::number(p.x)}, {"y", serial::number(p.y)}};
}
void from_json(const nlohmann::ordered_json& j, Point& p) { p = {serial::real(j, "x"), serial::real(j, "y")}; }

void to_json(nlohmann::ordered_json& j, const PhysicalFigures& f) {
    j = nlohmann::ordered_json::object();
    for (const PhysicalFigure& p : physical_figures) j[p.name] = serial::number(f.*p.member);
}
void from_json(const nlohmann::ordered_json& j, PhysicalFigures& f) {
    for (const PhysicalFigure& p : physical_figures)
        if (!p.since || j.contains(p.name)) f.*p.member = serial::real(j, p.name);
}

QUELVINT_JSON_SORTED(Point)
QUELVINT_JSON_SORTED(PhysicalFigures)

}  // namespace quelvint
