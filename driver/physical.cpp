#include "driver/physical.hpp"

#include "driver/input.hpp"

#include <cstdio>
#include <ostream>

namespace quelvint {

std::vector<BadDimension> non_positive_dimensions(const Suspension& in) {
    const BadDimension all[] = {
        {7, "length", "cm", in.fl},
        {10, "width", "cm", in.wi},
        {11, "thickness", "cm", in.th},
        {12, "elastic modulus", "kp/cm^2", in.em},
    };
    std::vector<BadDimension> bad;
    for (const BadDimension& d : all)
        if (!(d.value > 0.0)) bad.push_back(d);  // NaN too: no spring has it
    return bad;
}

void warn_non_positive(std::ostream& diag, std::string_view program, const Suspension& in, std::size_t line) {
    for (const BadDimension& d : non_positive_dimensions(in)) {
        // Field k (from 1, after the option) takes columns 3 + 5(k-1) to 7 + 5(k-1).
        const std::size_t first = 3 + 5 * (d.field - 1);
        char value[32];
        std::snprintf(value, sizeof value, "%g", d.value);
        diag << program << ": leaf.in line " << line << ", columns " << first << "-" << first + 4 << " ("
             << field_name(d.field) << "): the " << d.what << " " << value << " " << d.unit
             << " is not positive, so the report of this line describes no real spring; give a positive " << d.what
             << "\n";
    }
}

}  // namespace quelvint
