// The reference runs, byte for byte: each folder holds a leaf.in, the console
// text and the leaf.out of a run computed independently of this program.
#include "support/reference_cases.hpp"
#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quelvint::legacy {
namespace {

namespace fs = std::filesystem;

using support::reference_cases;

class Reference : public ::testing::TestWithParam<std::string> {};

TEST_P(Reference, ConsoleAndLeafOutMatch) {
    const fs::path dir = fs::path(QUELVINT_REFERENCE_DIR) / GetParam();
    const auto r = support::run_text(support::slurp((dir / "leaf.in").string()));
    EXPECT_EQ(r.console, support::slurp((dir / "stdout.txt").string()));
    EXPECT_EQ(r.file, support::slurp((dir / "leaf.out").string()));
    EXPECT_FALSE(r.result.input_failed);
}

INSTANTIATE_TEST_SUITE_P(Runs, Reference, ::testing::ValuesIn(reference_cases()),
                         [](const auto& run) { return run.param; });

TEST(ReferenceData, IsPresent) { EXPECT_FALSE(reference_cases().empty()) << QUELVINT_REFERENCE_DIR; }

}  // namespace
}  // namespace quelvint::legacy
