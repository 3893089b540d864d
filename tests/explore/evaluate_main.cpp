// explore_evaluate [--physical] name=value ...: the library's evaluation of a
// suspension (the example's values for the fields not named), as one line of
// JSON with every double in 17 significant digits; with --physical the
// physical model's (no instrument), in its legacy form.  The browser test
// checks the page's figures against it, outside the server.
#include "quelvint/physical.hpp"
#include "quelvint/quelvint.hpp"
#include "support/example_spring.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    quelvint::Suspension s = quelvint::support::example_suspension();
    bool physical = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--physical") {
            physical = true;
            continue;
        }
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        double* f = eq == std::string::npos ? nullptr : quelvint::field(s, arg.substr(0, eq));
        char* end = nullptr;
        const double v = f ? std::strtod(arg.c_str() + eq + 1, &end) : 0.0;
        if (f == nullptr || end == arg.c_str() + eq + 1 || *end != '\0') {
            std::fprintf(stderr, "explore_evaluate: %s is not name=number\n", arg.c_str());
            return 2;
        }
        *f = v;
    }
    const quelvint::Evaluation e =
        physical ? quelvint::physical::to_evaluation(s, quelvint::physical::evaluate(s)) : quelvint::evaluate(s);
    const std::optional<double> period = e.period();
    std::printf("{\"converged\": %s, \"fr2\": %.17g, \"nlin1\": %.17g, \"period\": ", e.converged() ? "true" : "false",
                e.fr2, e.nlin1);
    if (period)
        std::printf("%.17g", *period);
    else
        std::printf("null");
    std::printf(", \"strain_margin\": %.17g, \"mass\": %.17g}\n", e.strain_margin(), e.mass);
    return 0;
}
