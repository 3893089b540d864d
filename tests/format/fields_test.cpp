// Single fields: the exact digits of each number in its columns.
#include "format/fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quelvint::fieldio {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct FixedCase {
    double value;
    int w, d;
    const char* text;
};

// Exact binary values are noted where they decide the digits.
const FixedCase fixed_cases[] = {
    {1.5, 7, 3, "  1.500"},
    {-0.25, 7, 3, " -0.250"},
    {1.2345e3, 7, 3, "*******"},
    {0.001234, 10, 6, "  0.001234"},
    {1.0, 6, 0, "    1."},
    {2.1e6, 16, 3, "     2100000.000"},
    {0.5, 5, 2, " 0.50"},
    {280.0, 4, 0, "280."},
    {2.1e4, 7, 0, " 21000."},
    {-0.5, 5, 3, "-.500"},  // the 0 goes only when it must
    {-0.5, 6, 3, "-0.500"},
    {0.5, 2, 1, ".5"},
    {-999.9996, 8, 3, "********"},  // rounds to -1000.000, nine columns
    {999.9996, 8, 3, "1000.000"},
    {99.9996, 6, 3, "******"},  // 99.9996 would fit, 100.000 does not
    {0.0625, 5, 3, "0.063"},    // exactly halfway: away from zero
    {-0.0625, 6, 3, "-0.063"},
    {2.5, 4, 0, "  3."},
    {-2.5, 4, 0, " -3."},
    {0.125, 4, 2, "0.13"},
    {9.5, 3, 0, "10."},       // a tie that carries into a new digit
    {1.0005, 5, 3, "1.000"},  // 1.000499999...: below the tie
    {2.675, 4, 2, "2.67"},    // 2.674999...
    {0.0005, 5, 3, "0.001"},  // 0.000500000...01: above the tie
    {-0.0005, 7, 3, " -0.001"},
    {0.045, 5, 2, " 0.04"},     // 0.0449999...
    {-0.0004, 6, 3, " 0.000"},  // a negative value that rounds to zero
    {-0.0, 6, 3, " 0.000"},
    {-1e-300, 7, 3, "  0.000"},
    {1e300, 7, 3, "*******"},
    {inf, 5, 3, "*****"},
    {-inf, 5, 3, "*****"},
    {nan, 10, 6, "**********"},
    {5e-324, 10, 6, "  0.000000"},      // the least subnormal: 1074 binary decimals
    {0.00390625, 10, 7, " 0.0039063"},  // 2^-8: eight decimals, a tie at the eighth
};

TEST(FixedField, WritesTheRoundedExactValue) {
    for (const auto& c : fixed_cases) {
        std::string out;
        put_fixed(out, c.value, c.w, c.d);
        EXPECT_EQ(out, c.text) << "value " << c.value << " in f" << c.w << "." << c.d;
    }
}

struct ExpCase {
    double value;
    const char* text;
};

const ExpCase exponent_cases[] = {
    {0.000123456, " 0.123D-03"}, {-12345.0, "-0.123D+05"},  {0.9996, " 0.100D+01"},  // the mantissa rounds up to 1
    {0.0, " 0.000D+00"},         {-0.0, " 0.000D+00"},      {1.0, " 0.100D+01"},
    {0.5625, " 0.563D+00"},                               // 9/16 exactly: a tie, away from zero
    {-0.5625, "-0.563D+00"},     {0.1235, " 0.123D+00"},  // 0.12349999...
    {1e100, " 0.100+101"},                                // a three-digit exponent drops the letter
    {-1.5e-120, "-0.150-119"},   {9.9996e99, " 0.100+101"}, {1e-99, " 0.100D-98"},
    {inf, "**********"},         {nan, "**********"},
};

TEST(ExponentField, WritesMantissaAndExponent) {
    for (const auto& c : exponent_cases) {
        std::string out;
        put_exponent(out, c.value, 10, 3);
        EXPECT_EQ(out, c.text) << "value " << c.value;
    }
}

TEST(FixedField, WideFieldsHoldEveryDigit) {
    // The largest double has 309 integer digits; with 200 decimals the text
    // is 510 characters, all of them digits but the point.
    std::string out;
    put_fixed(out, 1.7e308, 520, 200);
    ASSERT_EQ(out.size(), 520u);
    EXPECT_EQ(out.find('\0'), std::string::npos);
    EXPECT_EQ(out.substr(0, 10), "          ");
    EXPECT_EQ(out.substr(10, 3), "169");  // the double nearest 1.7e308 lies just below it
    EXPECT_EQ(out.substr(out.size() - 201), "." + std::string(200, '0'));
    out.clear();
    put_fixed(out, 1.7e308, 500, 200);  // too narrow: asterisks, never a cut number
    EXPECT_EQ(out, std::string(500, '*'));
}

TEST(ExponentField, NoSignificantDigitIsAsterisks) {
    for (const double v : {7.0, 0.0, -0.3}) {
        std::string out;
        put_exponent(out, v, 6, 0);
        EXPECT_EQ(out, "******") << v;
    }
}

TEST(IntegerField, RightAlignsAndOverflowsToAsterisks) {
    struct {
        long long v;
        int w;
        const char* text;
    } cases[] = {{1553, 6, "  1553"}, {999999, 6, "999999"}, {1000000, 6, "******"},
                 {-5, 2, "-5"},       {-12, 2, "**"},        {2, 1, "2"}};
    for (const auto& c : cases) {
        std::string out;
        put_integer(out, c.v, c.w);
        EXPECT_EQ(out, c.text) << c.v;
    }
}

struct ReadCase {
    const char* field;
    double value;
};

const ReadCase real_inputs[] = {
    {"12345", 12.345},  // three implied decimals
    {"   50", 0.05},
    {"5    ", 0.005},  // left-justified without a point
    {"7    ", 0.007},
    {"1.500", 1.5},
    {"-2.00", -2.0},
    {"-30.0", -30.0},
    {"0.050", 0.05},
    {"2.1E6", 2.1e6},
    {"21E5", 2100.0},  // implied decimals apply before the exponent
    {"2.1e6", 2.1e6},
    {"2.1D6", 2.1e6},
    {"2.1d6", 2.1e6},
    {"1.5-3", 0.0015},  // a sign alone starts the exponent
    {"1.5+2", 150.0},
    {"15e-1", 0.0015},
    {"  1 2", 0.012},  // blanks ignored wherever they stand
    {" 1. 5", 1.5},
    {"     ", 0.0},
    {"", 0.0},
    {"+3.25", 3.25},
    {".5", 0.5},
    {"1.", 1.0},
    {"1E999", std::numeric_limits<double>::infinity()},
    {"1E-99", 1e-102},
};

TEST(RealInput, ReadsNearestDouble) {
    for (const auto& c : real_inputs) {
        const auto v = get_fixed(c.field, 3);
        ASSERT_TRUE(v.has_value()) << '"' << c.field << '"';
        EXPECT_EQ(*v, c.value) << '"' << c.field << '"';
    }
}

TEST(RealInput, RejectsWhatIsNotANumber) {
    for (const char* field :
         {"3O.00", "abcde", "1\t2", "1E", "1E+", "+", "-", ".", "E5", "1.2.3", "1,5", "1-2-3", "1e5x", "--1"}) {
        EXPECT_FALSE(get_fixed(field, 3).has_value()) << '"' << field << '"';
    }
    EXPECT_FALSE(get_fixed(std::string("1\0"
                                       "2",
                                       3),
                           3)
                     .has_value());
    EXPECT_FALSE(get_fixed("\xc3\xa9", 3).has_value());
}

TEST(IntegerInput, ReadsDigitsAndBlanks) {
    EXPECT_EQ(get_integer("2"), 2);
    EXPECT_EQ(get_integer(" "), 0);
    EXPECT_EQ(get_integer(""), 0);
    EXPECT_EQ(get_integer(" 4 2"), 42);
    EXPECT_EQ(get_integer("-3"), -3);
    for (const char* field : {"a", "-", "+", "1.", "\t", "99999999999"})
        EXPECT_FALSE(get_integer(field).has_value()) << '"' << field << '"';
}

}  // namespace
}  // namespace quelvint::fieldio
