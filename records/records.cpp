#include "records/records.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quelvint::records {
namespace {

using serial::number;

// Shortest round-trip text of a double; `out` gets nothing for a value that
// is not finite.
void append_number(std::string& out, double v) {
    // The shortest round-trip form of a double needs at most 24 characters
    // ("-2.2250738585072014e-308").
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    if (r.ec != std::errc()) throw std::logic_error("number_text: to_chars failed");
    out.append(buf.data(), r.ptr);
}

void dump(std::string& out, const Json& j) {
    switch (j.type()) {
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, value] : j.items()) {
                if (!first) out.push_back(',');
                first = false;
                out += Json(key).dump();
                out.push_back(':');
                dump(out, value);
            }
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const Json& value : j) {
                if (!first) out.push_back(',');
                first = false;
                dump(out, value);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::number_float: {
            const double v = j.get<double>();
            if (std::isfinite(v))
                append_number(out, v);
            else
                out += "null";
            return;
        }
        default:
            out += j.dump();  // null, booleans, integers, strings (escaped by the library)
            return;
    }
}

}  // namespace

std::string number_text(double v) {
    if (!std::isfinite(v)) return "null";
    std::string s;
    append_number(s, v);
    return s;
}

std::string json_line(const Json& record) {
    std::string out;
    dump(out, record);
    return out;
}

}  // namespace quelvint::records
