// Lines of leaf.in and the checks that decide whether a line is processed.
#include "driver/input.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quelvint::legacy {
namespace {

std::vector<std::string> lines_of(const std::string& text, std::size_t keep = 1024) {
    std::istringstream in(text);
    LineReader reader(in, keep);
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line)) lines.push_back(line);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.number(), lines.size());
    return lines;
}

TEST(LineReader, LineEnds) {
    using L = std::vector<std::string>;
    EXPECT_EQ(lines_of(""), L{});
    EXPECT_EQ(lines_of("\n"), L{""});
    EXPECT_EQ(lines_of("a\nb"), (L{"a", "b"}));  // a last line without its newline
    EXPECT_EQ(lines_of("a\r\nb\r\n"), (L{"a", "b"}));
    EXPECT_EQ(lines_of("a\rb\n"), L{"a\rb"});  // a CR alone is a character
    EXPECT_EQ(lines_of(std::string("a\0b\n", 4)), L{std::string("a\0b", 3)});
}

TEST(LineReader, KeepsOnlyTheHeadOfALongLine) {
    // As long as a line may be, 1 MiB, and its CR LF beyond.
    const std::string text = std::string(LineReader::default_limit, 'x') + "\r\nnext\n";
    const auto lines = lines_of(text, 100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(100, 'x'));
    EXPECT_EQ(lines[1], "next");
}

TEST(LineReader, ALineLongerThanTheLimitEndsTheReading) {
    struct {
        const char* name;
        std::string text;
        std::vector<std::string> lines;  // read before the reading ends
        bool too_long;
    } cases[] = {
        {"exactly the limit", "12345678\nnext\n", {"1234", "next"}, false},
        {"the limit and a CR LF", "12345678\r\nnext\n", {"1234", "next"}, false},
        {"the limit and no line end", "12345678", {"1234"}, false},
        {"one byte more", "123456789\nnext\n", {}, true},
        {"a CR past the limit that ends no line", "12345678\r9\n", {}, true},
        {"a long second line", "ok\n123456789", {"ok"}, true},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        LineReader reader(in, 4, 8);
        std::vector<std::string> lines;
        std::string line;
        while (reader.next(line)) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(reader.too_long(), c.too_long) << c.name;
        EXPECT_FALSE(reader.failed()) << c.name;
        // The long line is counted, so that a hint can name it.
        EXPECT_EQ(reader.number(), c.lines.size() + (c.too_long ? 1 : 0)) << c.name;
        EXPECT_FALSE(reader.next(line)) << c.name;  // and nothing follows it
    }
}

// An input that never ends: bytes without a line end, forever.
class Endless : public std::streambuf {
public:
    std::size_t taken = 0;

protected:
    int_type underflow() override { return 'x'; }
    int_type uflow() override {
        ++taken;
        return 'x';
    }
};

TEST(LineReader, StopsReadingAnEndlessLine) {
    Endless source;
    std::istream in(&source);
    LineReader reader(in, 16, 1000);
    std::string line;
    EXPECT_FALSE(reader.next(line));
    EXPECT_TRUE(reader.too_long());
    EXPECT_EQ(source.taken, 1001u);  // the limit and the one byte that breaks it
    EXPECT_EQ(line, "");
}

struct CheckCase {
    const char* name;
    std::string line;  // empty with at_end: end of file
    bool at_end;
    int previous_iopt;  // the option the previous line left
    Verdict verdict;
};

TEST(CheckLine, FailureTable) {
    const std::string good = " 1.500-2.0030.0011.000.500-30.010.000.00064.002.5000.0502.1E60.500-1.253.200";
    const CheckCase cases[] = {
        {"option 0", "0" + good, false, 1, Verdict::stop},
        {"blank column 1", " " + good, false, 1, Verdict::stop},
        {"blank line", "", false, 1, Verdict::stop},
        {"end of file before any line", "", true, 0, Verdict::stop},
        {"end of file after processed lines", "", true, 2, Verdict::input_error},
        {"bad column 1, first line", "a" + good, false, 0, Verdict::stop},
        {"bad column 1, later line", "a" + good, false, 1, Verdict::input_error},
        {"0 followed by letters", "0 abcdefghijklmnop", false, 1, Verdict::stop},
        {"bad real field after option 3", "3 1.500-2.00abcde", false, 0, Verdict::input_error},
        {"tab in a field", "1 1.5\t0", false, 0, Verdict::input_error},
        {"option 5", "5" + good, false, 0, Verdict::input_error},
        {"option 9", "9", false, 0, Verdict::input_error},
        {"option 4 passes", "4" + good, false, 0, Verdict::process},
        {"option 1 alone", "1", false, 0, Verdict::process},
        // Too long to be a line of leaf.in, whatever its column 1 says.
        {"too long, option 1", "1" + good + std::string(LineReader::default_limit, ' '), false, 0,
         Verdict::input_error},
        {"too long, option 0", "0" + std::string(LineReader::default_limit, ' '), false, 0, Verdict::input_error},
    };
    for (const auto& c : cases) {
        std::istringstream text(c.at_end ? std::string() : c.line + "\n");
        LineReader reader(text);
        LeafLine in{c.previous_iopt, {}};
        const LineRead r = read_line(reader, in);
        EXPECT_EQ(check_line(r, in), c.verdict) << c.name;
    }
}

}  // namespace
}  // namespace quelvint::legacy
