#include "driver/run.hpp"

#include "driver/dispatch.hpp"
#include "driver/input.hpp"
#include "driver/physical.hpp"
#include "format/printer.hpp"
#include "spring/state.hpp"

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace quelvint {
namespace {

const fmt::Format& introduction() {
    static const fmt::Format f(
        "(' This program computes the mechanical characteristics'/' of a leaf-spring suspension and searches for "
        "a spring'/' geometry with a long and constant free period.'//' Files:     leaf.in ==> quelvint ==> "
        "leaf.out'/)");
    return f;
}

const fmt::Format& option_help() {
    static const fmt::Format f(
        "(' Program option controlled by the first input parameter:'    /' iopt = 0, all done'    /'      = 1, "
        "compute properties of given spring geometry'    /'      = 2, find astatic geometry with constant "
        "frequency'    /'      = 3, find same with circular spring (xo,yo ignored)')");
    return f;
}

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
void explain(std::ostream& diag, const LineRead& r, const SpringInput& in, const LineReader& reader,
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
    static const fmt::Format option_line("(' Option in effect: iopt=',i1)");
    static const fmt::Format echo(
        "(/' Parameters read from file leaf.in:'//'       xu      yu      wu      xo      yo      wo      fl      "
        "ax'/ 1x,8f8.3//'       fk      wi      th              em     xki     yki      di'/ "
        "1x,3f8.3,f16.3,3f8.3/)");
    static const fmt::Format spring_line(
        "(' spring: width ',f5.1,' cm, thickness ',f5.2,' mm, emodul ',f7.0,' kp/mm**2'/)");

    SpringState st;  // work vectors and fixed values
    fmt::Printer out(console, leaf_out);
    st.trace = &out;

    out.both(introduction());
    out.both(option_help());

    RunResult result;
    LineReader reader(leaf_in);
    SpringInput& in = st.in;
    for (;;) {
        const LineRead r = read_line(reader, in);
        const Verdict verdict = check_line(r, in);
        if (verdict != Verdict::process) {
            explain(diag, r, in, reader, result.lines_processed);
            result.input_failed = reader.failed();
            result.blf_calls = st.nbtot + st.nblf;
            if (verdict == Verdict::stop)
                write_stop(out);
            else
                write_input_error(out);
            return result;
        }
        ++result.lines_processed;

        out.both(option_line, {in.iopt});
        out.both(echo, {in.xu, in.yu, in.wu, in.xo, in.yo, in.wo, in.fl, in.ax, in.fk, in.wi, in.th, in.em, in.xki,
                        in.yki, in.di});
        warn_non_positive(diag, in, reader.number());
        out.both(parameter_help());
        derive_first(st);
        option3_stage(st, out);
        // Thickness in mm and modulus in kp/mm^2, for this line only.
        out.both(spring_line, {in.wi, in.th * 10.0, in.em / 100.0});
        derive_second(st);
        analysis_stage(st, out);
        if (after_line) after_line(st);
    }
}

}  // namespace quelvint
