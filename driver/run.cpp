#include "driver/run.hpp"

#include "driver/input.hpp"
#include "driver/report.hpp"
#include "driver/physical.hpp"
#include "format/printer.hpp"

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace quelvint {
namespace {

// The raw characters of a field, quoted so that any byte shows legibly.
std::string quoted(std::string_view raw) {
    std::string s = "\"";
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c == '\t') {
            s += "\\t";
        } else if (c == '\r') {
            s += "\\r";
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

// What to mend, on the diagnostic stream: the console keeps its fixed texts.
void explain(std::ostream& diag, const LineRead& r, const LeafLine& in, const LineReader& reader,
             std::size_t processed) {
    const std::size_t n = reader.number();
    if (r.status == ReadStatus::too_long) {
        diag << "quelvint: leaf.in line " << n << " is too long: more than " << reader.limit()
             << " bytes without a line end, where one suspension takes 77 columns\n";
        return;
    }
    if (r.status == ReadStatus::end_of_file) {
        if (reader.failed())
            diag << "quelvint: leaf.in could not be read after line " << n << "\n";
        else if (processed > 0)
            diag << "quelvint: leaf.in ends after line " << n << " without a closing line with 0 in column 1\n";
        return;
    }
    if (r.status == ReadStatus::error) {
        const auto& d = r.detail;
        // A line whose column 1 reads 0 is a stop whatever follows it.
        if (d.field > 0 && in.iopt == 0) return;
        diag << "quelvint: leaf.in line " << n << ", ";
        if (d.width == 1)
            diag << "column " << d.column;
        else
            diag << "columns " << d.column << "-" << (d.column + d.width - 1);
        diag << " (" << field_name(d.field) << "): " << quoted(d.raw) << " is not a number\n";
        return;
    }
    if (in.iopt > 4)
        diag << "quelvint: leaf.in line " << n << ", column 1 (iopt): option " << in.iopt
             << " is out of range (0 to 4)\n";
}

}  // namespace

RunResult run(std::istream& leaf_in, std::ostream& console, std::ostream& leaf_out, std::ostream& diag,
              const LineObserver& after_line) {
    fmt::Printer out(console, leaf_out);
    write_introduction(out);

    RunResult result;
    LineReader reader(leaf_in);
    // What lives for the whole run: the search budget and the running total
    // of bending-line calls.  Everything else starts afresh for each line.
    int nsrch = search_budget;
    long long blf_total = 0;
    LeafLine in{0, {}};  // a line whose option cannot be read stops
    for (;;) {
        const LineRead r = read_line(reader, in);
        const Verdict verdict = check_line(r, in);
        if (verdict != Verdict::process) {
            explain(diag, r, in, reader, result.lines_processed);
            result.input_failed = reader.failed();
            result.input_error = verdict == Verdict::input_error;
            result.blf_calls = blf_total;
            if (verdict == Verdict::stop)
                write_stop(out);
            else
                write_input_error(out);
            return result;
        }
        ++result.lines_processed;

        LineReport line;
        line.index = result.lines_processed;
        line.line_number = reader.number();
        line.iopt = in.iopt;
        line.read = in.s;
        write_line_head(out, in.iopt, in.s);
        warn_non_positive(diag, in.s, reader.number());
        if (in.iopt == 2 || in.iopt == 3) {
            line.search = astatic_search(in.s, nsrch, in.iopt == 3 ? Shape::circular_arc : Shape::given);
            nsrch = line.search->budget_left;
            write_search(out, *line.search);
            line.final = line.search->end;
            line.evaluation = line.search->final;
            line.blf_line = line.search->blf_calls;
        } else {
            line.final = in.s;
            line.evaluation = evaluate(in.s);
            line.blf_line = line.evaluation.blf_calls;
        }
        blf_total += line.blf_line;
        line.blf_total = blf_total;
        write_final(out, line);
        if (after_line) after_line(line);
    }
}

}  // namespace quelvint
