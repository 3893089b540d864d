// What a result says is wrong, in words for standard error: a final solve
// that failed, a search that stopped without converging, a spring strained
// past its limit.  The console and leaf.out never carry these.
#pragma once

#include "quelvint/quelvint.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quelvint::records {

// The warnings of an evaluation and the search that led to it (nullptr for
// none).  `search_name` names the search ("astatic search"); `budget_words`
// says whose budget it spent ("the run's budget of 17 passes");
// `failed_figures` says what stands in place of the figures of a failed
// solve (the report prints zeros, the design table a dash).
struct WarningWords {
    std::string_view search_name = "astatic search";
    std::string budget_words = "its budget";
    std::string_view failed_figures = "the table shows - for its figures";
};
std::vector<std::string> warnings(const Evaluation& e, const SearchResult* search, const WarningWords& words);

// A boom angle in rad with its sign: "+0.02", "-0.01", "0".
std::string signed_angle(double rad);

}  // namespace quelvint::records
