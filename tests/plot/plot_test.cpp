// The picture: well-formed, one panel per processed line, springs that end
// on their second clamps, and the report's own numbers.
#include "plot/svg.hpp"

#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quelvint {
namespace {

namespace fs = std::filesystem;

struct Picture {
    std::string svg;
    std::string report;  // leaf.out of the same run
};

Picture draw(const std::string& leaf_in) {
    std::istringstream in(leaf_in);
    std::ostringstream console, file, diag;
    std::vector<plot::Panel> panels;
    run(in, console, file, diag, [&](const LineReport& line) { panels.push_back(plot::make_panel(line)); });
    return {plot::svg_document(panels), file.str()};
}

const std::string four_lines = support::astatic_line('1') + "\n" + support::astatic_line('2') + "\n" +
                               "3 -2.50-0.9030.0011.000.500-30.010.0045.0064.002.5000.0502.1E60.500-1.253.200\n" +
                               support::design_line('1') + "\n0\n";

// The whole tags of `svg` that carry `marker` (an attribute with its value,
// or the start of one), in document order.
std::vector<std::string> tags_with(const std::string& svg, const std::string& marker) {
    std::vector<std::string> tags;
    for (std::size_t at = svg.find(marker); at != std::string::npos; at = svg.find(marker, at + 1)) {
        const std::size_t open = svg.rfind('<', at);
        const std::size_t close = svg.find('>', at);
        if (open == std::string::npos || close == std::string::npos) continue;
        tags.push_back(svg.substr(open, close + 1 - open));
    }
    return tags;
}

// The value of attribute `name` in one tag; "" when the tag has none.  The
// blank before the name keeps "width" from matching "stroke-width".
std::string attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    const std::size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

// The text of each panel, in order.
std::vector<std::string> panels_of(const std::string& svg) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while ((pos = svg.find("<g class=\"panel\"", pos)) != std::string::npos) {
        const std::size_t next = svg.find("<g class=\"panel\"", pos + 1);
        parts.push_back(svg.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        pos += 1;
    }
    return parts;
}

// The report block of each line: the text after each "Final spring geometry".
std::vector<std::string> reports_of(const std::string& leaf_out) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while ((pos = leaf_out.find("Final spring geometry", pos)) != std::string::npos) {
        parts.push_back(leaf_out.substr(pos, leaf_out.find("Routine BLF", pos) - pos));
        pos += 1;
    }
    return parts;
}

// The seven-column field after `label` in a report block, without blanks.
std::string field(const std::string& block, const std::string& label) {
    const std::size_t at = block.find(label);
    if (at == std::string::npos) return "?";
    std::string v = block.substr(at + label.size(), 7);
    return v.substr(v.find_first_not_of(' '));
}

TEST(Picture, IsWellFormedXml) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    const fs::path file = fs::temp_directory_path() / ("quelvint-plot-" + std::to_string(getpid()) + ".svg");
    std::ofstream(file) << draw(four_lines).svg;
    const int status = std::system(("xmllint --noout '" + file.string() + "'").c_str());
    fs::remove(file);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Picture, IsSelfContained) {
    const std::string svg = draw(four_lines).svg;
    EXPECT_NE(svg.find("version=\"1.1\""), std::string::npos);
    for (const char* outside : {"<script", "<image", "href", "@import", "url("})
        EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
}

TEST(Picture, OnePanelPerProcessedLine) {
    EXPECT_EQ(panels_of(draw(four_lines).svg).size(), 4u);
    EXPECT_EQ(panels_of(draw("0\n").svg).size(), 0u);
    EXPECT_EQ(panels_of(draw(support::design_line('2')).svg).size(), 1u);  // no closing line
}

TEST(Picture, SpringEndsOnTheSecondClamp) {
    const auto panels = panels_of(draw(four_lines).svg);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& p = panels[i];
        const auto spring = tags_with(p, "class=\"spring\"");
        ASSERT_EQ(spring.size(), 1u) << "panel " << i + 1;
        std::istringstream pts(attribute(spring[0], "points"));
        std::vector<std::pair<double, double>> xy;
        std::string pair;
        while (pts >> pair) {
            const auto comma = pair.find(',');
            xy.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
        }
        EXPECT_EQ(xy.size(), 66u);  // the clamp, 64 midpoints, the end
        const auto clamp2 = tags_with(p, "id=\"clamp2-");
        ASSERT_EQ(clamp2.size(), 1u) << "panel " << i + 1;
        const double cx = std::stod(attribute(clamp2[0], "cx"));
        const double cy = std::stod(attribute(clamp2[0], "cy"));
        EXPECT_NEAR(xy.back().first, cx, 1e-6) << "panel " << i + 1;
        EXPECT_NEAR(xy.back().second, cy, 1e-6) << "panel " << i + 1;
    }
}

TEST(Picture, NumbersAreThoseOfTheReport) {
    const Picture pic = draw(four_lines);
    const auto panels = panels_of(pic.svg);
    const auto reports = reports_of(pic.report);
    ASSERT_EQ(panels.size(), reports.size());
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& p = panels[i];
        const std::string& r = reports[i];
        EXPECT_NE(p.find("fr^2 = " + field(r, "fr^2=") + " "), std::string::npos) << i;
        EXPECT_NE(p.find("nlin1 = " + field(r, "nlin1=") + " "), std::string::npos) << i;
        EXPECT_NE(p.find("mass = " + field(r, "    mass=") + " =?= " + field(r, "=?=  mass=") + " kp"),
                  std::string::npos)
            << i;
        EXPECT_NE(p.find("rmin = " + field(r, "rmin=") + " cm, rlim = " + field(r, "rlim=") + " cm"), std::string::npos)
            << i;
        EXPECT_NE(p.find("xfrc = " + field(r, "xfrc=") + " kp, yfrc = " + field(r, "yfrc=") + " kp"), std::string::npos)
            << i;
        EXPECT_NE(p.find("torq = " + field(r, "torq=") + " kp cm"), std::string::npos) << i;
        // rmin below rlim in these springs: the strain limit is marked.
        EXPECT_NE(p.find("strain limit exceeded"), std::string::npos) << i;
        EXPECT_NE(p.find("clamp 1 (" + field(r, "xu=") + ", " + field(r, "yu=") + ")"), std::string::npos) << i;
    }
    // The period of the evaluated geometry, 1/sqrt(fr^2).
    EXPECT_NE(panels[0].find("free period = 0.663 s"), std::string::npos);
}

TEST(Picture, FailedSolveIsSaidAndNoSpringDrawn) {
    const auto panels = panels_of(draw(four_lines).svg);
    const std::string& p = panels[3];
    EXPECT_NE(p.find("The clamp-force solve failed"), std::string::npos);
    EXPECT_EQ(p.find("<polyline"), std::string::npos);
}

// The program itself: leaf.svg appears whole, or an earlier one stays.
class PlotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "quelvint-plot-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { fs::remove_all(dir); }
    int run_plot() {
        const std::string cmd = "cd '" + dir.string() + "' && '" QUELVINT_PLOT_EXE "' >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir;
};

TEST_F(PlotFolder, WritesLeafSvgAndNoReport) {
    std::ofstream(dir / "leaf.in") << four_lines;
    EXPECT_EQ(run_plot(), 0);
    EXPECT_EQ(support::slurp((dir / "leaf.svg").string()), draw(four_lines).svg);
    EXPECT_FALSE(fs::exists(dir / "leaf.out"));
    EXPECT_FALSE(fs::exists(dir / "leaf.svg.partial"));
}

TEST_F(PlotFolder, EarlierPictureStaysWhenLeafInIsMissing) {
    std::ofstream(dir / "leaf.svg") << "earlier";
    EXPECT_EQ(run_plot(), 1);
    EXPECT_EQ(support::slurp((dir / "leaf.svg").string()), "earlier");
}

}  // namespace
}  // namespace quelvint
