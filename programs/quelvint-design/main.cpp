// quelvint-design: carries out the designs of a TOML design file and prints
// a table of their results; on request writes the full records (JSON Lines,
// CSV), the chart of its sweeps (SVG) and the suspensions found (TOML).
// Converts leaf.in to a design file and back.  This file only reads the
// options and turns the ending of the step they ask for (design/tool.hpp)
// into the exit status: 2 for a command line or an input that is rejected
// (nothing is then written), 1 for an output that could not be written.
#include "design/tool.hpp"
#include "driver/jobs.hpp"
#include "files/fd_stream.hpp"
#include "files/output_names.hpp"
#include "files/printable.hpp"
#include "programs/startup/program.hpp"

#include <iostream>
#include <string>

namespace {

int exit_status(quelvint::designs::Ending ending) {
    using quelvint::designs::Ending;
    using namespace quelvint::programs;
    switch (ending) {
        case Ending::done:
            return exit_done;
        case Ending::failed:
            return exit_failed;
        case Ending::refused:
            return exit_refused;
    }
    return exit_failed;
}

}  // namespace

int main(int argc, char** argv) {
    namespace qd = quelvint::designs;
    using namespace quelvint::programs;  // the exit statuses
    Program program("quelvint-design",
                    "Carries out the designs of a TOML design file (evaluate, astatic, period, mass, sensitivities,\n"
                    "travel, with sweeps of one or two parameters; the workshop's strain_design, tune, optimize,\n"
                    "build_sheet) on the physical or the legacy model and prints a table of the results.",
                    "usage: quelvint-design [--jobs N] [--json FILE] [--csv FILE] [--svg FILE | --no-svg] [--found "
                    "FILE] [--strict]\n"
                    "                       [--sheet DIR] DESIGNS.toml\n"
                    "       quelvint-design --to-leaf DESIGNS.toml > leaf.in\n"
                    "       quelvint-design --from-leaf leaf.in > DESIGNS.toml");
    // No file opened before this can take the number of a closed standard
    // descriptor and receive the table.
    if (const auto status = program.start()) return *status;
    std::ios::sync_with_stdio(false);

    qd::ToolOptions opt;
    CLI::App& app = program.options();
    const CLI::Validator file_name([](std::string& s) { return quelvint::files::file_name_fault(s); }, "");
    CLI::Option* file_option =
        app.add_option("file", opt.file, "The design file (TOML)")->check(file_name)->type_name("DESIGNS.toml");
    CLI::Option* json_option =
        app.add_option("--json", opt.json, "Write the full record of every design and sweep point to FILE (JSON Lines)")
            ->check(file_name)
            ->type_name("FILE");
    CLI::Option* csv_option =
        app.add_option("--csv", opt.csv, "Write the same records to FILE as CSV")->check(file_name)->type_name("FILE");
    CLI::Option* svg_option =
        app.add_option("--svg", opt.svg,
                       "Write the chart of the sweeps to FILE (default: the design file's name with .svg)")
            ->check(file_name)
            ->type_name("FILE");
    CLI::Option* no_svg_option = app.add_flag("--no-svg", opt.no_svg, "Write no chart")->excludes(svg_option);
    CLI::Option* found_option =
        app.add_option("--found", opt.found, "Write the suspensions found to FILE as a design file")
            ->check(file_name)
            ->type_name("FILE");
    CLI::Option* sheet_option =
        app.add_option("--sheet", opt.sheet,
                       "Write the build sheets of the designs of task build_sheet into the folder DIR (each its "
                       "design's sheet = name, or the design's name with .svg)")
            ->check(file_name)
            ->type_name("DIR");
    CLI::Option* jobs_option =
        app.add_option("-j,--jobs", opt.jobs, "Points carried out at once (default: every hardware thread)")
            ->check(CLI::Validator([](std::string& s) { return quelvint::legacy::jobs_fault(s); }, ""))
            ->type_name("N");
    CLI::Option* strict_option =
        app.add_flag("--strict", opt.strict,
                     "Exit with status 2 when a design or point could not be carried out, a solve "
                     "failed or a search did not converge");
    // The conversions print and stop: the options of a run of the designs
    // mean nothing to them.
    CLI::Option* to_leaf_option =
        app.add_flag("--to-leaf", opt.to_leaf, "Print the designs of the design file as leaf.in lines, and stop");
    for (CLI::Option* o :
         {json_option, csv_option, svg_option, no_svg_option, found_option, sheet_option, jobs_option, strict_option})
        to_leaf_option->excludes(o);
    CLI::Option* from_leaf_option =
        app.add_option("--from-leaf", opt.from_leaf, "Print the lines of a leaf.in as a design file, and stop")
            ->check(file_name)
            ->type_name("LEAF_IN");
    for (CLI::Option* o : {file_option, json_option, csv_option, svg_option, no_svg_option, found_option, sheet_option,
                           jobs_option, strict_option, to_leaf_option})
        from_leaf_option->excludes(o);
    program.set_wording([](const CLI::ParseError& e) {
        return quelvint::files::printable(dynamic_cast<const CLI::ExcludesError*>(&e) ? qd::excludes_wording(e.what())
                                                                                      : e.what());
    });
    if (const auto status = program.parse(argc, argv)) return *status;

    // A message on standard error, one line whatever the file's names hold: a
    // control character in a name is shown, not obeyed by the terminal.
    const qd::Say say = [&](const std::string& text) { program.say(quelvint::files::printable(text)); };
    // The console, which says why a write to it failed (a full disk, a
    // closed pipe).
    quelvint::files::FdStream console(1);
    if (!opt.from_leaf.empty()) return exit_status(qd::print_design_file_of_leaf(opt, program.name(), console, say));
    if (opt.file.empty()) return program.refuse("a design file is needed");
    if (opt.to_leaf) return exit_status(qd::print_leaf_of_design_file(opt, console, say));
    return exit_status(qd::run_design_file(opt, console, say));
}
