// The known name nearest to a misspelt one, so that every tool that takes
// names (the keys of a design file, the keywords of the Python module) can
// say which one was meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvint::records {

// The known word nearest to `word` (optimal string alignment distance, ties
// to the longer common beginning), or empty when none is near enough to be
// a misspelling.
std::string nearest(std::string_view word, const std::vector<std::string_view>& known);

}  // namespace quelvint::records
