/*
 * Cuts the bytes of a stream into lines, converts a line's fixed columns into a LeafLine, and
 * turns the outcome into a verdict. read_line takes its text from LineReader::next and passes it
 * to fieldio::read; check_line then needs both the LineRead and the same LeafLine, because the
 * option left there decides how an end of input is treated. The remaining functions supply the
 * console texts and the field names used in messages.
 */
#include "driver/input.hpp"

#include "format/printer.hpp"

#include <istream>
#include <streambuf>
#include <vector>

namespace quelvint::legacy {

bool LineReader::next(std::string& line) {
    line.clear();
    // Both flags are sticky: after a failed read or an overlong line, later calls return false
    // with an empty line and leave number_ as it is.
    if (failed_ || too_long_) return false;
    std::streambuf* sb = in_.rdbuf();
    try {
        using traits = std::char_traits<char>;
        traits::int_type c = sb->sbumpc();
        // Only an end of input before the first byte means there is no line. A final line without
        // LF is still returned and counted, and a closing LF adds no empty line after it.
        if (traits::eq_int_type(c, traits::eof())) return false;
        bool kept_all = true;
        std::size_t length = 0;
        while (!traits::eq_int_type(c, traits::eof()) && traits::to_char_type(c) != '\n') {
            // With limit_ = 4, "abcd" followed by CR LF passes, while "abcde" stops at the e. The
            // LF is only peeked at with sgetc, so the loop below still finds it and ends.
            if (length == limit_) {
                // One byte past the limit: too long, unless it is the CR of
                // a CR LF line end.
                const bool line_end =
                    traits::to_char_type(c) == '\r' && traits::eq_int_type(sb->sgetc(), traits::to_int_type('\n'));
                if (!line_end) {
                    too_long_ = true;
                    ++number_;
                    line.clear();
                    return false;
                }
            }
            ++length;
            // With keep_ = 3, "ab", CR, "cd" is held as "ab" and CR. kept_all is then false, which
            // keeps that CR from being taken for part of the line end.
            if (line.size() < keep_)
                line.push_back(traits::to_char_type(c));
            else
                kept_all = false;
            c = sb->sbumpc();
        }
        // A CR right before the LF belongs to the line end.
        if (kept_all && !traits::eq_int_type(c, traits::eof()) && !line.empty() && line.back() == '\r') line.pop_back();
    } catch (...) {
        // The stream buffer reports a failed read (an I/O error, or a
        // directory) by throwing.
        failed_ = true;
        // Reading through the stream buffer bypasses the state flags of in_, so the failure is
        // recorded there by hand.
        in_.setstate(std::ios::badbit);
        return false;
    }
    ++number_;
    return true;
}

LineRead read_line(LineReader& reader, LeafLine& line_in) {
    static const fieldio::Format layout("(i1,1x,15f5.3)");
    LineRead r;
    std::string line;
    // A failed read also leaves the status at end_of_file; reader.failed() tells the two apart.
    // line_in is untouched here and keeps the option of the line before.
    if (!reader.next(line)) {
        if (reader.too_long()) r.status = ReadStatus::too_long;
        return r;
    }
    // The order must follow the layout: target 0 is iopt and parameter k is target k + 1, the same
    // numbering that field_name() uses.
    std::vector<fieldio::Target> targets{line_in.iopt};
    for (int k = 0; k < leaf_fields; ++k) targets.emplace_back(leaf_parameter(k)->ref(line_in.s));
    r.detail = fieldio::read(line, layout, targets);
    r.status = r.detail.status == fieldio::ReadResult::Status::read ? ReadStatus::read : ReadStatus::error;
    return r;
}

Verdict check_line(const LineRead& r, const LeafLine& in) {
    if (r.status == ReadStatus::too_long) return Verdict::input_error;
    // If the input ends after a line with option 2, iopt is still 2 and the verdict is
    // input_error; an iopt that starts at 0 makes an empty input a quiet stop.
    if (r.status != ReadStatus::read) return in.iopt == 0 ? Verdict::stop : Verdict::input_error;
    if (in.iopt == 0) return Verdict::stop;
    if (in.iopt > 4) return Verdict::input_error;
    return Verdict::process;
}

void write_stop(fieldio::Printer& out) {
    static const fieldio::Format stop("(' Option iopt=0 or blank in col.1 - stop')");
    out.console(stop);
}

void write_input_error(fieldio::Printer& out) {
    static const fieldio::Format error(
        "(' Input error. The file leaf.in must contain the following'/' 16 parameters in one line in format "
        "(i1,1x,15f5.3):'/)");
    out.console(error);
    out.console(parameter_help());
}

const fieldio::Format& parameter_help() {
    static const fieldio::Format help(
        "(' iopt:       program option, see above'/' xu, yu, wu: coordinates and angle of one end of the spring'/' "
        "xo, yo, wo: same for the other end of the spring. coordinates in'/'             cm from the hinge. angles "
        "in degrees ccw from the' /'             x axis. spring may be rotated around the hinge.' /' fl, ax, fk: "
        "length of the spring, angle of the axis of sensitivity'/'             against the vertical, initial "
        "curvature of the spring'/'             (end-to-end, without load) in degrees.'/' wi, th, em: width, "
        "thickness, elast. modulus of the spring'/' xki,yki,di: estimated spring force and moment'/)");
    return help;
}

std::string_view field_name(std::size_t index) {
    if (index == 0) return "iopt";
    const SuspensionParameter* p = index <= leaf_fields ? leaf_parameter(static_cast<int>(index) - 1) : nullptr;
    return p ? p->name : "?";
}

}  // namespace quelvint::legacy
