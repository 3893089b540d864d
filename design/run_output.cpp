#include "design/run_output.hpp"

#include "design/leaf_files.hpp"
#include "design/tasks.hpp"
#include "design/yield_task.hpp"
#include "files/errors.hpp"
#include "records/records.hpp"

#include <cerrno>

namespace quelvint::designs {

RunOutput::RunOutput(const DesignFile& designs, RunFiles& files, files::FdStream& console)
    : designs_(designs),
      files_(files),
      console_(console),
      table_(designs),
      pending_(table_.header()),
      chart_of_(designs.designs.size(), nullptr),
      console_bytes_(pending_.size()) {
    if (files_.csv) {
        csv_columns_ = record_columns(designs_);
        files_.csv->stream() << (records::csv_header(csv_columns_) + "\n");
    }
    if (files_.chart) {
        for (const auto& d : designs_.designs)
            if (!d.sweep.empty()) charts_.push_back({&d, {}, true});
        for (std::size_t i = 0, c = 0; i < designs_.designs.size(); ++i)
            if (!designs_.designs[i].sweep.empty()) chart_of_[i] = &charts_[c++];
    }
    if (files_.found) {
        const std::string start = found_file_start();
        files_.found->stream() << start;
        found_bytes_ += start.size();
    }
}

void RunOutput::to_console(const std::function<void()>& before_console) {
    if (before_console) before_console();
    console_ << pending_;
    console_.flush();
    pending_.clear();
}

void RunOutput::take(const records::DesignRecord& r, const std::function<void()>& before_console) {
    while (left_ == 0) left_ = point_count(designs_.designs[design_++]);
    --left_;
    ++records_;
    const std::size_t design = design_ - 1;

    // The table: the row, and what follows the rows.
    const std::string row = table_.row(r);
    pending_ += row;
    console_bytes_ += row.size();
    if (pending_.size() >= console_chunk) to_console(before_console);
    if (std::string more = ResultsTable::more(r); !more.empty()) {
        console_bytes_ += more.size();
        after_ += more;
        if (after_.size() >= console_chunk && (after_file_ || (after_file_.reset(std::tmpfile()), after_file_))) {
            std::fwrite(after_.data(), 1, after_.size(), after_file_.get());
            after_.clear();
        }
    }
    warnings_.add(r);

    // The records, the chart, the designs found.
    if (files_.json) files_.json->stream() << (records::json_line(records::design_record(r)) + "\n");
    if (files_.csv) files_.csv->stream() << (records::csv_row(records::design_record(r), csv_columns_) + "\n");
    if (SweepChart* c = chart_of_[design]; c && chart_shows(*c->design, r.point)) c->points.emplace_back(&r);
    if (files_.found) {
        const std::string text = found_design(r);
        files_.found->stream() << text;
        found_bytes_ += text.size();
    }

    // How the task ended, and its build sheet.
    const std::string status = status_text(r);
    all_settled_ = all_settled_ && (status == "ok" || status == "overstrained");
    if (workshop_task(designs_.designs[design].task) && !r.error.empty()) workshop_refused_ = true;
    if (r.workshop && r.workshop->sheet)
        if (const auto out = files_.sheets.find(design); out != files_.sheets.end()) {
            out->second->stream() << r.workshop->sheet->svg;
            files_.sheet_written[design] = true;
        }
    // The yield's histograms: of its first point (a sweep's others are in the records).
    if (r.workshop && r.workshop->yield_study && !files_.sheet_written[design])
        if (const auto out = files_.sheets.find(design); out != files_.sheets.end()) {
            out->second->stream() << yield_histograms_svg(*r.workshop->yield_study, designs_.designs[design].name);
            files_.sheet_written[design] = true;
        }
}

bool RunOutput::finish(const ToolOptions& options, const Say& say) {
    console_ << pending_;
    pending_.clear();
    // The sensitivities and travels that waited in their file, or why the
    // table lacks them (a full disk).
    bool table_whole = true;
    if (std::FILE* f = after_file_.get()) {
        errno = 0;
        table_whole =
            std::fwrite(after_.data(), 1, after_.size(), f) == after_.size() && std::fflush(f) == 0 && !std::ferror(f);
        after_.clear();
        if (table_whole) {
            std::rewind(f);
            char buf[1 << 16];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                console_.write(buf, static_cast<std::streamsize>(n));
            table_whole = !std::ferror(f);
        }
        if (!table_whole)
            say(std::string("the table on standard output lacks sensitivities and travels: their temporary file "
                            "failed: ") +
                files::reason(errno != 0 ? errno : EIO));
    }
    console_ << after_;
    // A table larger than the console's buffer is out before the warnings,
    // a shorter one follows them, as when the table went out in one piece.
    if (console_bytes_ >= console_chunk) console_.flush();
    for (const std::string& w : warnings_.finish()) say(w);

    if (files_.chart) write_sweep_charts_svg(charts_, files_.chart->stream());
    // Written whole all the same: it is the run's result.
    if (files_.found && found_bytes_ > max_file_bytes)
        say(options.found + " holds " + std::to_string(records_) + " designs, more than the " +
            std::to_string(max_file_bytes >> 20) +
            " MiB a design file may be: quelvint-design will not read it whole; sweep fewer points to carry "
            "them on");
    return table_whole;
}

}  // namespace quelvint::designs
