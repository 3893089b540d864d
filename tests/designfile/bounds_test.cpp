// The design-file reader at its bounds, and its writer: what no design file
// holds is refused with its place before the TOML parser sees it, every
// swept value is finite, and what the writer writes reads back to the bit.
#include "designfile/bounds.hpp"
#include "designfile/design_file.hpp"
#include "support/example_spring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quelvint::designs {
namespace {

std::string example_design(const std::string& extra = "") {
    std::string t = "[[design]]\nname = \"example\"\n" + extra;
    for (const std::string_view name : field_names)
        t += std::string(name) + " = " + toml_number(*field(support::example_suspension(), name)) + "\n";
    return t;
}

// A dotted key of exactly n parts, for n of 1 or more: parts(3) is "a.a.a". Zero gives one part as
// well.
std::string parts(std::size_t n) {
    std::string k = "a";
    for (std::size_t i = 1; i < n; ++i) k += ".a";
    return k;
}

// Turns the reader's answer into text: the message of an InputError, or "accepted". Another kind
// of exception is not caught here and fails the calling test, so a refusal has to come as an
// InputError.
std::string refusal(const std::string& text) {
    try {
        parse_design_file(text, "d.toml");
    } catch (const InputError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(DesignFileBounds, DeepKeysAndNestingAreRefusedBeforeTheParser) {
    struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        // The parser recursed once a part: 100,000 overflowed the stack.
        {"table header", "[" + parts(100'000) + "]\n", "d.toml:1:2: a key of more than 32 parts"},
        {"array header", example_design() + "[[" + parts(40'000) + "]]\n", "d.toml:18:3: a key of more than 32"},
        {"dotted key", example_design() + parts(33) + " = 1\n", "d.toml:18:1: a key of more than 32 parts"},
        {"quoted parts", "[[design]]\n" + std::string("\"x\".") + parts(32) + " = 1\n", "d.toml:2:1: a key of more"},
        {"inside an inline table", example_design("sweep = { " + parts(40) + " = [1.0] }\n"),
         "d.toml:3:11: a key of more than 32 parts"},
        {"nested arrays", example_design("x = " + std::string(33, '[') + std::string(33, ']') + "\n"),
         "d.toml:3:37: arrays and tables nested more than 32 deep"},
        {"nested inline tables", example_design() + "[sweep]\nxu = " + std::string(40, '{'),
         "d.toml:19:38: arrays and tables nested more than 32 deep"},
    };
    // The messages are looked for as substrings, which lets a case give only the start of one.
    for (const auto& c : cases)
        EXPECT_NE(refusal(c.text).find(c.message), std::string::npos) << c.name << ": " << refusal(c.text);
}

TEST(DesignFileBounds, WhatIsNoKeyIsNotCountedAsOne) {
    // Dots in strings, comments and numbers, and brackets in strings.
    const std::string many = parts(100);
    // The multi-line cases hold quotes that must not end the string early: an escaped quote
    // followed by two plain ones, and two single quotes in a literal. Their last lines close with
    // four and five quotes, where the last three are the delimiter and the others belong to the
    // text. A scan that left the string too soon would meet the second run of 100 parts as a key.
    struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"string", example_design("name2 = \"" + many + "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"\n")},
        {"literal string", example_design("name2 = '" + many + "'\n")},
        {"multi-line string", example_design("name2 = \"\"\"\n" + many + "\n\\\"\"\" " + many + "\n\"\"\"\"\n")},
        {"multi-line literal", example_design("name2 = '''" + many + "'' " + many + "'''''\n")},
        {"comment", example_design("# " + many + " [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\n")},
        {"a key of 32 parts", example_design(parts(32) + " = 1\n")},
    };
    // Each goes to the parser: refused, if at all, as a design file, for
    // its unknown key.
    for (const auto& c : cases) {
        const std::string why = refusal(c.text);
        // The bound's own message contains neither of these texts, so a key or depth counted by
        // mistake fails here. The key of 32 parts sits exactly on the bound, one short of the
        // dotted key refused in the test above.
        EXPECT_TRUE(why == "accepted" || why.find("unknown key") != std::string::npos) << c.name << ": " << why;
    }
    // A list of many numbers, each with its point.
    std::string list = "[";
    // The items run 0.01, 0.02 and on to 0.0200, so the line holds 200 points, far above 32 if
    // they were counted as one key. Some are equal, such as 0.01 and 0.010, and the size of 200
    // expected below means that repeats are kept.
    for (int i = 0; i < 200; ++i) list += (i ? ", " : "") + std::string("0.0") + std::to_string(i + 1);
    EXPECT_EQ(parse_design_file(example_design() + "[sweep]\nth = " + list + "]\n", "d.toml")
                  .designs.at(0)
                  .sweep.at(0)
                  .values.size(),
              200u);
}

TEST(DesignFileBounds, ATextLargerThanTheBoundIsRefusedWhereItPassesIt) {
    std::string text = example_design();
    // Pads with newlines to exactly the bound. Blank lines leave the design valid, and they put
    // the next byte at column 1 of a new line.
    text += std::string(max_file_bytes - text.size(), '\n');
    EXPECT_EQ(refusal(text).find("larger"), std::string::npos);  // exactly the bound
    text += "x";
    // The expected line is one more than the newlines before the added byte, so the place named is
    // that of the first byte beyond the bound.
    EXPECT_NE(refusal(text).find("d.toml:" + std::to_string(1 + std::count(text.begin(), text.end() - 1, '\n')) +
                                 ":1: the file is larger than 16 MiB"),
              std::string::npos)
        << refusal(text).substr(0, 200);
}

TEST(DesignFileSweep, EverySweptValueIsFinite) {
    struct {
        const char* name;
        std::string sweep;
        std::string message;
        std::string extra = "";  // lines of the design
    } cases[] = {
        // It swept -nan, inf, inf, inf, 1e+308, and --found wrote xu = nan.
        {"span beyond a double", "xu = { from = -1e308, to = 1e308, steps = 4 }",
         "d.toml:19:6: the sweep of xu from -1e+308 to 1e+308 in 4 steps has no finite value at step 0"},
        // The span fits; twice it does not.
        {"overflow between the ends", "xu = { from = -8e307, to = 8e307, steps = 4 }",
         "d.toml:19:6: the sweep of xu from -8e+307 to 8e+307 in 4 steps has no finite value at step 2"},
        {"an end not finite", "xu = { from = -2.0, to = inf, steps = 4 }",
         "d.toml:19:26: xu = inf: must be a finite number"},
        {"a listed value", "ax = [40.0, nan]", "d.toml:19:13: ax = nan: must be a finite number"},
        {"the astatic target", "period = [15.0, inf]", "d.toml:21:17: period = inf: a swept value must be finite",
         "task = \"period\"\nperiod = 15.0\n"},
    };
    for (const auto& c : cases) {
        // The extra lines go in ahead of [sweep], since a TOML key belongs to the last header
        // above it.
        const std::string why = refusal(example_design(c.extra) + "[sweep]\n" + c.sweep + "\n");
        EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
    }
    // A span that fits keeps every value, rising from one exact end to the other.
    const std::vector<double> v =
        parse_design_file(example_design() + "[sweep]\nxu = { from = -2e307, to = 2e307, steps = 4 }\n", "d.toml")
            .designs.at(0)
            .sweep.at(0)
            .values;
    // The steps are the intervals, so 4 of them give 5 values, both ends included.
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v.front(), -2e307);
    EXPECT_EQ(v.back(), 2e307);
    for (std::size_t i = 1; i < v.size(); ++i) EXPECT_LT(v[i - 1], v[i]);
}

TEST(DesignFileWriter, EveryTaskReadsBackToTheBit) {
    // These sums have no short decimal form: 0.1 + 0.2 needs 17 significant digits to read back as
    // the same double.
    const Suspension s = support::example_suspension(-1.8 - 1.0 / 3.0, 0.1 + 0.2);
    std::vector<Design> designs(6);
    designs[0].task = Task::evaluate;
    designs[1].task = Task::astatic, designs[1].shape = Shape::circular_arc, designs[1].budget = 40;
    // An infinite period is a valid target here, though an infinite value in a sweep of the period
    // is refused.
    designs[2].task = Task::period, designs[2].period = INFINITY;
    designs[3].task = Task::mass, designs[3].mass = 3.0 + 1e-15, designs[3].period = 15.0;
    designs[4].task = Task::sensitivities, designs[4].alpha = 1.0 / 7e5;
    designs[5].task = Task::travel, designs[5].max_angle = 0.1, designs[5].points = 7;
    std::string text;
    for (std::size_t i = 0; i < designs.size(); ++i) {
        // The quotes and the escape character cannot stand bare in a basic TOML string, so the
        // name reads back only if the writer escapes them.
        designs[i].name = "d \"" + std::to_string(i) + "\"\x1b";
        designs[i].s = s;
        designs[i].s.mass_arm = 5.0 / 3.0;
        // The tables are joined into one file, and the comparison below relies on the reader
        // keeping their order.
        text += design_table(designs[i]);
    }
    const DesignFile back = parse_design_file(text, "w.toml");
    // Stops the test if the counts differ, since the loop indexes both lists together.
    ASSERT_EQ(back.designs.size(), designs.size());
    for (std::size_t i = 0; i < designs.size(); ++i) {
        const Design& a = designs[i];
        const Design& b = back.designs[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.task, a.task) << i;
        EXPECT_EQ(b.s, a.s) << i;
        EXPECT_EQ(b.shape, a.shape);
        EXPECT_EQ(b.budget, a.budget);
        EXPECT_EQ(b.period, a.period);
        EXPECT_EQ(b.mass, a.mass);
        EXPECT_EQ(b.alpha, a.alpha);
        EXPECT_EQ(b.max_angle, a.max_angle);
        EXPECT_EQ(b.points, a.points);
    }
}

TEST(DesignFileWriter, WritesNothingItsReaderRefuses) {
    Design d;
    d.s = support::example_suspension();
    // Gives the writer's message, or "written" if it throws nothing. Only std::invalid_argument is
    // caught, which is how the writer refuses a bad value; there is no file yet, so the messages
    // carry no place.
    const auto refused = [](Design x) {
        try {
            design_table(x);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("written");
    };
    // Each design below is a copy of d with one thing wrong, so the message expected belongs to
    // that change alone.
    Design nan_field = d;
    nan_field.s.xu = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(refused(nan_field), "xu = nan: must be a finite number");
    Design no_spring = d;
    no_spring.s.th = 0.0;
    EXPECT_NE(refused(no_spring).find("thickness of the spring must be greater than 0"), std::string::npos);
    Design stray_target = d;
    stray_target.task = Task::astatic, stray_target.period = 15.0;
    EXPECT_EQ(refused(stray_target), "task 'astatic' takes no period");
    Design no_target = d;
    no_target.task = Task::mass;
    EXPECT_EQ(refused(no_target), "task 'mass' needs a mass");
    Design swept = d;
    swept.sweep.push_back({"xu", {1.0}});
    // Checked directly and not through refused, which would let a plain std::logic_error escape.
    // std::invalid_argument derives from it and would pass here too.
    EXPECT_THROW(design_table(swept), std::logic_error);
}

}  // namespace
}  // namespace quelvint::designs
