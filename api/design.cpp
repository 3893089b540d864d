// Placeholder definitions of the design functions, replaced by their
// implementation.
#include "quelvint/quelvint.hpp"

namespace quelvint {

namespace {
[[noreturn]] void missing(const char* what) { throw std::logic_error(std::string(what) + " is not built yet"); }
}  // namespace

SearchResult period_search(const Suspension&, double, int, Shape) { missing("period_search"); }
Suspension thickness_for_mass(const Suspension&, double) { missing("thickness_for_mass"); }
DesignResult design(const Suspension&, double, double, int) { missing("design"); }
Sensitivities sensitivities(const Suspension&) { missing("sensitivities"); }
const Sensitivity* Sensitivities::find(std::string_view name) const {
    for (const Sensitivity& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}
std::vector<TravelPoint> travel(const Suspension&, double, int) { missing("travel"); }
const char* to_string(DesignStop) { return "?"; }

}  // namespace quelvint
