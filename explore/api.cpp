// The endpoints' table and the carrying of one request: its body parsed,
// its endpoint called, what it throws answered with its status.
#include "explore/api.hpp"

#include "designfile/design_file.hpp"
#include "explore/endpoints.hpp"
#include "explore/request.hpp"

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelvint::explore {
namespace {

// How an endpoint takes the model member: not at all, the legacy model
// alone (the member is taken, "physical" refused), or either model.
enum class Models { none, legacy, both };

struct Endpoint {
    std::string_view path;
    json (*run)(Members&, const Work&);
    Models models;
};

constexpr Endpoint endpoints[] = {
    {"/api/evaluate", do_evaluate, Models::both},
    {"/api/astatic", do_astatic, Models::both},
    {"/api/period", do_period, Models::both},
    {"/api/mass", do_mass, Models::both},
    {"/api/design", do_design, Models::both},
    {"/api/sensitivities", do_sensitivities, Models::both},
    {"/api/travel", do_travel, Models::both},
    {"/api/sweep", do_sweep, Models::both},
    {"/api/leaf/read", do_leaf_read, Models::none},
    {"/api/leaf/write", do_leaf_write, Models::none},
    {"/api/toml/read", do_toml_read, Models::none},
    {"/api/toml/write", do_toml_write, Models::none},
    {"/api/parameters", do_parameters, Models::none},
    {"/api/instrument", do_instrument, Models::none},
    {"/api/tune", do_tune, Models::both},
    {"/api/readouts", do_readouts, Models::both},
    {"/api/sheet", do_sheet, Models::both},
    {"/api/optimize", do_optimize, Models::both},
    {"/api/temperature", do_temperature, Models::both},
    {"/api/strain_design", do_strain_design, Models::both},
    {"/api/calibrate", do_calibrate, Models::both},
    {"/api/yield", do_yield, Models::both},
};

}  // namespace

json physical_endpoints() {
    json out = json::array();
    for (const Endpoint& e : endpoints)
        if (e.models == Models::both) out.push_back(e.path);
    return out;
}

namespace {

// No request nests deeper than a few levels; deeper JSON is refused as it
// is read, before the value exists to be walked (or written out) recursively.
constexpr int max_nesting = 64;

// The request's JSON.  A member given twice is refused: the parser would
// keep the last silently, and a script that sends "xu" twice has lost track
// of which it meant.
json parse_request(std::string_view body) {
    std::vector<std::set<std::string>> keys;  // the members seen, per object open at the moment
    return json::parse(body, [&keys](int depth, json::parse_event_t event, json& parsed) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_nesting)
            throw BadRequest("the JSON is nested more than " + std::to_string(max_nesting) + " deep");
        if (event == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            keys.pop_back();
        } else if (event == json::parse_event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!keys.back().insert(key).second) throw BadRequest("the member \"" + key + "\" is given twice", key);
        }
        return true;
    });
}

}  // namespace

Reply error_reply(int status, const std::string& message, const std::string& field) {
    json j{{"error", message}};
    if (!field.empty()) j["field"] = field;
    return {status, j.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

Reply handle(std::string_view path, std::string_view body, const Limits& limits) {
    Call call;
    call.deadline = std::chrono::steady_clock::now() + limits.deadline;
    return handle(path, body, limits, call);
}

Reply handle(std::string_view path, std::string_view body, const Limits& limits, const Call& call) {
    const Endpoint* endpoint = nullptr;
    for (const Endpoint& e : endpoints)
        if (e.path == path) endpoint = &e;
    if (endpoint == nullptr) return error_reply(404, "no endpoint " + std::string(path));
    if (body.size() > limits.max_body)
        return error_reply(400, "the request body of " + std::to_string(body.size()) + " bytes is over the limit of " +
                                    std::to_string(limits.max_body) + " bytes");
    json request;
    try {
        request = parse_request(body);
    } catch (const BadRequest& e) {
        return error_reply(400, e.what(), e.field);
    } catch (const json::exception& e) {
        // A syntax error, or a number too large for a double.
        return error_reply(400, std::string("malformed JSON: ") + e.what());
    }
    try {
        Members m(request, "the request");
        if (endpoint->models == Models::legacy && request.is_object() && request.contains("model") &&
            request["model"] == "physical")
            throw BadRequest(std::string(path) +
                                 " answers on the legacy model alone in this build: give \"model\": "
                                 "\"legacy\" (the physical model is served by " +
                                 physical_endpoints().dump() + ")",
                             "model");
        const Work work{limits, call};
        return {200, endpoint->run(m, work).dump(-1, ' ', false, json::error_handler_t::replace), {}};
    } catch (const ClientGone& e) {
        // Written to no one: the server finds the connection closed.
        return error_reply(503, e.what());
    } catch (const GivenUp& e) {
        Reply r = error_reply(503, e.what());
        r.headers.emplace_back("Retry-After", std::to_string(e.retry_after));
        return r;
    } catch (const BadRequest& e) {
        return error_reply(400, e.what(), e.field);
    } catch (const Refusal& e) {
        return error_reply(400, e.what(), e.field);
    } catch (const designs::InputError& e) {
        // The page's text has no file name: the place is said in words.
        return error_reply(
            400,
            e.line ? "TOML line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ": " + e.message
                   : e.message,
            "text");
    } catch (const DesignError& e) {
        return error_reply(422, e.what());
    } catch (const json::exception& e) {
        return error_reply(400, e.what());
    } catch (const std::invalid_argument& e) {
        return error_reply(400, e.what());
    } catch (const std::logic_error& e) {
        // A part of the library that does not serve what was asked of it.
        return error_reply(422, e.what());
    }
}

}  // namespace quelvint::explore
