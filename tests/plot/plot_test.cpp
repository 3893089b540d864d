// The picture: well-formed, one panel per processed line, springs that end
// on their second clamps, and the report's own numbers.
#include "plot/svg.hpp"

#include "support/run_support.hpp"
#include "support/spawn.hpp"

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
    static const std::set<std::string> geometric = {"x",     "y",      "x1",           "y1",     "x2",
                                                    "y2",    "cx",     "cy",           "r",      "width",
                                                    "height", "stroke-width", "points", "transform", "viewBox"};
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

TEST(Picture, HeightIsThatOfThePanels) {
    for (const auto& [input, height] : {std::pair<std::string, std::string>{four_lines, "1760"},
                                        {support::astatic_line('1') + "\n0\n", "440"},
                                        {"0\n", "440"}}) {
        const std::string svg = draw(input).svg;
        EXPECT_NE(svg.find(" height=\"" + height + "\" viewBox=\"0 0 960 " + height + "\""), std::string::npos)
            << height;
        EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
    }
}

// A stream that cannot go back: the height cannot be written into the header.
class Forward : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

TEST(Picture, ADocumentOnAStreamWithoutPositionsFails) {
    Forward forward;
    std::ostream out(&forward);
    plot::Document d(out);
    d.finish();
    EXPECT_FALSE(out);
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

TEST_F(PlotFolder, PlantedLinksAreNotWrittenThrough) {
    // Another user of a shared folder links the names the program writes to
    // a file of ours; that file must stay as it is.
    put("leaf.in", four_lines);
    put("mine", "my own file");
    fs::create_symlink("mine", dir / "leaf.svg.partial");
    fs::create_symlink("mine", dir / "leaf.svg");
    EXPECT_EQ(run_script("", ">/dev/null").status, 0);
    EXPECT_EQ(get("mine"), "my own file");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "leaf.svg")));
    EXPECT_EQ(get("leaf.svg"), draw(four_lines).svg);
    EXPECT_EQ(partials(), 0);
}

TEST_F(PlotFolder, TheUmaskGivesTheModeAsForAnyNewFile) {
    put("leaf.in", four_lines);
    for (const auto& [mask, mode] : {std::pair{"022", 0644}, std::pair{"027", 0640}, std::pair{"077", 0600}}) {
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
    // its quarantine is kept small: what is measured is the program's.
    const std::string env = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1\" ";
    long peak[2] = {0, 0};
    const int lines[2] = {100, 10000};
    for (int i = 0; i < 2; ++i) {
        put("leaf.in", many_lines(lines[i]));
        const auto e = support::run_script(
            dir, env + "exec " + support::quote(QUELVINT_PEAK_RSS_EXE) + " . " + exe + " >/dev/null 2>peak.txt");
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
