// The console's account of a design file's results: one row per design or
// sweep point, then the sensitivities and travels asked for, and the
// warnings for standard error.
#pragma once

#include "design/design_file.hpp"
#include "design/design_records.hpp"

#include <string>
#include <vector>

namespace quelvint::designs {

// The row's status in one word or a few: ok, overstrained, the reason a
// search or design stopped, "solve failed at +0.02 rad", "error".
std::string status_text(const records::DesignRecord& r);

// Swept values as text, with as many figures as it takes (at least six) for
// each text to be within a tenth of the closest spacing of the values:
// neighbours of a fine sweep must neither read alike nor look unevenly
// spaced.
std::vector<std::string> swept_value_texts(const std::vector<double>& values);
// The same in two steps: the figures that values need, and one value's text.
int swept_value_digits(std::vector<double> values);
std::string swept_value_text(double v, int digits);

// The table written row by row: its columns and their widths are known
// before the first row, from the names and swept values its rows will have.
class ResultsTable {
public:
    // From the designs of a file: every design with points has rows, and
    // its axes' values are all its rows' swept values.
    explicit ResultsTable(const DesignFile& file);
    // From the rows' names and swept values themselves.
    explicit ResultsTable(
        const std::vector<std::pair<std::string, const std::vector<std::pair<std::string, double>>*>>& rows);

    std::string header() const;
    std::string row(const records::DesignRecord& r) const;
    // What follows the rows for a record whose answer is more than a row:
    // its sensitivities and its travel.
    static std::string more(const records::DesignRecord& r);

private:
    struct Column {
        std::string name, heading;
        int digits = 6;
        std::size_t width = 11;
    };
    void add_values(std::size_t column, std::vector<double> values);
    std::size_t name_width_ = 6;
    std::vector<Column> columns_;
};

// The table: design, the swept values, period (s), nlin1 (1/(s^2 cm)),
// strain margin, mass (kp), drift (um/K), status.
std::string results_table(const std::vector<records::DesignRecord>& rows);

// The warnings of the results, one line each, naming the design (and the
// point of a sweep): failed solves, searches that did not converge, designs
// strained past the limit, tasks that could not be carried out.
std::vector<std::string> result_warnings(const std::vector<records::DesignRecord>& rows);

// The same warnings gathered record by record, in the order of the rows:
// what a sweep's points are told by (counts and extremes) is all it keeps.
class ResultWarnings {
public:
    void add(const records::DesignRecord& r);
    // The warnings of every record added.
    std::vector<std::string> finish();

private:
    struct Tally {
        std::size_t points = 0, errors = 0, failed = 0, unsettled = 0, over = 0;
        double margin_lo = 0.0, margin_hi = 0.0;
        std::string first_error;
    };
    void close_sweep();
    std::vector<std::string> out_;
    bool in_sweep_ = false;
    std::string sweep_name_;
    std::size_t last_point_ = 0;
    Tally tally_;
};

}  // namespace quelvint::designs
