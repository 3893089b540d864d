/*
 * Builds the text of a leaf.in in memory from one seeded generator, so within one build the same
 * arguments repeat the same text. Each line is an option digit, a blank and fifteen five-column
 * fields without separators, some scattered, some fixed.
 */
#include "leaf_gen.hpp"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace quelvint::bench {
namespace {

// A value in five columns with `decimals` digits after its point.
std::string field(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.*f", decimals, v);
    const std::string s = buf;
    // The width in the format pads but never cuts: -10.0 with two decimals gives six characters,
    // which would shift every later column.
    if (s.size() != 5) throw std::logic_error("field does not fit five columns: " + s);
    return s;
}

}  // namespace

std::string make_leaf_in(std::size_t lines, Mix mix, unsigned seed) {
    std::mt19937 rng(seed);
    auto around = [&rng](double centre, double half_width) {
        return std::uniform_real_distribution<double>(centre - half_width, centre + half_width)(rng);
    };
    std::string text;
    // A line is 2 + 15 * 5 = 77 characters and its newline; the 2 holds the closing zero line.
    text.reserve(lines * 79 + 2);
    for (std::size_t n = 0; n < lines; ++n) {
        const int option = mix == Mix::evaluate ? 1 : static_cast<int>(n % 3) + 1;
        std::string line = std::to_string(option) + " ";
        if (option == 3) {
            // A circular-arc spring: only the first clamp and the spring count.
            line += field(around(-2.5, 0.2), 2) + field(around(-0.9, 0.1), 2) + field(around(30.0, 1.0), 2);
            // Three fixed fields run together: 11.00, 0.500 and -30.0.
            line += "11.000.500-30.0";
        } else {
            line += field(around(-1.8, 0.1), 2) + field(around(-0.6, 0.1), 2) + field(around(30.0, 1.0), 2);
            line += field(around(7.625, 0.05), 3) + field(around(-0.71, 0.05), 2) + field(around(-30.0, 1.0), 1);
        }
        line += "10.00" + field(around(45.0, 2.0), 2) + field(around(64.0, 2.0), 2) + "2.500";
        line += field(around(0.050, 0.002), 3) + "2.1E6";
        line += option == 3 ? "0.500-1.253.200" : "-0.010.00011.84";
        text += line;
        text += '\n';
    }
    text += "0\n";
    return text;
}

}  // namespace quelvint::bench
