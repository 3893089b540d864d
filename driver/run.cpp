#include "driver/run.hpp"

#include "batch/pipeline.hpp"
#include "driver/input.hpp"
#include "driver/report.hpp"
#include "driver/spring_checks.hpp"
#include "format/printer.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace quelvint::legacy {
namespace {

// What to mend, on the diagnostic stream: the console keeps its fixed texts.
void explain(std::ostream& diag, std::string_view program, const LineRead& r, const LeafLine& in,
             const LineReader& reader, std::size_t processed) {
    const std::size_t n = reader.number();
    if (r.status == ReadStatus::too_long) {
        diag << program << ": leaf.in line " << n << " is too long: more than " << reader.limit()
             << " bytes without a line end, where one suspension takes 77 columns\n";
        return;
    }
    if (r.status == ReadStatus::end_of_file) {
        if (reader.failed())
            diag << program << ": leaf.in could not be read after line " << n << "\n";
        else if (processed > 0)
            diag << program << ": leaf.in ends after line " << n << " without a closing line with 0 in column 1\n";
        return;
    }
    if (r.status == ReadStatus::error) {
        const auto& d = r.detail;
        // A line whose column 1 reads 0 is a stop whatever follows it.
        if (d.field > 0 && in.iopt == 0) return;
        diag << program << ": leaf.in line " << n << ", ";
        if (d.width == 1)
            diag << "column " << d.column;
        else
            diag << "columns " << d.column << "-" << (d.column + d.width - 1);
        diag << " (" << field_name(d.field) << "): " << fieldio::quoted(d.raw) << " is not a number\n";
        return;
    }
    if (in.iopt > 4)
        diag << program << ": leaf.in line " << n << ", column 1 (iopt): option " << in.iopt
             << " is out of range (0 to 4)\n";
}

// The search budget when lines are analysed at once.
//
// The run's budget of search passes is shared by its search lines in input
// order: each search starts with what the searches before it left.  A search
// given budget B makes min(P, max(B, 1)) passes, where P is the count it
// would make without a limit (until its stop test holds or it cannot take a
// step), and what it finds depends on B only through that count; only
// budget_left = B - passes tells the budgets apart.  So a worker need not
// wait for the true budget of its line:
//   - It searches with the budget the line would have if every line not yet
//     reported left the budget untouched: the budget after the last line
//     reported (never below 0).
//   - The consumer reports the lines in order and so knows the true budget T
//     of each, which is at most the worker's B, since budgets only fall.  A
//     search that made no more than max(T, 1) passes made exactly the passes
//     a search with T makes: only budget_left is set to T - passes.  One that
//     made more is searched again with T on the consumer (counted in
//     RunResult::reanalysed).  That search makes max(T, 1) passes and
//     leaves T - max(T, 1) <= 0, so the consumer tells the workers the budget
//     is spent before it searches again.
//   - Once the budget is spent, every later search line is analysed with
//     budget 0 from the start: one pass, which every budget of 1 or less makes
//     as well, so such a line is never searched again.

bool is_search(int iopt) { return iopt == 2 || iopt == 3; }
Shape shape_of(int iopt) { return iopt == 3 ? Shape::circular_arc : Shape::given; }

// The search's result as the report shows it: the final geometry and its
// evaluation.
void settle(LineReport& line) {
    line.final = line.search->end;
    line.evaluation = line.search->final;
    line.blf_line = line.search->blf_calls;
}

// A search made with `searched_with` passes allowed is the search with the
// true budget `budget` when it made at most max(budget, 1) passes.
bool search_holds(const SearchResult& search, int searched_with, int budget) {
    const auto passes = static_cast<int>(search.passes.size());
    return searched_with >= budget && passes <= std::max(budget, 1);
}

// Lays texts out into a string instead of the two outputs.
class TextSink {
public:
    TextSink() : out_(text_, none_) {}
    fieldio::Printer& printer() { return out_; }
    std::string take() { return std::move(text_).str(); }

private:
    std::ostringstream text_;
    std::ostream none_{nullptr};  // the printer's second output: dropped
    fieldio::Printer out_;
};

void write_both(std::ostream& console, std::ostream& leaf_out, const std::string& text) {
    console.write(text.data(), static_cast<std::streamsize>(text.size()));
    leaf_out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// One processed line on its way through the run.
struct LineJob {
    LineReport line;           // as read; the worker adds the analysis, the consumer the BLF total
    std::string head;          // its texts from "Option in effect" to the spring line
    std::string warnings;      // for the diagnostic stream, after the head
    std::string search_text;   // " Iterative search:" and its passes
    int searched_with = 0;     // the budget the worker gave the search
    std::exception_ptr fault;  // what the analysis threw: reported after the head
};

// How reading ended, as the producer found it.
struct RunEnd {
    Verdict verdict = Verdict::stop;
    std::string hint;  // for the diagnostic stream
    bool input_failed = false;
};

}  // namespace

RunResult run(std::istream& leaf_in, std::ostream& console, std::ostream& leaf_out, std::ostream& diag,
              const LineObserver& after_line) {
    return run(leaf_in, console, leaf_out, diag, RunOptions{}, after_line);
}

RunResult run(std::istream& leaf_in, std::ostream& console, std::ostream& leaf_out, std::ostream& diag,
              const RunOptions& options, const LineObserver& after_line) {
    fieldio::Printer out(console, leaf_out);
    write_introduction(out);

    RunResult result;
    // What lives for the whole run: the search budget and the running total
    // of bending-line calls.  Everything else starts afresh for each line.
    int nsrch = search_budget;
    long long blf_total = 0;
    // The budget after the last line reported, for the workers' searches.
    std::atomic<int> budget_hint{search_budget};

    // Producer: reads and checks the lines in order and decides the stop.
    LineReader reader(leaf_in);
    LeafLine in{0, {}};  // a line whose option cannot be read stops
    std::size_t read_lines = 0;
    RunEnd end;
    const auto produce = [&](LineJob& job) {
        const LineRead r = read_line(reader, in);
        const Verdict verdict = check_line(r, in);
        if (verdict != Verdict::process) {
            std::ostringstream hint;
            explain(hint, options.program, r, in, reader, read_lines);
            end = {verdict, std::move(hint).str(), reader.failed()};
            return false;
        }
        ++read_lines;
        job.line.index = read_lines;
        job.line.line_number = reader.number();
        job.line.iopt = in.iopt;
        job.line.read = in.s;
        if (!non_positive_dimensions(in.s).empty()) {
            std::ostringstream warnings;
            warn_non_positive(warnings, options.program, in.s, reader.number());
            job.warnings = std::move(warnings).str();
        }
        return true;
    };

    // Workers: the texts of the line that stand alone, and its analysis.
    const auto work = [&](LineJob& job) {
        LineReport& line = job.line;
        TextSink head;
        write_line_head(head.printer(), line.iopt, line.read);
        job.head = head.take();
        try {
            if (is_search(line.iopt)) {
                job.searched_with = std::max(budget_hint.load(std::memory_order_relaxed), 0);
                line.search = astatic_search(line.read, job.searched_with, shape_of(line.iopt));
                TextSink text;
                write_search(text.printer(), *line.search);
                job.search_text = text.take();
            } else {
                line.final = line.read;
                line.evaluation = evaluate(line.read);
                line.blf_line = line.evaluation.blf_calls;
            }
        } catch (...) {
            job.fault = std::current_exception();
        }
    };

    // Consumer: the budget, the BLF total, the texts and the observer, in
    // the order of the lines.
    const auto consume = [&](LineJob& job) {
        LineReport& line = job.line;
        write_both(console, leaf_out, job.head);
        if (!job.warnings.empty()) {
            diag << job.warnings;
            result.input_fault = true;
        }
        if (job.fault) std::rethrow_exception(job.fault);
        if (line.search) {
            if (search_holds(*line.search, job.searched_with, nsrch)) {
                line.search->budget_left = nsrch - static_cast<int>(line.search->passes.size());
                write_both(console, leaf_out, job.search_text);
            } else {
                budget_hint.store(nsrch - std::max(nsrch, 1), std::memory_order_relaxed);
                line.search = astatic_search(line.read, nsrch, shape_of(line.iopt));
                ++result.reanalysed;
                write_search(out, *line.search);
            }
            nsrch = line.search->budget_left;
            budget_hint.store(nsrch, std::memory_order_relaxed);
            settle(line);
        }
        ++result.lines_processed;
        blf_total += line.blf_line;
        line.blf_total = blf_total;
        write_final(out, line);
        if (after_line) after_line(line);
    };

    batch::run_ordered<LineJob>({batch::workers_for(options.jobs), options.window}, produce, work, consume);

    if (!end.hint.empty()) diag << end.hint;
    result.input_failed = end.input_failed;
    result.input_error = end.verdict == Verdict::input_error;
    result.input_fault = result.input_fault || !end.hint.empty();
    result.blf_calls = blf_total;
    if (end.verdict == Verdict::stop)
        write_stop(out);
    else
        write_input_error(out);
    return result;
}

}  // namespace quelvint::legacy
