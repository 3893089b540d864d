/*
 * Reads request objects strictly and turns results into JSON. A reader wraps an object in Members,
 * takes the members it knows, and calls finish() last, which refuses whatever was not taken. The
 * typed readers go through take(), which does the recording, and most of their errors carry the
 * member's name so that the caller can point at it. read_suspension shows the full sequence: take
 * by table, finish, then check the physical rules. The writers at the end hand over to the serial
 * functions.
 */
#include "explore/json_io.hpp"

#include <algorithm>
#include <cmath>

namespace quelvint::explore {
namespace {

// What a value is, for a message; the value itself is never written out
// (it may be megabytes, or nested thousands deep).
std::string kind_of(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        // Integers, signed or unsigned, and decimals all end up here.
        default:
            return "a number";
    }
}

}  // namespace

// Only a reference to the object is kept, so it must outlive the Members. Errors thrown here carry
// no field, as no single member is at fault.
Members::Members(const json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) throw BadRequest(where_ + " must be a JSON object");
}

bool Members::has(std::string_view key) const { return object_.contains(key); }

// The key is recorded before its value is checked, so a member counts as taken even if its type is
// then refused. at() throws the JSON library's own exception for an absent key, hence the has()
// test in each caller.
const json& Members::take(std::string_view key) {
    taken_.emplace_back(key);
    return object_.at(std::string(key));
}

double Members::number(std::string_view key) {
    if (!has(key)) throw BadRequest(where_ + ": \"" + std::string(key) + "\" is missing", std::string(key));
    // The member is present, so optional_number either returns a value or throws, and the
    // dereference holds.
    return *optional_number(key);
}

std::optional<double> Members::optional_number(std::string_view key) {
    if (!has(key)) return std::nullopt;
    const json& v = take(key);
    // JSON has no NaN or infinity; a number too large for a double reads as
    // infinite, and a string is not a number however it reads.
    if (!v.is_number())
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" must be a number, not " + kind_of(v),
                         std::string(key));
    const double d = v.get<double>();
    if (!std::isfinite(d))
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" is too large to be a double", std::string(key));
    return d;
}

int Members::integer(std::string_view key, int fallback, int low, int high) {
    if (!has(key)) return fallback;
    const json& v = take(key);
    // Decided by how the number is stored, not by its value: 3 passes, while 3.0 is held as a
    // decimal and is refused.
    if (!v.is_number_integer())
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" must be a whole number", std::string(key));
    // Read in the wider type so that the range is tested before narrowing: 3000000000 is compared
    // with high as it stands, where a 32-bit int could not hold it.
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
    // nullopt keeps an absent flag apart from an explicit false.
    if (!has(key)) return std::nullopt;
    const json& v = take(key);
    if (!v.is_boolean())
        throw BadRequest(where_ + ": \"" + std::string(key) + "\" must be true or false", std::string(key));
    return v.get<bool>();
}

// Checks presence only, not that the value is an object; building a Members over the result makes
// that test.
const json& Members::object(std::string_view key) {
    if (!has(key)) throw BadRequest(where_ + ": \"" + std::string(key) + "\" is missing", std::string(key));
    return take(key);
}

// Call it after the last read, since a member not yet taken counts as unknown. Asking has() does
// not count as taking.
void Members::finish() const {
    for (const auto& [key, value] : object_.items())
        if (std::find(taken_.begin(), taken_.end(), key) == taken_.end())
            throw BadRequest(where_ + ": unknown member \"" + key + "\"", key);
}

// Only parameters marked positive are tested, and the first failure ends the check. The negated
// comparison refuses NaN as well as 0 and negative values.
void check_physical(const Suspension& s) {
    for (const SuspensionParameter& p : suspension_parameters)
        if (p.positive() && !(p.ref(s) > 0.0))
            throw BadRequest(std::string(p.name) + ": " + p.noun() + " must be above 0", std::string(p.name));
}

Suspension read_suspension(const json& object) {
    Members m(object, "suspension");
    Suspension s;
    // A required parameter goes through number(), which throws when it is absent; the others use
    // their fallback. Both ways record the key, so finish() accepts it.
    for (const SuspensionParameter& p : suspension_parameters)
        p.ref(s) = p.required() ? m.number(p.name) : m.optional_number(p.name).value_or(*p.fallback);
    // Runs before the physical check, so an unknown member is reported ahead of a size that is not
    // above 0.
    m.finish();
    check_physical(s);
    return s;
}

// JSON has no spelling for infinity or NaN, so they are turned into an explicit null here.
json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

json drift_or_null(const Evaluation& e, double alpha) { return json(serial::number(e.drift_per_kelvin(alpha))); }

json to_json(const Suspension& s) { return json(serial::to_json(s)); }

json to_json(const Evaluation& e, double alpha) { return json(serial::to_json(e, alpha)); }

json to_json(const SearchResult& r, double alpha) { return json(serial::to_json(r, alpha)); }

}  // namespace quelvint::explore
