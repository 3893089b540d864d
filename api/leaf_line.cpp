// Placeholder definitions of the legacy-line conversions, replaced by their
// implementation.
#include "quelvint/quelvint.hpp"

namespace quelvint {

LeafLine from_leaf_line(std::string_view) { throw std::logic_error("from_leaf_line is not built yet"); }
std::string to_leaf_line(const Suspension&, int, std::vector<Rounding>*) {
    throw std::logic_error("to_leaf_line is not built yet");
}

}  // namespace quelvint
