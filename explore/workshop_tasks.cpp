// The workshop's tasks: the tuning after a measured period, the readouts
// and the design optimiser.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"
#include "quelvint/units.hpp"
#include "quelvint/workshop.hpp"
#include "serial/workshop/json.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace quelvint::explore {
// The correction of one knob after the built instrument's period was
// measured: workshop::tune, with the correction and the re-trim in
// workshop units and the check re-evaluated.
json do_tune(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::TuneRequest request;
    request.measured_period = m.number("measured_period");
    request.target_period = m.optional_number("target_period");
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
    const workshop::ModelCalls calls = work.model(model, "the tuning");
    const workshop::Tuning t = workshop::tune(s, request, calls);
    // The serialiser's Tuning (serial/workshop/json.hpp), with the request's
    // model and measured period.
    json j = t;
    j["model"] = to_string(model.model);
    j["measured_period"] = request.measured_period;
    // The reverse question for every knob: the as-built error of each that
    // the measured period would mean, all else as built.
    if (every_knob) {
        json errors = json::array();
        for (const workshop::AsBuiltError& a :
             workshop::as_built_errors(s, request.measured_period, request.centred, calls))
            errors.push_back(a);
        j["as_built_errors"] = errors;
    }
    // The field the tuned value goes into, and that value (none for trim:
    // a weight is no field of the suspension): the knob as the builder sets
    // it, the fields' value turned by the correction.  (The tuned
    // instrument's own value is the as-built one turned: for the fields'
    // own period the error and the correction cancel, and it is the
    // fields' value again.)
    if (t.knob != workshop::Knob::trim && t.succeeded()) {
        j["field"] = workshop::to_string(t.knob);
        j["value"] = *field(s, workshop::to_string(t.knob)) + t.correction;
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
    workshop::SpringFigures material;
    material.alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    const workshop::ModelCalls calls = work.model(model, "the readouts");
    const workshop::Readouts r = workshop::readouts(s, material, calls);
    // The serialiser's Readouts, with the model, the evaluation's status
    // and the least clearance the page measures the clearance against.
    json j = r;
    j["model"] = to_string(model.model);
    j["status"] = to_string(r.evaluation.status);
    j["clearance"]["least_mm"] = units::cm_to_mm(workshop::default_min_clearance);
    return j;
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
    r.min_clearance = m.optional_number("min_clearance").value_or(r.min_clearance);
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
        r.bounds.emplace(name, workshop::Range{range[0].get<double>(), range[1].get<double>()});
    }
    const int cap = work.limits.max_candidates;
    r.max_candidates =
        read_capped(m, "max_candidates", std::min(r.max_candidates, cap), cap, [cap](const std::string& asked) {
            return "an optimisation of " + asked + " candidates would run too long; at most " + std::to_string(cap) +
                   " are assessed in one request";
        });
    const double deadline_s = std::chrono::duration<double>(work.limits.deadline).count();
    r.max_seconds = m.optional_number("max_seconds").value_or(deadline_s);
    check(workshop::max_seconds_range, r.max_seconds);
    if (r.max_seconds > deadline_s)
        throw too_much("\"max_seconds\" " + json(r.max_seconds).dump() + " is past the server's deadline of " +
                           json(deadline_s).dump() + " s for one request: run the optimiser in rounds, each from the " +
                           "result of the last",
                       "max_seconds");
    r.budget = read_budget(m);
    const ModelOptions model = read_model(m);
    // objective "yield": the study's request under "yield", the same draws for every candidate.
    if (m.has("yield")) {
        Members y(m.object("yield"), "yield");
        workshop::YieldRequest q = read_yield(y, work);
        y.finish();
        q.progress = [&work](const workshop::YieldProgress&) { return !work.over(work.limits.deadline / 5); };
        if (r.objective == workshop::Objective::yield) r.custom = workshop::yield_objective(q, model);
    }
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
    // The serialiser's OptimizeResult, with the model, the objective's name,
    // the stop said in words (the server's deadline when it was that), and
    // whether it ran out of candidates or time rather than settling (a run
    // from its result may go further).  Its "moved" is "moves" here, as
    // the page has always read it.
    json j = o;
    j["moves"] = std::move(j["moved"]);
    j.erase("moved");
    j["model"] = to_string(model.model);
    j["objective"] = workshop::to_string(r.objective);
    j["stop"] = late ? "the server's deadline of " + std::to_string(work.limits.deadline.count()) + " ms passed"
                     : std::string(workshop::describe(o.stop));
    j["unfinished"] = late || o.candidates >= r.max_candidates || o.seconds >= r.max_seconds;
    return j;
}

}  // namespace quelvint::explore
