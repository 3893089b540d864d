// Records of results at full precision: one JSON object per processed line
// of leaf.in or per design, under the design API's own names, written as
// JSON Lines or as CSV rows.  The rules of every record are here; the keys
// of a design's record are design/design_records.hpp's.
//
// Every number is written with the shortest digits that read back as the
// same double (std::to_chars), so a record holds the result exactly.  A
// value that does not exist (the period of an unstable spring, the search of
// an option-1 line) is JSON null and an empty CSV cell; a number that is not
// finite is null as well, since JSON has no word for it.
#pragma once

#include "quelvint/quelvint.hpp"
#include "serial/json.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvint::records {

using Json = serial::Json;

// The record as one line of JSON (without the line end), numbers in their
// shortest round-trip digits.
std::string json_line(const Json& record);

// The shortest text that reads back as `v` (std::to_chars); "null" when v is
// not finite.
std::string number_text(double v);

// CSV: the columns are the record's leaves, nested keys joined by a dot
// ("final.xu", "search.stop"); a list is written as its length.
std::vector<std::string> csv_columns(const Json& full_record);
// One row for `columns` (a column the record lacks, or null, is empty),
// fields quoted when they hold a comma, a quote or a line end.
std::string csv_row(const Json& record, const std::vector<std::string>& columns);
std::string csv_header(const std::vector<std::string>& columns);

}  // namespace quelvint::records
