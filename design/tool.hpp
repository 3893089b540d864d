// quelvint-design's steps, in the order its main takes them: the options
// as the command line gives them, the two conversions (leaf.in to a design
// file and back), and the run of a design file's designs with its table,
// records, chart, designs found and build sheets.  The program adds the
// options to its command line and turns each step's ending into its exit
// status; everything else is here.
#pragma once

#include "files/fd_stream.hpp"

#include <functional>
#include <string>

namespace quelvint::designs {

// The options of quelvint-design.
struct ToolOptions {
    std::string file;       // the design file
    std::string json, csv;  // the records, JSON Lines and CSV
    std::string svg;        // the chart of the sweeps
    bool no_svg = false;    // no chart
    std::string found;      // the suspensions found, as a design file
    std::string sheet;      // the folder of the build sheets
    std::string from_leaf;  // print this leaf.in as a design file
    bool to_leaf = false;   // print the design file as leaf.in lines
    unsigned jobs = 0;      // points at once (0: every hardware thread)
    bool strict = false;    // a point not carried out or not settled refuses the run
};

// How a step ends: the work done; an input not read or an output not
// written; the command line or the input refused (nothing is then written).
enum class Ending { done, failed, refused };

// A message for standard error, one line, which the program begins with its
// name and shows with its control characters made visible.
using Say = std::function<void(const std::string&)>;

// CLI11's "A excludes B" in words that say why; the design file is the
// positional option "file".
std::string excludes_wording(std::string excludes);

// --from-leaf: the lines of the leaf.in as a design file on the console,
// what they cannot carry over said.  `program` begins the message of a
// leaf.in that cannot be opened.
Ending print_design_file_of_leaf(const ToolOptions& options, const std::string& program, files::FdStream& console,
                                 const Say& say);

// --to-leaf: the designs of the design file as leaf.in lines on the console.
Ending print_leaf_of_design_file(const ToolOptions& options, files::FdStream& console, const Say& say);

// The designs of the design file carried out: the table on the console and
// the files the options ask for, each named and created before the work and
// put in place only complete.  Refused (before any work or output) for a
// design file that cannot be read, a run that cannot fit in memory, files
// whose names clash; refused after the work when a workshop requirement
// cannot be met, or with --strict when a point was not settled.
Ending run_design_file(const ToolOptions& options, files::FdStream& console, const Say& say);

// The end of what went to the console: done, or failed with the reason
// `what` on standard output is incomplete.
Ending finish_console(files::FdStream& console, const std::string& what, const Say& say);

}  // namespace quelvint::designs
