// The records files of a legacy run (--json, --csv): created before the run
// touches leaf.out, filled line by line from the run's observer, and put in
// place whole when the run has got through leaf.in.
#pragma once

#include "driver/run.hpp"
#include "files/atomic_file.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quelvint::records {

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

}  // namespace quelvint::records
