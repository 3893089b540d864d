#include "design/tool.hpp"

#include "design/design_file.hpp"
#include "design/leaf_files.hpp"
#include "design/progress.hpp"
#include "design/run_files.hpp"
#include "design/run_output.hpp"
#include "design/run_size.hpp"
#include "design/tasks.hpp"
#include "driver/leaf_in.hpp"
#include "files/errors.hpp"
#include "files/printable.hpp"

#include <unistd.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace quelvint::designs {

std::string excludes_wording(std::string excludes) {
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

Ending finish_console(files::FdStream& console, const std::string& what, const Say& say) {
    console.flush();
    if (console) return Ending::done;
    say(what + " on standard output is incomplete: " + files::reason(console.error()));
    return Ending::failed;
}

Ending print_design_file_of_leaf(const ToolOptions& options, const std::string& program, files::FdStream& console,
                                 const Say& say) {
    std::ifstream in;
    if (std::ostringstream why; !legacy::open_leaf_in(in, options.from_leaf.c_str(), program.c_str(), why)) {
        std::cerr << files::printable(why.str(), true);
        return Ending::failed;
    }
    try {
        const Conversion designs = design_file_from_leaf(in, options.from_leaf);
        for (const std::string& w : designs.warnings) say(w);
        console << designs.text;
    } catch (const InputError& e) {
        say(e.what());
        return Ending::refused;
    }
    return finish_console(console, "the design file", say);
}

namespace {

// The design file, or nothing when it is refused (said).
std::optional<DesignFile> read_designs(const std::string& file, const Say& say) {
    try {
        return read_design_file(file);
    } catch (const InputError& e) {
        say(e.what());
        return std::nullopt;
    }
}

}  // namespace

Ending print_leaf_of_design_file(const ToolOptions& options, files::FdStream& console, const Say& say) {
    const std::optional<DesignFile> designs = read_designs(options.file, say);
    if (!designs) return Ending::refused;
    LeafLines lines;
    try {
        lines = leaf_from_design_file(*designs, options.file);
    } catch (const InputError& e) {
        say(e.what());
        return Ending::refused;
    }
    for (const std::string& w : lines.warnings) say(w);
    console << lines.text;
    return finish_console(console, "the leaf.in", say);
}

Ending run_design_file(const ToolOptions& options, files::FdStream& console, const Say& say) {
    std::optional<DesignFile> read = read_designs(options.file, say);
    if (!read) return Ending::refused;
    DesignFile& designs = *read;

    // Refused before any work or any output: a run that cannot fit, files
    // that cannot be named or whose names clash.
    const std::string chart = chart_file(designs, options, say);
    if (const std::string why = run_too_large(designs, memory_for_run(), !chart.empty()); !why.empty()) {
        say(options.file + ": " + why);
        return Ending::refused;
    }
    if (const std::string why = name_build_sheets(designs, options); !why.empty()) {
        say(why);
        return Ending::refused;
    }
    if (const std::string clash = run_files_clash(designs, options, chart); !clash.empty()) {
        // The names are understood, only not as a run's files: no usage.
        say(clash);
        return Ending::refused;
    }

    // Every output is created before the work starts.
    RunFiles files;
    if (const Ending created = files.create(designs, options, chart, say); created != Ending::done) return created;

    RunOutput output(designs, files, console);
    {
        ProgressBar bar(isatty(2) != 0);
        OptimizerProgress optimizing(isatty(2) != 0);
        const std::function<void()> clear_progress = [&] {
            bar.clear();
            optimizing.clear();
        };
        TaskHooks hooks;
        hooks.optimizing = [&](const Design& d, const workshop::OptimizeProgress& p) { optimizing(d, p); };
        hooks.yielding = [&](const Design& d, const workshop::YieldProgress& p) { optimizing(d, p); };
        try {
            carry_out_each(
                designs, options.jobs, [&](const records::DesignRecord& r) { output.take(r, clear_progress); },
                [&](std::size_t done, std::size_t total) { bar(done, total); }, hooks);
        } catch (const std::exception& e) {
            // Each task's own failures are in its record; this is the
            // machine's (memory, threads): the outputs are not put in place.
            std::cerr << "\n";
            say(std::string("the designs could not be carried out: ") + e.what());
            return Ending::failed;
        }
    }
    const bool table_whole = output.finish(options, say);

    Ending ending = files.commit(designs, say);
    if (finish_console(console, "the table", say) != Ending::done || !table_whole) ending = Ending::failed;
    if (options.strict && ending == Ending::done && !output.all_settled()) ending = Ending::refused;
    // A workshop requirement that cannot be met is the input refused, with
    // or without --strict: its message names the requirement and how far it
    // is missed.
    if (ending == Ending::done && output.workshop_refused()) ending = Ending::refused;
    return ending;
}

}  // namespace quelvint::designs
