// Runs of the whole program on text in memory.
#pragma once

#include "driver/run.hpp"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quelvint::support {
using namespace legacy;

struct Outcome {
    std::string console, file, diag;
    RunResult result;
};

inline Outcome run_text(const std::string& leaf_in) {
    std::istringstream in(leaf_in);
    std::ostringstream console, file, diag;
    Outcome r;
    r.result = run(in, console, file, diag);
    r.console = console.str();
    r.file = file.str();
    r.diag = diag.str();
    return r;
}

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The example line of the design, with the option in column 1.
inline std::string design_line(char option) {
    return std::string(1, option) + " 1.500-2.0030.0011.000.500-30.010.000.00064.002.5000.0502.1E60.500-1.253.200";
}

// A spring whose solves converge and whose searches settle.
inline std::string astatic_line(char option) {
    return std::string(1, option) + " -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84";
}

}  // namespace quelvint::support
