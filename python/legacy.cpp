// The legacy program for Python: the whole run on a leaf.in text, and one
// suspension to and from the fixed columns of a leaf.in line.
#include "python/bindings.hpp"

#include "driver/line_records.hpp"
#include "driver/run.hpp"

#include <sstream>
#include <string>

namespace quelvint::python {
using namespace legacy;
namespace {

// What one run left behind: both report texts, the hints on the faulty line
// that the program writes to standard error, and one record per processed
// line.
struct RunOutput {
    std::string console;
    std::string leaf_out;
    std::string diagnostics;
    py::list records;
    std::size_t lines_processed = 0;
    bool input_failed = false;
    long long blf_calls = 0;
};

RunOutput run_text(const std::string& text) {
    std::vector<LineReport> lines;
    RunOutput out;
    {
        py::gil_scoped_release nogil;
        std::istringstream in(text);
        std::ostringstream console, leaf_out, diag;
        const RunResult r = run(in, console, leaf_out, diag, [&](const LineReport& l) { lines.push_back(l); });
        out.console = console.str();
        out.leaf_out = leaf_out.str();
        out.diagnostics = diag.str();
        out.lines_processed = r.lines_processed;
        out.input_failed = r.input_failed;
        out.blf_calls = r.blf_calls;
    }
    // The records of `quelvint --json`, read by Python's own JSON reader: the
    // same keys, the same shortest round-trip numbers, None where the
    // program writes null (a value that does not exist or is not finite).
    const py::object loads = py::module_::import("json").attr("loads");
    for (const LineReport& l : lines) out.records.append(loads(records::json_line(line_record(l))));
    return out;
}

}  // namespace

std::string to_leaf_line(const Suspension& s, int iopt) {
    if (iopt < 0 || iopt > 9) throw py::value_error("iopt must be one digit, 0 to 9, got " + std::to_string(iopt));
    std::vector<Rounding> roundings;
    std::string line;
    {
        py::gil_scoped_release nogil;
        line = quelvint::to_leaf_line(s, iopt, &roundings);
    }
    const py::object warn = py::module_::import("warnings").attr("warn");
    const py::object category = py::module_::import("quelvint").attr("RoundingWarning");
    for (const Rounding& r : roundings) {
        const std::string msg = std::string(r.field) + "=" + py::repr(py::float_(r.value)).cast<std::string>() +
                                " does not fit 5 columns: the line reads back " +
                                py::repr(py::float_(r.written)).cast<std::string>();
        warn(msg, category, 2);
    }
    return line;
}

Suspension from_leaf_line(const std::string& text) {
    std::string_view line = text;
    // One line, with or without its line end.
    if (line.ends_with("\n")) line.remove_suffix(1);
    if (line.ends_with("\r")) line.remove_suffix(1);
    if (line.find('\n') != std::string_view::npos)
        throw py::value_error("from_leaf_line reads one line; the text holds several");
    LeafLine read;
    {
        py::gil_scoped_release nogil;
        read = quelvint::from_leaf_line(line);
    }
    try {
        check(read.s);
    } catch (const py::value_error& e) {
        // A short line reads its missing fields as blanks, that is zeros: a
        // spring of length 0 is then a line cut short, more often than not.
        constexpr std::size_t full_line = 2 + 15 * 5;
        if (line.size() >= full_line) throw;
        throw py::value_error(std::string(e.what()) + " (the line has " + std::to_string(line.size()) +
                              " characters, a full one " + std::to_string(full_line) +
                              ": fields past its end read as 0, as the legacy program reads them)");
    }
    return read.s;
}

void register_legacy(py::module_& m) {
    const py::object rounding = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "quelvint.RoundingWarning", "A value that the five columns of a leaf.in field cannot hold exactly.",
        PyExc_UserWarning, nullptr));
    if (!rounding) throw py::error_already_set();
    m.attr("RoundingWarning") = rounding;

    py::class_<RunOutput>(m, "RunOutput", R"(What a legacy run left behind.  Unpacks as (console, leaf_out, records):

    console      the console text, stop and input-error texts included
    leaf_out     the text of leaf.out
    records      one dict per processed line, the record quelvint --json
                 writes: the values read (xu ... di), "final" (the final
                 geometry), the figures of the final evaluation under the
                 API's names, "search" (the passes and why it stopped, or
                 None), blf_calls of the line, blf_total; None where the
                 record holds null
    diagnostics  what the program writes to standard error: the hint on a
                 line it could not read)")
        .def_readonly("console", &RunOutput::console, "the console text, stop and input-error texts included")
        .def_readonly("leaf_out", &RunOutput::leaf_out, "the text of leaf.out")
        .def_readonly("records", &RunOutput::records, "one dict per processed line, the record quelvint --json writes")
        .def_readonly("diagnostics", &RunOutput::diagnostics,
                      "what the program writes to standard error: the hint on a line it could not read")
        .def_readonly("lines_processed", &RunOutput::lines_processed, "the lines of leaf.in the run processed")
        .def_readonly("input_failed", &RunOutput::input_failed, "the run stopped on a line it could not read")
        .def_readonly("blf_calls", &RunOutput::blf_calls, "bending-line integrations of the whole run")
        .def("__iter__", [](const RunOutput& r) { return py::iter(py::make_tuple(r.console, r.leaf_out, r.records)); })
        .def("__repr__", [](const RunOutput& r) {
            return "<RunOutput lines_processed=" + std::to_string(r.lines_processed) + ", console of " +
                   std::to_string(r.console.size()) + " characters>";
        });

    restorable<RunOutput>(
        [](const RunOutput& r) {
            return py::make_tuple(r.console, r.leaf_out, r.diagnostics, r.records, r.lines_processed, r.input_failed,
                                  r.blf_calls);
        },
        [](const py::tuple& t) {
            return RunOutput{t[0].cast<std::string>(), t[1].cast<std::string>(), t[2].cast<std::string>(),
                             t[3].cast<py::list>(),    t[4].cast<std::size_t>(), t[5].cast<bool>(),
                             t[6].cast<long long>()};
        });

    m.def("run", &run_text, py::arg("leaf_in"),
          R"(The legacy program on the text of a leaf.in (str or bytes): the report
it prints and writes, exactly, and one record per processed line.  Nothing is
read from or written to files.  Returns a RunOutput; unpack it as
console, leaf_out, records = quelvint.run(text).)");
}

}  // namespace quelvint::python
