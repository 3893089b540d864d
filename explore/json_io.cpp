#include "explore/json_io.hpp"

#include <algorithm>
#include <cmath>

namespace quelvint::explore {

Members::Members(const json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) throw BadRequest(where_ + " must be a JSON object");
}

bool Members::has(std::string_view key) const { return object_.contains(key); }

const json& Members::take(std::string_view key) {
    taken_.emplace_back(key);
    return object_.at(std::string(key));
}

double Members::number(std::string_view key) {
    if (!has(key)) throw BadRequest(where_ + ": \"" + std::string(key) + "\" is missing", std::string(key));
    return *optional_number(key);
}

std::optional<double> Members::optional_number(std::string_view key) {
    if (!has(key)) return std::nullopt;
    const json& v = take(key);
    // JSON has no NaN or infinity; a number too large for a double reads as
    // infinite, and a string is not a number however it reads.
    if (!v.is_number())
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" must be a number, not " + v.dump(), std::string(key));
    const double d = v.get<double>();
    if (!std::isfinite(d))
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" is too large to be a double", std::string(key));
    return d;
}

int Members::integer(std::string_view key, int fallback, int low, int high) {
    if (!has(key)) return fallback;
    const json& v = take(key);
    if (!v.is_number_integer())
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" must be a whole number", std::string(key));
    const long long i = v.get<long long>();
    if (i < low || i > high)
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" must lie between " + std::to_string(low) + " and " +
                             std::to_string(high),
                         std::string(key));
    return static_cast<int>(i);
}

std::string Members::text(std::string_view key) {
    if (!has(key)) throw BadRequest(where_ + ": \"" + std::string(key) + "\" is missing", std::string(key));
    return *optional_text(key);
}

std::optional<std::string> Members::optional_text(std::string_view key) {
    if (!has(key)) return std::nullopt;
    const json& v = take(key);
    if (!v.is_string()) throw BadRequest(where_ + ": \"" + std::string(key) + "\" must be a string", std::string(key));
    return v.get<std::string>();
}

std::optional<bool> Members::optional_flag(std::string_view key) {
    if (!has(key)) return std::nullopt;
    const json& v = take(key);
    if (!v.is_boolean())
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" must be true or false", std::string(key));
    return v.get<bool>();
}

const json& Members::object(std::string_view key) {
    if (!has(key)) throw BadRequest(where_ + ": \"" + std::string(key) + "\" is missing", std::string(key));
    return take(key);
}

void Members::finish() const {
    for (const auto& [key, value] : object_.items())
        if (std::find(taken_.begin(), taken_.end(), key) == taken_.end())
            throw BadRequest(where_ + ": unknown member \"" + key + "\"", key);
}

void check_physical(const Suspension& s) {
    for (const SuspensionParameter& p : suspension_parameters)
        if (p.positive() && !(p.ref(s) > 0.0))
            throw BadRequest(std::string(p.name) + ": " + p.noun() + " must be above 0", std::string(p.name));
}

Suspension read_suspension(const json& object) {
    Members m(object, "suspension");
    Suspension s;
    for (const SuspensionParameter& p : suspension_parameters)
        p.ref(s) = p.required() ? m.number(p.name) : m.optional_number(p.name).value_or(*p.fallback);
    m.finish();
    check_physical(s);
    return s;
}

json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

json drift_or_null(const Evaluation& e, double alpha) {
    // Without a restoring force there is no position for the mass to move
    // to: the drift exists only where the period does.
    return e.fr2 > 0.0 ? number_or_null(e.drift_per_kelvin(alpha)) : json(nullptr);
}

json to_json(const Suspension& s) {
    json j = json::object();
    for (const SuspensionParameter& p : suspension_parameters) j[std::string(p.name)] = number_or_null(p.ref(s));
    return j;
}

json to_json(const Evaluation& e, double alpha) {
    json j;
    j["status"] = to_string(e.status);
    j["failed_angle"] = number_or_null(e.failed_angle);
    j["failed_index"] = e.failed_index;
    j["fr2"] = number_or_null(e.fr2);
    j["nlin1"] = number_or_null(e.nlin1);
    j["nlin2"] = number_or_null(e.nlin2);
    j["xo"] = number_or_null(e.xo);
    j["yo"] = number_or_null(e.yo);
    j["wo"] = number_or_null(e.wo);
    j["xfrc"] = number_or_null(e.xfrc);
    j["yfrc"] = number_or_null(e.yfrc);
    j["torq"] = number_or_null(e.torq);
    j["rmax"] = number_or_null(e.rmax);
    j["rmin"] = number_or_null(e.rmin);
    j["rlim"] = number_or_null(e.rlim);
    j["mass"] = number_or_null(e.mass);
    j["mass_energy"] = number_or_null(e.mass_energy);
    j["masslim"] = number_or_null(e.masslim);
    j["blf_calls"] = e.blf_calls;
    const std::optional<double> period = e.period();
    j["period"] = period ? number_or_null(*period) : json(nullptr);
    j["strain_margin"] = number_or_null(e.strain_margin());
    j["overstrained"] = e.overstrained();
    j["alpha"] = alpha;
    j["drift_per_kelvin"] = drift_or_null(e, alpha);
    j["mass_trim_per_kelvin"] = number_or_null(e.mass_trim_per_kelvin(alpha));
    json loads = json::array();
    for (const ScaledLoad& l : e.loads)
        loads.push_back({{"xk", number_or_null(l.xk)}, {"yk", number_or_null(l.yk)}, {"d", number_or_null(l.d)}});
    j["loads"] = loads;
    return j;
}

json to_json(const SearchResult& r, double alpha) {
    json passes = json::array();
    for (const SearchPass& p : r.passes)
        passes.push_back({{"xu", number_or_null(p.xu)},
                          {"yu", number_or_null(p.yu)},
                          {"fr2", number_or_null(p.fr2)},
                          {"nlin", number_or_null(p.nlin)},
                          {"step_taken", p.step_taken}});
    json j;
    j["stop"] = to_string(r.stop);
    j["succeeded"] = r.succeeded();
    j["passes"] = passes;
    j["end"] = to_json(r.end);
    j["final"] = to_json(r.final, alpha);
    j["budget_left"] = r.budget_left;
    j["blf_calls"] = r.blf_calls;
    return j;
}

}  // namespace quelvint::explore
