// The records of a run's processed lines: one JSON object per line of
// leaf.in (where it stands, the values read, the final geometry, the
// figures, the search and the bending-line calls, as the report shows
// them), the files --json and --csv write them to, and the warnings the run
// gives beside the report.  The records' own rules (numbers, CSV) are
// records/records.hpp.
#pragma once

#include "driver/run.hpp"
#include "files/atomic_file.hpp"
#include "records/records.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quelvint::legacy {

records::Json line_record(const LineReport& line);

// The columns of every line record (a record with a search, which has them
// all).
const std::vector<std::string>& line_columns();

// The warnings of a processed line of leaf.in, each beginning with
// "leaf.in line N: ".
std::vector<std::string> line_warnings(const LineReport& line);

// A failed line, as --strict counts it: its final solve gave up.
inline bool line_failed(const LineReport& line) { return !line.evaluation.converged(); }

// The --json and --csv files of a run, written as the lines come and put in
// place at the end.
class LineFiles {
public:
    // Empty names: no such file.
    LineFiles(const std::string& json, const std::string& csv);

    // Why a file could not be created (empty when both are ready).
    std::string create_error() const;

    void add(const LineReport& line);

    // Puts both files in place; what failed, one message each.
    std::vector<std::string> commit();

private:
    std::unique_ptr<files::AtomicFile> json_, csv_;
};

}  // namespace quelvint::legacy
