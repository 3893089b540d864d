// quelvint: reads leaf.in in the working directory, writes the report to the
// console and to leaf.out.  This file only reads the options, opens the
// files, reports what could not be opened or written, and sets the exit
// status.
#include "driver/jobs.hpp"
#include "driver/leaf_in.hpp"
#include "driver/run.hpp"
#include "files/descriptors.hpp"
#include "files/errors.hpp"
#include "files/fd_stream.hpp"
#include "files/output_names.hpp"
#include "records/line_files.hpp"
#include "records/warnings.hpp"

#include <CLI/CLI.hpp>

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

const char* const usage = "usage: quelvint [--jobs N] [--json FILE] [--csv FILE] [--strict]";

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: none may take the number of a closed
    // standard descriptor and receive the console's text.
    if (quelvint::files::guard_standard_descriptors() == quelvint::files::StandardDescriptors::cannot_open_null) {
        std::cerr << "quelvint: a standard descriptor is closed and /dev/null cannot be opened in its place\n";
        return 1;
    }
    // A console whose reader has gone is a failed write; leaf.out is still
    // written to its end.
    quelvint::files::ignore_broken_pipes();
    std::ios::sync_with_stdio(false);

    Options opt;
    CLI::App app{
        "Computes the leaf-spring suspension of a long-period pendulum: reads leaf.in in the\n"
        "working folder and writes the report to the console and to leaf.out.",
        "quelvint"};
    app.add_option("-j,--jobs", opt.jobs, "Lines analysed at once (default: every hardware thread; 1: one by one)")
        ->check(CLI::Validator([](std::string& s) { return quelvint::jobs_fault(s); }, ""))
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

    // Before anything is read or written: no output may be leaf.in, nor
    // leaf.out another output, nor two records files one file.
    std::vector<quelvint::files::RunFile> outputs = {{out_name, out_name}};
    if (!opt.json.empty()) outputs.push_back({"--json", opt.json, true});
    if (!opt.csv.empty()) outputs.push_back({"--csv", opt.csv, true});
    if (const std::string clash = quelvint::files::output_clash({{in_name, in_name}}, outputs); !clash.empty()) {
        std::cerr << "quelvint: " << clash << "\n";
        return 2;
    }

    // leaf.in first: when it cannot be read, an earlier leaf.out stays as it was.
    std::ifstream leaf_in;
    if (!quelvint::open_leaf_in(leaf_in, in_name, "quelvint", std::cerr)) return 1;

    // The records files next: one that cannot be created leaves leaf.out alone.
    quelvint::records::LineFiles records(opt.json, opt.csv);
    if (const std::string e = records.create_error(); !e.empty()) {
        std::cerr << "quelvint: " << e << "\n";
        return 1;
    }

    quelvint::files::OutputFile leaf_out(out_name);
    if (!leaf_out.opened()) {
        std::cerr << "quelvint: " << leaf_out.open_fault(out_name) << "\n";
        return 1;
    }

    // The console through a buffer that keeps the reason of its first failed
    // write: by the end of the run errno says nothing about it any more.
    quelvint::files::FdStream console(1);
    bool failed_line = false;
    const quelvint::RunResult result =
        quelvint::run(leaf_in, console, leaf_out.stream(), std::cerr, quelvint::RunOptions{opt.jobs},
                      [&](const quelvint::LineReport& line) {
                          for (const std::string& w : quelvint::records::line_warnings(line))
                              std::cerr << "quelvint: " << w << "\n";
                          failed_line = failed_line || quelvint::records::line_failed(line);
                          records.add(line);
                      });

    int status = 0;
    console.flush();
    if (console.error() != 0 || !console) {
        std::cerr << "quelvint: the report on the console is incomplete: " << quelvint::files::reason(console.error())
                  << "\n";
        status = 1;
    }
    const bool leaf_out_good = leaf_out.stream().good();
    if (const int err = leaf_out.close(); err != 0 || !leaf_out_good) {
        std::cerr << "quelvint: " << out_name << " is incomplete: " << quelvint::files::reason(err) << "\n";
        status = 1;
    }
    if (result.input_failed) {
        status = 1;  // the records of a leaf.in that could not be read to its end are not put in place
        if (!opt.json.empty() || !opt.csv.empty()) std::cerr << "quelvint: no records written\n";
    } else {
        for (const std::string& e : records.commit()) {
            std::cerr << "quelvint: " << e << "\n";
            status = 1;
        }
    }
    if (opt.strict && status == 0 && (result.input_error || result.input_fault || failed_line)) status = 2;
    return status;
}
