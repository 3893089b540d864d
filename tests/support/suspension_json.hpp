// A suspension as the explorer's requests carry it: each of its parameters
// under its name (parameters.hpp's table), the mass arm among them.
#pragma once

#include "quelvint/quelvint.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quelvint::support {

inline nlohmann::json suspension_json(const Suspension& s) {
    nlohmann::json j;
    for (const std::string_view name : parameter_names) j[std::string(name)] = *field(s, name);
    return j;
}

}  // namespace quelvint::support
