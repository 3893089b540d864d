// quelvint-design: carries out the designs of a TOML design file and prints
// a table of their results; on request writes the full records (JSON Lines,
// CSV), the chart of its sweeps (SVG) and the suspensions found (TOML).
// Converts leaf.in to a design file and back.  This file only reads the
// options, sequences the steps, and turns failures into messages and the
// exit status: 2 for a command line or an input that is rejected (nothing is
// then written), 1 for an output that could not be written.
#include "design/chart.hpp"
#include "design/design_file.hpp"
#include "design/leaf_files.hpp"
#include "design/run_size.hpp"
#include "design/table.hpp"
#include "design/tasks.hpp"
#include "driver/jobs.hpp"
#include "driver/leaf_in.hpp"
#include "driver/line_records.hpp"
#include "files/atomic_file.hpp"
#include "files/errors.hpp"
#include "files/fd_stream.hpp"
#include "files/output_names.hpp"
#include "files/printable.hpp"
#include "programs/startup/program.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace qd = quelvint::designs;
namespace qr = quelvint::records;

struct Options {
    std::string file;
    std::string json, csv, svg, found, sheet;
    bool no_svg = false;
    std::string from_leaf;
    bool to_leaf = false;
    unsigned jobs = 0;
    bool strict = false;
};

// CLI11's "A excludes B" in words that say why: the design file is the
// positional option "file".
std::string together(std::string excludes) {
    const std::string word = " excludes ";
    const std::size_t at = excludes.find(word);
    if (at == std::string::npos) return excludes;
    const auto named = [](std::string name) { return name == "file" ? std::string("a design file") : name; };
    const std::string a = named(excludes.substr(0, at)), b = named(excludes.substr(at + word.size()));
    std::string text = a + " and " + b + " cannot be given together";
    if (a.ends_with("-leaf") || b.ends_with("-leaf"))
        text +=
            ": --from-leaf and --to-leaf print a conversion and stop; --from-leaf reads a leaf.in and no design "
            "file, and neither takes the options of a run of the designs";
    return text;
}

// A bar on standard error while the points are carried out, when a person
// is watching it.
class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    ~ProgressBar() {
        if (drawn_) std::cerr << "\r\033[K" << std::flush;
    }
    void operator()(std::size_t done, std::size_t total) {
        if (!shown_ || total == 0) return;
        const std::size_t filled = 40 * done / total;
        if (drawn_ && filled == last_ && done != total) return;
        last_ = filled;
        drawn_ = true;
        std::cerr << "\r[" << std::string(filled, '=') << std::string(40 - filled, ' ') << "] " << done << "/" << total
                  << " points" << std::flush;
    }
    // Takes the bar away while the table goes out on the same terminal; the
    // next call draws it again.
    void clear() {
        if (drawn_) std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    std::size_t last_ = 0;
};

// The file of a design's build sheet: the design's `sheet`, in `folder`
// when one is given; else its name made a file name, in `folder`.
std::string sheet_file(const qd::Design& d, const std::string& folder) {
    std::string name = d.workshop.sheet;
    if (name.empty()) {
        for (const char c : d.name)
            name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
        name += ".svg";
    }
    return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
}

// The optimiser's progress on standard error: one line rewritten on a
// terminal, else a line every few seconds.
class OptimizerProgress {
public:
    explicit OptimizerProgress(bool terminal) : terminal_(terminal) {}
    ~OptimizerProgress() {
        if (drawn_) std::cerr << "\r\033[K" << std::flush;
    }
    void operator()(const qd::Design& d, const quelvint::workshop::OptimizeProgress& p) {
        const std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (!terminal_ && started_ && now - last_ < std::chrono::seconds(5)) return;
        if (terminal_ && started_ && now - last_ < std::chrono::milliseconds(100)) return;
        started_ = true;
        last_ = now;
        char best[64];
        if (std::isnan(p.best_objective))
            std::snprintf(best, sizeof best, "none meets every constraint yet");
        else
            std::snprintf(best, sizeof best, "best objective %.6g", p.best_objective);
        char line[512];
        std::snprintf(line, sizeof line,
                      "quelvint-design: optimising '%s': %d candidates, %lld evaluations, %s, %.1f s",
                      quelvint::files::printable(d.name).c_str(), p.candidates, p.evaluations, best, p.seconds);
        if (terminal_) {
            std::cerr << "\r\033[K" << line << std::flush;
            drawn_ = true;
        } else {
            std::cerr << line << "\n" << std::flush;
        }
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        if (drawn_) std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
    }

private:
    bool terminal_;
    bool drawn_ = false, started_ = false;
    std::chrono::steady_clock::time_point last_;
    std::mutex mutex_;
};

// An output file of the run, created before anything is computed so that a
// name that cannot be used is known at once.
struct Output {
    std::unique_ptr<quelvint::files::AtomicFile> file;
    bool wanted() const { return file != nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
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
    // A message on standard error, one line whatever the file's names hold: a
    // control character in a name is shown, not obeyed by the terminal.
    const auto say = [&](const std::string& text) { program.say(quelvint::files::printable(text)); };
    Options opt;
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
        return quelvint::files::printable(dynamic_cast<const CLI::ExcludesError*>(&e) ? together(e.what()) : e.what());
    });
    if (const auto status = program.parse(argc, argv)) return *status;
    // The console, which says why a write to it failed (a full disk, a
    // closed pipe).
    quelvint::files::FdStream console(1);
    // The end of what went to standard output: exit_done, or exit_failed
    // with the reason it is incomplete.
    const auto finish_console = [&](const char* what) {
        console.flush();
        if (console) return exit_done;
        say(std::string(what) + " on standard output is incomplete: " + quelvint::files::reason(console.error()));
        return exit_failed;
    };

    if (!opt.from_leaf.empty()) {
        std::ifstream in;
        if (std::ostringstream why;
            !quelvint::legacy::open_leaf_in(in, opt.from_leaf.c_str(), program.name().c_str(), why)) {
            std::cerr << quelvint::files::printable(why.str(), true);
            return exit_failed;
        }
        try {
            const qd::Conversion designs = qd::design_file_from_leaf(in, opt.from_leaf);
            for (const std::string& w : designs.warnings) say(w);
            console << designs.text;
        } catch (const qd::InputError& e) {
            say(e.what());
            return exit_refused;
        }
        return finish_console("the design file");
    }
    if (opt.file.empty()) return program.refuse("a design file is needed");

    qd::DesignFile designs;
    try {
        designs = qd::read_design_file(opt.file);
    } catch (const qd::InputError& e) {
        say(e.what());
        return exit_refused;
    }

    if (opt.to_leaf) {
        qd::LeafLines lines;
        try {
            lines = qd::leaf_from_design_file(designs, opt.file);
        } catch (const qd::InputError& e) {
            say(e.what());
            return exit_refused;
        }
        for (const std::string& w : lines.warnings) say(w);
        console << lines.text;
        return finish_console("the leaf.in");
    }

    bool any_sweep = false;
    for (const auto& d : designs.designs) any_sweep = any_sweep || !d.sweep.empty();
    std::string svg = opt.no_svg ? std::string() : opt.svg;
    if (svg.empty() && any_sweep && !opt.no_svg) svg = std::filesystem::path(opt.file).stem().string() + ".svg";
    if (!opt.svg.empty() && !any_sweep) {
        say(opt.file + " has no sweep: no chart is written");
        svg.clear();
    }

    // Refused before any work or any output: a run that cannot fit.
    if (const std::string why = qd::run_too_large(designs, qd::memory_for_run(), !svg.empty()); !why.empty()) {
        say(opt.file + ": " + why);
        return exit_refused;
    }

    // The build sheets: each a file of its own, named before the work.
    if (!opt.sheet.empty() && !std::filesystem::is_directory(opt.sheet)) {
        say("--sheet " + opt.sheet + ": not a folder: give the folder the build sheets are written into");
        return exit_refused;
    }
    std::map<std::size_t, std::string> sheets;  // design index, file
    for (std::size_t i = 0; i < designs.designs.size(); ++i) {
        qd::Design& d = designs.designs[i];
        if (d.task != qd::Task::build_sheet) continue;
        if (d.workshop.sheet.empty() && opt.sheet.empty()) {
            say(opt.file + ":" + std::to_string(d.line) + ": design '" + d.name +
                "' (task build_sheet) has no file for its sheet: give sheet = \"FILE.svg\" in the design, or "
                "--sheet DIR");
            return exit_refused;
        }
        d.workshop.sheet = sheet_file(d, opt.sheet);
        sheets[i] = d.workshop.sheet;
    }

    // No output may be the design file, nor two outputs one file; a folder
    // cannot be an output.
    {
        std::vector<quelvint::files::RunFile> outputs;
        if (!opt.json.empty()) outputs.push_back({"--json", opt.json, true});
        if (!opt.csv.empty()) outputs.push_back({"--csv", opt.csv, true});
        if (!svg.empty()) outputs.push_back({opt.svg.empty() ? "the chart" : "--svg", svg, !opt.svg.empty()});
        if (!opt.found.empty()) outputs.push_back({"--found", opt.found, true});
        for (const auto& [i, name] : sheets) {
            const qd::WorkshopSettings& w = designs.designs[i].workshop;
            outputs.push_back({"the build sheet of design '" + designs.designs[i].name + "'", name, true,
                               w.sheet_line == 0 ? std::string()
                                                 : opt.file + ":" + std::to_string(w.sheet_line) + ":" +
                                                       std::to_string(w.sheet_column)});
        }
        if (const std::string clash = quelvint::files::output_clash({{"the design file", opt.file, true}}, outputs);
            !clash.empty()) {
            // The names are understood, only not as a run's files: no usage.
            say(clash);
            return exit_refused;
        }
    }

    // Every output is created before the work starts.
    Output json, csv, chart, found;
    for (auto [out, name] : {std::pair{&json, &opt.json}, {&csv, &opt.csv}, {&chart, &svg}, {&found, &opt.found}}) {
        if (name->empty()) continue;
        out->file = std::make_unique<quelvint::files::AtomicFile>(*name);
        if (!out->file->created().ok()) {
            say(quelvint::files::describe(out->file->created(), *name));
            return exit_failed;
        }
    }
    std::map<std::size_t, Output> sheet_outputs;
    for (const auto& [i, name] : sheets) {
        Output& out = sheet_outputs[i];
        out.file = std::make_unique<quelvint::files::AtomicFile>(name);
        if (!out.file->created().ok()) {
            say(quelvint::files::describe(out.file->created(), name));
            return exit_failed;
        }
    }
    std::map<std::size_t, bool> sheet_written;  // the sheets whose design gave one

    // Every record is written out as it comes and none is kept: the table's
    // columns, the CSV's and the charts' frames are known from the file
    // before the first point, the charts keep two figures of each point they
    // draw, the warnings their counts and extremes.
    const qd::ResultsTable table(designs);
    std::string pending = table.header();  // the console's text not yet written
    // What follows the rows (sensitivities, travels): in memory while it is
    // short, then in a file of its own until the rows are out.
    std::string after;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> after_file(nullptr, &std::fclose);
    constexpr std::size_t console_chunk = std::size_t{1} << 16;
    std::vector<std::string> csv_columns;
    if (csv.wanted()) {
        csv_columns = qd::record_columns(designs);
        csv.file->stream() << (qr::csv_header(csv_columns) + "\n");
    }
    std::vector<qd::SweepChart> charts;
    std::vector<qd::SweepChart*> chart_of(designs.designs.size(), nullptr);
    if (chart.wanted()) {
        for (const auto& d : designs.designs)
            if (!d.sweep.empty()) charts.push_back({&d, {}, true});
        for (std::size_t i = 0, c = 0; i < designs.designs.size(); ++i)
            if (!designs.designs[i].sweep.empty()) chart_of[i] = &charts[c++];
    }
    std::size_t design = 0, left = 0, records = 0, found_bytes = 0, console_bytes = pending.size();
    if (found.wanted()) {
        const std::string start = qd::found_file_start();
        found.file->stream() << start;
        found_bytes += start.size();
    }
    qd::ResultWarnings warnings;
    bool all_settled = true;
    bool workshop_refused = false;  // a workshop requirement that could not be met
    {
        ProgressBar bar(isatty(2) != 0);
        OptimizerProgress optimizing(isatty(2) != 0);
        qd::TaskHooks hooks;
        hooks.optimizing = [&](const qd::Design& d, const quelvint::workshop::OptimizeProgress& p) {
            optimizing(d, p);
        };
        const auto to_console = [&] {
            bar.clear();
            optimizing.clear();
            console << pending;
            console.flush();
            pending.clear();
        };
        const auto take = [&](const qr::DesignRecord& r) {
            while (left == 0) left = qd::point_count(designs.designs[design++]);
            --left;
            ++records;
            const std::string row = table.row(r);
            pending += row;
            console_bytes += row.size();
            if (pending.size() >= console_chunk) to_console();
            if (std::string more = qd::ResultsTable::more(r); !more.empty()) {
                console_bytes += more.size();
                after += more;
                if (after.size() >= console_chunk && (after_file || (after_file.reset(std::tmpfile()), after_file))) {
                    std::fwrite(after.data(), 1, after.size(), after_file.get());
                    after.clear();
                }
            }
            warnings.add(r);
            if (json.wanted()) json.file->stream() << (qr::json_line(qr::design_record(r)) + "\n");
            if (csv.wanted()) csv.file->stream() << (qr::csv_row(qr::design_record(r), csv_columns) + "\n");
            if (qd::SweepChart* c = chart_of[design - 1]; c && qd::chart_shows(*c->design, r.point))
                c->points.emplace_back(&r);
            if (found.wanted()) {
                const std::string text = qd::found_design(r);
                found.file->stream() << text;
                found_bytes += text.size();
            }
            const std::string status = qd::status_text(r);
            all_settled = all_settled && (status == "ok" || status == "overstrained");
            if (qd::workshop_task(designs.designs[design - 1].task) && !r.error.empty()) workshop_refused = true;
            if (r.workshop && r.workshop->sheet)
                if (const auto out = sheet_outputs.find(design - 1); out != sheet_outputs.end()) {
                    out->second.file->stream() << r.workshop->sheet->svg;
                    sheet_written[design - 1] = true;
                }
        };
        try {
            qd::carry_out_each(
                designs, opt.jobs, take, [&](std::size_t done, std::size_t total) { bar(done, total); }, hooks);
        } catch (const std::exception& e) {
            // Each task's own failures are in its record; this is the machine's
            // (memory, threads): the outputs are not put in place.
            std::cerr << "\n";
            say(std::string("the designs could not be carried out: ") + e.what());
            return exit_failed;
        }
    }
    console << pending;
    pending.clear();
    // The sensitivities and travels that waited in their file, or why the
    // table lacks them (a full disk).
    bool table_whole = true;
    if (std::FILE* f = after_file.get()) {
        errno = 0;
        table_whole =
            std::fwrite(after.data(), 1, after.size(), f) == after.size() && std::fflush(f) == 0 && !std::ferror(f);
        after.clear();
        if (table_whole) {
            std::rewind(f);
            char buf[1 << 16];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                console.write(buf, static_cast<std::streamsize>(n));
            table_whole = !std::ferror(f);
        }
        if (!table_whole)
            say(std::string("the table on standard output lacks sensitivities and travels: their temporary file "
                            "failed: ") +
                quelvint::files::reason(errno != 0 ? errno : EIO));
    }
    console << after;
    // A table larger than the console's buffer is out before the warnings,
    // a shorter one follows them, as when the table went out in one piece.
    if (console_bytes >= console_chunk) console.flush();
    for (const std::string& w : warnings.finish()) say(w);

    if (chart.wanted()) qd::write_sweep_charts_svg(charts, chart.file->stream());
    // Written whole all the same: it is the run's result.
    if (found.wanted() && found_bytes > qd::max_file_bytes)
        say(opt.found + " holds " + std::to_string(records) + " designs, more than the " +
            std::to_string(qd::max_file_bytes >> 20) +
            " MiB a design file may be: quelvint-design will not read it whole; sweep fewer points to carry "
            "them on");

    int status = exit_done;
    for (Output* out : {&json, &csv, &chart, &found}) {
        if (!out->wanted()) continue;
        if (const quelvint::files::FileOutcome o = out->file->commit(); !o.ok()) {
            say(quelvint::files::describe(o, out->file->target()));
            status = exit_failed;
        }
    }
    if (chart.wanted() && status == exit_done) say("the chart of the sweep is in " + svg);
    // A sheet is put in place only when its design gave one.
    for (auto& [i, out] : sheet_outputs) {
        if (!sheet_written[i]) continue;
        if (const quelvint::files::FileOutcome o = out.file->commit(); !o.ok()) {
            say(quelvint::files::describe(o, out.file->target()));
            status = exit_failed;
        } else {
            say("the build sheet of design '" + designs.designs[i].name + "' is in " + out.file->target());
        }
    }
    if (finish_console("the table") != exit_done || !table_whole) status = exit_failed;
    if (opt.strict && status == exit_done && !all_settled) status = exit_refused;
    // A workshop requirement that cannot be met is the input refused, with
    // or without --strict: its message names the requirement and how far
    // it is missed.
    if (status == exit_done && workshop_refused) status = exit_refused;
    return status;
}
