// The texts of a processed line that the reference runs cannot show one by
// one: the search line's fields.
#include "driver/report.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace quelvint::legacy {
namespace {

std::string search_text(double fr2, double nlin) {
    SearchResult r;
    r.passes.push_back({1.0, 2.0, fr2, nlin, true});
    std::ostringstream console, file;
    fieldio::Printer out(console, file);
    write_search(out, r);
    EXPECT_EQ(console.str(), file.str());
    return console.str();
}

TEST(SearchLines, HeadingThenOneLinePerPass) {
    EXPECT_EQ(search_text(0.010, 0.003),
              " Iterative search:\n xu=  1.000    yu=  2.000    fr^2=  0.010000    nlin=  0.003000\n");
    EXPECT_EQ(search_text(std::numeric_limits<double>::quiet_NaN(), 0.003),
              " Iterative search:\n xu=  1.000    yu=  2.000    fr^2=**********    nlin=  0.003000\n");
}

}  // namespace
}  // namespace quelvint::legacy
