// Fuzz target: the bytes are the whole of leaf.in.  Beyond surviving any
// input, the run must keep its promise about the two outputs: leaf.out holds
// exactly the console's text, in the same order, except the closing text
// (the stop text, or the input-error text with the parameter help), which
// goes to the console alone.
#include "driver/run.hpp"
#include "support/texts.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using quelvint::support::input_error;
using quelvint::support::stop;

// A few lines of leaf.in are plenty to reach every path; more lines only
// cost time (each processed line runs at least one full evaluation).
constexpr std::size_t max_bytes = 2048;
constexpr int max_lines = 6;

void fail(const char* what, const std::string& console, const std::string& file) {
    std::fprintf(stderr, "%s\n--- console (%zu bytes)\n%s\n--- leaf.out (%zu bytes)\n%s\n", what, console.size(),
                 console.c_str(), file.size(), file.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > max_bytes) return -1;
    std::string text(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && ++lines == max_lines) {
            text.resize(i + 1);
            break;
        }
    }

    std::istringstream in(text);
    std::ostringstream console, file, diag;
    quelvint::legacy::run(in, console, file, diag);
    const std::string c = console.str();
    const std::string f = file.str();

    if (c.compare(0, f.size(), f) != 0) fail("leaf.out is not the head of the console text", c, f);
    const std::string tail = c.substr(f.size());
    if (tail != stop && tail != input_error) fail("the console ends with something other than a closing text", c, f);
    if (!console || !file) fail("a stream in memory failed", c, f);
    return 0;
}
