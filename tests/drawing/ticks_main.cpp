// The axis rule for the page's test: each line of standard input is
// "LEAST COUNT V1 V2 ..." (values as strtod reads them: nan, inf too); each
// line out is the margined range and its tick labels, "LO HI LABEL ...",
// the ends to 17 digits.
#include "drawing/ticks.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main() {
    using namespace quelvint::drawing;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string w;
        std::vector<double> v;
        while (words >> w) v.push_back(std::strtod(w.c_str(), nullptr));
        if (v.size() < 2) continue;
        Extent e;
        for (std::size_t i = 2; i < v.size(); ++i) e.add(v[i]);
        const Range r = margined(e, v[0]);
        char ends[64];
        std::snprintf(ends, sizeof ends, "%.17g %.17g", r.lo, r.hi);
        std::cout << ends;
        for (const Tick& t : ticks(r, v[1])) std::cout << ' ' << t.label;
        std::cout << '\n';
    }
    return std::cout ? 0 : 1;
}
