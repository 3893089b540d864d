// CSV rows of the records: the leaves of the JSON object, one column each.
#include "records/records.hpp"

#include <cmath>

namespace quelvint::records {
namespace {

void collect(const Json& j, const std::string& prefix, std::vector<std::string>& out) {
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) collect(value, prefix.empty() ? key : prefix + "." + key, out);
        return;
    }
    out.push_back(prefix);
}

// The value at a dotted path, or nullptr where the path leaves the record.
const Json* at(const Json& j, std::string_view path) {
    const Json* node = &j;
    while (!path.empty()) {
        const std::size_t dot = path.find('.');
        const std::string key(path.substr(0, dot));
        if (!node->is_object()) return nullptr;
        const auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    return node;
}

// RFC 4180: a field with a comma, a quote or a line end is quoted, its
// quotes doubled.
std::string field_text(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string q = "\"";
    for (const char c : s) {
        if (c == '"') q.push_back('"');
        q.push_back(c);
    }
    return q + "\"";
}

std::string cell(const Json* j) {
    if (j == nullptr) return {};
    switch (j->type()) {
        case Json::value_t::number_float: {
            const double v = j->get<double>();
            return std::isfinite(v) ? number_text(v) : std::string();
        }
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::boolean:
            return j->dump();
        case Json::value_t::string:
            return field_text(j->get<std::string>());
        case Json::value_t::array:
            return std::to_string(j->size());
        default:
            return {};  // null, or an object where the columns expect a leaf
    }
}

}  // namespace

std::vector<std::string> csv_columns(const Json& full_record) {
    std::vector<std::string> out;
    collect(full_record, "", out);
    return out;
}

std::string csv_header(const std::vector<std::string>& columns) {
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += field_text(columns[i]);
    }
    return out;
}

std::string csv_row(const Json& record, const std::vector<std::string>& columns) {
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += cell(at(record, columns[i]));
    }
    return out;
}

}  // namespace quelvint::records
