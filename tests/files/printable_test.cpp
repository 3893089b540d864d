// Text from a file as a console shows it: what a terminal would obey is
// escaped, what a person reads passes unchanged.
#include "files/printable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quelvint::files {
namespace {

TEST(Printable, EscapesWhatATerminalObeysAndNothingElse) {
    struct {
        std::string text, shown;
        bool keep_line_ends;
    } cases[] = {
        {"15 s, 3 kp", "15 s, 3 kp", false},
        // Retitle, bell, clear the screen, colour.
        {"\x1b]0;owned\x07\x1b[2J\x1b[31mRED", "\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mRED", false},
        {"a\rb\tc\x7f", "a\\x0db\\x09c\\x7f", false},
        {"two\nlines", "two\\x0alines", false},
        {"two\nlines", "two\nlines", true},
        // UTF-8 passes; the C1 controls (U+009B is a CSI of its own) and
        // bytes of no character do not.
        {"\xce\xbc"
         "m, 5 \xc2\xb0",
         "\xce\xbc"
         "m, 5 \xc2\xb0",
         false},
        {"\xc2\x9b"
         "2J",
         "\\u009b2J", false},
        {"\x9b"
         "2J",
         "\\x9b2J", false},
        {"cut \xe2\x82", "cut \\xe2\\x82", false},
        {"\xc0\xaf", "\\xc0\\xaf", false},  // an overlong '/'
        {std::string("nul\0byte", 8), "nul\\x00byte", false},
        // What reorders or hides the text about it: a right-to-left
        // override that shows "gnp.exe" as "exe.png", a zero-width space, a
        // byte order mark, an isolate, a tag character; the line separator.
        {"a\u202egnp.exe", "a\\u202egnp.exe", false},
        {"fi\u200bfteen \ufeff\u2066x\u2069", "fi\\u200bfteen \\ufeff\\u2066x\\u2069", false},
        {"tag\U000e0041", "tag\\U000e0041", false},
        {"one\u2028two", "one\\u2028two", false},
        // Other marks of no control pass: a combining accent, a dash, an ellipsis.
        {"e\u0301 \u2014 \u2026", "e\u0301 \u2014 \u2026", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.text, c.keep_line_ends), c.shown) << c.shown;
        // Shown twice is shown once: an escaped text holds nothing to escape.
        EXPECT_EQ(printable(c.shown, c.keep_line_ends), c.shown);
    }
}

}  // namespace
}  // namespace quelvint::files
