// The build sheet: one A4 page in SVG, drawn in millimetres.
#include "workshop/calls.hpp"
#include "workshop/temperature.hpp"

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
constexpr double room_w = page_w - 2.0 * margin;  // mm of the page's width for the drawing and the texts
constexpr double drawing_top = 34.0;              // mm: the drawing's box below the heading
constexpr double most_drawing_h = 120.0, least_drawing_h = 55.0;
constexpr double drawing_pad = 14.0;  // mm of the box kept about the suspension, for its labels and the arrow
constexpr double deg = std::numbers::pi / 180.0;
// The widest a character of the page's sans-serif face is on average, of
// its size (digits are 0.64, most letters less): what a text is wrapped by, so that it stays on
// the page.
constexpr double char_width = 0.56;
// The scale bars' fill: a black of its own, by which a print of the page is
// measured (tests/workshop/test_sheet_print.py).
constexpr const char* bar_fill = "#0a0a0a";

// Fixed decimals, unlike detail::num, which counts significant digits.
std::string f(double v, int decimals = 3) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::string g(double v, int digits = 4) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

double text_width(const std::string& t, double size) { return static_cast<double>(t.size()) * size * char_width; }

// A text broken at spaces into lines of at most `width` characters (a
// longer word on a line of its own).
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const std::string word = text.substr(i, end - i);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        i = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

struct Page {
    std::string out;
    double y = 0.0;   // the next line's baseline, mm
    double fs = 1.0;  // every size and spacing of the texts multiplied by this
    void text(double x, double at_y, const std::string& t, double size = 3.0, const char* extra = "") {
        out += "<text x=\"" + f(x) + "\" y=\"" + f(at_y) + "\" font-size=\"" + f(size * fs, 2) + "\"" + extra + ">" +
               drawing::escaped(t) + "</text>\n";
    }
    // A text at (x, at_y) that stays within the page's margins: anchored at
    // its start, or at its end where it would run off the right.
    void label(double x, double at_y, const std::string& t, double size, bool end_at_x = false,
               const char* extra = "") {
        const double w = text_width(t, size * fs);
        if (!end_at_x && x + w > page_w - margin) end_at_x = true;
        if (end_at_x && x - w < margin) {
            end_at_x = false;
            x = std::max(margin, std::min(x, page_w - margin - w));
        }
        text(x, at_y, t, size, (std::string(end_at_x ? " text-anchor=\"end\"" : "") + extra).c_str());
    }
    // A paragraph at the left margin, wrapped to the page, from y on.
    void para(const std::string& t, double size = 3.0, const char* extra = "") {
        const auto chars = static_cast<std::size_t>(room_w / (size * fs * char_width));
        for (const std::string& line : wrapped(t, chars)) {
            y += size * fs * 1.4;
            text(margin, y, line, size, extra);
        }
    }
    void heading(const std::string& t) {
        y += 3.0 * fs;
        para(t, 3.8, " font-weight=\"bold\"");
        y += 0.6 * fs;
    }
    void line(double x1, double y1, double x2, double y2, double width, const char* colour, const char* extra = "") {
        out += "<line x1=\"" + f(x1) + "\" y1=\"" + f(y1) + "\" x2=\"" + f(x2) + "\" y2=\"" + f(y2) + "\" stroke=\"" +
               colour + "\" stroke-width=\"" + f(width) + "\"" + extra + "/>\n";
    }
    void circle(double x, double y0, double r, const char* attrs) {
        out += "<circle cx=\"" + f(x) + "\" cy=\"" + f(y0) + "\" r=\"" + f(r) + "\" " + attrs + "/>\n";
    }
    void rect(double x, double y0, double w, double h, const std::string& attrs) {
        out += "<rect x=\"" + f(x) + "\" y=\"" + f(y0) + "\" width=\"" + f(w) + "\" height=\"" + f(h) + "\" " + attrs +
               "/>\n";
    }
};

// ---------------------------------------------------------------------------
// The places others fill: each gives its lines of the sheet, in the order
// given, each a paragraph wrapped to the page.

// The temperature: the drift of the mass and what holds the boom per
// kelvin, frame-inclusive with both views when a frame is named.
std::vector<std::string> temperature_lines(const Suspension&, const Readouts& r, const SheetOptions& o,
                                           const ModelCalls&) {
    return detail::temperature_lines(r, o.material);
}

// The tolerances of what the builder tunes after assembly, beyond the table.
std::vector<std::string> tunable_tolerance_lines(const Suspension&, const Readouts& r, const SheetOptions&,
                                                 const ModelCalls&) {
    return tunable_lines(r);
}

// ---------------------------------------------------------------------------

// The tolerances of the instrument's built parts that are not fields of the
// suspension: fr2 goes as the net stiffness K about the hinge, and the
// flexure's stiffness k as E w t^3 / L, so the change of a part that moves
// K by the fraction of the period's band is that fraction of K over dK/dp.
std::vector<PartTolerance> part_tolerances(const Evaluation& e, const ModelCalls& model) {
    std::vector<PartTolerance> parts;
    if (!model.instrument || !e.physical || !(e.fr2 > 0.0)) return parts;
    const physical::Instrument& in = *model.instrument;
    const double band = (1.0 + default_period_band) * (1.0 + default_period_band);
    const double dk = (1.0 - 1.0 / band) * std::fabs(e.physical->stiffness);  // the change of K within the band
    if (in.flexure) {
        const physical::CrossedFlexure& x = *in.flexure;
        const double k = x.stiffness(in.plate);
        if (k > 0.0 && std::isfinite(k)) {
            parts.push_back({"flexure_length", "um", units::cm_to_um(dk * x.length / k)});
            parts.push_back({"flexure_width", "um", units::cm_to_um(dk * x.width / k)});
            parts.push_back({"flexure_thickness", "um", units::cm_to_um(dk * x.thickness / (3.0 * k))});
            parts.push_back({"flexure_modulus", "kp/cm^2", dk * x.modulus / k});
        }
    }
    if (in.hinge_stiffness != 0.0) parts.push_back({"hinge_stiffness", "kp*cm/rad", dk});
    return parts;
}

// The period of an evaluation, "none" where it has none.
std::string period_text(const std::optional<double>& t) { return t ? g(*t, 4) + " s" : std::string("no period"); }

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
    const std::vector<Segment> strips = model.instrument && model.instrument->flexure
                                            ? flexure_strip_segments(*model.instrument->flexure)
                                            : std::vector<Segment>{};

    // Each screw's turn, evaluated each way, and the tolerances of the parts.
    for (const Tolerance& t : r.tolerances) {
        if (!(t.name == "xu" || t.name == "yu" || t.name == "xo" || t.name == "yo" || t.name == "ax")) continue;
        ScrewTurn st;
        st.knob = *knob_from(t.name);
        const WorkshopUnit u = workshop_unit(t.name);
        st.per_turn =
            t.name == "ax" ? std::atan(o.screw_pitch_mm / o.tilt_lever_mm) / deg : units::mm_to_cm(o.screw_pitch_mm);
        st.period_per_turn = t.per_unit * u.factor * st.per_turn;
        st.retrim_g_per_turn = t.dmass_g * u.factor * st.per_turn;
        st.turns_per_tolerance = t.value / (st.per_turn * u.factor);
        for (const double sign : {1.0, -1.0}) {
            Suspension turned = s;
            *field(turned, t.name) += sign * st.per_turn;
            const Evaluation et = calls.evaluate(turned);
            (sign > 0 ? st.period_turned_up : st.period_turned_down) = et.converged() ? et.period() : std::nullopt;
            (sign > 0 ? st.retrim_turned_up_g : st.retrim_turned_down_g) =
                et.converged() ? units::kp_to_g(et.mass - e.mass) : NAN;
        }
        b.screws.push_back(st);
    }
    b.parts = part_tolerances(e, model);
    b.blank_length = s.fl + 2.0 * units::mm_to_cm(o.clamp_grip_mm);
    b.thickest = s.th * r.strain_margin;
    const std::optional<double> period = e.period();

    // -----------------------------------------------------------------------
    // The texts below the drawing, laid out first (from 0) so that the
    // drawing takes the height they leave; smaller where the least drawing
    // leaves too little.
    const double legend_h = 9.0;
    const auto lay_out = [&](double fs) {
        Page lo;
        lo.fs = fs;
        lo.heading("Spring blank");
        lo.para("free length fl " + f(s.fl, 4) + " cm between the jaws, width " + f(s.wi, 4) + " cm, thickness " +
                f(units::cm_to_mm(s.th), 4) + " mm, modulus " + f(s.em, 0) + " kp/cm^2");
        lo.para("cut the blank " + f(b.blank_length, 3) + " cm long: the free length and " + f(o.clamp_grip_mm, 1) +
                " mm gripped in each clamp; mark the free length's ends across it, each clamp's jaw edge on a mark" +
                (model.instrument && model.instrument->clamp_length > 0.0
                     ? " (the clamps modelled as if the spring ran " +
                           f(units::cm_to_mm(model.instrument->clamp_length), 2) + " mm further into each)"
                     : std::string()));
        const double turning = s.fk * deg;
        if (std::fabs(turning) > 1e-12) {
            b.arc_radius = s.fl / std::fabs(turning);
            b.arc_chord = 2.0 * b.arc_radius * std::sin(std::fabs(turning) / 2.0);
            lo.para("formed unloaded to an arc of radius " + f(b.arc_radius, 3) + " cm, turning " + f(s.fk, 3) +
                    " deg end to end (chord " + f(b.arc_chord, 3) + " cm); template at 1:1:");
            // The template: the arc at 1:1, its chord level, its bulge down.
            const double R = units::cm_to_mm(b.arc_radius), c = units::cm_to_mm(b.arc_chord);
            const double sag = R - std::sqrt(std::max(0.0, R * R - c * c / 4.0));
            const double ax0 = margin + 4, ay = lo.y + 3;
            if (ax0 + c <= page_w - margin && sag < 60.0) {
                lo.out += "<path id=\"template\" d=\"M " + f(ax0) + " " + f(ay) + " A " + f(R) + " " + f(R) +
                          " 0 0 0 " + f(ax0 + c) + " " + f(ay) +
                          "\" fill=\"none\" stroke=\"#000\" stroke-width=\"0.3\"/>\n";
                lo.line(ax0, ay, ax0 + c, ay, 0.15, "#999", " stroke-dasharray=\"1,1\"");
                lo.y = ay + sag + 1;
            } else {
                lo.para("(the template is larger than the page: lay it out from the radius)");
            }
        } else {
            lo.para("flat unloaded (no forming)");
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
                                f(x.modulus, 0) + " kp/cm^2, crossing at " + f(x.crossing, 3) +
                                " of their length from the frame's end: " + f(x.stiffness(in.plate), 5) + " kp cm/rad");
            }
            if (in.hinge_stiffness != 0.0)
                parts.push_back(std::string(in.flexure ? "and a" : "hinge: a") + " rotational stiffness of " +
                                f(in.hinge_stiffness, 5) + " kp cm/rad about the axis");
            if (in.mass_shape != physical::MassShape::point)
                parts.push_back(std::string("mass: a ") +
                                (in.mass_shape == physical::MassShape::cylinder
                                     ? "cylinder, axis parallel to the hinge's,"
                                     : "sphere,") +
                                (in.mass_diameter > 0.0 ? " " + f(units::cm_to_mm(in.mass_diameter), 1) + " mm across"
                                                        : " of density " + f(in.mass_density, 2) + " g/cm^3") +
                                ", its centre at the arm");
            if (in.boom_mass > 0.0)
                parts.push_back("boom: " + f(in.boom_mass, 1) + " g, centre of gravity (" + f(in.boom_cg_x, 2) + ", " +
                                f(in.boom_cg_y, 2) + ") cm in the boom's frame");
            if (!parts.empty()) {
                lo.heading("Hinge, mass and boom");
                for (const std::string& line : parts) lo.para(line);
            }
        }

        // The tolerances and the screws, each screw's turn evaluated each way.
        lo.heading("Tolerances (each either way keeps the period within 10 %) and screws");
        lo.para("clamp screws of " + f(o.screw_pitch_mm, 2) + " mm pitch; the tilt by a levelling screw " +
                    f(o.tilt_lever_mm, 0) +
                    " mm from the line it tilts about; a turn's period evaluated with the weight re-trimmed",
                2.6);
        const double col[] = {0, 24, 52, 80, 100, 128, 156};
        const char* head[] = {"part",       "tolerance",  "re-trim per unit",  "a turn",
                              "+1 turn: T", "-1 turn: T", "tolerance in turns"};
        lo.y += 4.0 * fs;
        for (int i = 0; i < 7; ++i) lo.text(margin + col[i] * fs, lo.y, head[i], 2.6, " font-weight=\"bold\"");
        const double row = 3.5 * fs;
        bool any = false;
        for (const Tolerance& t : r.tolerances) {
            lo.y += row;
            any = any || !std::isfinite(t.value);
            lo.text(margin, lo.y, std::string(t.name), 2.6);
            lo.text(margin + col[1] * fs, lo.y,
                    std::isfinite(t.value) ? "+-" + g(t.value, 3) + " " + std::string(t.unit()) : std::string("any"),
                    2.6);
            lo.text(margin + col[2] * fs, lo.y, g(t.dmass_g, 3) + " g/" + std::string(t.unit()), 2.6);
            for (const ScrewTurn& st : b.screws) {
                if (to_string(st.knob) != t.name) continue;
                const WorkshopUnit u = workshop_unit(t.name);
                lo.text(margin + col[3] * fs, lo.y, g(st.per_turn * u.factor, 3) + " " + std::string(u.unit), 2.6);
                lo.text(margin + col[4] * fs, lo.y, period_text(st.period_turned_up), 2.6);
                lo.text(margin + col[5] * fs, lo.y, period_text(st.period_turned_down), 2.6);
                lo.text(margin + col[6] * fs, lo.y,
                        g(st.turns_per_tolerance, 2) + " (" + f(st.turns_per_tolerance * 360.0, 1) + " deg)", 2.6);
            }
        }
        for (const PartTolerance& t : b.parts) {
            lo.y += row;
            lo.text(margin, lo.y, t.name, 2.6);
            lo.text(margin + col[1] * fs, lo.y, "+-" + g(t.value, 3) + " " + t.unit, 2.6);
        }
        lo.y += 1.0 * fs;
        if (std::isfinite(b.thickest) && b.thickest > 0.0)
            lo.para("th: the strain margin goes as 1/th (the weight re-trimmed): a blank up to " +
                        f(units::cm_to_mm(b.thickest), 4) + " mm thick holds the strain limit (" +
                        (b.thickest >= s.th ? "+" + g(units::cm_to_um(b.thickest - s.th), 3) + " um over the design's"
                                            : "the design's is past it") +
                        ")",
                    2.6);
        if (any)
            lo.para(
                "any: the period does not depend on it once the weight is re-trimmed; the re-trim per unit is what "
                "it asks.",
                2.6);
        for (const std::string& line : tunable_tolerance_lines(s, r, o, model)) lo.para(line);

        // The temperature, the travel.
        lo.heading("Temperature and travel");
        for (const std::string& line : temperature_lines(s, r, o, model)) lo.para(line);
        lo.para("Travel within 10 % of the period: " + f(r.travel.low_mm, 3) + " to +" + f(r.travel.high_mm, 3) +
                " mm at the mass");

        // The readouts' warnings.
        if (!r.warnings.empty()) {
            lo.heading("Warnings");
            for (const std::string& w : r.warnings) lo.para(w, 2.8, " class=\"warning\" fill=\"#a00\"");
        }
        return lo;
    };
    Page lo = lay_out(1.0);
    for (double fs = 0.95; fs > 0.6 && lo.y > page_h - margin - drawing_top - legend_h - least_drawing_h; fs -= 0.05)
        lo = lay_out(fs);
    const double drawing_h =
        std::clamp(page_h - margin - drawing_top - legend_h - lo.y, least_drawing_h, most_drawing_h);

    // The drawing's extent, cm: the hinge, the clamps, the mass, the boom,
    // the spring and the flexure's strips.
    double x0 = std::min({0.0, s.xu, e.xo, s.mass_arm}), x1 = std::max({0.0, s.xu, e.xo, s.mass_arm});
    double y0 = std::min({0.0, s.yu, e.yo}), y1 = std::max({0.0, s.yu, e.yo});
    auto take = [&](Point q) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    };
    for (const Point& q : spring) take(q);
    for (const Segment& q : strips) take(q.a), take(q.b);
    b.scale =
        std::max(1, static_cast<int>(std::ceil(std::max(units::cm_to_mm(x1 - x0) / (room_w - 2.0 * drawing_pad),
                                                        units::cm_to_mm(y1 - y0) / (drawing_h - 2.0 * drawing_pad)) -
                                               1e-9)));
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
        drawing::escaped(o.title) +
        ": build sheet</title>\n"
        // A browser prints the page on A4 without margins of its own, so that
        // its millimetres are the paper's.
        "<style>@page { size: 210mm 297mm; margin: 0; } html, body, svg { margin: 0; padding: 0; }</style>\n";
    p.y = 11.0;
    p.para(o.title + ": build sheet", 6.0, " font-weight=\"bold\"");
    p.para("period " + period_text(period) + ", weight " + f(e.mass, 4) + " kp, strain margin " +
               f(r.strain_margin, 3) + ", hinge clearance " + f(units::cm_to_mm(r.clearance.distance), 2) + " mm" +
               (r.flexure_clearance.found
                    ? ", flexure clearance " + f(units::cm_to_mm(r.flexure_clearance.distance), 2) + " mm"
                    : std::string()),
           3.2);
    p.text(margin, drawing_top - 1.5,
           "drawing 1:" + std::to_string(b.scale) +
               " (print at 100 % on A4, no fitting to the paper), cm from the hinge; the bars are 1 cm",
           2.8);
    p.rect(margin, drawing_top, room_w, drawing_h, "fill=\"none\" stroke=\"#999\" stroke-width=\"0.2\"");
    // The scale bars, 1 cm of the suspension each way, as drawn.
    const double bar = 1.0, bx = margin + 4.0, by = drawing_top + drawing_h - 4.0;
    p.rect(bx, by - bar, k, bar, std::string("id=\"scale-bar-x\" fill=\"") + bar_fill + "\"");
    p.rect(bx, by - k, bar, k, std::string("id=\"scale-bar-y\" fill=\"") + bar_fill + "\"");
    p.text(bx + bar + 1.5, by - bar - 1.5, "1 cm", 2.5);

    // The boom: from the hinge past the mass and the second clamp, and the
    // post that carries the second clamp on it.
    const double b0 = std::min(0.0, e.xo), b1 = std::max(s.mass_arm, e.xo);
    p.out += "<path id=\"boom\" d=\"M " + f(px(b0)) + " " + f(py(0)) + " L " + f(px(b1)) + " " + f(py(0)) + " M " +
             f(px(e.xo)) + " " + f(py(0)) + " L " + f(px(e.xo)) + " " + f(py(e.yo)) +
             "\" fill=\"none\" stroke=\"#888\" stroke-width=\"1.2\"/>\n";
    p.circle(px(s.mass_arm), py(0), 2.5, "fill=\"#555\" id=\"mass\"");
    p.label(px(s.mass_arm) + 3.5, py(0) - 3, "mass " + f(e.mass, 4) + " kp at " + f(s.mass_arm, 3) + " cm", 2.8);
    p.circle(px(0), py(0), 1.5, "fill=\"none\" stroke=\"#000\" stroke-width=\"0.4\" id=\"hinge\"");
    p.line(px(0) - 3, py(0), px(0) + 3, py(0), 0.2, "#000");
    p.line(px(0), py(0) - 3, px(0), py(0) + 3, 0.2, "#000");
    p.label(px(0) - 4, py(0) + 6, "hinge", 2.8);
    // The crossed flexure's strips at the hinge, drawn their thickness wide.
    if (!strips.empty()) {
        const double t = std::max(model.instrument->flexure->thickness * k, 0.2);
        for (const Segment& q : strips)
            p.line(px(q.a.x), py(q.a.y), px(q.b.x), py(q.b.y), t, "#6b3fa0", " class=\"flexure-strip\"");
    }
    // Gravity: -y turned clockwise by ax.
    const double gx = -std::sin(s.ax * deg), gy = -std::cos(s.ax * deg);
    p.line(px(s.mass_arm), py(0), px(s.mass_arm) + 12 * gx, py(0) - 12 * gy, 0.4, "#a0522d");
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
        p.label(px(x) + (left ? 4.0 : -4.0), py(y) + dy, label, 2.8, !left);
    };
    clamp("first-clamp", s.xu, s.yu, s.wu,
          "first clamp (" + f(s.xu, 5) + ", " + f(s.yu, 5) + ") cm, " + f(s.wu, 3) + " deg", 7.0, true);
    clamp("second-clamp", e.xo, e.yo, e.wo,
          "second clamp (" + f(e.xo, 5) + ", " + f(e.yo, 5) + ") cm, " + f(e.wo, 3) + " deg", 11.5 + (e.yo - s.yu) * k,
          false);
    p.y = drawing_top + drawing_h;
    p.para("gravity along the brown arrow: the sensitive axis " + f(s.ax, 3) +
               " deg from vertical; the boom (grey) carries the mass and the second clamp" +
               (strips.empty() ? std::string() : "; the crossed flexure's strips (purple) cross at the hinge axis"),
           2.6);

    // The texts, below the drawing.
    p.out += "<g transform=\"translate(0 " + f(drawing_top + drawing_h + legend_h - 2.0) + ")\">\n" + lo.out + "</g>\n";
    p.out += "</svg>\n";
    b.svg = std::move(p.out);
    return b;
}

}  // namespace quelvint::workshop
