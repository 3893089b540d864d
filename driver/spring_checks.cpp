#include "driver/spring_checks.hpp"

#include "driver/input.hpp"

#include <cstdio>
#include <ostream>

namespace quelvint::legacy {

std::vector<BadDimension> non_positive_dimensions(const Suspension& in) {
    std::vector<BadDimension> bad;
    for (int k = 0; k < leaf_fields; ++k) {
        const SuspensionParameter& p = *leaf_parameter(k);
        const double v = p.ref(in);
        if (p.positive() && !(v > 0.0))  // NaN too: no spring has it
            bad.push_back({static_cast<std::size_t>(k) + 1, std::string(p.quantity), std::string(p.unit), v});
    }
    return bad;
}

void warn_non_positive(std::ostream& diag, std::string_view program, const Suspension& in, std::size_t line) {
    for (const BadDimension& d : non_positive_dimensions(in)) {
        const std::size_t first = static_cast<std::size_t>(leaf_first_column(static_cast<int>(d.field) - 1));
        char value[32];
        std::snprintf(value, sizeof value, "%g", d.value);
        diag << program << ": leaf.in line " << line << ", columns " << first << "-" << first + 4 << " ("
             << field_name(d.field) << "): the " << d.what << " " << value << " " << d.unit
             << " is not positive, so the report of this line describes no real spring; give a positive " << d.what
             << "\n";
    }
}

}  // namespace quelvint::legacy
