// quelvint: reads leaf.in in the working directory, writes the report to the
// console and to leaf.out.  This file only opens the files, reports what
// could not be opened or written, and sets the exit status.
#include "driver/leaf_in.hpp"
#include "driver/run.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string reason(int err) { return err != 0 ? std::strerror(err) : "unknown error"; }

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    const char* const in_name = "leaf.in";
    const char* const out_name = "leaf.out";

    // leaf.in first: when it cannot be read, an earlier leaf.out stays as it was.
    std::ifstream leaf_in;
    if (!quelvint::open_leaf_in(leaf_in, in_name, "quelvint", std::cerr)) return 1;

    errno = 0;
    std::ofstream leaf_out(out_name, std::ios::binary | std::ios::trunc);
    if (!leaf_out.is_open()) {
        std::cerr << "quelvint: cannot create " << out_name << ": " << reason(errno) << "\n";
        return 1;
    }

    const quelvint::RunResult result = quelvint::run(leaf_in, std::cout, leaf_out, std::cerr);

    int status = 0;
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "quelvint: the report on the console is incomplete: " << reason(errno) << "\n";
        status = 1;
    }
    errno = 0;
    leaf_out.close();
    if (leaf_out.fail()) {
        std::cerr << "quelvint: " << out_name << " is incomplete: " << reason(errno) << "\n";
        status = 1;
    }
    if (result.input_failed) status = 1;
    return status;
}
