// The build sheet: a well-formed page whose drawing is to its scale (the
// clamp and the mass where the suspension puts them, measured on the
// page), the forming template of the unloaded curvature, and the screws'
// effect per turn from the sensitivities.
#include "quelvint/workshop.hpp"

#include "designs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quelvint::workshop {
namespace {

using testing::walkthrough;

// The number of an attribute of the element with the given id.  (Plain
// search, not std::regex, which warns in a sanitizer's build.)
double attribute(const std::string& svg, const std::string& id, const std::string& name) {
    const std::size_t at = svg.find(" id=\"" + id + "\"");
    if (at == std::string::npos) return NAN;
    const std::size_t open = svg.rfind('<', at), close = svg.find('>', at);
    if (open == std::string::npos || close == std::string::npos) return NAN;
    const std::string tag = svg.substr(open, close - open);
    const std::string key = " " + name + "=\"";
    const std::size_t value = tag.find(key);
    if (value == std::string::npos) return NAN;
    return std::stod(tag.substr(value + key.size()));
}

TEST(BuildSheet, TheDrawingIsToScale) {
    const Suspension& s = walkthrough().design;
    const BuildSheet b = build_sheet(s);
    ASSERT_FALSE(b.svg.empty());
    EXPECT_NE(b.svg.find("width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\""), std::string::npos);
    EXPECT_EQ(b.scale, 1);  // the example spring fits the page at 1:1
    EXPECT_NE(b.svg.find("drawing 1:1"), std::string::npos);
    // On the page (mm), the first clamp and the mass stand from the hinge
    // as they do in the suspension (cm), ten to one, to the 0.001 mm the
    // page is written in; y is down on the page.
    const double hx = attribute(b.svg, "hinge", "cx"), hy = attribute(b.svg, "hinge", "cy");
    EXPECT_NEAR(attribute(b.svg, "first-clamp", "cx") - hx, s.xu * 10.0, 2e-3);
    EXPECT_NEAR(attribute(b.svg, "first-clamp", "cy") - hy, -s.yu * 10.0, 2e-3);
    EXPECT_NEAR(attribute(b.svg, "mass", "cx") - hx, s.mass_arm * 10.0, 2e-3);
    // The unloaded curvature: an arc of fl through fk degrees.
    const double radius = s.fl / (s.fk * std::acos(-1.0) / 180.0);
    EXPECT_NEAR(b.arc_radius, radius, 1e-12);
    EXPECT_NEAR(b.arc_chord, 2.0 * radius * std::sin(s.fk * std::acos(-1.0) / 360.0), 1e-12);
    const std::size_t path = b.svg.find("id=\"template\" d=\"M ");
    ASSERT_NE(path, std::string::npos);
    const std::size_t a = b.svg.find(" A ", path);
    ASSERT_NE(a, std::string::npos);
    EXPECT_NEAR(std::stod(b.svg.substr(a + 3)), radius * 10.0, 1e-3);
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "quelvint_build_sheet.svg";
        std::ofstream(file) << b.svg;
        EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
        std::filesystem::remove(file);
    }
}

TEST(BuildSheet, ATitleWithControlCharactersIsWellFormed) {
    // ESC, NUL, a form feed and markup in the title (a design's name): the
    // page stays one XML document, the markup as text.
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    using namespace std::string_literals;
    SheetOptions o;
    o.title = "a\x1b[31mred\0\f <b>&\"q\"</b>"s;
    const BuildSheet b = build_sheet(walkthrough().design, o);
    ASSERT_FALSE(b.svg.empty());
    EXPECT_EQ(b.svg.find('\x1b'), std::string::npos);
    EXPECT_EQ(b.svg.find('\0'), std::string::npos);
    EXPECT_NE(b.svg.find("&lt;b&gt;&amp;"), std::string::npos);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "quelvint_build_sheet_title.svg";
    std::ofstream(file, std::ios::binary) << b.svg;
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
    std::filesystem::remove(file);
}

TEST(BuildSheet, ScrewsPerTurnAndALargeSuspension) {
    const Suspension& s = walkthrough().design;
    const BuildSheet b = build_sheet(s, {.screw_pitch_mm = 0.35, .tilt_lever_mm = 200.0});
    const Sensitivities sens = sensitivities(s);
    ASSERT_EQ(b.screws.size(), 5u);
    for (const ScrewTurn& t : b.screws) {
        const Sensitivity& q = *sens.find(t.knob);
        const double per_turn = t.knob == "ax" ? std::atan(0.35 / 200.0) * 180.0 / std::acos(-1.0) : 0.035;
        EXPECT_NEAR(t.per_turn, per_turn, 1e-15) << t.knob;
        EXPECT_NEAR(t.period_per_turn, q.dperiod.value() * per_turn, 1e-9 * std::fabs(q.dperiod.value() * per_turn))
            << t.knob;
        EXPECT_NEAR(t.retrim_g_per_turn, q.dmass * 1e3 * per_turn, 1e-9 * std::fabs(q.dmass * 1e3 * per_turn))
            << t.knob;
        EXPECT_NEAR(t.turns_per_tolerance, q.tolerance.value() / per_turn, 1e-9 * q.tolerance.value() / per_turn)
            << t.knob;
    }
    // A suspension three times the size no longer fits at 1:1.
    Suspension big = s;
    // (A similar spring: the loads as E*I over the length squared, the moment over the length.)
    for (double* v : {&big.xu, &big.yu, &big.xo, &big.yo, &big.fl, &big.mass_arm}) *v *= 3.0;
    big.xki /= 9.0;
    big.yki /= 9.0;
    big.di /= 3.0;
    const BuildSheet g = build_sheet(big);
    ASSERT_FALSE(g.svg.empty());
    EXPECT_EQ(g.scale, 2);
    EXPECT_NE(g.svg.find("drawing 1:2 "), std::string::npos);
    // A spring that does not evaluate has no sheet.
    Suspension broken = s;
    broken.fl = 1.0;
    EXPECT_TRUE(build_sheet(broken).svg.empty());
}

TEST(BuildSheet, ThePartsOfThePhysicalInstrumentAreOnIt) {
    // What the workshop builds besides the spring: the strips of the crossed
    // flexure with their stiffness, the body of the mass, the boom.
    physical::Instrument in;
    in.flexure = physical::CrossedFlexure{.modulus = 2.1e6, .width = 1.0, .length = 0.5, .thickness = 0.005};
    in.mass_shape = physical::MassShape::cylinder;
    in.mass_diameter = 6.0;
    in.boom_mass = 100.0;
    const BuildSheet b = build_sheet(walkthrough().design, {}, physical_model(in));
    ASSERT_FALSE(b.svg.empty());
    char k[32];
    std::snprintf(k, sizeof k, "%.5f", in.flexure->stiffness(false));  // strips * E * I / L
    EXPECT_NE(b.svg.find("hinge: 2 crossed strips, each 10.00 mm wide, 5.00 mm free length, 0.050 mm thick"),
              std::string::npos);
    EXPECT_NE(b.svg.find(std::string(k) + " kp cm/rad"), std::string::npos) << k;
    EXPECT_NE(b.svg.find("mass: a cylinder, axis parallel to the hinge's, 60.0 mm across"), std::string::npos);
    EXPECT_NE(b.svg.find("boom: 100.0 g"), std::string::npos);
    // The legacy model has no parts to list.
    EXPECT_EQ(build_sheet(walkthrough().design).svg.find("Hinge, mass and boom"), std::string::npos);
}

}  // namespace
}  // namespace quelvint::workshop
