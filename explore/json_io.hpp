// The JSON of the explorer's API: suspensions and results written at full
// precision (shortest round-trip digits, not-finite values as null), and
// requests read strictly: every member known, every number finite.
#pragma once

#include "quelvint/quelvint.hpp"
#include "serial/json.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quelvint::explore {

using nlohmann::json;

// A request that cannot be carried out as written; `field`, when not empty,
// names the member (a suspension field, or a request member) at fault.
struct BadRequest : std::runtime_error {
    BadRequest(const std::string& message, std::string field_name = {})
        : std::runtime_error(message), field(std::move(field_name)) {}
    std::string field;
};

// A JSON object whose members are taken one by one; finish() refuses any
// member that was never taken.  `where` names the object in messages.
class Members {
public:
    Members(const json& object, std::string where);

    bool has(std::string_view key) const;
    // A finite number (an integer or a decimal; not a boolean, not a string).
    double number(std::string_view key);
    std::optional<double> optional_number(std::string_view key);
    int integer(std::string_view key, int fallback, int low, int high);
    std::string text(std::string_view key);
    std::optional<std::string> optional_text(std::string_view key);
    std::optional<bool> optional_flag(std::string_view key);
    const json& object(std::string_view key);
    void finish() const;

private:
    const json& take(std::string_view key);
    const json& object_;
    std::string where_;
    std::vector<std::string> taken_;
};

// The suspension of a request: its parameters by name, each required unless
// it has a fallback (mass_arm, 5 cm), nothing else; each within its rule.
Suspension read_suspension(const json& object);
// Refuses a suspension whose spring cannot exist (a size not above zero),
// naming the field.
void check_physical(const Suspension& s);

// The library's serialiser (serial/json.hpp), its keys in the order of the
// records; a reply's objects are written with their keys sorted.  The
// drift and mass trim are for the modulus coefficient alpha (1/K).
json to_json(const Suspension& s);
json to_json(const Evaluation& e, double alpha);
json to_json(const SearchResult& r, double alpha);

// A double as JSON: null when it is not finite.
json number_or_null(double v);
// The thermal drift of the mass at alpha, or null where there is none.
json drift_or_null(const Evaluation& e, double alpha);

}  // namespace quelvint::explore
