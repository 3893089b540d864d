// The console's account of a design file's results: one row per design or
// sweep point, then the sensitivities and travels asked for, and the
// warnings for standard error.
#pragma once

#include "design/design_file.hpp"
#include "records/records.hpp"

#include <string>
#include <vector>

namespace quelvint::designs {

// The row's status in one word or a few: ok, overstrained, the reason a
// search or design stopped, "solve failed at +0.02 rad", "error".
std::string status_text(const records::DesignRecord& r);

// Swept values as text, with as many figures as it takes (at least six) for
// each text to be within a tenth of the closest spacing of the values:
// neighbours of a fine sweep must neither read alike nor look unevenly
// spaced.
std::vector<std::string> swept_value_texts(const std::vector<double>& values);

// The table: design, the swept values, period (s), nlin1 (1/(s^2 cm)),
// strain margin, mass (kp), drift (um/K), status.
std::string results_table(const std::vector<records::DesignRecord>& rows);

// The warnings of the results, one line each, naming the design (and the
// point of a sweep): failed solves, searches that did not converge, designs
// strained past the limit, tasks that could not be carried out.
std::vector<std::string> result_warnings(const std::vector<records::DesignRecord>& rows);

}  // namespace quelvint::designs
