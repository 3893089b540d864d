// The texts of a processed line: the option and the parameters as read, the
// spring's section, the arc notice, the search lines and the final block.
#pragma once

#include "driver/run.hpp"
#include "format/printer.hpp"

namespace quelvint::legacy {

void write_introduction(fieldio::Printer& out);
// From "Option in effect" to the spring's cross-section (option 3's notice
// included).
void write_line_head(fieldio::Printer& out, int iopt, const Suspension& read);
void write_search(fieldio::Printer& out, const SearchResult& search);
// The final block, ending with the count of all BLF calls of the run.
void write_final(fieldio::Printer& out, const LineReport& line);

}  // namespace quelvint::legacy
