// Whether two JSON values are the same to the last bit, NaN included: the
// serialiser's tests compare what a value read back writes with what it was.
#pragma once

#include "serial/json.hpp"

#include <cstring>

namespace quelvint::serial::testing {

// Equal to the last bit, NaN included.
inline bool same_bits(const Json& a, const Json& b) {
    if (a.is_number_float() && b.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        auto i = a.begin();
        auto j = b.begin();
        for (; i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !same_bits(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!same_bits(a[k], b[k])) return false;
        return true;
    }
    return a == b;
}

}  // namespace quelvint::serial::testing
