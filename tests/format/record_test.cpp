// Whole records: literals, skips, record ends, repeats, and reading a line.
#include "format/record.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quelvint::fieldio {
namespace {

// Checks record output against exact expected text and fixed-column input against exact values.
// The writing tests go through a helper that compiles the format, then appends to an empty string,
// so an exception from either step reaches the test. The reading tests share a struct of one
// integer and fifteen reals, preset to marker values so that a target the reader left alone can be
// told from one it set.
std::string render(const char* format, std::initializer_list<Value> values) {
    std::string out;
    write(out, Format(format), values);
    return out;
}

TEST(WriteRecord, LaysOutLiteralsFieldsAndRecordEnds) {
    struct {
        const char* name;
        const char* format;
        // The array behind this list lives as long as cases only because the struct is an
        // aggregate; a constructor taking the list would leave it dangling.
        std::initializer_list<Value> values;
        // The end of the format closes a record too, so a trailing slash yields two line feeds. In
        // the skip case 3.25 is an exact binary tie, and 3.3 shows it rounding away from zero.
        const char* text;
    } cases[] = {
        {"literal and integer", "(' Option in effect: iopt=',i1)", {2}, " Option in effect: iopt=2\n"},
        {"leading slash gives an empty line first", "(/' a')", {}, "\n a\n"},
        {"trailing slash gives an empty line after", "(' a'/)", {}, " a\n\n"},
        {"double slash gives one empty line between", "(' a'//' b')", {}, " a\n\n b\n"},
        {"blanks outside literals are ignored", "(' a'    /' b' ,  f4.1)", {1.5}, " a\n b 1.5\n"},
        {"skip then fields", "(1x,3f5.1)", {1.0, -2.0, 3.25}, "   1.0 -2.0  3.3\n"},
        {"repeated group", "(2(3x,f4.1))", {1.5, 2.5}, "    1.5    2.5\n"},
        {"walk stops at a field with no value", "(' a',i2,' b')", {}, " a\n"},
        {"text after the last field is written", "(' n=',i2,' end'/)", {7}, " n= 7 end\n\n"},
        {"empty format is one empty record", "()", {}, "\n"},
        {"solver trace line",
         "(1x,i5,3x,f6.0,2(3x,d10.3),3(3x,f8.2))",
         {12, 32.0, 0.000123456, -12345.0, 1.0, -2.0, 3.0},
         "    12      32.    0.123D-03   -0.123D+05       1.00      -2.00       3.00\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.format, c.values), c.text) << c.name;
}

TEST(WriteRecord, EchoOfTheExampleLine) {
    // Fifteen values: eight for 8f8.3, then seven for 3f8.3,f16.3,3f8.3. The wide field is needed
    // because 2100000.000 takes 11 characters.
    const std::string out = render(
        "(/' Parameters read from file leaf.in:'//'       xu      yu      wu      xo      yo      wo      fl      "
        "ax'/ 1x,8f8.3//'       fk      wi      th              em     xki     yki      di'/ 1x,3f8.3,f16.3,3f8.3/)",
        {1.5, -2.0, 30.0, 11.0, 0.5, -30.0, 10.0, 0.0, 64.0, 2.5, 0.05, 2.1e6, 0.5, -1.25, 3.2});
    EXPECT_EQ(out,
              "\n Parameters read from file leaf.in:\n\n"
              "       xu      yu      wu      xo      yo      wo      fl      ax\n"
              "    1.500  -2.000  30.000  11.000   0.500 -30.000  10.000   0.000\n\n"
              "       fk      wi      th              em     xki     yki      di\n"
              "   64.000   2.500   0.050     2100000.000   0.500  -1.250   3.200\n\n");
}

TEST(WriteRecord, FreeFormTextLine) {
    std::string out;
    write_text(out, "Iterative search:");
    EXPECT_EQ(out, " Iterative search:\n");
}

TEST(WriteRecord, RefusesMismatchedValues) {
    // Both formats must be valid, since a malformed one throws the same exception type and would
    // hide what is tested here: 1.0 is not converted for an i field, nor the int 1 for an f field.
    EXPECT_THROW(render("(i2)", {1.0}), std::logic_error);
    EXPECT_THROW(render("(f4.1)", {1}), std::logic_error);
}

TEST(CompileFormat, RejectsMalformedStrings) {
    // The constructor alone must throw, before any value is supplied.
    for (const char* f :
         {"", "' a'", "(' a'", "(' a)", "(q3)", "(f5)", "(i0)", "(2(f4.1)", "(' a')x", "(f200.3)", "(f10.40)"})
        EXPECT_THROW(Format{f}, std::logic_error) << f;
}

struct Line16 {
    int iopt = -1;
    double v[15];
    Line16() {
        for (double& x : v) x = -99.0;
    }
    ReadResult read_from(std::string_view line) {
        // Compiled once, on the first call. The layout spans 1 + 1 + 15*5 = 77 columns, and v[k]
        // starts at column 3 + 5k.
        static const Format layout("(i1,1x,15f5.3)");
        // Targets pair with fields by position, and the 1x skip takes none.
        const Target t[] = {iopt, v[0], v[1], v[2],  v[3],  v[4],  v[5],  v[6],
                            v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14]};
        return read(line, layout, t);
    }
};

TEST(ReadRecord, FieldsThatTouchAreSeparatedByColumnsOnly) {
    Line16 r;
    // Columns 3-7 hold 1.500, 8-12 hold -2.00 and 13-17 hold 30.00, with no blank between them.
    const auto res = r.read_from("2 1.500-2.0030.0011.000.500-30.010.000.00064.002.5000.0502.1E60.500-1.253.200");
    ASSERT_EQ(res.status, ReadResult::Status::read);
    EXPECT_EQ(r.iopt, 2);
    const double expected[15] = {1.5, -2, 30, 11, 0.5, -30, 10, 0, 64, 2.5, 0.05, 2.1e6, 0.5, -1.25, 3.2};
    // Exact equality: the reader must give the same double as the compiler does for the literal.
    for (int k = 0; k < 15; ++k) EXPECT_EQ(r.v[k], expected[k]) << "field " << k + 1;
}

TEST(ReadRecord, ShortLineReadsBlanksAndLongLineIsCutAt77) {
    Line16 r;
    ASSERT_EQ(r.read_from("2").status, ReadResult::Status::read);
    EXPECT_EQ(r.iopt, 2);
    for (double x : r.v) EXPECT_EQ(x, 0.0);

    Line16 s;
    ASSERT_EQ(s.read_from("1x12345  1 2").status, ReadResult::Status::read);  // column 2 is skipped
    // With no point in the field, f5.3 implies three decimals: 12345 reads as 12.345.
    EXPECT_EQ(s.v[0], 12.345);
    // Blanks inside a field are dropped, not read as zeros: "  1 2" is 12, hence 0.012.
    EXPECT_EQ(s.v[1], 0.012);
    EXPECT_EQ(s.v[2], 0.0);

    Line16 t;
    const std::string line = std::string(77, ' ') + "garbage";
    // Replacing the first blank keeps the length, so the garbage starts at column 78, just past
    // the layout.
    EXPECT_EQ(t.read_from("3" + line.substr(1)).status, ReadResult::Status::read);
    EXPECT_EQ(t.iopt, 3);
}

TEST(ReadRecord, FailedFieldLeavesItAndTheRestUnchanged) {
    Line16 r;
    // The third real holds a letter O in place of a zero.
    const auto res = r.read_from("3 1.500-2.003O.00");
    ASSERT_EQ(res.status, ReadResult::Status::error);
    // Fields count from 0 with iopt as 0, while columns count from 1: 3 + 2*5 = 13.
    EXPECT_EQ(res.field, 3u);
    EXPECT_EQ(res.column, 13);
    EXPECT_EQ(res.width, 5);
    EXPECT_EQ(res.raw, "3O.00");
    EXPECT_EQ(r.iopt, 3);
    EXPECT_EQ(r.v[0], 1.5);
    EXPECT_EQ(r.v[1], -2.0);
    // Starts at 2 because the failed field itself must keep its marker too.
    for (int k = 2; k < 15; ++k) EXPECT_EQ(r.v[k], -99.0);

    Line16 s;
    const auto bad1 = s.read_from("a 1.500");
    EXPECT_EQ(bad1.status, ReadResult::Status::error);
    EXPECT_EQ(bad1.field, 0u);
    EXPECT_EQ(s.iopt, -1);
}

}  // namespace
}  // namespace quelvint::fieldio
