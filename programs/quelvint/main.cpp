// quelvint: reads leaf.in in the working directory, writes the report to the
// console and to leaf.out.  This file only reads the options, opens the
// files, reports what could not be opened or written, and sets the exit
// status.
#include "driver/jobs.hpp"
#include "driver/leaf_in.hpp"
#include "driver/line_records.hpp"
#include "driver/run.hpp"
#include "files/errors.hpp"
#include "files/fd_stream.hpp"
#include "files/output_names.hpp"
#include "programs/startup/program.hpp"
#include "records/warnings.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    unsigned jobs = 0;  // 0: every hardware thread
    std::string json;   // records of the processed lines, JSON Lines
    std::string csv;    // the same as CSV
    bool strict = false;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace quelvint::programs;  // the exit statuses
    Program program("quelvint",
                    "Computes the leaf-spring suspension of a long-period pendulum: reads leaf.in in the\n"
                    "working folder and writes the report to the console and to leaf.out.",
                    "usage: quelvint [--jobs N] [--json FILE] [--csv FILE] [--strict]");
    // A console whose reader has gone is a failed write; leaf.out is still
    // written to its end.
    if (const auto status = program.start()) return *status;
    std::ios::sync_with_stdio(false);

    Options opt;
    CLI::App& app = program.options();
    app.add_option("-j,--jobs", opt.jobs, "Lines analysed at once (default: every hardware thread; 1: one by one)")
        ->check(CLI::Validator([](std::string& s) { return quelvint::legacy::jobs_fault(s); }, ""))
        ->type_name("N");
    const CLI::Validator file_name([](std::string& s) { return quelvint::files::file_name_fault(s); }, "");
    app.add_option("--json", opt.json, "Also write one JSON record per processed line to FILE (JSON Lines)")
        ->check(file_name)
        ->type_name("FILE");
    app.add_option("--csv", opt.csv, "Also write one CSV row per processed line to FILE")
        ->check(file_name)
        ->type_name("FILE");
    app.add_flag("--strict", opt.strict,
                 "Exit with status 2 on an input error, a spring that cannot exist or a line whose solve failed");
    if (const auto status = program.parse(argc, argv)) return *status;
    if (opt.jobs == 0) opt.jobs = std::max(1u, std::thread::hardware_concurrency());

    const char* const in_name = "leaf.in";
    const char* const out_name = "leaf.out";

    // Before anything is read or written: no output may be leaf.in, nor
    // leaf.out another output, nor two records files one file.
    std::vector<quelvint::files::RunFile> outputs = {{out_name, out_name}};
    if (!opt.json.empty()) outputs.push_back({"--json", opt.json, true});
    if (!opt.csv.empty()) outputs.push_back({"--csv", opt.csv, true});
    if (const std::string clash = quelvint::files::output_clash({{in_name, in_name}}, outputs); !clash.empty()) {
        program.say(clash);
        return exit_refused;
    }

    // leaf.in first: when it cannot be read, an earlier leaf.out stays as it was.
    std::ifstream leaf_in;
    if (!quelvint::legacy::open_leaf_in(leaf_in, in_name, program.name().c_str(), std::cerr)) return exit_failed;

    // The records files next: one that cannot be created leaves leaf.out alone.
    quelvint::legacy::LineFiles records(opt.json, opt.csv);
    if (const std::string e = records.create_error(); !e.empty()) {
        program.say(e);
        return exit_failed;
    }

    quelvint::files::OutputFile leaf_out(out_name);
    if (!leaf_out.opened()) {
        program.say(leaf_out.open_fault(out_name));
        return exit_failed;
    }

    // The console through a buffer that keeps the reason of its first failed
    // write: by the end of the run errno says nothing about it any more.
    quelvint::files::FdStream console(1);
    bool failed_line = false;
    const quelvint::legacy::RunResult result =
        quelvint::legacy::run(leaf_in, console, leaf_out.stream(), std::cerr,
                              quelvint::legacy::RunOptions{.jobs = opt.jobs, .program = program.name()},
                              [&](const quelvint::legacy::LineReport& line) {
                                  for (const std::string& w : quelvint::legacy::line_warnings(line)) program.say(w);
                                  failed_line = failed_line || quelvint::legacy::line_failed(line);
                                  records.add(line);
                              });

    int status = exit_done;
    console.flush();
    if (console.error() != 0 || !console) {
        program.say("the report on the console is incomplete: " + quelvint::files::reason(console.error()));
        status = exit_failed;
    }
    const bool leaf_out_good = leaf_out.stream().good();
    if (const int err = leaf_out.close(); err != 0 || !leaf_out_good) {
        program.say(std::string(out_name) + " is incomplete: " + quelvint::files::reason(err));
        status = exit_failed;
    }
    if (result.input_failed) {
        status = exit_failed;  // the records of a leaf.in that could not be read to its end are not put in place
        if (!opt.json.empty() || !opt.csv.empty()) program.say("no records written");
    } else {
        for (const std::string& e : records.commit()) {
            program.say(e);
            status = exit_failed;
        }
    }
    if (opt.strict && status == exit_done && (result.input_error || result.input_fault || failed_line))
        status = exit_refused;
    return status;
}
