// The picture: well-formed, one panel per processed line, springs that end
// on their second clamps, and the report's own numbers.
#include "plot/svg.hpp"

#include "support/example_spring.hpp"
#include "support/run_support.hpp"
#include "support/spawn.hpp"
#include "support/svg_check.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace quelvint {
using namespace legacy;
namespace {

namespace fs = std::filesystem;

struct Picture {
    std::string svg;
    std::string report;  // leaf.out of the same run
};

// The panel quelvint-plot draws of a processed line, its figures as the
// report prints them.
plot::Panel panel_of(const LineReport& line) {
    const int number = static_cast<int>(line.index);
    plot::Panel p = line.search
                        ? plot::make_panel(line.final, line.evaluation, *line.search,
                                           line.iopt == 3 ? Shape::circular_arc : Shape::given, number, line.iopt)
                        : plot::make_panel(line.final, line.evaluation, number, line.iopt);
    p.fr2_as_report = true;
    return p;
}

Picture draw(const std::string& leaf_in) {
    std::istringstream in(leaf_in);
    std::ostringstream console, file, diag;
    std::vector<plot::Panel> panels;
    run(in, console, file, diag, [&](const LineReport& line) { panels.push_back(panel_of(line)); });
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
    // The period of the evaluated geometry, 1/sqrt(fr^2) with fr^2 = 2.274
    // as the report prints it, to four significant digits.
    EXPECT_NE(panels[0].find("free period = 0.6631 s"), std::string::npos);
}

TEST(Picture, FailedSolveIsSaidAndNoSpringDrawn) {
    const auto panels = panels_of(draw(four_lines).svg);
    const std::string& p = panels[3];
    EXPECT_NE(p.find("The clamp-force solve failed"), std::string::npos);
    EXPECT_EQ(p.find("class=\"spring"), std::string::npos);
    EXPECT_EQ(p.find("hinge clearance"), std::string::npos);  // no line, no clearance
}

// The line with field k (1 to 15, after the option) replaced by five columns.
std::string with_field(std::string line, std::size_t k, const std::string& columns) {
    return line.replace(2 + 5 * (k - 1), 5, columns);
}

// A number as SVG 1.1 writes one: sign, digits with an optional point (at
// least one digit after it), optional exponent.  "inf" and "nan" are none,
// nor is a number beyond the doubles.
bool is_svg_number(const std::string& s) {
    std::size_t i = 0;
    const auto sign = [&] {
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    };
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    sign();
    const std::size_t whole = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    } else if (whole == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        sign();
        if (digits() == 0) return false;
    }
    return i == s.size() && std::isfinite(std::strtod(s.c_str(), nullptr));
}

// Every number of every geometric attribute, each one an SVG number.
std::vector<std::string> bad_numbers(const std::string& svg) {
    static const std::set<std::string> geometric = {"x",      "y",         "x1",     "y1",    "x2",     "y2",
                                                    "cx",     "cy",        "r",      "width", "height", "stroke-width",
                                                    "points", "transform", "viewBox"};
    const auto separator = [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '(' || c == ')';
    };
    std::vector<std::string> bad;
    for (std::size_t eq = svg.find("=\""); eq != std::string::npos; eq = svg.find("=\"", eq + 1)) {
        // The attribute's name: back from the '=' to the blank before it.
        std::size_t start = eq;
        while (start > 0 && !std::isspace(static_cast<unsigned char>(svg[start - 1]))) --start;
        const std::string name = svg.substr(start, eq - start);
        if (start == 0 || !geometric.contains(name)) continue;
        const std::size_t from = eq + 2;
        std::string value = svg.substr(from, svg.find('"', from) - from);
        if (name == "transform") {
            // translate(0,440) or matrix(a b c d e f): the numbers inside.
            const auto open = value.find('(');
            value = open == std::string::npos ? "?" : value.substr(open + 1, value.size() - open - 2);
        }
        for (std::size_t i = 0; i < value.size();) {
            if (separator(value[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < value.size() && !separator(value[end])) ++end;
            const std::string number = value.substr(i, end - i);
            if (!is_svg_number(number)) bad.push_back(name + "=" + number);
            i = end;
        }
    }
    return bad;
}

bool well_formed(const std::string& svg, const std::string& tag) {
    const fs::path file = fs::temp_directory_path() / ("quelvint-plot-" + tag + std::to_string(getpid()) + ".svg");
    std::ofstream(file) << svg;
    const int status = std::system(("xmllint --noout '" + file.string() + "' 2>/dev/null").c_str());
    fs::remove(file);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool have_xmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

TEST(Picture, NumbersThatAreNotFiniteAreLeftOutAndSaidSo) {
    // Every field at infinity (9E999 reads as 9e996, beyond the doubles) and
    // at a size whose squares overflow.
    std::string leaf_in;
    for (std::size_t k = 1; k <= 15; ++k)
        for (const char* value : {"9E999", "-9E99"}) leaf_in += with_field(support::astatic_line('1'), k, value) + "\n";
    leaf_in += "0\n";
    const std::string svg = draw(leaf_in).svg;
    EXPECT_EQ(bad_numbers(svg), std::vector<std::string>{});
    const auto panels = panels_of(svg);
    ASSERT_EQ(panels.size(), 30u);
    // With the first clamp at infinity neither it nor its label can be drawn.
    for (const std::size_t i : {0u, 2u})
        EXPECT_NE(panels[i].find("The geometry is not finite"), std::string::npos) << "panel " << i + 1;
    // And a sound line says nothing of the kind.
    EXPECT_EQ(draw(four_lines).svg.find("not finite"), std::string::npos);
    EXPECT_EQ(bad_numbers(draw(four_lines).svg), std::vector<std::string>{});
    if (have_xmllint()) {
        EXPECT_TRUE(well_formed(svg, "inf"));
    }
}

// The height of each panel (its frame is 1 px smaller) and where it starts.
struct Extent {
    double top = 0.0, height = 0.0;
};
std::vector<Extent> extents(const std::string& svg) {
    std::vector<Extent> found;
    for (const std::string& panel : panels_of(svg)) {
        const std::string translate = attribute(panel.substr(0, panel.find('>') + 1), "transform");
        const std::string frame = tags_with(panel, "<rect x=\"0.5\"").at(0);
        found.push_back(
            {std::stod(translate.substr(translate.find(',') + 1)), std::stod(attribute(frame, "height")) + 1});
    }
    return found;
}

TEST(Picture, HeightIsThatOfThePanels) {
    for (const std::string& input : {four_lines, support::astatic_line('1') + "\n0\n", std::string("0\n")}) {
        const std::string svg = draw(input).svg;
        double sum = 0.0;
        for (const Extent& e : extents(svg)) {
            EXPECT_EQ(e.top, sum);  // each panel below the one before
            EXPECT_EQ(e.height, std::floor(e.height));
            sum += e.height;
        }
        const std::string height = sum == 0.0 ? "60" : std::to_string(static_cast<long long>(sum));
        EXPECT_NE(svg.find(" height=\"" + height + "\" viewBox=\"0 0 960 " + height + "\""), std::string::npos)
            << height;
        EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
    }
}

// ---------------------------------------------------------------------------
// The drawing around the spring: the boom, the arrows, the clearance, the
// search, and labels that can be read.

// The blank-, comma- and parenthesis-separated words of an attribute value.
std::vector<std::string> words(const std::string& value) {
    std::vector<std::string> found;
    std::string word;
    for (const char c : value + " ") {
        if (c == ' ' || c == '\n' || c == '\t' || c == ',' || c == '(' || c == ')') {
            if (!word.empty()) found.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return found;
}

// The number pairs of a points attribute, "x,y x,y ...".
std::vector<Point> points_in(const std::string& tag) {
    std::vector<Point> pts;
    const std::vector<std::string> w = words(attribute(tag, "points"));
    for (std::size_t i = 0; i + 1 < w.size(); i += 2) pts.push_back({std::stod(w[i]), std::stod(w[i + 1])});
    return pts;
}

// The one element of class `cls` in a panel.
std::string only(const std::string& panel, const std::string& cls) {
    const auto tags = tags_with(panel, "class=\"" + cls + "\"");
    EXPECT_EQ(tags.size(), 1u) << cls;
    return tags.empty() ? "" : tags[0];
}

double number(const std::string& tag, const std::string& name) { return std::stod(attribute(tag, name)); }

// The panel's transform from cm to px: matrix(s 0 0 -s tx ty).
struct Scale {
    double s = 0.0, tx = 0.0, ty = 0.0;
    Point px(Point q) const { return {tx + s * q.x, ty - s * q.y}; }
};
Scale cm_scale(const std::string& panel) {
    const auto w = words(attribute(tags_with(panel, "transform=\"matrix(").at(0), "transform"));
    return {std::stod(w.at(1)), std::stod(w.at(5)), std::stod(w.at(6))};
}

// The value after `label` in a report block, up to the next blank.
double reported(const std::string& block, const std::string& label) {
    const std::size_t at = block.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    return at == std::string::npos ? NAN : std::stod(block.substr(at + label.size()));
}

TEST(Drawing, BoomIsOneBodyFromTheHingeThroughTheMassToTheSecondClamp) {
    const Picture pic = draw(four_lines);
    const auto panels = panels_of(pic.svg);
    const auto reports = reports_of(pic.report);
    ASSERT_EQ(panels.size(), 4u);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const std::vector<Point> boom = points_in(only(panels[i], "boom"));
        ASSERT_EQ(boom.size(), 3u) << i;
        EXPECT_EQ(boom[0].x, 0.0);  // the hinge
        EXPECT_EQ(boom[0].y, 0.0);
        EXPECT_NEAR(boom[1].x, 5.0, 1e-12) << i;  // "Mass is at 5 cm from hinge"
        EXPECT_NEAR(boom[1].y, 0.0, 1e-12) << i;
        const std::string clamp2 = tags_with(panels[i], "id=\"clamp2-").at(0);
        EXPECT_NEAR(boom[2].x, number(clamp2, "cx"), 1e-6) << i;
        EXPECT_NEAR(boom[2].y, number(clamp2, "cy"), 1e-6) << i;
        if (i < 3) {  // the report's second clamp, to its three decimals
            EXPECT_NEAR(boom[2].x, reported(reports[i], "xo="), 5e-4) << i;
            EXPECT_NEAR(boom[2].y, reported(reports[i], "yo="), 5e-4) << i;
        }
    }
}

TEST(Drawing, PathsOfNotFiniteGeometryHoldOnlyNumbers) {
    // The arc of the angle ax is a path: its d attribute holds commands and
    // numbers, and neither "inf" nor "nan", whatever the line holds.
    std::string leaf_in;
    for (std::size_t k = 1; k <= 15; ++k)
        for (const char* value : {"9E999", "-9E99"}) leaf_in += with_field(support::astatic_line('1'), k, value) + "\n";
    const std::string svg = draw(leaf_in + "0\n").svg;
    std::size_t paths = 0;
    for (const std::string& tag : tags_with(svg, "<path ")) {
        ++paths;
        for (const std::string& w : words(attribute(tag, "d"))) {
            if (w != "M" && w != "A") {
                EXPECT_TRUE(is_svg_number(w)) << w;
            }
        }
    }
    EXPECT_GT(paths, 0u);
}

TEST(Drawing, MassSitsOnTheBoomWhereTheSuspensionHasIt) {
    // A suspension of the library may put the mass elsewhere than the legacy
    // line's 5 cm; the picture draws the boom through it.
    Suspension s = support::example_suspension();
    s.mass_arm = 7.5;
    const std::string svg = plot::standalone_svg(plot::make_panel(s, evaluate(s)));
    const std::vector<Point> boom = points_in(only(svg, "boom"));
    ASSERT_EQ(boom.size(), 3u);
    EXPECT_EQ(boom[1].x, 7.5);
    EXPECT_EQ(boom[1].y, 0.0);
}

TEST(Drawing, GravityIsTiltedByTheAxisAngleFromTheAxisOfSensitivity) {
    // The frequency evaluation adds the potential W sin(phi + ax) of the
    // mass at boom angle phi: the mass at (r cos phi, r sin phi) rises along
    // (sin ax, cos ax), so gravity points along (-sin ax, -cos ax); the mass
    // moves across the boom, along y, which is the axis of sensitivity.
    for (const double ax : {45.0, 0.0, -20.0, 30.0}) {
        char field[8];
        std::snprintf(field, sizeof field, "%5.1f", ax);
        const std::string p = panels_of(draw(with_field(support::astatic_line('1'), 8, field) + "\n0\n").svg).at(0);
        const Scale cm = cm_scale(p);
        const Point mass = cm.px({5.0, 0.0});
        const std::string g = only(p, "gravity-line"), s = only(p, "sensitivity-axis-line");
        EXPECT_NEAR(number(g, "x1"), mass.x, 1e-6) << ax;  // from the mass
        EXPECT_NEAR(number(g, "y1"), mass.y, 1e-6) << ax;
        const double gx = number(g, "x2") - number(g, "x1"), gy = number(g, "y2") - number(g, "y1");
        const double a = ax * std::acos(-1.0) / 180.0;
        // y of the picture points down; the px are written to nine digits.
        EXPECT_NEAR(gx / std::hypot(gx, gy), -std::sin(a), 1e-7) << ax;
        EXPECT_NEAR(gy / std::hypot(gx, gy), std::cos(a), 1e-7) << ax;
        // The axis through the mass, across the boom (which lies along x).
        EXPECT_NEAR((number(s, "x1") + number(s, "x2")) / 2.0, mass.x, 1e-6) << ax;
        EXPECT_NEAR((number(s, "y1") + number(s, "y2")) / 2.0, mass.y, 1e-6) << ax;
        EXPECT_NEAR(number(s, "x1"), number(s, "x2"), 1e-6) << ax;
        EXPECT_GT(std::fabs(number(s, "y2") - number(s, "y1")), 40.0) << ax;
        // Both have heads.
        EXPECT_EQ(tags_with(p.substr(p.find("class=\"gravity\"")), "<polygon").size() >= 1, true) << ax;
        EXPECT_NE(p.find(">axis of sensitivity</text>"), std::string::npos) << ax;
        char label[48];
        std::snprintf(label, sizeof label, ">gravity, ax = %.2f deg</text>", ax);
        EXPECT_EQ(p.find(label) != std::string::npos, ax != 0.0) << ax;  // the angle drawn when there is one
    }
}

// A panel drawn from three given bending lines, nothing else.
plot::Panel lines_panel(std::vector<Point> up, std::vector<Point> centre, std::vector<Point> down) {
    plot::Panel p;
    p.line = 1;
    p.option = 1;
    p.solved = true;
    p.fr2 = 1.0;
    p.rmin = p.rlim = 7.0;
    p.second = {3.0, 0.0};
    p.spring_up = std::move(up);
    p.spring = std::move(centre);
    p.spring_down = std::move(down);
    return p;
}

TEST(Drawing, ClearanceIsTheLeastDistanceOfTheThreeLinesFromTheHinge) {
    struct Case {
        const char* what;
        plot::Panel panel;
        double distance;  // cm
        Point nearest;
        const char* text;
        bool too_close;
    };
    const Case cases[] = {
        {"within a segment of the lowest line",
         lines_panel({{-1, 0.3}, {1, 0.3}}, {{-1, 0.5}, {1, 0.5}}, {{0.05, -1}, {0.05, 1}}),
         0.05,
         {0.05, 0.0},
         "hinge clearance = 0.50 mm (-0.02 rad)",
         true},
        {"at a corner of the central line",
         lines_panel({{-1, 0.9}, {1, 0.9}}, {{1, 1}, {0.3, 0}, {1, -1}}, {{-1, 0.8}, {1, 0.8}}),
         0.3,
         {0.3, 0.0},
         "hinge clearance = 3.00 mm (+0.00 rad)",
         false},
        {"through the hinge",
         lines_panel({{-1, -1}, {1, 1}}, {{-1, 0.9}, {1, 0.9}}, {{-1, 0.8}, {1, 0.8}}),
         0.0,
         {0.0, 0.0},
         "hinge clearance = 0.00 mm (+0.02 rad)",
         true},
        {"just at the least clearance",
         lines_panel({{-1, 0.9}, {1, 0.9}}, {{-1, 0.2}, {1, 0.2}}, {{-1, 0.8}, {1, 0.8}}),
         0.2,
         {0.0, 0.2},
         "hinge clearance = 2.00 mm (+0.00 rad)",
         false},
    };
    for (const Case& c : cases) {
        const plot::Clearance got = plot::hinge_clearance(c.panel);
        ASSERT_TRUE(got.found) << c.what;
        EXPECT_NEAR(got.distance, c.distance, 1e-12) << c.what;
        EXPECT_NEAR(got.nearest.x, c.nearest.x, 1e-12) << c.what;
        EXPECT_NEAR(got.nearest.y, c.nearest.y, 1e-12) << c.what;
        EXPECT_EQ(got.too_close(), c.too_close) << c.what;
        const std::string svg = plot::standalone_svg(c.panel);
        const std::size_t at = svg.find(std::string(">") + c.text + "</text>");
        ASSERT_NE(at, std::string::npos) << c.what;
        const std::string tag = svg.substr(svg.rfind("<text", at), at - svg.rfind("<text", at));
        EXPECT_EQ(tag.find("#d00000") != std::string::npos, c.too_close) << c.what;  // red below the least
        EXPECT_EQ(svg.find("spring nearer the hinge than 2 mm") != std::string::npos, c.too_close) << c.what;
        // The dimension line from the hinge to the nearest point.
        const std::string dim = only(svg, "clearance");
        const Scale cm = cm_scale(svg);
        EXPECT_NEAR(number(dim, "x1"), cm.px({0, 0}).x, 1e-6) << c.what;
        EXPECT_NEAR(number(dim, "y2"), cm.px(c.nearest).y, 1e-6) << c.what;
    }
    EXPECT_FALSE(plot::hinge_clearance(lines_panel({}, {}, {})).found);
}

TEST(Drawing, ClearanceOfTheExamplesIsThatOfTheirDrawnLines) {
    const auto panels = panels_of(draw(four_lines).svg);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& p = panels[i];
        const std::string label = "hinge clearance = ";
        const std::size_t at = p.find(label);
        ASSERT_NE(at, std::string::npos) << i;
        const double printed = std::stod(p.substr(at + label.size()));  // mm
        // The drawn lines, each segment walked in a thousand steps.
        double least = INFINITY;
        for (const char* cls : {"spring-up", "spring", "spring-down"}) {
            const std::vector<Point> line = points_in(only(p, cls));
            for (std::size_t k = 1; k < line.size(); ++k)
                for (int j = 0; j <= 1000; ++j) {
                    const double t = j / 1000.0;
                    least = std::min(least, std::hypot(line[k - 1].x + t * (line[k].x - line[k - 1].x),
                                                       line[k - 1].y + t * (line[k].y - line[k - 1].y)));
                }
        }
        EXPECT_NEAR(printed, least * 10.0, 0.005 + 0.002) << i;
        // These springs pass nearer than 2 mm when astatic, not when stiff.
        EXPECT_EQ(p.find("spring nearer the hinge than 2 mm") != std::string::npos, least < plot::min_hinge_clearance)
            << i;
    }
}

// The passes of each search in a report: the first clamp at each start.
std::vector<std::vector<Point>> searches_of(const std::string& leaf_out) {
    std::vector<std::vector<Point>> found;
    for (std::size_t at = leaf_out.find("Iterative search:"); at != std::string::npos;
         at = leaf_out.find("Iterative search:", at + 1)) {
        const std::string block = leaf_out.substr(at, leaf_out.find("Final spring geometry", at) - at);
        std::vector<Point> passes;
        for (std::size_t x = block.find(" xu="); x != std::string::npos; x = block.find(" xu=", x + 1))
            passes.push_back({std::stod(block.substr(x + 4)), std::stod(block.substr(block.find(" yu=", x) + 4))});
        found.push_back(passes);
    }
    return found;
}

TEST(Drawing, SearchIsDrawnFromWhereItStartedThroughItsPasses) {
    const Picture pic = draw(four_lines);
    const auto panels = panels_of(pic.svg);
    const auto reports = reports_of(pic.report);
    const auto searches = searches_of(pic.report);
    ASSERT_EQ(searches.size(), 2u);  // lines 2 and 3
    EXPECT_EQ(panels[0].find("search-path"), std::string::npos);
    const Point starts[] = {{-1.80, -0.60}, {-2.50, -0.90}};  // as read
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string& p = panels[k + 1];
        const std::vector<Point>& passes = searches[k];
        const std::vector<Point> path = points_in(only(p, "search-path"));
        ASSERT_EQ(path.size(), passes.size() + 1) << k;  // each pass's start, then the end
        for (std::size_t j = 0; j < passes.size(); ++j) {
            EXPECT_NEAR(path[j].x, passes[j].x, 5e-4) << k << " pass " << j;
            EXPECT_NEAR(path[j].y, passes[j].y, 5e-4) << k << " pass " << j;
        }
        EXPECT_NEAR(path.back().x, reported(reports[k + 1], "xu="), 5e-4) << k;
        EXPECT_NEAR(path.back().y, reported(reports[k + 1], "yu="), 5e-4) << k;
        const std::string start = only(p, "search-path-start");
        EXPECT_NEAR(number(start, "cx"), starts[k].x, 1e-12) << k;
        EXPECT_NEAR(number(start, "cy"), starts[k].y, 1e-12) << k;
        EXPECT_NE(p.find(std::to_string(passes.size()) + " passes, converged"), std::string::npos) << k;
        EXPECT_NE(p.find("class=\"search-inset\""), std::string::npos) << k;
    }
    // The arc: the second clamp went along, from where the arc of the read
    // line puts it to where the final report has it.
    Suspension read;
    read.xu = -2.5, read.yu = -0.9, read.wu = 30.0, read.xo = 11.0, read.yo = 0.5, read.wo = -30.0, read.fl = 10.0;
    read.ax = 45.0, read.fk = 64.0, read.wi = 2.5, read.th = 0.05, read.em = 2.1e6, read.xki = 0.5, read.yki = -1.25;
    read.di = 3.2;
    const Suspension arc = circular_arc(read);
    const std::vector<Point> second = points_in(only(panels[2], "search-path-clamp2"));
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(second.front().x, arc.xo, 1e-7);  // to the nine digits written
    EXPECT_NEAR(second.front().y, arc.yo, 1e-7);
    EXPECT_NEAR(second.back().x, reported(reports[2], "xo="), 5e-4);
    EXPECT_NEAR(second.back().y, reported(reports[2], "yo="), 5e-4);
}

// Each text of a panel with its box as a reader estimates it from the font
// size: 0.6 font sizes a character (the average of the common sans-serif
// faces over such texts), 0.75 above the baseline and 0.22 below.
struct TextBox {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
std::vector<TextBox> text_boxes(const std::string& panel) {
    std::vector<TextBox> boxes;
    for (std::size_t at = panel.find("<text "); at != std::string::npos; at = panel.find("<text ", at + 1)) {
        const std::size_t close = panel.find('>', at), end = panel.find("</text>", close);
        const std::string tag = panel.substr(at, close + 1 - at);
        std::string text;
        for (std::size_t i = close + 1; i < end; ++i) {  // &lt; and the like are one character
            text += panel[i];
            if (panel[i] == '&') i = panel.find(';', i);
        }
        const double size = number(tag, "font-size"), x = number(tag, "x"), y = number(tag, "y");
        const double w = 0.6 * size * static_cast<double>(text.size());
        const std::string anchor = attribute(tag, "text-anchor");
        const double x0 = anchor == "middle" ? x - w / 2.0 : anchor == "end" ? x - w : x;
        boxes.push_back({text, x0, y - 0.75 * size, x0 + w, y + 0.22 * size});
    }
    return boxes;
}

// No two texts of a panel overlap, and all lie inside it.
void expect_labels_apart(const std::string& p, const std::string& what) {
    const std::vector<TextBox> boxes = text_boxes(p);
    const double bottom = extents(p).at(0).height;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const TextBox& a = boxes[i];
        EXPECT_TRUE(a.x0 >= 0 && a.x1 <= 960 && a.y0 >= 0 && a.y1 <= bottom) << what << ": " << a.text;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const TextBox& b = boxes[j];
            const bool overlaps = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
            EXPECT_FALSE(overlaps) << what << ": \"" << a.text << "\" and \"" << b.text << "\"";
        }
    }
}

TEST(Drawing, NoTwoLabelsOverlapAndAllAreInsideTheirPanel) {
    // The examples, and searches with gravity turned the other way and
    // nearly along the boom.
    std::vector<std::string> panels = panels_of(draw(four_lines).svg);
    for (const auto& p : panels_of(draw(with_field(support::astatic_line('1'), 8, "00.00") + "\n" +
                                        with_field(support::astatic_line('2'), 8, "-20.0") + "\n" +
                                        with_field(support::astatic_line('3'), 8, "80.00") + "\n0\n")
                                       .svg))
        panels.push_back(p);
    ASSERT_EQ(panels.size(), 7u);
    for (std::size_t n = 0; n < panels.size(); ++n) {
        EXPECT_GE(text_boxes(panels[n]).size(), 8u) << "panel " << n + 1;
        expect_labels_apart(panels[n], "panel " + std::to_string(n + 1));
    }
}

TEST(Drawing, PanelIsFittedToItsDrawing) {
    const auto panels = panels_of(draw(four_lines).svg);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& p = panels[i];
        // The spring spans most of the width...
        const Scale cm = cm_scale(p);
        const std::vector<Point> spring = points_in(only(p, "spring"));
        double x0 = INFINITY, x1 = -INFINITY;
        for (Point q : spring) x0 = std::min(x0, cm.px(q).x), x1 = std::max(x1, cm.px(q).x);
        EXPECT_GT(x1 - x0, 0.7 * 960) << i;
        // ...and the panel ends where its last text does.
        double lowest = 0.0;
        for (const TextBox& b : text_boxes(p)) lowest = std::max(lowest, b.y1);
        EXPECT_GT(lowest, extents(p).at(0).height - 40.0) << i;
    }
}

TEST(Drawing, PeriodHasFourDigitsOrSaysWhyThereIsNone) {
    const std::pair<double, const char*> cases[] = {
        {4.0, "free period = 0.5000 s"},
        {1.0 / (12.3456 * 12.3456), "free period = 12.35 s"},
        {1.0 / (1234.56 * 1234.56), "free period = 1235 s"},
        {1.0 / (0.0123456 * 0.0123456), "free period = 0.01235 s"},
        {1e-10, "free period = 1.000e+05 s"},
        {0.0, "astatic (no restoring force)"},
        {-0.5, "unstable (fr^2 &lt; 0)"},
        {-0.0, "astatic (no restoring force)"},
        {NAN, "no free period (fr^2 not finite)"},
        {INFINITY, "no free period (fr^2 not finite)"},
    };
    for (const auto& [fr2, text] : cases) {
        plot::Panel p = lines_panel({}, {}, {});
        p.fr2 = fr2;
        const std::string svg = plot::standalone_svg(p);
        EXPECT_NE(svg.find(std::string(">") + text + "</text>"), std::string::npos) << fr2;
        EXPECT_EQ(svg.find("not positive"), std::string::npos) << fr2;
    }
}

TEST(Drawing, TheLibrarysPictureTellsTwoPeriodsApartByItsFrSquared) {
    // Three decimals print fr^2 = 0.002 for a 21 s and for a 22 s
    // suspension: the picture beside the report keeps them (its figures are
    // the report's), the library's picture (the explorer's) has four
    // significant digits, and is otherwise the same.
    for (const auto& [period, report, library] :
         {std::tuple{21.0, "0.002", "0.002268"}, std::tuple{22.0, "0.002", "0.002066"}}) {
        plot::Panel p = lines_panel({}, {}, {});
        p.fr2 = 1.0 / (period * period);
        const std::string ours = plot::standalone_svg(p);
        p.fr2_as_report = true;
        const std::string beside = plot::standalone_svg(p);
        EXPECT_NE(ours.find(std::string(">fr^2 = ") + library + " 1/s^2<"), std::string::npos) << period;
        EXPECT_NE(beside.find(std::string(">fr^2 = ") + report + " 1/s^2<"), std::string::npos) << period;
        std::string same = ours;
        same.replace(same.find(library), std::string(library).size(), report);
        EXPECT_EQ(same, beside) << period;
    }
}

TEST(Drawing, TheFiguresOfA20sAndA22sDesignDiffer) {
    // The example spring's first clamp searched to 20 s and to 22 s: their
    // fr^2 are 0.0025 and 0.0021, which three decimals both print 0.002 or
    // 0.003.  Each picture prints its own period, as the report does, and
    // the library's picture its fr^2 to four digits.
    for (const bool as_report : {true, false}) {
        std::vector<std::string> printed;
        for (const double period : {20.0, 22.0}) {
            const Suspension s = period_search(support::example_suspension(), period).end;
            const Evaluation e = evaluate(s);
            ASSERT_TRUE(e.period()) << period;
            ASSERT_NEAR(*e.period(), period, 1e-3 * period);
            plot::Panel p = plot::make_panel(s, e);
            p.fr2_as_report = as_report;
            const std::string svg = plot::standalone_svg(p);
            const std::size_t at = svg.find(">free period = ");
            ASSERT_NE(at, std::string::npos) << period;
            const std::string text = svg.substr(at + 1, svg.find('<', at) - at - 1);
            char expected[48];
            std::snprintf(expected, sizeof expected, "free period = %.2f s", *e.period());
            EXPECT_EQ(text, expected) << period;
            const std::size_t at_fr2 = svg.find(">fr^2 = ");
            ASSERT_NE(at_fr2, std::string::npos) << period;
            const std::string fr2 = svg.substr(at_fr2 + 1, svg.find('<', at_fr2) - at_fr2 - 1);
            std::snprintf(expected, sizeof expected, as_report ? "fr^2 = %.3f 1/s^2" : "fr^2 = %#.4g 1/s^2", e.fr2);
            EXPECT_EQ(fr2, expected) << period;
            printed.push_back(fr2);
        }
        // Four digits tell them apart (0.002500, 0.002066); three do not.
        EXPECT_EQ(printed[0] != printed[1], !as_report) << printed[0] << " " << printed[1];
    }
}

// ---------------------------------------------------------------------------
// The instrument's parts, drawn to scale in the panel's centimetres.

namespace ph = quelvint::physical;

// The example suspension's panel with the instrument `in`.
plot::Panel instrument_panel(const ph::Instrument& in) {
    const Suspension s = support::example_suspension();
    plot::Panel p = plot::make_panel(s, evaluate(s));
    p.instrument = in;
    return p;
}

ph::Instrument with_flexure(double length, double thickness, int strips = 2) {
    ph::Instrument in;
    in.flexure = ph::CrossedFlexure{
        .modulus = 2.1e6, .poisson = 0.3, .width = 1.0, .length = length, .thickness = thickness, .strips = strips};
    return in;
}

// The svg of a panel, checked to be well formed.
std::string checked_svg(const plot::Panel& p, const std::string& what) {
    const std::string svg = plot::standalone_svg(p);
    EXPECT_EQ(support::svg_fault(svg), "") << what;
    return svg;
}

TEST(Instrument, TheMassBodyIsACircleOfItsDiameterAboutTheMass) {
    const Suspension s = support::example_suspension();
    const double weight = evaluate(s).mass;  // kp, the panel's
    // A sphere of 8.5 g/cm^3 of that weight: m = W * 980.665 / 981 kg,
    // D = cbrt(6 m / (pi rho)).
    const double sphere_d = std::cbrt(6.0 * (weight * 980.665 / 981.0 * 1e3) / (std::acos(-1.0) * 8.5));
    struct Case {
        const char* what;
        ph::MassShape shape;
        double diameter, density;
        double radius;  // cm; 0: no body drawn
        const char* label;
    };
    const Case cases[] = {
        {"cylinder", ph::MassShape::cylinder, 6.0, 0.0, 3.0, "mass, cylinder 60 mm across"},
        {"sphere of a given diameter", ph::MassShape::sphere, 4.0, 8.5, 2.0, "mass, sphere 40 mm across"},
        {"sphere of a density", ph::MassShape::sphere, 0.0, 8.5, sphere_d / 2.0, nullptr},
        {"point", ph::MassShape::point, 6.0, 0.0, 0.0, "mass"},
        {"cylinder without a diameter", ph::MassShape::cylinder, 0.0, 0.0, 0.0, "mass"},
    };
    for (const Case& c : cases) {
        ph::Instrument in;
        in.mass_shape = c.shape;
        in.mass_diameter = c.diameter;
        in.mass_density = c.density;
        const std::string svg = checked_svg(instrument_panel(in), c.what);
        const auto body = tags_with(svg, "class=\"mass-body\"");
        if (c.radius == 0.0) {
            EXPECT_TRUE(body.empty()) << c.what;
        } else {
            ASSERT_EQ(body.size(), 1u) << c.what;
            EXPECT_NEAR(number(body[0], "r"), c.radius, 1e-8) << c.what;  // in the drawing's cm
            EXPECT_NEAR(number(body[0], "cx"), 5.0, 1e-12) << c.what;     // on the boom at mass_arm
            EXPECT_NEAR(number(body[0], "cy"), 0.0, 1e-12) << c.what;
            // The drawing is fitted around it: the whole circle in the panel's drawing.
            const Scale cm = cm_scale(svg);
            const Point top = cm.px({5.0, c.radius}), bottom = cm.px({5.0, -c.radius});
            const Point right = cm.px({5.0 + c.radius, 0.0});
            EXPECT_GT(top.y, 40.0) << c.what;
            EXPECT_LT(right.x, 940.0) << c.what;
            // ...above the figures.
            const std::size_t fr2 = svg.find(">fr^2 = ");
            ASSERT_NE(fr2, std::string::npos) << c.what;
            const std::size_t tag = svg.rfind("<text", fr2);
            EXPECT_LT(bottom.y, number(svg.substr(tag, fr2 + 1 - tag), "y") - 13.0) << c.what;
        }
        if (c.label != nullptr) {
            EXPECT_NE(svg.find(std::string(">") + c.label + "</text>"), std::string::npos) << c.what;
        }
    }
}

TEST(Instrument, FlexureStripsCrossOnTheAxisAtTheirFreeLength) {
    struct Case {
        double length, thickness;
        int strips;
        std::size_t drawn;
        const char* figure;
    };
    const Case cases[] = {
        {0.5, 0.005, 2, 2, "hinge: 2 crossed strips, 10 x 5 x 0.05 mm"},
        {1.2, 0.05, 2, 2, "hinge: 2 crossed strips, 10 x 12 x 0.5 mm"},  // thick enough to be drawn to scale
        {0.5, 0.005, 3, 2, "hinge: 3 crossed strips, 10 x 5 x 0.05 mm"},
        {0.8, 0.01, 1, 1, "hinge: 1 crossed strip, 10 x 8 x 0.1 mm"},
        {0.0, 0.01, 2, 0, "hinge: 2 crossed strips, 10 x 0 x 0.1 mm"},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.length) + " cm, " + std::to_string(c.strips);
        const std::string svg = checked_svg(instrument_panel(with_flexure(c.length, c.thickness, c.strips)), what);
        const auto strips = tags_with(svg, "class=\"flexure-strip\"");
        ASSERT_EQ(strips.size(), c.drawn) << what;
        const double scale = cm_scale(svg).s;
        std::vector<double> angles;
        for (const std::string& tag : strips) {
            const std::vector<Point> ends = points_in(tag);
            ASSERT_EQ(ends.size(), 2u) << what;
            EXPECT_NEAR(std::hypot(ends[1].x - ends[0].x, ends[1].y - ends[0].y), c.length, 1e-8) << what;
            EXPECT_NEAR(ends[0].x + ends[1].x, 0.0, 1e-8) << what;  // the middle on the hinge axis
            EXPECT_NEAR(ends[0].y + ends[1].y, 0.0, 1e-8) << what;
            angles.push_back(std::atan2(ends[1].y - ends[0].y, ends[1].x - ends[0].x) * 180.0 / std::acos(-1.0));
            // The thickness to scale, or two pixels when that is less.
            EXPECT_NEAR(number(tag, "stroke-width"), std::max(c.thickness, 2.0 / scale), 1e-8) << what;
        }
        // Either side of the boom (the x axis) by half the crossing.
        for (const double a : angles) EXPECT_NEAR(std::fabs(a), plot::flexure_crossing / 2.0, 1e-6) << what;
        if (angles.size() == 2) {
            EXPECT_NEAR(std::fabs(angles[0] - angles[1]), plot::flexure_crossing, 1e-6) << what;
        }
        EXPECT_NE(svg.find(std::string(">") + c.figure + "</text>"), std::string::npos) << what;
        EXPECT_NE(svg.find(">crossed flexure</text>"), std::string::npos) << what;
    }
}

TEST(Instrument, TheHingeMagnifiedHoldsItsLinesWithinItsFrame) {
    for (const double length : {0.5, 0.1, 2.0}) {
        const std::string what = std::to_string(length);
        const std::string svg = checked_svg(instrument_panel(with_flexure(length, 0.005)), what);
        const std::string frame = only(svg, "hinge-inset");
        const double x0 = number(frame, "x"), y0 = number(frame, "y");
        const double x1 = x0 + number(frame, "width"), y1 = y0 + number(frame, "height");
        std::vector<std::string> drawn = tags_with(svg, "class=\"hinge-inset-");
        ASSERT_FALSE(drawn.empty()) << what;
        for (const std::string& tag : drawn)
            for (const Point q : points_in(tag)) {
                EXPECT_TRUE(q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1) << what << ": " << tag;
            }
        // The strips magnified: of one length, crossing at right angles in
        // the middle of the frame.
        const auto strips = tags_with(svg, "class=\"hinge-inset-strip\"");
        ASSERT_EQ(strips.size(), 2u) << what;
        const std::vector<Point> a = points_in(strips[0]), b = points_in(strips[1]);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        const double da = std::hypot(a[1].x - a[0].x, a[1].y - a[0].y),
                     db = std::hypot(b[1].x - b[0].x, b[1].y - b[0].y);
        EXPECT_NEAR(da, db, 1e-6) << what;
        // Drawn large: the box reaches at most three strip lengths from the axis.
        EXPECT_GE(da, (y1 - y0) / 6.0 - 1e-6) << what;
        EXPECT_NEAR(((a[1].x - a[0].x) * (b[1].x - b[0].x) + (a[1].y - a[0].y) * (b[1].y - b[0].y)) / (da * db), 0.0,
                    1e-8)
            << what;
        EXPECT_NEAR((a[0].x + a[1].x) / 2.0, (x0 + x1) / 2.0, 1e-6) << what;
        EXPECT_NEAR((a[0].y + a[1].y) / 2.0, (y0 + y1) / 2.0, 1e-6) << what;
        // The bending line passes through it, cut at its edges.
        EXPECT_FALSE(tags_with(svg, "class=\"hinge-inset-spring\"").empty()) << what;
    }
    // Nothing to magnify without a flexure.
    ph::Instrument cylinder;
    cylinder.mass_shape = ph::MassShape::cylinder, cylinder.mass_diameter = 6.0;
    EXPECT_EQ(plot::standalone_svg(instrument_panel(cylinder)).find("hinge-inset"), std::string::npos);
}

TEST(Instrument, HingeStiffnessAndTheBoomsCentreAreMarkedWithTheirValues) {
    ph::Instrument in;
    in.hinge_stiffness = 0.05;
    in.boom_mass = 100.0, in.boom_cg_x = 3.8, in.boom_cg_y = -0.35;
    in.spring_density = 7.85;
    const std::string svg = checked_svg(instrument_panel(in), "stiffness and boom");
    const Scale cm = cm_scale(svg);
    const Point hinge = cm.px({0.0, 0.0});
    // A spiral about the axis, outside the hinge's own mark.
    const std::vector<Point> spiral = points_in(only(svg, "hinge-stiffness"));
    ASSERT_GT(spiral.size(), 10u);
    for (const Point q : spiral) {
        const double r = std::hypot(q.x - hinge.x, q.y - hinge.y);
        EXPECT_GT(r, 5.0);
        EXPECT_LT(r, 15.0);
    }
    EXPECT_NE(svg.find(">hinge, 0.05 kp cm/rad</text>"), std::string::npos);
    EXPECT_NE(svg.find(">hinge stiffness = 0.05 kp cm/rad</text>"), std::string::npos);
    // The centre of gravity in the boom's frame, which at the central
    // position is the suspension's.
    const std::string cg = only(svg, "boom-cg");
    const Point at = cm.px({3.8, -0.35});
    EXPECT_NEAR(number(cg, "cx"), at.x, 1e-6);
    EXPECT_NEAR(number(cg, "cy"), at.y, 1e-6);
    EXPECT_NE(svg.find(">boom's centre of gravity, 100 g</text>"), std::string::npos);
    EXPECT_NE(svg.find(">boom: 100 g, centre of gravity (3.8, -0.35) cm</text>"), std::string::npos);
    EXPECT_NE(svg.find(">spring's own weight: 7.85 g/cm^3</text>"), std::string::npos);
    // With a flexure too, both are named at the hinge.
    ph::Instrument both = with_flexure(0.5, 0.005);
    both.hinge_stiffness = 0.05;
    EXPECT_NE(checked_svg(instrument_panel(both), "both").find(">crossed flexure + 0.05 kp cm/rad</text>"),
              std::string::npos);
}

TEST(Instrument, WithEveryPartOffThePictureIsTheLegacyOne) {
    // The instrument's defaults are the legacy suspension: the same bytes,
    // for a solved panel, a searched one and one whose solve failed.
    std::vector<plot::Panel> panels;
    {
        std::istringstream in(four_lines);
        std::ostringstream console, file, diag;
        run(in, console, file, diag, [&](const LineReport& line) { panels.push_back(panel_of(line)); });
    }
    ASSERT_EQ(panels.size(), 4u);
    for (plot::Panel p : panels) {
        const std::string legacy = plot::standalone_svg(p);
        p.instrument = ph::Instrument{};
        EXPECT_EQ(plot::standalone_svg(p), legacy) << p.line;
    }
}

TEST(Instrument, TheCallersFiguresAreSetAsGiven) {
    plot::Panel p = instrument_panel(with_flexure(0.5, 0.005));
    p.physical_figures = {"period (physical) = 14.01 s", "flexure load < 1 & small"};
    const std::string svg = checked_svg(p, "figures");
    EXPECT_NE(svg.find(">period (physical) = 14.01 s</text>"), std::string::npos);
    EXPECT_NE(svg.find(">flexure load &lt; 1 &amp; small</text>"), std::string::npos);
    // Without an instrument as well.
    plot::Panel bare = instrument_panel({});
    bare.instrument.reset();
    bare.physical_figures = {"period (physical) = 14.01 s"};
    EXPECT_NE(checked_svg(bare, "bare").find(">period (physical) = 14.01 s</text>"), std::string::npos);
}

TEST(Instrument, LabelsOfEveryPartStayApart) {
    ph::Instrument in = with_flexure(0.5, 0.005);
    in.hinge_stiffness = 0.05;
    in.mass_shape = ph::MassShape::cylinder, in.mass_diameter = 6.0;
    in.boom_mass = 100.0, in.boom_cg_x = 3.8, in.boom_cg_y = -0.35;
    for (const double ax : {45.0, 0.0, -20.0}) {
        Suspension s = support::example_suspension();
        s.ax = ax;
        plot::Panel p = plot::make_panel(s, evaluate(s));
        p.instrument = in;
        p.physical_figures = {"period (physical) = 5.883 s", "strip load F L^2/(E I) = 17.1"};
        const std::string svg = checked_svg(p, "ax " + std::to_string(ax));
        expect_labels_apart(svg.substr(svg.find("<g class=\"panel\"")), "ax " + std::to_string(ax));
    }
}

TEST(Instrument, PartsThatAreNotFiniteAreLeftOutAndTheRestDrawn) {
    for (const double bad : {double{INFINITY}, -double{INFINITY}, double{NAN}, 1e308}) {
        ph::Instrument in = with_flexure(bad, bad);
        in.hinge_stiffness = bad;
        in.mass_shape = ph::MassShape::sphere, in.mass_diameter = bad, in.mass_density = bad;
        in.boom_mass = bad, in.boom_cg_x = bad, in.boom_cg_y = 1.0;
        char what[32];
        std::snprintf(what, sizeof what, "%g", bad);
        const std::string svg = checked_svg(instrument_panel(in), what);
        EXPECT_EQ(bad_numbers(svg), std::vector<std::string>{}) << what;
        // The suspension itself is still drawn; fitted as before when the
        // parts cannot be drawn (a finite part of 1e308 cm is, to scale).
        EXPECT_EQ(tags_with(svg, "class=\"spring\"").size(), 1u) << what;
        if (!std::isfinite(bad)) {
            EXPECT_EQ(cm_scale(svg).s, cm_scale(plot::standalone_svg(instrument_panel({}))).s) << what;
        }
    }
}

// The least distance between the drawn bending lines and the drawn strips,
// each segment of a line walked in `line_steps` steps, each strip in
// `strip_steps`: at most half of both steps more than the true distance.
struct Walked {
    double least = INFINITY;
    double slack = 0.0;  // cm: how far above the true distance it may lie
};
Walked walked_clearance(const std::string& svg, int line_steps, int strip_steps) {
    std::vector<std::vector<Point>> strips;
    for (const std::string& tag : tags_with(svg, "class=\"flexure-strip\"")) strips.push_back(points_in(tag));
    Walked w;
    auto along = [](Point a, Point b, int j, int n) {
        return Point{a.x + (b.x - a.x) * j / n, a.y + (b.y - a.y) * j / n};
    };
    auto length = [](Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); };
    double longest_line = 0.0, longest_strip = 0.0;
    for (const auto& strip : strips) longest_strip = std::max(longest_strip, length(strip[0], strip[1]));
    for (const char* cls : {"spring-up", "spring", "spring-down"}) {
        const std::vector<Point> line = points_in(only(svg, cls));
        for (std::size_t k = 1; k < line.size(); ++k) {
            longest_line = std::max(longest_line, length(line[k - 1], line[k]));
            for (const auto& strip : strips)
                for (int i = 0; i <= line_steps; ++i)
                    for (int j = 0; j <= strip_steps; ++j) {
                        const Point q = along(line[k - 1], line[k], i, line_steps);
                        const Point r = along(strip[0], strip[1], j, strip_steps);
                        w.least = std::min(w.least, std::hypot(q.x - r.x, q.y - r.y));
                    }
        }
    }
    w.slack = (longest_line / line_steps + longest_strip / strip_steps) / 2.0 + 1e-9;
    return w;
}

TEST(Instrument, ClearanceIsToTheFlexuresStrips) {
    const double h = 0.5 / std::sqrt(2.0);  // the strips' ends of a 1 cm flexure: (+-h, +-h)
    struct Case {
        const char* what;
        std::vector<Point> centre;
        double distance;
        Point nearest, part;
        bool too_close;
    };
    const Case cases[] = {
        {"across from a strip's end",
         {{0.1, 1.5}, {1.5, 0.1}},
         (1.6 - 2.0 * h) / std::sqrt(2.0),
         {0.8, 0.8},
         {h, h},
         false},
        {"through the strips", {{-1.0, 0.2}, {1.0, 0.2}}, 0.0, {0.2, 0.2}, {0.2, 0.2}, true},
        {"just beyond the least", {{0.0, h + 0.06}, {1.0, h + 0.06}}, 0.06, {h, h + 0.06}, {h, h}, false},
        {"just within the least", {{0.0, h + 0.04}, {1.0, h + 0.04}}, 0.04, {h, h + 0.04}, {h, h}, true},
    };
    for (const Case& c : cases) {
        plot::Panel p = lines_panel({{-3, 2.9}, {3, 2.9}}, c.centre, {{-3, 3}, {3, 3}});
        const plot::Clearance axis = plot::hinge_clearance(p);
        p.instrument = with_flexure(1.0, 0.005);
        const plot::Clearance got = plot::hinge_clearance(p);
        ASSERT_TRUE(got.found) << c.what;
        EXPECT_TRUE(got.to_flexure) << c.what;
        EXPECT_NEAR(got.distance, c.distance, 1e-12) << c.what;
        EXPECT_NEAR(got.nearest.x, c.nearest.x, 1e-12) << c.what;
        EXPECT_NEAR(got.nearest.y, c.nearest.y, 1e-12) << c.what;
        EXPECT_NEAR(got.part.x, c.part.x, 1e-12) << c.what;
        EXPECT_NEAR(got.part.y, c.part.y, 1e-12) << c.what;
        EXPECT_EQ(got.boom_angle, 0.0) << c.what;
        EXPECT_EQ(got.too_close(), c.too_close) << c.what;
        EXPECT_LE(got.distance, axis.distance) << c.what;  // the axis lies on the strips
        const std::string svg = checked_svg(p, c.what);
        const Walked walked = walked_clearance(svg, 2000, 2000);
        EXPECT_LE(got.distance, walked.least + 1e-9) << c.what;
        EXPECT_LE(walked.least - got.distance, walked.slack) << c.what;
        char text[96];
        std::snprintf(text, sizeof text, ">clearance to the flexure = %.2f mm (+0.00 rad)</text>", c.distance * 10.0);
        EXPECT_NE(svg.find(text), std::string::npos) << c.what;
        // The hinge clearance, to the axis, is printed beside it all the same.
        std::snprintf(text, sizeof text, ">hinge clearance = %.2f mm (%+.2f rad)</text>", axis.distance * 10.0,
                      axis.boom_angle);
        EXPECT_NE(svg.find(text), std::string::npos) << c.what;
        EXPECT_EQ(svg.find("spring nearer the flexure than 0.5 mm") != std::string::npos, c.too_close) << c.what;
        // The dimension line from the strip to the line.
        const std::string dim = only(svg, "clearance");
        const Scale cm = cm_scale(svg);
        EXPECT_NEAR(number(dim, "x1"), cm.px(c.part).x, 1e-6) << c.what;
        EXPECT_NEAR(number(dim, "y1"), cm.px(c.part).y, 1e-6) << c.what;
        EXPECT_NEAR(number(dim, "x2"), cm.px(c.nearest).x, 1e-6) << c.what;
        EXPECT_NEAR(number(dim, "y2"), cm.px(c.nearest).y, 1e-6) << c.what;
    }
    // A hinge stiffness alone is a symbol, not a size: the clearance stays the axis's.
    plot::Panel p = lines_panel({{-1, 0.9}, {1, 0.9}}, {{-1, 0.5}, {1, 0.5}}, {{-1, 0.8}, {1, 0.8}});
    ph::Instrument k;
    k.hinge_stiffness = 0.05;
    p.instrument = k;
    const plot::Clearance stiff = plot::hinge_clearance(p);
    EXPECT_FALSE(stiff.to_flexure);
    EXPECT_EQ(stiff.distance, 0.5);
}

TEST(Instrument, ClearanceOfTheExampleIsThatOfItsDrawnLinesAndStrips) {
    const Suspension s = support::example_suspension();
    const plot::Clearance axis = plot::hinge_clearance(plot::make_panel(s, evaluate(s)));
    for (const double length : {0.3, 0.5, 1.0}) {
        const plot::Panel p = instrument_panel(with_flexure(length, 0.005));
        const plot::Clearance got = plot::hinge_clearance(p);
        const std::string svg = checked_svg(p, std::to_string(length));
        const Walked walked = walked_clearance(svg, 40, 400);
        EXPECT_LE(got.distance, walked.least + 1e-9) << length;
        EXPECT_LE(walked.least - got.distance, walked.slack) << length;
        EXPECT_LT(got.distance, axis.distance) << length;
        // Within half the strip's length of the axis, no nearer than the
        // axis's clearance less that half.
        EXPECT_GE(got.distance, axis.distance - length / 2.0 - 1e-12) << length;
    }
}

// A stream that cannot go back, which keeps what it is given.
class Forward : public std::streambuf {
public:
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
};

TEST(Picture, AStreamWithoutPositionsGetsTheSameDocument) {
    // The height in the header is known only at the end: without going back
    // the panels wait elsewhere, and the bytes come out the same.  Asked not
    // to seek, a seekable stream gets them the same way.
    std::vector<plot::Panel> panels;
    {
        std::istringstream in(four_lines);
        std::ostringstream console, file, diag;
        run(in, console, file, diag, [&](const LineReport& line) { panels.push_back(panel_of(line)); });
    }
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, panels.size()}) {
        const std::vector<plot::Panel> some(panels.begin(), panels.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string expected = plot::svg_document(some);
        Forward forward;
        std::ostream out(&forward);
        std::ostringstream seekable;
        {
            plot::Document d(out), e(seekable, false);
            for (const plot::Panel& p : some) d.add(p), e.add(p);
            d.finish();
            e.finish();
            EXPECT_EQ(d.panels(), n);
        }
        EXPECT_TRUE(out) << n;
        EXPECT_EQ(forward.text, expected) << n;
        EXPECT_EQ(seekable.str(), expected) << n;
    }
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
    // The program run by a shell script in the folder; `redirections` follow
    // its name.
    support::Ended run_script(const std::string& before, const std::string& redirections) {
        return support::run_script(dir, before + "exec " + exe + " " + redirections);
    }
    void put(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string get(const std::string& name) const { return support::slurp((dir / name).string()); }
    int partials() const { return support::count_named(dir, "leaf.svg.partial-"); }

    const std::string exe = support::quote(QUELVINT_PLOT_EXE);
    fs::path dir;
};

TEST_F(PlotFolder, WritesLeafSvgAndNoReport) {
    std::ofstream(dir / "leaf.in") << four_lines;
    EXPECT_EQ(run_plot(), 0);
    EXPECT_EQ(support::slurp((dir / "leaf.svg").string()), draw(four_lines).svg);
    EXPECT_FALSE(fs::exists(dir / "leaf.out"));
    EXPECT_EQ(support::count_named(dir, "leaf.svg."), 0);
}

TEST_F(PlotFolder, AFifoOrAPipeGetsThePictureDirectly) {
    // leaf.svg a FIFO that has a reader, and a link to /dev/stdout on a
    // pipe: the picture is written straight on, the same bytes as the file
    // (they were "cannot write leaf.svg: Illegal seek" and nothing).
    put("leaf.in", four_lines);
    const std::string picture = draw(four_lines).svg;
    ASSERT_EQ(mkfifo((dir / "leaf.svg").c_str(), 0600), 0);
    auto e = support::run_script(dir, "cat leaf.svg >got.svg & " + exe + " >out.txt 2>err.txt; s=$?; wait; exit $s");
    EXPECT_EQ(e.status, 0) << get("err.txt");
    EXPECT_EQ(get("got.svg"), picture);
    EXPECT_EQ(get("out.txt"), "quelvint-plot: leaf.svg holds 4 panels\n");
    fs::remove(dir / "leaf.svg");
    fs::create_symlink("/dev/stdout", dir / "leaf.svg");
    e = support::run_script(dir, "{ " + exe + " 2>err.txt; echo $? >status.txt; } | cat >piped.svg");
    EXPECT_EQ(get("status.txt"), "0\n") << get("err.txt");
    EXPECT_EQ(get("piped.svg"), picture + "quelvint-plot: leaf.svg holds 4 panels\n");
    EXPECT_EQ(partials(), 0);
}

TEST_F(PlotFolder, OptionsThatAskForNoPictureLeaveTheFolderAlone) {
    // --help and --version answer and stop; a command line that is not
    // understood is an error.  None of them reads leaf.in or writes leaf.svg.
    put("leaf.in", four_lines);
    put("leaf.svg", "an earlier picture");
    for (const auto& [args, status] :
         {std::pair{"--help", 0}, std::pair{"--version", 0}, std::pair{"--bogus", 2}, std::pair{"--jobs x", 2}}) {
        EXPECT_EQ(run_script("", std::string(args) + " >/dev/null 2>&1").status, status) << args;
        EXPECT_EQ(get("leaf.svg"), "an earlier picture") << args;
        EXPECT_EQ(partials(), 0) << args;
    }
    // The same picture on one job as on many.
    EXPECT_EQ(run_script("", "--jobs 1 >/dev/null").status, 0);
    const std::string one = get("leaf.svg");
    EXPECT_EQ(run_script("", "--jobs 5 >/dev/null").status, 0);
    EXPECT_EQ(get("leaf.svg"), one);
    EXPECT_EQ(one, draw(four_lines).svg);
}

TEST_F(PlotFolder, PlantedLinksAreNotWrittenThroughAndALinkOfOursIsFollowed) {
    // A link under a name like the temporary file's leads nowhere; a link
    // named leaf.svg is followed, as the shell's `>` follows it, and stays a
    // link to the new picture.
    put("leaf.in", four_lines);
    put("mine", "my own file");
    put("pictures", "an earlier picture");
    fs::create_symlink("mine", dir / "leaf.svg.partial");
    fs::create_symlink("pictures", dir / "leaf.svg");
    EXPECT_EQ(run_script("", ">/dev/null").status, 0);
    EXPECT_EQ(get("mine"), "my own file");
    EXPECT_TRUE(fs::is_symlink(dir / "leaf.svg"));
    EXPECT_EQ(get("pictures"), draw(four_lines).svg);
    EXPECT_EQ(partials(), 0);
    EXPECT_EQ(support::count_named(dir, "pictures.partial-"), 0);

    // Followed to leaf.in, the picture would take the suspensions' place:
    // refused before anything is read or written.
    fs::remove(dir / "leaf.svg");
    fs::create_symlink("leaf.in", dir / "leaf.svg");
    EXPECT_EQ(run_script("", ">out.txt 2>err.txt").status, 2);
    EXPECT_EQ(
        get("err.txt"),
        "quelvint-plot: leaf.svg is the same file as leaf.in; rename or remove leaf.svg: the run creates it anew\n");
    EXPECT_EQ(get("leaf.in"), four_lines);
    EXPECT_EQ(get("out.txt"), "");
}

TEST_F(PlotFolder, TheUmaskGivesTheModeAsForAnyNewFile) {
    put("leaf.in", four_lines);
    for (const auto& [mask, mode] : {std::pair{"022", 0644}, std::pair{"027", 0640}, std::pair{"077", 0600}}) {
        fs::remove(dir / "leaf.svg");  // a new file: a replaced one keeps its own mode
        EXPECT_EQ(run_script(std::string("umask ") + mask + "; ", ">/dev/null").status, 0);
        EXPECT_EQ(fs::status(dir / "leaf.svg").permissions(), static_cast<fs::perms>(mode)) << mask;
    }
}

// n copies of a realistic line, and the closing line.
std::string many_lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += support::astatic_line('1') + "\n";
    return text + "0\n";
}

// Waits until `dir` holds a temporary picture (the run has begun writing).
bool partial_appears(const fs::path& dir) {
    for (int i = 0; i < 3000; ++i) {
        if (support::count_named(dir, "leaf.svg.partial-") > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(PlotFolder, TwoRunsInOneFolderEachWriteAWholePicture) {
    // Started together, on the same leaf.in: each run's status is true, and
    // leaf.svg is one whole picture, whichever rename came last.
    const std::string input = many_lines(300);
    const std::string expected = draw(input).svg;
    put("leaf.in", input);
    for (int round = 0; round < 3; ++round) {
        const pid_t a = support::start(dir, "exec " + exe + " >a.txt 2>&1");
        const pid_t b = support::start(dir, "exec " + exe + " >b.txt 2>&1");
        EXPECT_EQ(support::finish(a).status, 0);
        EXPECT_EQ(support::finish(b).status, 0);
        EXPECT_EQ(get("a.txt"), "quelvint-plot: leaf.svg holds 300 panels\n");
        EXPECT_EQ(get("b.txt"), "quelvint-plot: leaf.svg holds 300 panels\n");
        EXPECT_EQ(get("leaf.svg"), expected) << "round " << round;
        EXPECT_EQ(partials(), 0);
    }

    // One run half-way through its file (its leaf.in a pipe that has sent
    // half the lines) while a second run, on another leaf.in, runs to its
    // end: the second's picture is whole, and then the first's.
    const std::string first = many_lines(40), second = four_lines;
    fs::remove(dir / "leaf.in");
    ASSERT_EQ(mkfifo((dir / "leaf.in").c_str(), 0600), 0);
    const pid_t a = support::start(dir, "exec " + exe + " >a.txt 2>&1");
    std::ofstream pipe(dir / "leaf.in", std::ios::binary);  // opens once the run has opened its end
    pipe << first.substr(0, first.size() / 2) << std::flush;
    ASSERT_TRUE(partial_appears(dir));
    fs::remove(dir / "leaf.in");  // the first run keeps reading its pipe
    put("leaf.in", second);
    EXPECT_EQ(run_script("", ">b.txt 2>&1").status, 0);
    EXPECT_EQ(get("leaf.svg"), draw(second).svg);
    pipe << first.substr(first.size() / 2);
    pipe.close();
    EXPECT_EQ(support::finish(a).status, 0);
    EXPECT_EQ(get("a.txt"), "quelvint-plot: leaf.svg holds 40 panels\n");
    EXPECT_EQ(get("leaf.svg"), draw(first).svg);
    EXPECT_EQ(partials(), 0);
}

TEST_F(PlotFolder, MemoryDoesNotGrowWithTheNumberOfLines) {
    // Peak resident memory of whole runs: 10,000 lines against 100.  Memory
    // a sanitizer holds back from reuse would grow with the lines drawn, so
    // its quarantine is kept small: what is measured is the program's.  One
    // job: on many, up to a window of lines is in flight (bounded, and
    // tested with the batch), which 100 lines do not fill; here it is the
    // picture that must not grow.
    const std::string env = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1\" ";
    long peak[2] = {0, 0};
    const int lines[2] = {100, 10000};
    for (int i = 0; i < 2; ++i) {
        put("leaf.in", many_lines(lines[i]));
        const auto e = support::run_script(dir, env + "exec " + support::quote(QUELVINT_PEAK_RSS_EXE) + " . " + exe +
                                                    " --jobs 1 >/dev/null 2>peak.txt");
        EXPECT_EQ(e.status, 0);
        // "peak resident memory: N kB, exit status S"
        const std::string said = get("peak.txt");
        ASSERT_EQ(said.rfind("peak resident memory: ", 0), 0u) << said;
        peak[i] = std::stol(said.substr(22));
    }
    EXPECT_LT(peak[1] - peak[0], 4 * 1024) << peak[0] << " kB for 100 lines, " << peak[1] << " kB for 10000";
    EXPECT_EQ(panels_of(get("leaf.svg")).size(), 10000u);
}

TEST_F(PlotFolder, ASignalLeavesNoPartialFileAndTheEarlierPicture) {
    put("leaf.svg", "earlier");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::error_code ec;
        fs::remove(dir / "leaf.in", ec);
        ASSERT_EQ(mkfifo((dir / "leaf.in").c_str(), 0600), 0);
        const pid_t pid = support::start(dir, "exec " + exe + " >/dev/null 2>&1");
        {
            // Some lines, and the pipe kept open: the run waits for more
            // with its temporary picture begun.
            std::ofstream pipe(dir / "leaf.in", std::ios::binary);
            pipe << many_lines(3).substr(0, 200) << std::flush;
            ASSERT_TRUE(partial_appears(dir)) << sig;
            kill(pid, sig);
            const auto e = support::finish(pid);
            EXPECT_FALSE(e.exited) << sig;
            EXPECT_EQ(e.signal, sig);  // ended by the signal, as the shell expects
        }
        EXPECT_EQ(partials(), 0) << sig;
        EXPECT_EQ(get("leaf.svg"), "earlier") << sig;
    }
}

TEST_F(PlotFolder, AFailedWriteKeepsTheEarlierPicture) {
    put("leaf.in", four_lines);
    put("leaf.svg", "earlier");
    // Files of at most 8 blocks of 512 bytes; the picture is larger.
    const auto e = run_script("trap '' XFSZ; ulimit -f 8; ", ">out.txt 2>err.txt");
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(get("err.txt"),
              "quelvint-plot: cannot write leaf.svg: File too large; an earlier leaf.svg is left as it was\n");
    EXPECT_EQ(get("out.txt"), "");  // no picture is reported that was not written
    EXPECT_EQ(get("leaf.svg"), "earlier");
    EXPECT_EQ(partials(), 0);
}

TEST_F(PlotFolder, AFullConsoleIsAFailure) {
    put("leaf.in", four_lines);
    const auto e = run_script("", ">/dev/full 2>err.txt");
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(get("err.txt"), "quelvint-plot: the message on the console is incomplete: No space left on device\n");
    EXPECT_EQ(get("leaf.svg"), draw(four_lines).svg);  // the picture itself is whole
}

TEST_F(PlotFolder, ClosedStandardDescriptorsTakeNoFile) {
    put("leaf.in", four_lines);
    EXPECT_EQ(run_script("", "<&- >&- 2>&-").status, 0);
    EXPECT_EQ(get("leaf.svg"), draw(four_lines).svg);
}

TEST_F(PlotFolder, MessagesNameTheProgramAndTheSpringThatCannotExist) {
    std::string line = support::astatic_line('1');
    line.replace(52, 5, "-.050");  // columns 53-57, th
    put("leaf.in", line + "\n1 1.5x0\n");
    EXPECT_EQ(run_script("", ">/dev/null 2>err.txt").status, 0);
    EXPECT_EQ(get("err.txt"),
              "quelvint-plot: leaf.in line 1, columns 53-57 (th): the thickness -0.05 cm is not positive, so the "
              "report of this line describes no real spring; give a positive thickness\n"
              "quelvint-plot: leaf.in line 2, columns 3-7 (xu): \"1.5x0\" is not a number\n");
    const auto panels = panels_of(get("leaf.svg"));
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_NE(panels[0].find(">Not a physical spring, no free period:</text>"), std::string::npos);
    EXPECT_NE(panels[0].find(">the thickness is not positive</text>"), std::string::npos);
    EXPECT_EQ(panels[0].find("free period ="), std::string::npos);
}

TEST_F(PlotFolder, EarlierPictureStaysWhenLeafInIsMissing) {
    std::ofstream(dir / "leaf.svg") << "earlier";
    EXPECT_EQ(run_plot(), 1);
    EXPECT_EQ(support::slurp((dir / "leaf.svg").string()), "earlier");
}

}  // namespace
}  // namespace quelvint
