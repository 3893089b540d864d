// One run of the program: leaf.in in, the report out to the console and to
// leaf.out, from the introduction to the stop.
#pragma once

#include "quelvint/quelvint.hpp"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace quelvint::legacy {

struct RunResult {
    std::size_t lines_processed = 0;
    bool input_failed = false;  // leaf.in could not be read to its end
    bool input_error = false;   // the run ended with the input-error text
    // A fault of leaf.in was explained on the diagnostic stream: a line whose
    // spring cannot exist, or a first line whose option cannot be read, which
    // stops the run as a closing line does (the option as read is still 0).
    bool input_fault = false;
    long long blf_calls = 0;  // bending-line integrations of the whole run
    // Search lines whose search, begun on a worker before the run's search
    // budget was known there, had used more passes than that budget allowed
    // and was made again with the true budget (see run.cpp).  Always 0 with
    // one job.
    std::size_t reanalysed = 0;
};

// How the lines of a run are analysed.  The report is the same for every
// choice, byte for byte.
struct RunOptions {
    unsigned jobs = 1;          // lines analysed at once; 0: every hardware thread; 1: one after another
    std::size_t window = 2048;  // lines read ahead of the report at most (with more than one job)
    // The program reading leaf.in: each hint begins with its name.
    std::string_view program = "quelvint";
};

// What the run found for one processed line, as its report shows it.
struct LineReport {
    std::size_t index = 0;        // processed lines before it, plus one
    std::size_t line_number = 0;  // its line in leaf.in, from 1
    int iopt = 0;
    Suspension read;                     // the values as read
    Suspension final;                    // the geometry of the final evaluation
    std::optional<SearchResult> search;  // options 2 and 3
    Evaluation evaluation;               // the final evaluation
    long long blf_line = 0;              // bending-line integrations of this line
    long long blf_total = 0;             // of the run so far, as the report prints it
};

// Processes the lines of `leaf_in` until a stop.  Every report text goes to
// `console` and then to `leaf_out`; the stop and input-error texts go to the
// console alone.  Hints that point at a faulty line go to `diag`, each
// begun with the name of the program (RunOptions::program).  The
// streams' own states tell whether the writes succeeded.  `after_line`, when
// given, sees each processed line after its final report.
//
// With more than one job, `leaf_in` is read on a thread of the run's own
// and the lines are analysed on worker threads; the streams are written, and
// `after_line` is called, on the calling thread alone, in the order of the
// lines.  An exception (from `after_line`, or a failed allocation) leaves
// the run with exactly the texts written that the run one line after
// another would have written before it.
using LineObserver = std::function<void(const LineReport&)>;
RunResult run(std::istream& leaf_in, std::ostream& console, std::ostream& leaf_out, std::ostream& diag,
              const LineObserver& after_line = {});
RunResult run(std::istream& leaf_in, std::ostream& console, std::ostream& leaf_out, std::ostream& diag,
              const RunOptions& options, const LineObserver& after_line = {});

}  // namespace quelvint::legacy
