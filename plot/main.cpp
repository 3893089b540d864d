// quelvint-plot: processes leaf.in exactly as quelvint does and draws each
// processed suspension into leaf.svg.  The report itself is not written; an
// existing leaf.svg is replaced only by a complete new one.
#include "driver/leaf_in.hpp"
#include "driver/run.hpp"
#include "plot/svg.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

int main() {
    const char* const in_name = "leaf.in";
    const char* const svg_name = "leaf.svg";
    const char* const tmp_name = "leaf.svg.partial";

    std::ifstream leaf_in;
    if (!quelvint::open_leaf_in(leaf_in, in_name, "quelvint-plot", std::cerr)) return 1;

    std::vector<quelvint::plot::Panel> panels;
    std::ostringstream report;  // the report's text is not wanted here; dropped after each line
    const quelvint::RunResult result =
        quelvint::run(leaf_in, report, report, std::cerr, [&](const quelvint::LineReport& line) {
            panels.push_back(quelvint::plot::make_panel(line));
            report.str({});
        });
    if (result.input_failed) return 1;

    std::error_code ec;
    {
        std::ofstream svg(tmp_name, std::ios::binary | std::ios::trunc);
        if (!svg.is_open()) {
            std::cerr << "quelvint-plot: cannot create " << tmp_name << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        svg << quelvint::plot::svg_document(panels);
        svg.close();
        if (svg.fail()) {
            std::cerr << "quelvint-plot: writing " << tmp_name << " failed: " << std::strerror(errno) << "\n";
            std::filesystem::remove(tmp_name, ec);
            return 1;
        }
    }
    std::filesystem::rename(tmp_name, svg_name, ec);
    if (ec) {
        std::cerr << "quelvint-plot: cannot replace " << svg_name << ": " << ec.message() << "\n";
        std::filesystem::remove(tmp_name, ec);
        return 1;
    }
    std::cout << "quelvint-plot: " << svg_name << " holds " << panels.size() << " panel"
              << (panels.size() == 1 ? "" : "s") << "\n";
    return 0;
}
