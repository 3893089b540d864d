// quelvint-plot: processes leaf.in exactly as quelvint does and draws each
// processed suspension into leaf.svg.  The report itself is not written; an
// existing leaf.svg is replaced only by a complete new one.
#include "driver/jobs.hpp"
#include "driver/leaf_in.hpp"
#include "driver/physical.hpp"
#include "driver/run.hpp"
#include "files/atomic_file.hpp"
#include "files/descriptors.hpp"
#include "files/errors.hpp"
#include "files/fd_stream.hpp"
#include "files/output_names.hpp"
#include "plot/svg.hpp"

#include <CLI/CLI.hpp>

#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace {

// The report's text, not wanted here.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The run's hints begin with the name of the program that reads leaf.in;
// here that program is quelvint-plot.  Whole lines are passed on to `to`,
// the name at their start exchanged.
class Renamed : public std::streambuf {
public:
    explicit Renamed(std::ostream& to) : to_(to) {}
    ~Renamed() override { pass_on(); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        line_ += traits_type::to_char_type(c);
        if (traits_type::to_char_type(c) == '\n') pass_on();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
        return n;
    }

private:
    void pass_on() {
        constexpr std::string_view theirs = "quelvint: ";
        if (line_.starts_with(theirs))
            to_ << "quelvint-plot: " << std::string_view(line_).substr(theirs.size());
        else
            to_ << line_;
        line_.clear();
    }

    std::ostream& to_;
    std::string line_;
};

// The panel of a processed line: the geometry of its final evaluation and,
// for options 2 and 3, the search that led there (option 3 keeps the
// spring a circular arc); its figures as the line's report prints them.
quelvint::plot::Panel panel_of(const quelvint::LineReport& line) {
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
    // Before any file is opened: none may take the number of a closed
    // standard descriptor.
    if (files::guard_standard_descriptors() == files::StandardDescriptors::cannot_open_null) {
        std::cerr << "quelvint-plot: a standard descriptor is closed and /dev/null cannot be opened in its place\n";
        return 1;
    }
    files::ignore_broken_pipes();

    // The options are read before anything is opened: --help, --version and
    // a command line that is not understood leave leaf.svg alone.
    unsigned jobs = 0;
    CLI::App app{"Draws each suspension of leaf.in in the working folder into leaf.svg, processed exactly as\n"
                 "quelvint processes it (the report itself is not written).",
                 "quelvint-plot"};
    app.add_option("-j,--jobs", jobs, "Lines analysed at once (default: every hardware thread; 1: one by one)")
        ->check(CLI::Validator([](std::string& s) { return quelvint::jobs_fault(s); }, ""))
        ->type_name("N");
    app.set_version_flag("--version", std::string("quelvint-plot ") + QUELVINT_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quelvint-plot: " << e.what() << "\nusage: quelvint-plot [--jobs N]\n";
        return 2;
    }

    const char* const in_name = "leaf.in";
    const std::string svg_name = "leaf.svg";

    // leaf.svg leads where its links lead: never to leaf.in.
    if (const std::string clash = files::output_clash({{in_name, in_name}}, {{svg_name, svg_name}}); !clash.empty()) {
        std::cerr << "quelvint-plot: " << clash << "\n";
        return 2;
    }

    std::ifstream leaf_in;
    if (!quelvint::open_leaf_in(leaf_in, in_name, "quelvint-plot", std::cerr)) return 1;

    // A file of this run's own, under a name no one can plant beforehand;
    // it becomes leaf.svg only complete.
    files::AtomicFile svg(svg_name);
    if (!svg.created().ok()) {
        std::cerr << "quelvint-plot: " << files::describe(svg.created(), svg_name) << "\n";
        return 1;
    }

    // Each panel goes into the file as soon as its line is processed.  A
    // FIFO, a device or a descriptor is written straight on, without going
    // back for the height.
    quelvint::plot::Document picture(svg.stream(), !svg.direct());
    Discard discard;
    std::ostream report(&discard);
    Renamed renamed(std::cerr);
    std::ostream diag(&renamed);
    const quelvint::RunResult result =
        quelvint::run(leaf_in, report, report, diag, quelvint::RunOptions{jobs}, [&](const quelvint::LineReport& line) {
            if (!svg.stream()) return;  // the file has failed: commit() says so
            quelvint::plot::Panel panel = panel_of(line);
            for (const quelvint::BadDimension& d : quelvint::non_positive_dimensions(line.read))
                panel.not_positive.push_back(d.what);
            picture.add(panel);
        });
    diag.flush();
    if (result.input_failed) return 1;  // the temporary file goes with `svg`

    picture.finish();
    const files::FileOutcome written = svg.commit();
    if (!written.ok()) {
        std::cerr << "quelvint-plot: " << files::describe(written, svg_name) << "\n";
        return 1;
    }

    files::FdStream console(1);
    console << "quelvint-plot: " << svg_name << " holds " << picture.panels() << " panel"
            << (picture.panels() == 1 ? "" : "s") << "\n";
    console.flush();
    if (console.error() != 0 || !console) {
        std::cerr << "quelvint-plot: the message on the console is incomplete: " << files::reason(console.error())
                  << "\n";
        return 1;
    }
    return 0;
}
