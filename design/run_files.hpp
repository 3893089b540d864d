// The files a run of the designs writes besides the console: the records
// (--json, --csv), the chart of the sweeps, the suspensions found (--found)
// and the build sheets.  Each is named and checked before the work, created
// before it (a name that cannot be used is known at once), and put in place
// only complete.
#pragma once

#include "design/design_file.hpp"
#include "design/tool.hpp"
#include "files/atomic_file.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace quelvint::designs {

// The chart's file: --svg, or the design file's name with .svg when a design
// sweeps; none with --no-svg, nor without a sweep (said when --svg was given).
std::string chart_file(const DesignFile& designs, const ToolOptions& options, const Say& say);

// The file of a design's build sheet: the design's `sheet`, in `folder`
// when one is given; else its name made a file name, in `folder`.
std::string sheet_file(const Design& d, const std::string& folder);

// Names the build sheet of every design of task build_sheet (its
// workshop.sheet becomes the file), or says why the run is refused: a
// --sheet that is not a folder, a design with no file for its sheet.
// Empty when every sheet has its file.
std::string name_build_sheets(DesignFile& designs, const ToolOptions& options);

// What is wrong with the run's names, or empty: an output that is the design
// file, two outputs that are one file, an output that is a folder.
std::string run_files_clash(const DesignFile& designs, const ToolOptions& options, const std::string& chart);

struct RunFiles {
    std::unique_ptr<files::AtomicFile> json, csv, chart, found;
    std::map<std::size_t, std::unique_ptr<files::AtomicFile>> sheets;  // by the design's index
    std::map<std::size_t, bool> sheet_written;                         // the sheets whose design gave one

    // Creates every file named (the chart's under `chart`, the sheets under
    // their designs' workshop.sheet); the first that cannot be created is
    // said, and the run fails before any work.
    Ending create(const DesignFile& designs, const ToolOptions& options, const std::string& chart, const Say& say);

    // Puts the files in place, each failure said; the chart and each build
    // sheet said where they are.  A build sheet only when its design gave one.
    Ending commit(const DesignFile& designs, const Say& say);
};

}  // namespace quelvint::designs
