// The pictures of a suspension: the panel quelvint-plot draws, on either
// model, and the workshop's build sheet.
#include "explore/endpoints.hpp"
#include "explore/request.hpp"
#include "plot/svg.hpp"
#include "quelvint/physical.hpp"
#include "quelvint/workshop.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace quelvint::explore {
namespace {

std::string fixed(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

}  // namespace

std::string picture(const Suspension& s, const Evaluation& e) { return plot::standalone_svg(plot::make_panel(s, e)); }

std::string physical_picture(const Suspension& s, const Evaluation& legacy, const physical::Instrument& in,
                             const physical::Result& r) {
    plot::Panel p = plot::make_panel(s, legacy);
    p.instrument = in;
    if (r.converged()) {
        // The lines at the central and the outermost boom angles the panel draws.
        const std::pair<std::vector<Point>*, double> lines[] = {
            {&p.spring, 0.0}, {&p.spring_up, boom_angles.front()}, {&p.spring_down, boom_angles.back()}};
        for (const auto& [drawn, angle] : lines) {
            std::vector<Point> line = physical::bending_line(s, in, angle);
            if (!line.empty()) *drawn = std::move(line);
        }
        p.solved = true;
        p.fr2 = r.fr2;
        p.nlin1 = r.nlin1;
        p.mass1 = r.mass;
        p.mass2 = r.mass_energy;
        p.rmin = r.rmin;
        p.rlim = r.rlim;
        p.xfrc = r.xfrc;
        p.yfrc = r.yfrc;
        p.torq = r.torq;
    }
    const std::optional<double> t = r.period();
    if (!r.converged())
        p.physical_figures.push_back(std::string("physical: ") + physical::to_string(r.status));
    else if (t)
        p.physical_figures.push_back("period (physical) = " + fixed("%.5g", *t) + " s +- " +
                                     fixed("%.2g", *t * 0.5 * r.error.fr2 / r.fr2));
    else
        p.physical_figures.push_back("period (physical): none, fr2 = " + fixed("%.4g", r.fr2));
    const std::optional<double> lt = legacy.period();
    p.physical_figures.push_back(lt ? "period (legacy) = " + fixed("%.5g", *lt) + " s" : "period (legacy): none");
    if (r.converged()) p.physical_figures.push_back("inertia = " + fixed("%.5g", r.inertia) + " kg cm2");
    return plot::standalone_svg(p);
}

// The build sheet of the suspension shown: one A4 page in SVG, the
// workshop's, on the model chosen.
json do_sheet(Members& m, const Work& work) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::SheetOptions o;
    o.material.alpha = read_alpha(m);
    o.screw_pitch_mm = m.optional_number("screw_pitch_mm").value_or(o.screw_pitch_mm);
    o.tilt_lever_mm = m.optional_number("tilt_lever_mm").value_or(o.tilt_lever_mm);
    workshop::validate(o);
    const ModelOptions model = read_model(m);
    m.finish();
    const workshop::BuildSheet b = workshop::build_sheet(s, o, work.model(model, "the build sheet"));
    if (b.svg.empty())
        throw BadRequest("the suspension does not evaluate on the " + std::string(to_string(model.model)) +
                             " model: there is no build sheet of it",
                         "suspension");
    return {{"model", to_string(model.model)}, {"svg", b.svg}, {"scale", b.scale}};
}

}  // namespace quelvint::explore
