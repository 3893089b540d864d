// Large, realistic leaf.in files for timing whole runs: suspensions scattered
// around the bundled examples, as a designer's parameter sweep would write
// them.  Every field is written with its decimal point, so that it reads as
// written.
#pragma once

#include <cstddef>
#include <string>

namespace quelvint::bench {

enum class Mix {
    evaluate,  // option 1 only
    all,       // options 1, 2 and 3, in turn
};

std::string make_leaf_in(std::size_t lines, Mix mix, unsigned seed = 1);

}  // namespace quelvint::bench
