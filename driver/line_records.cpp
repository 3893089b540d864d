/*
 * Turns a finished LineReport into one JSON record and writes that record as a JSON line, a CSV
 * row or both. The CSV header and rows share line_columns(), which is itself derived from
 * line_record, so a key added there reaches both files. A LineFiles is constructed, asked for
 * create_error(), given the lines in order through add(), and ended with commit().
 */
#include "driver/line_records.hpp"

#include "records/warnings.hpp"
#include "serial/json.hpp"

namespace quelvint::legacy {

using records::Json;

Json line_record(const LineReport& line) {
    Json j = Json::object();
    j["line"] = line.line_number;
    j["index"] = line.index;
    j["iopt"] = line.iopt;
    serial::put_parameters(j, line.read, true);
    j["final"] = serial::to_json(line.final);
    serial::put_figures(j, line.evaluation, steel_alpha);
    // The key is kept as null for a line without a search, so a JSON record has the same top-level
    // keys for every option.
    j["search"] = line.search ? serial::search_json(*line.search) : Json(nullptr);
    j["blf_calls"] = line.blf_line;
    j["blf_total"] = line.blf_total;
    return j;
}

const std::vector<std::string>& line_columns() {
    static const std::vector<std::string> columns = [] {
        LineReport full;
        // An empty search is enough, since only the keys count. Left unset, "search" would be null
        // and the sample would lack the keys inside it.
        full.search = SearchResult{};
        return records::csv_columns(line_record(full));
    }();
    return columns;
}

std::vector<std::string> line_warnings(const LineReport& line) {
    records::WarningWords words;
    words.budget_words = "the run's budget of " + std::to_string(search_budget) + " passes";
    words.failed_figures = "the report shows zeros";
    std::vector<std::string> out = records::warnings(line.evaluation, line.search ? &*line.search : nullptr, words);
    for (std::string& w : out) w = "leaf.in line " + std::to_string(line.line_number) + ": " + w;
    return out;
}

LineFiles::LineFiles(const std::string& json, const std::string& csv) {
    if (!json.empty()) json_ = std::make_unique<files::AtomicFile>(json);
    if (!csv.empty()) {
        csv_ = std::make_unique<files::AtomicFile>(csv);
        // The header goes out at construction, so a run without processed lines still leaves a CSV
        // file with its column names.
        if (csv_->created().ok()) csv_->stream() << records::csv_header(line_columns()) << "\n";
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
    if (json_) json_->stream() << records::json_line(record) << "\n";
    if (csv_) csv_->stream() << records::csv_row(record, line_columns()) << "\n";
}

std::vector<std::string> LineFiles::commit() {
    std::vector<std::string> errors;
    // A failure of the JSON file does not keep the CSV file from being committed; each failure
    // adds its own message.
    for (auto* f : {json_.get(), csv_.get()})
        if (f)
            if (const files::FileOutcome o = f->commit(); !o.ok()) errors.push_back(files::describe(o, f->target()));
    return errors;
}

}  // namespace quelvint::legacy
