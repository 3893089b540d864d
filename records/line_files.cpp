/*
 * Sends each line report to up to two outputs, JSON Lines and CSV, where a null pointer stands for
 * a file not asked for. The constructor creates them, create_error() gives the first creation
 * failure, add() appends one record to each, and commit() finishes both.
 */
#include "records/line_files.hpp"

#include "records/records.hpp"

namespace quelvint::records {

LineFiles::LineFiles(const std::string& json, const std::string& csv) {
    if (!json.empty()) json_ = std::make_unique<files::AtomicFile>(json);
    if (!csv.empty()) {
        csv_ = std::make_unique<files::AtomicFile>(csv);
        if (csv_->created().ok()) csv_->stream() << csv_header(line_columns()) << "\n";
    }
}

std::string LineFiles::create_error() const {
    for (const auto* f : {json_.get(), csv_.get()})
        if (f && !f->created().ok()) return files::describe(f->created(), f->target());
    return {};
}

void LineFiles::add(const LineReport& line) {
    if (!json_ && !csv_) return;
    const Json record = line_record(line);
    if (json_) json_->stream() << json_line(record) << "\n";
    // The header was built from line_columns() too, so cells and headings line up.
    if (csv_) csv_->stream() << csv_row(record, line_columns()) << "\n";
}

std::vector<std::string> LineFiles::commit() {
    std::vector<std::string> errors;
    // One file's failure does not keep the other from being committed.
    for (auto* f : {json_.get(), csv_.get()})
        if (f)
            if (const files::FileOutcome o = f->commit(); !o.ok()) errors.push_back(files::describe(o, f->target()));
    return errors;
}

}  // namespace quelvint::records
