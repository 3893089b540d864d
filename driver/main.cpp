// quelvint: reads leaf.in in the working directory, writes the report to the
// console and to leaf.out.  This file only reads the options, opens the
// files, reports what could not be opened or written, and sets the exit
// status.
#include "driver/leaf_in.hpp"
#include "driver/run.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string reason(int err) { return err != 0 ? std::strerror(err) : "unknown error"; }

struct Options {
    unsigned jobs = 0;  // 0: every hardware thread
    std::string json;   // records of the processed lines, JSON Lines
    std::string csv;    // the same as CSV
    bool strict = false;
};

const char* const usage = "usage: quelvint [--jobs N] [--json FILE] [--csv FILE] [--strict]";

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);

    Options opt;
    CLI::App app{"Computes the leaf-spring suspension of a long-period pendulum: reads leaf.in in the\n"
                 "working folder and writes the report to the console and to leaf.out.",
                 "quelvint"};
    app.add_option("-j,--jobs", opt.jobs, "Lines analysed at once (default: every hardware thread; 1: one by one)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--json", opt.json, "Also write one JSON record per processed line to FILE (JSON Lines)");
    app.add_option("--csv", opt.csv, "Also write one CSV row per processed line to FILE");
    app.add_flag("--strict", opt.strict, "Exit with status 2 on an input error or a line whose solve failed");
    app.set_version_flag("--version", std::string("quelvint ") + QUELVINT_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quelvint: " << e.what() << "\n" << usage << "\n";
        return 2;
    }
    if (opt.jobs == 0) opt.jobs = std::max(1u, std::thread::hardware_concurrency());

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

    const quelvint::RunResult result =
        quelvint::run(leaf_in, std::cout, leaf_out, std::cerr, quelvint::RunOptions{opt.jobs});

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
