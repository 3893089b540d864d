// The build sheet: one A4 page in SVG, drawn in millimetres.
#include "workshop/calls.hpp"

#include "drawing/svg.hpp"

#include <quelvint/units.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace quelvint::workshop {

namespace {

constexpr double page_w = 210.0, page_h = 297.0, margin = 12.0;
constexpr double drawing_top = 30.0, drawing_h = 120.0;  // mm of the page for the suspension
constexpr double deg = std::numbers::pi / 180.0;

std::string f(double v, int decimals = 3) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

struct Page {
    std::string out;
    void text(double x, double y, const std::string& t, double size = 3.0, const char* extra = "") {
        out += "<text x=\"" + f(x) + "\" y=\"" + f(y) + "\" font-size=\"" + f(size, 2) + "\"" + extra + ">" +
               drawing::escaped(t) + "</text>\n";
    }
    void line(double x1, double y1, double x2, double y2, double width, const char* colour, const char* extra = "") {
        out += "<line x1=\"" + f(x1) + "\" y1=\"" + f(y1) + "\" x2=\"" + f(x2) + "\" y2=\"" + f(y2) + "\" stroke=\"" +
               colour + "\" stroke-width=\"" + f(width) + "\"" + extra + "/>\n";
    }
    void circle(double x, double y, double r, const char* attrs) {
        out += "<circle cx=\"" + f(x) + "\" cy=\"" + f(y) + "\" r=\"" + f(r) + "\" " + attrs + "/>\n";
    }
};

}  // namespace

BuildSheet build_sheet(const Suspension& s, const SheetOptions& o, const ModelCalls& model) {
    validate(o);
    BuildSheet b;
    b.readouts = readouts(s, o.material, model);
    const Readouts& r = b.readouts;
    const Evaluation& e = r.evaluation;
    if (!e.converged()) return b;
    detail::Calls calls(model);
    const std::vector<Point> spring = calls.line(s, e, 2);

    // The drawing's extent, cm, with a centimetre about it.
    double x0 = std::min({0.0, s.xu, e.xo, s.mass_arm}), x1 = std::max({0.0, s.xu, e.xo, s.mass_arm});
    double y0 = std::min({0.0, s.yu, e.yo}), y1 = std::max({0.0, s.yu, e.yo});
    for (const Point& p : spring) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    x0 -= 1.0, x1 += 1.0, y0 -= 1.5, y1 += 1.0;
    const double room_w = page_w - 2.0 * margin;
    b.scale = std::max(
        1, static_cast<int>(
               std::ceil(std::max(units::cm_to_mm(x1 - x0) / room_w, units::cm_to_mm(y1 - y0) / drawing_h) - 1e-9)));
    const double k = 10.0 / b.scale;  // page mm per cm of the suspension
    // The hinge placed so that the drawing is centred in its box; y up.
    const double ox = margin + (room_w - (x1 - x0) * k) / 2.0 - x0 * k;
    const double oy = drawing_top + (drawing_h - (y1 - y0) * k) / 2.0 + y1 * k;
    auto px = [&](double x) { return ox + x * k; };
    auto py = [&](double y) { return oy - y * k; };

    Page p;
    p.out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
        "width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\" font-family=\"sans-serif\">\n<title>" +
        drawing::escaped(o.title) + ": build sheet</title>\n";
    p.text(margin, 16, o.title + ": build sheet", 6.0, " font-weight=\"bold\"");
    const double period = e.period().value_or(NAN);
    p.text(margin, 23,
           "period " + f(period, 3) + " s, weight " + f(e.mass, 4) + " kp, strain margin " + f(r.strain_margin, 3) +
               ", hinge clearance " + f(units::cm_to_mm(r.clearance.distance), 2) + " mm",
           3.5);
    p.text(margin, drawing_top - 1.5,
           b.scale == 1 ? "drawing 1:1 (print at 100 %), cm from the hinge"
                        : "drawing 1:" + std::to_string(b.scale) + " (print at 100 %), cm from the hinge",
           3.0);
    p.out += "<rect x=\"" + f(margin) + "\" y=\"" + f(drawing_top) + "\" width=\"" + f(room_w) + "\" height=\"" +
             f(drawing_h) + "\" fill=\"none\" stroke=\"#999\" stroke-width=\"0.2\"/>\n";
    // A 1 cm scale bar, as drawn.
    p.line(margin + 4, drawing_top + drawing_h - 4, margin + 4 + k, drawing_top + drawing_h - 4, 0.6, "#000");
    p.text(margin + 4, drawing_top + drawing_h - 6, "1 cm", 2.5);

    // The boom, the mass, the hinge.
    p.line(px(0), py(0), px(s.mass_arm), py(0), 1.2, "#888");
    p.circle(px(s.mass_arm), py(0), 2.5, "fill=\"#555\" id=\"mass\"");
    p.text(px(s.mass_arm) + 3.5, py(0) - 3, "mass " + f(e.mass, 4) + " kp at " + f(s.mass_arm, 3) + " cm", 2.8);
    p.circle(px(0), py(0), 1.5, "fill=\"none\" stroke=\"#000\" stroke-width=\"0.4\" id=\"hinge\"");
    p.line(px(0) - 3, py(0), px(0) + 3, py(0), 0.2, "#000");
    p.line(px(0), py(0) - 3, px(0), py(0) + 3, 0.2, "#000");
    p.text(px(0) - 4, py(0) + 6, "hinge", 2.8);
    // Gravity: -y turned clockwise by ax.
    const double gx = -std::sin(s.ax * deg), gy = -std::cos(s.ax * deg);
    p.line(px(s.mass_arm), py(0), px(s.mass_arm) + 12 * gx, py(0) - 12 * gy, 0.4, "#a0522d");
    p.text(px(s.mass_arm) + 3.5, py(0) - 7.5, "gravity along the arrow: axis " + f(s.ax, 3) + " deg from vertical", 2.5,
           " fill=\"#a0522d\"");
    // The spring at the central boom position, drawn its thickness wide.
    if (!spring.empty()) {
        p.out += "<polyline id=\"spring\" fill=\"none\" stroke=\"#1f4e9c\" stroke-width=\"" +
                 f(std::max(s.th * k, 0.25)) + "\" points=\"";
        for (const Point& q : spring) p.out += f(px(q.x)) + "," + f(py(q.y)) + " ";
        p.out += "\"/>\n";
    }
    // The clamps: a jaw across the spring's end, its angle and place.
    // Their labels in two rows below, the first clamp's reading to the
    // right of it, the second's ending at it.
    auto clamp = [&](const char* id, double x, double y, double w, const std::string& label, double dy, bool left) {
        const double dx = std::cos(w * deg), dyv = std::sin(w * deg);
        p.line(px(x) - 3 * dyv, py(y) - 3 * dx, px(x) + 3 * dyv, py(y) + 3 * dx, 1.5, "#000");
        p.circle(px(x), py(y), 0.6, (std::string("fill=\"#c00\" id=\"") + id + "\"").c_str());
        p.text(px(x) + (left ? 4.0 : -4.0), py(y) + dy, label, 2.8, left ? "" : " text-anchor=\"end\"");
    };
    clamp("first-clamp", s.xu, s.yu, s.wu,
          "first clamp (" + f(s.xu, 5) + ", " + f(s.yu, 5) + ") cm, " + f(s.wu, 3) + " deg", 7.0, true);
    clamp("second-clamp", e.xo, e.yo, e.wo,
          "second clamp (" + f(e.xo, 5) + ", " + f(e.yo, 5) + ") cm, " + f(e.wo, 3) + " deg", 11.5 + (e.yo - s.yu) * k,
          false);

    // The spring blank and its forming template, 1:1.
    double y = drawing_top + drawing_h + 9;
    p.text(margin, y, "Spring blank", 4.0, " font-weight=\"bold\"");
    y += 6;
    p.text(margin, y,
           "length " + f(s.fl, 4) + " cm, width " + f(s.wi, 4) + " cm, thickness " + f(units::cm_to_mm(s.th), 4) +
               " mm, modulus " + f(s.em, 0) + " kp/cm^2",
           3.0);
    const double turning = s.fk * deg;
    y += 5;
    if (std::fabs(turning) > 1e-12) {
        b.arc_radius = s.fl / std::fabs(turning);
        b.arc_chord = 2.0 * b.arc_radius * std::sin(std::fabs(turning) / 2.0);
        p.text(margin, y,
               "formed unloaded to an arc of radius " + f(b.arc_radius, 3) + " cm, turning " + f(s.fk, 3) +
                   " deg end to end (chord " + f(b.arc_chord, 3) + " cm); template at 1:1:",
               3.0);
        // The template: the arc at 1:1, its chord level, its bulge down.
        const double R = units::cm_to_mm(b.arc_radius), c = units::cm_to_mm(b.arc_chord);
        const double sag = R - std::sqrt(std::max(0.0, R * R - c * c / 4.0));
        const double ax0 = margin + 4, ay = y + 4;
        if (ax0 + c <= page_w - margin) {
            p.out += "<path id=\"template\" d=\"M " + f(ax0) + " " + f(ay) + " A " + f(R) + " " + f(R) + " 0 0 0 " +
                     f(ax0 + c) + " " + f(ay) + "\" fill=\"none\" stroke=\"#000\" stroke-width=\"0.3\"/>\n";
            p.line(ax0, ay, ax0 + c, ay, 0.15, "#999", " stroke-dasharray=\"1,1\"");
            y = ay + sag + 6;
        } else {
            p.text(margin, y + 5, "(the template is wider than the page: lay it out from the radius)", 3.0);
            y += 10;
        }
    } else {
        p.text(margin, y, "flat unloaded (no forming)", 3.0);
        y += 6;
    }

    // The parts of the physical model's instrument that are built.
    if (model.instrument) {
        const physical::Instrument& in = *model.instrument;
        std::vector<std::string> parts;
        if (in.flexure) {
            const physical::CrossedFlexure& x = *in.flexure;
            parts.push_back("hinge: " + std::to_string(x.strips) + " crossed strips, each " +
                            f(units::cm_to_mm(x.width), 2) + " mm wide, " + f(units::cm_to_mm(x.length), 2) +
                            " mm free length, " + f(units::cm_to_mm(x.thickness), 3) + " mm thick, E " +
                            f(x.modulus, 0) + " kp/cm^2, crossing at their middles: " + f(x.stiffness(in.plate), 5) +
                            " kp cm/rad");
        }
        if (in.hinge_stiffness != 0.0)
            parts.push_back(std::string(in.flexure ? "and a" : "hinge: a") + " rotational stiffness of " +
                            f(in.hinge_stiffness, 5) + " kp cm/rad about the axis");
        if (in.mass_shape != physical::MassShape::point)
            parts.push_back(std::string("mass: a ") +
                            (in.mass_shape == physical::MassShape::cylinder ? "cylinder, axis parallel to the hinge's,"
                                                                            : "sphere,") +
                            (in.mass_diameter > 0.0 ? " " + f(units::cm_to_mm(in.mass_diameter), 1) + " mm across"
                                                    : " of density " + f(in.mass_density, 2) + " g/cm^3") +
                            ", its centre at the arm");
        if (in.boom_mass > 0.0)
            parts.push_back("boom: " + f(in.boom_mass, 1) + " g, centre of gravity (" + f(in.boom_cg_x, 2) + ", " +
                            f(in.boom_cg_y, 2) + ") cm in the boom's frame");
        if (!parts.empty()) {
            p.text(margin, y, "Hinge, mass and boom", 4.0, " font-weight=\"bold\"");
            y += 6;
            for (const std::string& line : parts) {
                p.text(margin, y, line, 3.0);
                y += 5;
            }
            y += 2;
        }
    }

    // The tolerances and the screws.
    p.text(margin, y, "Tolerances (the period within 10 %) and screws", 4.0, " font-weight=\"bold\"");
    y += 6;
    // Columns: parameter, tolerance, a turn of its screw, and what the turn does.
    const double col[] = {margin, margin + 20, margin + 52, margin + 84, margin + 112, margin + 142};
    const char* head[] = {"parameter", "tolerance", "per turn", "period/turn", "re-trim/turn", "tolerance in a turn"};
    for (int i = 0; i < 6; ++i) p.text(col[i], y, head[i], 2.8, " font-weight=\"bold\"");
    y += 4.2;
    p.text(margin, y,
           "(clamp screws of " + f(o.screw_pitch_mm, 2) + " mm pitch; the tilt by a levelling screw " +
               f(o.tilt_lever_mm, 0) + " mm from the line it tilts about)",
           2.6);
    for (const Tolerance& t : r.tolerances) {
        if (t.name == "em" || t.name == "th") continue;
        y += 4.2;
        p.text(col[0], y, std::string(t.name), 2.8);
        p.text(col[1], y,
               "+-" + (std::isfinite(t.value) ? f(t.value, 3) : std::string("any")) + " " + std::string(t.unit()), 2.8);
        const bool screw = t.name == "xu" || t.name == "yu" || t.name == "xo" || t.name == "yo" || t.name == "ax";
        if (!screw) continue;
        ScrewTurn st;
        st.knob = *knob_from(t.name);
        const WorkshopUnit u = workshop_unit(t.name);
        st.per_turn =
            t.name == "ax" ? std::atan(o.screw_pitch_mm / o.tilt_lever_mm) / deg : units::mm_to_cm(o.screw_pitch_mm);
        st.period_per_turn = t.per_unit * u.factor * st.per_turn;
        st.retrim_g_per_turn = t.dmass_g * u.factor * st.per_turn;
        st.turns_per_tolerance = t.value / (st.per_turn * u.factor);
        p.text(col[2], y, f(st.per_turn * u.factor, 2) + " " + std::string(u.unit), 2.8);
        p.text(col[3], y, f(st.period_per_turn, 2) + " s", 2.8);
        p.text(col[4], y, f(st.retrim_g_per_turn, 3) + " g", 2.8);
        p.text(col[5], y, f(st.turns_per_tolerance * 360.0, 2) + " deg", 2.8);
        b.screws.push_back(st);
    }
    y += 7;
    p.text(margin, y,
           "Drift " + f(r.drift_mm_per_K, 3) + " mm/K of the mass along its path (alpha " +
               f(o.material.alpha * 1e6, 1) + "e-6/K); the re-trim that holds the boom " + f(r.mass_trim_g_per_K, 3) +
               " g/K",
           3.0);
    y += 5;
    p.text(margin, y,
           "Travel within 10 % of the period: " + f(r.travel.low_mm, 3) + " to +" + f(r.travel.high_mm, 3) +
               " mm at the mass",
           3.0);
    p.out += "</svg>\n";
    b.svg = std::move(p.out);
    return b;
}

}  // namespace quelvint::workshop
