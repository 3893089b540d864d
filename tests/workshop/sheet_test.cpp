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

using testing::period_of;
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

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(BuildSheet, TheDrawingIsToScale) {
    const Suspension& s = walkthrough().design;
    const BuildSheet b = build_sheet(s);
    ASSERT_FALSE(b.svg.empty());
    EXPECT_NE(b.svg.find("width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\""), std::string::npos);
    EXPECT_EQ(b.scale, 1);  // the example spring fits the page at 1:1
    EXPECT_NE(b.svg.find("drawing 1:1"), std::string::npos);
    // Printed by a browser on A4 without margins of its own (the print
    // itself: test_sheet_print.py), the bars 1 cm each way.
    EXPECT_NE(b.svg.find("@page { size: 210mm 297mm; margin: 0; }"), std::string::npos);
    EXPECT_EQ(attribute(b.svg, "scale-bar-x", "width"), 10.0);
    EXPECT_EQ(attribute(b.svg, "scale-bar-y", "height"), 10.0);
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
        const Sensitivity& q = *sens.find(to_string(t.knob));
        const double per_turn = t.knob == Knob::ax ? std::atan(0.35 / 200.0) * 180.0 / std::acos(-1.0) : 0.035;
        EXPECT_NEAR(t.per_turn, per_turn, 1e-15) << to_string(t.knob);
        EXPECT_NEAR(t.period_per_turn, q.dperiod.value() * per_turn, 1e-9 * std::fabs(q.dperiod.value() * per_turn))
            << to_string(t.knob);
        EXPECT_NEAR(t.retrim_g_per_turn, q.dmass * 1e3 * per_turn, 1e-9 * std::fabs(q.dmass * 1e3 * per_turn))
            << to_string(t.knob);
        EXPECT_NEAR(t.turns_per_tolerance, q.tolerance.value() / per_turn, 1e-9 * q.tolerance.value() / per_turn)
            << to_string(t.knob);
        // A turn each way as evaluated: the suspension with the knob turned,
        // its weight re-trimmed (the evaluation's own), not the slope times
        // the turn.
        for (const double sign : {1.0, -1.0}) {
            Suspension turned = s;
            *field(turned, to_string(t.knob)) += sign * per_turn;
            const Evaluation e = quelvint::evaluate(turned);
            const std::optional<double> got = sign > 0 ? t.period_turned_up : t.period_turned_down;
            EXPECT_EQ(got.has_value(), e.period().has_value()) << to_string(t.knob) << sign;
            if (got && e.period()) {
                EXPECT_NEAR(*got, *e.period(), 1e-9 * *got) << to_string(t.knob) << sign;
            }
            EXPECT_NEAR(sign > 0 ? t.retrim_turned_up_g : t.retrim_turned_down_g,
                        (e.mass - b.readouts.evaluation.mass) * 1e3, 1e-9)
                << to_string(t.knob) << sign;
        }
    }
    // A turn of xu is some hundred tolerances: the slope's extrapolation
    // is far from what the turn does.
    const ScrewTurn& xu = b.screws.front();
    ASSERT_EQ(xu.knob, Knob::xu);
    const double slope = period_of(s) + xu.period_per_turn;
    EXPECT_TRUE(!xu.period_turned_up || std::fabs(*xu.period_turned_up - slope) > 0.1 * std::fabs(slope));
    // The thickest blank that holds the strain limit: evaluated (the weight
    // re-trimmed, rmin as it was), its margin is 1.
    Suspension thickest = s;
    thickest.th = b.thickest;
    EXPECT_NEAR(strain_margin(quelvint::evaluate(thickest), thickest.th), 1.0, 1e-6);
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
    EXPECT_EQ(attribute(g.svg, "scale-bar-x", "width"), 5.0);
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
    // The strips drawn where the library puts them, the boom to the second
    // clamp, and the tolerance of each strip's dimension and the hinge's.
    EXPECT_EQ(count(b.svg, "class=\"flexure-strip\""), 2u);
    const std::size_t boom = b.svg.find("id=\"boom\" d=\"");
    ASSERT_NE(boom, std::string::npos);
    const double hx = attribute(b.svg, "hinge", "cx"), hy = attribute(b.svg, "hinge", "cy");
    const Evaluation& e = b.readouts.evaluation;
    char post[64];
    std::snprintf(post, sizeof post, "L %.3f %.3f\"", hx + e.xo * 10.0, hy - e.yo * 10.0);
    EXPECT_NE(b.svg.find(post, boom), std::string::npos) << post << " in " << b.svg.substr(boom, 160);
    ASSERT_EQ(b.parts.size(), 4u);
    for (const PartTolerance& t : b.parts) {
        // As the sensitivities' tolerance: (1 - 1/1.21) fr2 / |dfr2/dp|,
        // dfr2/dp by central differences of the physical model.
        double physical::CrossedFlexure::*member = t.name == "flexure_length"  ? &physical::CrossedFlexure::length
                                                   : t.name == "flexure_width" ? &physical::CrossedFlexure::width
                                                   : t.name == "flexure_thickness"
                                                       ? &physical::CrossedFlexure::thickness
                                                       : &physical::CrossedFlexure::modulus;
        const double unit = t.unit == "um" ? 1e-4 : 1.0, h = 1e-3 * t.value * unit;
        double fr2[2];
        for (int i = 0; i < 2; ++i) {
            physical::Instrument changed = in;
            changed.flexure.value().*member += i == 0 ? h : -h;
            fr2[i] = physical_model(changed).evaluate(walkthrough().design).fr2;
        }
        const double dfr2 = (fr2[0] - fr2[1]) / (2.0 * h);
        EXPECT_NEAR(t.value * unit, (1.0 - 1.0 / 1.21) * e.fr2 / std::fabs(dfr2), 1e-4 * t.value * unit) << t.name;
    }
    // The blank: the free length and a grip at each end.
    EXPECT_DOUBLE_EQ(b.blank_length, walkthrough().design.fl + 2.0);
    EXPECT_NE(b.svg.find("cut the blank 12.000 cm long"), std::string::npos);
    // The legacy model has no parts to list.
    EXPECT_EQ(build_sheet(walkthrough().design).svg.find("Hinge, mass and boom"), std::string::npos);
}

}  // namespace
}  // namespace quelvint::workshop
