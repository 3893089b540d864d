#include "design/run_files.hpp"

#include "files/output_names.hpp"

#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

namespace quelvint::designs {

std::string chart_file(const DesignFile& designs, const ToolOptions& options, const Say& say) {
    bool any_sweep = false;
    for (const auto& d : designs.designs) any_sweep = any_sweep || !d.sweep.empty();
    std::string svg = options.no_svg ? std::string() : options.svg;
    if (svg.empty() && any_sweep && !options.no_svg) svg = std::filesystem::path(options.file).stem().string() + ".svg";
    if (!options.svg.empty() && !any_sweep) {
        say(options.file + " has no sweep: no chart is written");
        svg.clear();
    }
    return svg;
}

std::string sheet_file(const Design& d, const std::string& folder) {
    std::string name = d.workshop.sheet;
    if (name.empty()) {
        for (const char c : d.name)
            name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
        name += ".svg";
    }
    return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
}

std::string name_build_sheets(DesignFile& designs, const ToolOptions& options) {
    if (!options.sheet.empty() && !std::filesystem::is_directory(options.sheet))
        return "--sheet " + options.sheet + ": not a folder: give the folder the build sheets are written into";
    for (Design& d : designs.designs) {
        if (d.task != Task::build_sheet) continue;
        if (d.workshop.sheet.empty() && options.sheet.empty())
            return options.file + ":" + std::to_string(d.line) + ": design '" + d.name +
                   "' (task build_sheet) has no file for its sheet: give sheet = \"FILE.svg\" in the design, or "
                   "--sheet DIR";
        d.workshop.sheet = sheet_file(d, options.sheet);
    }
    return {};
}

std::string run_files_clash(const DesignFile& designs, const ToolOptions& options, const std::string& chart) {
    std::vector<files::RunFile> outputs;
    if (!options.json.empty()) outputs.push_back({"--json", options.json, true});
    if (!options.csv.empty()) outputs.push_back({"--csv", options.csv, true});
    if (!chart.empty()) outputs.push_back({options.svg.empty() ? "the chart" : "--svg", chart, !options.svg.empty()});
    if (!options.found.empty()) outputs.push_back({"--found", options.found, true});
    for (const Design& d : designs.designs)
        if (d.task == Task::build_sheet)
            outputs.push_back({"the build sheet of design '" + d.name + "'", d.workshop.sheet, true,
                               d.workshop.sheet_line == 0 ? std::string()
                                                          : options.file + ":" + std::to_string(d.workshop.sheet_line) +
                                                                ":" + std::to_string(d.workshop.sheet_column)});
    for (const Design& d : designs.designs)
        if (d.task == Task::yield && !d.workshop.histograms.empty())
            outputs.push_back({"the histograms of design '" + d.name + "'", d.workshop.histograms, true,
                               options.file + ":" + std::to_string(d.workshop.histograms_line) + ":" +
                                   std::to_string(d.workshop.histograms_column)});
    return files::output_clash({{"the design file", options.file, true}}, outputs);
}

Ending RunFiles::create(const DesignFile& designs, const ToolOptions& options, const std::string& chart_name,
                        const Say& say) {
    const auto open = [&](std::unique_ptr<files::AtomicFile>& file, const std::string& name) {
        file = std::make_unique<files::AtomicFile>(name);
        if (file->created().ok()) return true;
        say(files::describe(file->created(), name));
        return false;
    };
    for (auto [file, name] :
         {std::pair{&json, &options.json}, {&csv, &options.csv}, {&chart, &chart_name}, {&found, &options.found}})
        if (!name->empty() && !open(*file, *name)) return Ending::failed;
    for (std::size_t i = 0; i < designs.designs.size(); ++i)
        if (designs.designs[i].task == Task::build_sheet && !open(sheets[i], designs.designs[i].workshop.sheet))
            return Ending::failed;
    for (std::size_t i = 0; i < designs.designs.size(); ++i)
        if (designs.designs[i].task == Task::yield && !designs.designs[i].workshop.histograms.empty() &&
            !open(sheets[i], designs.designs[i].workshop.histograms))
            return Ending::failed;
    return Ending::done;
}

Ending RunFiles::commit(const DesignFile& designs, const Say& say) {
    Ending ending = Ending::done;
    const auto put = [&](files::AtomicFile& file) {
        if (const files::FileOutcome o = file.commit(); !o.ok()) {
            say(files::describe(o, file.target()));
            ending = Ending::failed;
            return false;
        }
        return true;
    };
    for (const auto* file : {&json, &csv, &chart, &found})
        if (*file) put(**file);
    if (chart && ending == Ending::done) say("the chart of the sweep is in " + chart->target());
    for (auto& [i, file] : sheets)
        if (sheet_written[i] && put(*file))
            say(std::string(designs.designs[i].task == Task::yield ? "the histograms" : "the build sheet") +
                " of design '" + designs.designs[i].name +
                (designs.designs[i].task == Task::yield ? "' are in " : "' is in ") + file->target());
    return ending;
}

}  // namespace quelvint::designs
