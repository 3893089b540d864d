// quelvint-plot: processes leaf.in exactly as quelvint does and draws each
// processed suspension into leaf.svg.  The report itself is not written; an
// existing leaf.svg is replaced only by a complete new one.
#include "driver/jobs.hpp"
#include "driver/leaf_in.hpp"
#include "driver/run.hpp"
#include "driver/spring_checks.hpp"
#include "files/atomic_file.hpp"
#include "files/errors.hpp"
#include "files/fd_stream.hpp"
#include "files/output_names.hpp"
#include "plot/svg.hpp"
#include "programs/startup/program.hpp"

#include <iostream>
#include <streambuf>
#include <string>

namespace {

// The report's text, not wanted here.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The panel of a processed line: the geometry of its final evaluation and,
// for options 2 and 3, the search that led there (option 3 keeps the
// spring a circular arc); its figures as the line's report prints them.
quelvint::plot::Panel panel_of(const quelvint::legacy::LineReport& line) {
    const int number = static_cast<int>(line.index);
    const quelvint::Shape shape = line.iopt == 3 ? quelvint::Shape::circular_arc : quelvint::Shape::given;
    quelvint::plot::Panel p =
        line.search ? quelvint::plot::make_panel(line.final, line.evaluation, *line.search, shape, number, line.iopt)
                    : quelvint::plot::make_panel(line.final, line.evaluation, number, line.iopt);
    p.fr2_as_report = true;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    namespace files = quelvint::files;
    using namespace quelvint::programs;  // the exit statuses
    Program program("quelvint-plot",
                    "Draws each suspension of leaf.in in the working folder into leaf.svg, processed exactly as\n"
                    "quelvint processes it (the report itself is not written).",
                    "usage: quelvint-plot [--jobs N]");
    if (const auto status = program.start()) return *status;

    // The options are read before anything is opened: --help, --version and
    // a command line that is not understood leave leaf.svg alone.
    unsigned jobs = 0;
    program.options()
        .add_option("-j,--jobs", jobs, "Lines analysed at once (default: every hardware thread; 1: one by one)")
        ->check(CLI::Validator([](std::string& s) { return quelvint::legacy::jobs_fault(s); }, ""))
        ->type_name("N");
    if (const auto status = program.parse(argc, argv)) return *status;

    const char* const in_name = "leaf.in";
    const std::string svg_name = "leaf.svg";

    // leaf.svg leads where its links lead: never to leaf.in.
    if (const std::string clash = files::output_clash({{in_name, in_name}}, {{svg_name, svg_name}}); !clash.empty()) {
        program.say(clash);
        return exit_refused;
    }

    std::ifstream leaf_in;
    if (!quelvint::legacy::open_leaf_in(leaf_in, in_name, program.name().c_str(), std::cerr)) return exit_failed;

    // A file of this run's own, under a name no one can plant beforehand;
    // it becomes leaf.svg only complete.
    files::AtomicFile svg(svg_name);
    if (!svg.created().ok()) {
        program.say(files::describe(svg.created(), svg_name));
        return exit_failed;
    }

    // Each panel goes into the file as soon as its line is processed.  A
    // FIFO, a device or a descriptor is written straight on, without going
    // back for the height.
    quelvint::plot::Document picture(svg.stream(), !svg.direct());
    Discard discard;
    std::ostream report(&discard);
    const quelvint::legacy::RunResult result = quelvint::legacy::run(
        leaf_in, report, report, std::cerr, quelvint::legacy::RunOptions{.jobs = jobs, .program = program.name()},
        [&](const quelvint::legacy::LineReport& line) {
            if (!svg.stream()) return;  // the file has failed: commit() says so
            quelvint::plot::Panel panel = panel_of(line);
            for (const quelvint::legacy::BadDimension& d : quelvint::legacy::non_positive_dimensions(line.read))
                panel.not_positive.push_back(d.what);
            picture.add(panel);
        });
    if (result.input_failed) return exit_failed;  // the temporary file goes with `svg`

    picture.finish();
    const files::FileOutcome written = svg.commit();
    if (!written.ok()) {
        program.say(files::describe(written, svg_name));
        return exit_failed;
    }

    files::FdStream console(1);
    console << program.name() << ": " << svg_name << " holds " << picture.panels() << " panel"
            << (picture.panels() == 1 ? "" : "s") << "\n";
    console.flush();
    if (console.error() != 0 || !console) {
        program.say("the message on the console is incomplete: " + files::reason(console.error()));
        return exit_failed;
    }
    return exit_done;
}
