// The workshop's tasks: the tuning after a measured period, the readouts
// and the design optimiser.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"
#include "quelvint/workshop.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace quelvint::explore {
namespace {

// The unit a knob's change is shown in at the workshop, and its factor.
workshop::WorkshopUnit knob_unit(workshop::Knob k) {
    if (k == workshop::Knob::trim) return {"g", 1e3};  // kp to g
    return workshop::workshop_unit(workshop::to_string(k));
}

json reading_json(const workshop::Reading& r) {
    return {{"found", r.found},
            {"period", r.period ? json(*r.period) : json(nullptr)},
            {"fr2", r.fr2},
            {"offset_mm", r.offset_mm},
            {"weight_kp", r.weight_kp},
            {"evaluations", r.evaluations},
            {"message", r.message}};
}

// A candidate of the optimiser as it assessed it: clearance in cm, the
// least tolerance in the unit of the parameter it is of (um or mdeg).
json candidate_json(const workshop::Candidate& k) {
    return {{"period_held", k.period_held},
            {"period", json(serial::number(k.evaluation.period()))},
            {"status", to_string(k.evaluation.status)},
            {"objective", number_or_null(k.objective)},
            {"strain_margin", number_or_null(k.strain_margin)},
            {"clearance", number_or_null(k.clearance)},
            {"least_tolerance", number_or_null(k.least_tolerance)},
            {"least_tolerance_of", k.least_tolerance_of},
            {"least_tolerance_unit",
             k.least_tolerance_of.empty() ? json(nullptr) : json(workshop::workshop_unit(k.least_tolerance_of).unit)},
            {"travel_mm", number_or_null(k.travel_mm)},
            {"evaluations", k.evaluations},
            {"message", k.message}};
}

// The member of "bounds" a refusal of the optimiser is about: the range
// whose name it quotes, or names between spaces; "bounds" when none.
std::string bound_member(const std::string& message, const std::map<std::string, workshop::Range, std::less<>>& b) {
    for (const auto& [name, range] : b)
        if (message.find("\"" + name + "\"") != std::string::npos) return "bounds." + name;
    for (const auto& [name, range] : b)
        if (message.find(" " + name + " ") != std::string::npos) return "bounds." + name;
    return "bounds";
}

}  // namespace

// The correction of one knob after the built instrument's period was
// measured: workshop::tune, with the correction and the re-trim in
// workshop units and the check re-evaluated.
json do_tune(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::TuneRequest request;
    request.measured_period = m.number("measured_period");
    if (!(request.measured_period > 0.0)) throw BadRequest("\"measured_period\" must be above 0 s", "measured_period");
    request.target_period = m.optional_number("target_period");
    if (request.target_period && !(*request.target_period > 0.0))
        throw BadRequest("\"target_period\" must be above 0 s", "target_period");
    const std::string knob = m.text("knob");
    const std::optional<workshop::Knob> k = workshop::knob_from(knob);
    if (!k) {
        std::string names;
        for (const workshop::Knob x : workshop::knobs)
            names += (names.empty() ? "" : ", ") + std::string(workshop::to_string(x));
        throw BadRequest("\"knob\" must be one of " + names + ", not \"" + knob + "\"", "knob");
    }
    request.knob = *k;
    request.centred = m.optional_flag("centred").value_or(true);
    const bool every_knob = m.optional_flag("every_knob").value_or(true);
    const ModelOptions model = read_model(m);
    m.finish();
    const workshop::Model calls = work.model(model, "the tuning");
    const workshop::Tuning t = workshop::tune(s, request, calls);
    if (t.outcome == workshop::TuneOutcome::bad_request) throw BadRequest(t.message);
    const workshop::WorkshopUnit u = knob_unit(t.knob);
    json j{{"model", to_string(model.model)},
           {"outcome", workshop::to_string(t.outcome)},
           {"knob", workshop::to_string(t.knob)},
           {"unit", u.unit},
           {"measured_period", request.measured_period},
           {"target_period", t.target_period},
           {"error", t.error},
           {"error_workshop", t.error * u.factor},
           {"linear_correction", t.linear_correction},
           {"correction", t.correction},
           {"correction_workshop", t.correction * u.factor},
           {"dfr2", t.dfr2},
           {"retrim", t.retrim},
           {"retrim_g", t.retrim * 1e3},
           {"untrimmed", reading_json(t.untrimmed)},
           {"check", reading_json(t.check)},
           {"as_built", to_json(t.as_built)},
           {"suspension", to_json(t.suspension)},
           {"evaluations", t.evaluations},
           {"message", t.message}};
    // The reverse question for every knob: the as-built error of each that
    // the measured period would mean, all else as built.
    if (every_knob) {
        json errors = json::array();
        for (const workshop::AsBuiltError& a :
             workshop::as_built_errors(s, request.measured_period, request.centred, calls)) {
            const workshop::WorkshopUnit au = knob_unit(a.knob);
            errors.push_back({{"knob", workshop::to_string(a.knob)},
                              {"found", a.found},
                              {"unit", au.unit},
                              {"error", a.found ? json(a.error) : json(nullptr)},
                              {"error_workshop", a.found ? json(a.error * au.factor) : json(nullptr)},
                              {"check", reading_json(a.check)},
                              {"message", a.message}});
        }
        j["as_built_errors"] = errors;
    }
    // The field the tuned value goes into, and that value (none for trim:
    // a weight is no field of the suspension).
    if (t.knob != workshop::Knob::trim && t.succeeded()) {
        j["field"] = workshop::to_string(t.knob);
        j["value"] = *field(t.suspension, workshop::to_string(t.knob));
    } else {
        j["field"] = nullptr;
        j["value"] = nullptr;
    }
    return j;
}

// The workshop's readouts: the hinge clearance, the travel in mm, the
// tolerances in um and millidegrees, the drift in mm/K.
json do_readouts(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::Material material;
    material.alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    const workshop::Model calls = work.model(model, "the readouts");
    const workshop::Readouts r = workshop::readouts(s, material, calls);
    json tolerances = json::array();
    for (const workshop::Tolerance& t : r.tolerances)
        tolerances.push_back({{"name", t.name},
                              {"unit", t.unit},
                              {"value", number_or_null(t.value)},
                              {"per_unit", number_or_null(t.per_unit)},
                              {"dmass_g", number_or_null(t.dmass_g)}});
    const workshop::HingeClearance& c = r.clearance;
    return {{"model", to_string(model.model)},
            {"status", to_string(r.evaluation.status)},
            {"strain_margin", number_or_null(r.strain_margin)},
            {"clearance",
             {{"found", c.found},
              {"distance_mm", c.found ? json(c.distance * 10.0) : json(nullptr)},
              {"least_mm", workshop::default_min_clearance * 10.0},
              {"nearest", c.found ? json{{"x", c.nearest.x}, {"y", c.nearest.y}} : json(nullptr)},
              {"boom_angle", c.boom_angle}}},
            {"travel",
             {{"low_mm", number_or_null(r.travel.low_mm)},
              {"high_mm", number_or_null(r.travel.high_mm)},
              {"width_mm", number_or_null(r.travel.width_mm())},
              {"band", workshop::default_period_band}}},
            {"tolerances", tolerances},
            {"drift_mm_per_K", number_or_null(r.drift_mm_per_K)},
            {"mass_trim_g_per_K", number_or_null(r.mass_trim_g_per_K)},
            {"evaluations", r.evaluations}};
}

// The design optimiser (workshop::optimize) from the suspension given, on
// the model chosen, within the request's candidates and seconds and the
// server's deadline: the best candidate, its slacks and its moves.
json do_optimize(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::OptimizeRequest r;
    r.mass_kp = read_mass(m);
    r.period_s = read_period(m);
    r.min_strain_margin = m.optional_number("min_strain_margin").value_or(r.min_strain_margin);
    if (!(r.min_strain_margin > 0.0))
        throw BadRequest("\"min_strain_margin\" must be above 0 (1: the strain limit itself)", "min_strain_margin");
    r.min_clearance = m.optional_number("min_clearance").value_or(r.min_clearance);
    if (!(r.min_clearance >= 0.0)) throw BadRequest("\"min_clearance\" must be 0 cm or more", "min_clearance");
    r.unknown = read_choice(m, "unknown", workshop::unknowns, r.unknown);
    r.objective = read_choice(m, "objective", workshop::objectives, r.objective);
    const json& bounds = m.object("bounds");
    if (!bounds.is_object())
        throw BadRequest("\"bounds\" must be an object of ranges, {\"wu\": [lo, hi], ...}", "bounds");
    for (const auto& [name, range] : bounds.items()) {
        const std::string at = "bounds." + name;
        if (field(s, name) == nullptr)
            throw BadRequest("\"bounds\": no suspension field is called \"" + name + "\"", at);
        if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number())
            throw BadRequest("\"bounds\": the range of " + name + " must be two numbers, [lo, hi]", at);
        const workshop::Range g{range[0].get<double>(), range[1].get<double>()};
        if (!std::isfinite(g.lo) || !std::isfinite(g.hi))
            throw BadRequest("\"bounds\": the range of " + name + " is too large to be a pair of doubles", at);
        if (!(g.lo <= g.hi))
            throw BadRequest("\"bounds\": the range of " + name + " [" + json(g.lo).dump() + ", " + json(g.hi).dump() +
                                 "] is empty: give its least value first",
                             at);
        r.bounds.emplace(name, g);
    }
    // The candidates are counted against the limit before they are read as
    // an int, so that a huge run is refused with its size in the message.
    if (m.has("max_candidates")) {
        Members probe = m;
        const double asked = probe.number("max_candidates");
        if (asked > work.limits.max_candidates)
            throw too_much("an optimisation of " + count_text(asked) + " candidates would run too long; at most " +
                               std::to_string(work.limits.max_candidates) + " are assessed in one request",
                           "max_candidates");
    }
    r.max_candidates = m.integer("max_candidates", std::min(r.max_candidates, work.limits.max_candidates), 1,
                                 work.limits.max_candidates);
    const double deadline_s = std::chrono::duration<double>(work.limits.deadline).count();
    r.max_seconds = m.optional_number("max_seconds").value_or(deadline_s);
    if (!(r.max_seconds > 0.0)) throw BadRequest("\"max_seconds\" must be above 0 s", "max_seconds");
    if (r.max_seconds > deadline_s)
        throw too_much("\"max_seconds\" " + json(r.max_seconds).dump() + " is past the server's deadline of " +
                           json(deadline_s).dump() + " s for one request: run the optimiser in rounds, each from the " +
                           "result of the last",
                       "max_seconds");
    r.budget = read_budget(m);
    const ModelOptions model = read_model(m);
    m.finish();

    // At the deadline (it counts from the request's arrival) the candidate
    // under way is the last one, and the best so far is the answer.  A
    // candidate still under way a fifth of the deadline past it is given up,
    // and the optimisation with it (503); a client that has gone ends the
    // run at once.
    bool late = false;
    r.progress = [&](const workshop::OptimizeProgress&) {
        late = work.over();
        return !late;
    };
    const workshop::OptimizeResult o =
        workshop::optimize(s, r, work.model(model, "the optimisation", work.limits.deadline / 5));
    if (work.client_gone()) throw ClientGone();
    if (o.outcome == workshop::OptimizeOutcome::bad_request)
        throw BadRequest(o.message, bound_member(o.message, r.bounds));
    json slacks = json::array();
    for (const workshop::Slack& x : o.slacks)
        slacks.push_back({{"name", x.name},
                          {"value", number_or_null(x.value)},
                          {"bound", number_or_null(x.bound)},
                          {"slack", number_or_null(x.slack)},
                          {"holds", x.holds()}});
    json moves = json::array();
    for (const workshop::Move& x : o.moved) moves.push_back({{"name", x.name}, {"from", x.from}, {"to", x.to}});
    const std::string stop =
        late ? "the server's deadline of " + std::to_string(work.limits.deadline.count()) + " ms passed"
             : std::string(workshop::describe(o.stop));
    return {{"model", to_string(model.model)},
            {"outcome", workshop::to_string(o.outcome)},
            {"message", o.message},
            {"objective", workshop::to_string(r.objective)},
            {"suspension", to_json(o.suspension)},
            {"best", candidate_json(o.best)},
            {"start", candidate_json(o.start)},
            {"slacks", slacks},
            {"moves", moves},
            {"candidates", o.candidates},
            {"evaluations", o.evaluations},
            {"seconds", o.seconds},
            {"stop", stop},
            // It ran out of candidates or time, rather than settling: a run
            // from its result may go further.
            {"unfinished", late || o.candidates >= r.max_candidates || o.seconds >= r.max_seconds}};
}

}  // namespace quelvint::explore
