// The design API on its own terms, and against the reference runs: the
// figures the library returns are the figures the report prints.
#include "quelvint/quelvint.hpp"

#include "driver/input.hpp"
#include "driver/report.hpp"
#include "support/example_spring.hpp"
#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace quelvint {
using namespace legacy;
namespace {

namespace fs = std::filesystem;
using support::example_suspension;

TEST(Evaluate, ExampleSpringIsStableAndWeighsTheSameBothWays) {
    const Evaluation e = evaluate(example_suspension());
    ASSERT_EQ(e.status, EvalStatus::converged);
    EXPECT_EQ(e.failed_index, -1);
    EXPECT_GT(e.fr2, 0.0);
    ASSERT_TRUE(e.period());
    EXPECT_DOUBLE_EQ(*e.period(), 1.0 / std::sqrt(e.fr2));
    EXPECT_NEAR(e.mass, e.mass_energy, 1e-3 * e.mass);
    // The second clamp is where the suspension put it.
    EXPECT_EQ(e.xo, 7.625);
    EXPECT_EQ(e.yo, -0.71);
    EXPECT_EQ(e.wo, -30.0);
    EXPECT_EQ(e.rlim, 0.05 * 280.0 / 2.0);
    // masslim: the weight at the thickness where rmin reaches rlim, E*I ~ th^3.
    EXPECT_NEAR(e.masslim, e.mass_energy * std::pow(e.rmin / e.rlim, 3), 1e-12 * e.mass_energy);
    EXPECT_GT(e.blf_calls, 5 * 5);
}

TEST(Evaluate, FailedSolveNamesTheBoomAngle) {
    // The design example: the spring cannot reach its second clamp, and the
    // first solve, at +0.02 rad, is the one that gives up.
    const Evaluation e = evaluate(support::design_suspension());
    EXPECT_EQ(e.status, EvalStatus::solve_failed);
    EXPECT_EQ(e.failed_index, 0);
    EXPECT_EQ(e.failed_angle, 0.02);
    EXPECT_FALSE(e.period());
    EXPECT_EQ(e.fr2, 0.0);
    EXPECT_EQ(e.mass, 0.0);
    EXPECT_EQ(e.rlim, 7.0);  // the one figure a failed line still reports
    EXPECT_TRUE(bending_line(support::design_suspension(), e).empty());
    EXPECT_STREQ(to_string(e.status), "solve_failed");
}

TEST(Evaluate, MassArmScalesWeightAndFrequency) {
    // At fixed geometry the spring's torque is what it is: a mass twice as
    // far out balances it at half the weight, and with the same stiffness
    // and twice the arm, k / (m r^2) halves.
    Suspension far = example_suspension();
    far.mass_arm = 10.0;
    const Evaluation a = evaluate(example_suspension());
    const Evaluation b = evaluate(far);
    ASSERT_TRUE(a.converged() && b.converged());
    EXPECT_NEAR(b.mass / a.mass, 0.5, 1e-12);
    EXPECT_NEAR(b.mass_energy / a.mass_energy, 0.5, 1e-12);
    EXPECT_NEAR(b.fr2 / a.fr2, 0.5, 1e-9);
    // The spring itself bends the same.
    EXPECT_EQ(b.rmin, a.rmin);
    EXPECT_EQ(b.xfrc, a.xfrc);
}

TEST(Evaluate, BendingLineEndsInTheSecondClamp) {
    const Suspension s = example_suspension();
    const Evaluation e = evaluate(s);
    const std::vector<Point> line = bending_line(s, e);
    ASSERT_EQ(line.size(), 66u);  // clamp, 64 midpoints, end
    EXPECT_EQ(line.front().x, s.xu);
    EXPECT_EQ(line.front().y, s.yu);
    EXPECT_NEAR(line.back().x, s.xo, 1e-9);
    EXPECT_NEAR(line.back().y, s.yo, 1e-9);
    // Solving afresh at the central angle finds the same line to the
    // solver's tolerance.
    const std::vector<Point> fresh = bending_line(s, 0.0);
    ASSERT_EQ(fresh.size(), line.size());
    EXPECT_NEAR(fresh[33].x, line[33].x, 1e-8);
    // At +0.02 rad the line ends in the turned clamp.
    const std::vector<Point> up = bending_line(s, e, 0);
    const double ro = std::hypot(s.xo, s.yo), th = std::atan2(s.yo, s.xo) + 0.02;
    EXPECT_NEAR(up.back().x, ro * std::cos(th), 1e-9);
    EXPECT_NEAR(up.back().y, ro * std::sin(th), 1e-9);
}

TEST(Evaluate, CircularArcPlacesTheSecondClampAtTheChord) {
    const Suspension a = circular_arc(example_suspension());
    const double half_turn = 30.0 * std::acos(-1.0) / 180.0;
    EXPECT_NEAR(a.xo - a.xu, 10.0 * std::sin(half_turn) / half_turn, 1e-14);
    EXPECT_EQ(a.yo, a.yu);
    EXPECT_EQ(a.wo, -30.0);
    EXPECT_EQ(a.xki, 0.0);
    EXPECT_GT(a.di, 0.0);
}

TEST(Evaluate, FieldsByName) {
    Suspension s = example_suspension();
    for (std::string_view name : field_names) ASSERT_NE(field(s, name), nullptr) << name;
    *field(s, "th") = 0.06;
    EXPECT_EQ(s.th, 0.06);
    EXPECT_EQ(*field(s, "mass_arm"), 5.0);
    EXPECT_EQ(field(s, "tk"), nullptr);
}

// Each row of the parameter table reaches its own member, in the order of a
// leaf.in line, and names it as the line's help does.
TEST(Evaluate, ParameterTableRows) {
    Suspension s;
    double v = 1.0;
    for (const SuspensionParameter& p : suspension_parameters) p.ref(s) = v++;
    const Suspension expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.mass_arm, 16.0);
    const std::string_view line_order[] = {"xu", "yu", "wu", "xo", "yo",  "wo",  "fl", "ax",
                                           "fk", "wi", "th", "em", "xki", "yki", "di"};
    for (int k = 0; k < leaf_fields; ++k) EXPECT_EQ(leaf_parameter(k)->name, line_order[k]) << k;
    EXPECT_EQ(leaf_first_column(10), 53);  // th: columns 53-57
    // The sizes of the spring and of the boom must be above zero; nothing else.
    for (const SuspensionParameter& p : suspension_parameters) {
        const bool size = p.name == "fl" || p.name == "wi" || p.name == "th" || p.name == "em" || p.name == "mass_arm";
        EXPECT_EQ(p.positive(), size) << p.name;
        EXPECT_EQ(p.admits(0.0), !size) << p.name;
        EXPECT_FALSE(p.admits(std::numeric_limits<double>::infinity())) << p.name;
        EXPECT_EQ(p.required(), p.name != "mass_arm") << p.name;
    }
    EXPECT_EQ(find_parameter("th")->noun(), "the thickness of the spring");
    EXPECT_EQ(find_parameter("em")->noun(), "the elastic modulus");
    EXPECT_EQ(find_parameter("tk"), nullptr);
}

// Each reference run again, line by line through the library: the final
// block rendered with the report's own fields from the API's figures must
// be the text of the reference, the running BLF total included.
// Where each final block starts: its heading's blank line.
std::vector<std::size_t> final_blocks(const std::string& text) {
    std::vector<std::size_t> blocks;
    std::size_t at = 0;
    while ((at = text.find("\n Final spring geometry", at)) != std::string::npos) blocks.push_back(at++);
    return blocks;
}

TEST(Evaluate, ReproducesEveryReferenceRun) {
    int lines = 0;
    for (const auto& dir : fs::directory_iterator(QUELVINT_REFERENCE_DIR)) {
        const std::string expected = support::slurp((dir.path() / "stdout.txt").string());
        const std::vector<std::size_t> blocks = final_blocks(expected);
        std::istringstream in(support::slurp((dir.path() / "leaf.in").string()));
        LineReader reader(in);
        LeafLine line{0, {}};
        int budget = search_budget;
        long long total = 0;
        for (const std::size_t block : blocks) {
            ASSERT_EQ(read_line(reader, line).status, ReadStatus::read) << dir.path();
            LineReport r;
            r.iopt = line.iopt;
            if (line.iopt == 2 || line.iopt == 3) {
                const SearchResult s =
                    astatic_search(line.s, budget, line.iopt == 3 ? Shape::circular_arc : Shape::given);
                budget = s.budget_left;
                r.final = s.end;
                r.evaluation = s.final;
                total += s.blf_calls;
            } else {
                r.final = line.s;
                r.evaluation = evaluate(line.s);
                total += r.evaluation.blf_calls;
            }
            r.blf_total = total;
            std::ostringstream text, same;
            fieldio::Printer out(text, same);
            write_final(out, r);
            EXPECT_EQ(text.str(), expected.substr(block, text.str().size())) << dir.path();
            ++lines;
        }
    }
    // The comparison above must have run: the table holds a dozen processed
    // lines in all.
    EXPECT_GE(lines, 10);
}

}  // namespace
}  // namespace quelvint
