#include "plot/parts.hpp"

#include "format/fields.hpp"
#include "quelvint/units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace quelvint::plot {
namespace {

// Four significant digits, the zeros that count kept: 0.002500.
std::string significant(double v) {
    if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
    char buf[48];
    // The # flag keeps trailing zeros, so 5 gives 5.000. Larger values go over to the exponent
    // form: 12340 gives 1.234e+04.
    std::snprintf(buf, sizeof buf, "%#.4g", v);
    std::string t = buf;
    if (t.back() == '.') t.pop_back();  // "1234." from the # flag
    return t;
}

// The free period 1/sqrt(fr2) to four significant digits, or what the boom
// does when there is none.
std::string period_text(double fr2) {
    // NaN fails both comparisons below and would reach the square root, so it is caught first. An
    // fr2 of 0.0025 gives 1/0.05, shown as 20.00 s.
    if (!std::isfinite(fr2)) return "no free period (fr^2 not finite)";
    if (fr2 < 0.0) return "unstable (fr^2 < 0)";
    if (fr2 == 0.0) return "astatic (no restoring force)";
    return "free period = " + significant(1.0 / std::sqrt(fr2)) + " s";
}

const char* stop_text(SearchStop s) {
    switch (s) {
        case SearchStop::converged:
            return "converged";
        case SearchStop::budget_spent:
            return "search budget spent";
        case SearchStop::no_step:
            return "stopped: no step possible";
        case SearchStop::unreachable:
            return "target unreachable";
    }
    return "?";
}

// The wider of the longest text line at figure_size and the column's drawing, so that neither runs
// into the next column.
double column_width(const Column& c) {
    double wd = c.drawing_w;
    for (const auto& l : c.lines) wd = std::max(wd, drawing::text_width(l.text, figure_size));
    return wd;
}
double column_height(const Column& c) {
    return static_cast<double>(c.lines.size()) * figure_step + (c.drawing_h > 0.0 ? c.drawing_h + 6.0 : 0.0);
}

// A length in mm, cm given, to the digits it has: 10, 0.05, 52.31.
std::string mm(double cm) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", units::cm_to_mm(cm));
    return buf;
}

// What the instrument's parts are, as given: the drawing shows where.
Column instrument_column(const physical::Instrument& in, double body) {
    Column c;
    char t[160];
    if (in.flexure) {
        const physical::CrossedFlexure& f = *in.flexure;
        std::snprintf(t, sizeof t, "hinge: %d crossed strip%s, %s x %s x %s mm", f.strips, f.strips == 1 ? "" : "s",
                      mm(f.width).c_str(), mm(f.length).c_str(), mm(f.thickness).c_str());
        c.add(t);
        std::snprintf(t, sizeof t, "(width x free length x thickness), crossing at %g deg", flexure_crossing);
        c.add(t, "fill=\"#555555\"");
    }
    if (in.hinge_stiffness != 0.0) {
        std::snprintf(t, sizeof t, "hinge stiffness = %g kp cm/rad", in.hinge_stiffness);
        c.add(t);
    }
    if (in.mass_shape != physical::MassShape::point) {
        const bool cylinder = in.mass_shape == physical::MassShape::cylinder;
        std::snprintf(t, sizeof t, "mass: %s %s mm across%s", to_string(in.mass_shape), mm(body).c_str(),
                      cylinder                 ? ", axis parallel to the hinge's"
                      : in.mass_diameter > 0.0 ? ""
                                               : " (from its density)");
        c.add(t);
    }
    if (in.mass_inertia != 0.0) {
        std::snprintf(t, sizeof t, "mass's own inertia + %g kg cm^2", in.mass_inertia);
        c.add(t);
    }
    if (in.boom_mass != 0.0) {
        std::snprintf(t, sizeof t, "boom: %g g, centre of gravity (%g, %g) cm", in.boom_mass, in.boom_cg_x,
                      in.boom_cg_y);
        c.add(t);
    }
    if (in.spring_density != 0.0) {
        std::snprintf(t, sizeof t, "spring's own weight: %g g/cm^3", in.spring_density);
        c.add(t);
    }
    return c;
}

}  // namespace

// The leading blanks of the fixed-width text would leave gaps inside a sentence, so they are cut.
// At least one character must not be blank, since substr throws when given npos.
std::string f73(double v) {
    std::string s;
    fieldio::put_fixed(s, v, 7, 3);
    return s.substr(s.find_first_not_of(' '));
}

std::string coordinates(Point p) { return "(" + f73(p.x) + ", " + f73(p.y) + ")"; }

std::string clamp_label(const char* name, Point p) { return std::string(name) + " " + coordinates(p); }

std::vector<Column> figure_columns(const Panel& p, const Clearance& clear) {
    const char* red = "fill=\"#b00000\"";
    const char* grey = "fill=\"#555555\"";
    Column motion, strength, search;
    // A spring of no positive thickness, width, length or modulus has no
    // period to speak of, whatever the arithmetic gives.
    auto not_physical = [&](Column& c) {
        c.add("Not a physical spring, no free period:", red);
        for (const std::string& what : p.not_positive) c.add("the " + what + " is not positive", red);
    };
    if (!p.solved) {
        motion.add("The clamp-force solve failed at the final", red);
        motion.add("geometry: the spring could not be fitted", red);
        motion.add("between its clamps, so no spring is drawn.", red);
        motion.add("All results are reported as 0.");
        if (!p.not_positive.empty()) not_physical(motion);
    } else {
        motion.add("fr^2 = " + (p.fr2_as_report ? f73(p.fr2) : significant(p.fr2)) + " 1/s^2");
        if (!p.not_positive.empty())
            not_physical(motion);
        else
            motion.add(period_text(p.fr2), p.fr2 > 0.0 || !std::isfinite(p.fr2) ? "" : "font-weight=\"bold\"");
        motion.add("nlin1 = " + f73(p.nlin1) + " 1/(s^2 cm)");
        motion.add("mass = " + f73(p.mass1) + " =?= " + f73(p.mass2) + " kp");
        if (std::isfinite(p.ax_degrees)) {
            char axis[64];
            std::snprintf(axis, sizeof axis, "sensitive axis %.2f deg from vertical", p.ax_degrees);
            motion.add(axis, grey);
        } else {
            motion.add("axis of sensitivity not finite", grey);
        }
        const bool strained = p.rmin < p.rlim;
        strength.add("rmin = " + f73(p.rmin) + " cm, rlim = " + f73(p.rlim) + " cm",
                     strained ? "fill=\"#d00000\" font-weight=\"bold\"" : "");
        if (strained) strength.add("strain limit exceeded (rmin < rlim)", "fill=\"#d00000\"");
        strength.add("xfrc = " + f73(p.xfrc) + " kp, yfrc = " + f73(p.yfrc) + " kp");
        strength.add("torq = " + f73(p.torq) + " kp cm");
        // The hinge clearance, to the axis, is the workshop's figure; with a
        // crossed flexure drawn, the clearance to its strips follows it.
        const Clearance axis = clear.to_flexure ? axis_clearance(p) : clear;
        for (const Clearance* k : {&axis, &clear}) {
            if (!k->found || (k == &clear && !clear.to_flexure)) continue;
            char c[80];
            std::snprintf(c, sizeof c, "%s = %.2f mm (%+.2f rad)",
                          k->to_flexure ? "clearance to the flexure" : "hinge clearance", units::cm_to_mm(k->distance),
                          k->boom_angle);
            strength.add(c, k->too_close() ? "fill=\"#d00000\" font-weight=\"bold\"" : "");
            if (k->too_close()) {
                std::snprintf(c, sizeof c, "spring nearer the %s than %g mm", k->to_flexure ? "flexure" : "hinge",
                              units::cm_to_mm(k->least()));
                strength.add(c, "fill=\"#d00000\"");
            }
        }
    }
    if (p.search) {
        search.add(p.search->arc ? "astatic search, circular spring" : "astatic search of clamp 1");
        search.add("started at " + coordinates(p.search->passes.empty() ? p.search->end : p.search->passes.front()));
        const std::size_t n = p.search->passes.size();
        search.add(std::to_string(n) + (n == 1 ? " pass, " : " passes, ") + stop_text(p.search->stop));
        search.drawing_w = inset_w;
        search.drawing_h = inset_h + inset_bar_h;
    }
    std::vector<Column> cols = {motion, strength};
    if (p.instrument) {
        Column parts = instrument_column(*p.instrument, body_diameter(p));
        if (p.solved && !flexure_strips(p).empty()) {
            parts.drawing_w = hinge_inset_w;
            parts.drawing_h = hinge_inset_h + inset_bar_h;
            parts.hinge_inset = true;
        }
        if (!parts.lines.empty()) cols.push_back(std::move(parts));
    }
    if (!p.physical_figures.empty()) {
        Column physical;
        for (const std::string& l : p.physical_figures) physical.add(l);
        cols.push_back(std::move(physical));
    }
    if (p.search) cols.push_back(search);
    return cols;
}

// Gives one position per column in the order of cols, so f.at[i] belongs to cols[i]. The height
// runs from top to the foot of the last row, and is 0 for no columns.
Flow flow(const std::vector<Column>& cols, double top) {
    Flow f;
    double x = area_x, y = top, row_h = 0.0;
    for (const Column& c : cols) {
        const double wd = column_width(c);
        // The test on x keeps a column wider than the whole area from leaving an empty row above
        // it. If area_w were 900 and column_gap 20, widths of 500, 300 and 200 would send the
        // third to a new row, as 840 + 200 exceeds 900.
        if (x > area_x && x + wd > area_x + area_w) {
            x = area_x;
            y += row_h + row_gap;
            row_h = 0.0;
        }
        f.at.push_back({x, y});
        x += wd + column_gap;
        row_h = std::max(row_h, column_height(c));
    }
    f.height = y + row_h - top;
    return f;
}

}  // namespace quelvint::plot
