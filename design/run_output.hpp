// Where each record of a run goes as it comes, none kept: its row of the
// table (the console's text written in chunks), its sensitivities and
// travel after the rows, its warnings, its JSON and CSV records, its point
// of the chart, its design found and its build sheet.  The table's columns,
// the CSV's and the charts' frames are known from the file before the first
// point; the charts keep two figures of each point they draw, the warnings
// their counts and extremes.
#pragma once

#include "design/chart.hpp"
#include "design/design_file.hpp"
#include "design/design_records.hpp"
#include "design/run_files.hpp"
#include "design/table.hpp"
#include "design/tool.hpp"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quelvint::designs {

class RunOutput {
public:
    // The heads of the table and of the CSV, the charts' frames and the
    // start of the designs found.
    RunOutput(const DesignFile& designs, RunFiles& files, files::FdStream& console);

    // A record, in the order of the file.  `before_console` is called before
    // a chunk of the table goes out on the console (to take a progress line
    // away).
    void take(const records::DesignRecord& r, const std::function<void()>& before_console = {});

    // After the last record: the rest of the table, what follows the rows,
    // the warnings, the chart, and the designs found said when they are more
    // than a design file may hold.  False when the table lacks what
    // followed its rows (said).
    bool finish(const ToolOptions& options, const Say& say);

    // Every point settled (its status ok or overstrained).
    bool all_settled() const { return all_settled_; }
    // A workshop requirement that could not be met.
    bool workshop_refused() const { return workshop_refused_; }

private:
    void to_console(const std::function<void()>& before_console);

    static constexpr std::size_t console_chunk = std::size_t{1} << 16;
    const DesignFile& designs_;
    RunFiles& files_;
    files::FdStream& console_;
    const ResultsTable table_;
    std::string pending_;  // the console's text not yet written
    // What follows the rows (sensitivities, travels): in memory while it is
    // short, then in a file of its own until the rows are out.
    std::string after_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> after_file_{nullptr, &std::fclose};
    std::vector<std::string> csv_columns_;
    std::vector<SweepChart> charts_;
    std::vector<SweepChart*> chart_of_;
    std::size_t design_ = 0, left_ = 0, records_ = 0, found_bytes_ = 0, console_bytes_ = 0;
    ResultWarnings warnings_;
    bool all_settled_ = true;
    bool workshop_refused_ = false;
};

}  // namespace quelvint::designs
