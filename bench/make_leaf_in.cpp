// Writes a generated leaf.in to standard output:
//   make_leaf_in LINES [evaluate|all] [SEED]
#include "leaf_gen.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_leaf_in LINES [evaluate|all] [SEED]\n");
        return 2;
    }
    // Text that is no number reads as 0, which leaves only the closing zero line in the output.
    const auto lines = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    // Only the exact word "all" selects the mix; any other word falls back to evaluate.
    const auto mix =
        (argc > 2 && std::strcmp(argv[2], "all") == 0) ? quelvint::bench::Mix::all : quelvint::bench::Mix::evaluate;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1u;
    std::cout << quelvint::bench::make_leaf_in(lines, mix, seed);
    return std::cout ? 0 : 1;
}
