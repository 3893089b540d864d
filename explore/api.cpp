#include "explore/api.hpp"

#include "designfile/design_file.hpp"
#include "explore/instrument.hpp"
#include "explore/json_io.hpp"
#include "plot/svg.hpp"
#include "quelvint/physical.hpp"
#include "quelvint/workshop.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

namespace quelvint::explore {
namespace {

// A request the limits do not allow: refused before the work starts.
BadRequest too_much(const std::string& message, const std::string& field = {}) { return {message, field}; }

// Work begun and given up at the deadline: the request was within the
// limits, the machine too busy to answer it in time.  Asked again after
// `retry_after` seconds it may well pass.
struct GivenUp : std::runtime_error {
    GivenUp(const std::string& message, int seconds) : std::runtime_error(message), retry_after(seconds) {}
    int retry_after;
};

// The travel of the mass over which the physical model's temperature
// window is taken, cm: +-1 mm.
constexpr double temperature_travel_cm = 0.1;

// A count as a person writes it: 2002, not 2002.0 (a fraction stays as sent).
std::string count_text(double n) {
    if (std::trunc(n) == n && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
    return json(n).dump();
}

double read_alpha(Members& m) { return m.optional_number("alpha").value_or(steel_alpha); }

int read_budget(Members& m, const Limits& limits) { return m.integer("budget", search_budget, 1, limits.max_budget); }

Shape read_shape(Members& m) {
    const std::string shape = m.optional_text("shape").value_or("given");
    if (shape == "given") return Shape::given;
    if (shape == "circular_arc") return Shape::circular_arc;
    throw BadRequest("\"shape\" must be \"given\" or \"circular_arc\", not \"" + shape + "\"", "shape");
}

// The picture quelvint-plot draws of the suspension of the request,
// evaluated as option 1 evaluates it.
std::string picture(const Suspension& s, const Evaluation& e) { return plot::standalone_svg(plot::make_panel(s, e)); }

// The model a request asks for, as the library takes it: the legacy
// evaluation unless it says "physical"; an instrument only with the physical
// model; the numeric options the library's own.  Every call below takes it
// whole, and the library (and workshop::model_of) chooses what to call.
ModelOptions read_model(Members& m) {
    ModelOptions c;
    const std::string model = m.optional_text("model").value_or(to_string(Model::legacy));
    const std::optional<Model> known = model_from_string(model);
    if (!known)
        throw BadRequest("\"model\" must be \"" + std::string(to_string(Model::legacy)) + "\" or \"" +
                             to_string(Model::physical) + "\", not \"" + model + "\"",
                         "model");
    c.model = *known;
    if (m.has("instrument")) {
        const json& in = m.object("instrument");
        if (c.model != Model::physical)
            throw BadRequest("\"instrument\" is the physical model's: give \"model\": \"physical\" with it",
                             "instrument");
        c.instrument = read_instrument(in);
    }
    return c;
}

// The model of a reply of the library's figures: named when it is not the
// legacy model (a legacy reply is as it always was, without the member).
void name_model(json& j, const ModelOptions& model) {
    if (model.model != Model::legacy) j["model"] = to_string(model.model);
}

// A material of the library's table by name, for the member `key`.
const physical::Material& read_material(Members& m, std::string_view key) {
    const std::string name = m.text(key);
    try {
        return physical::material(name);
    } catch (const std::invalid_argument& e) {
        throw BadRequest("\"" + std::string(key) + "\": " + e.what(), std::string(key));
    }
}

std::string fixed(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

// The period of fr2 and its error estimate: T = fr2^(-1/2), dT = T/2 dfr2/fr2.
json period_error(const physical::Result& r) {
    const std::optional<double> t = r.period();
    return t ? json(*t * 0.5 * r.error.fr2 / r.fr2) : json(nullptr);
}

// A physical evaluation's own figures, at full precision, with their error
// estimates.
json physical_json(const physical::Result& r) {
    const std::optional<double> t = r.period();
    return {{"status", physical::to_string(r.status)},
            {"message", r.message},
            {"fr2", r.fr2},
            {"fr2_error", r.error.fr2},
            {"period", t ? json(*t) : json(nullptr)},
            {"period_error", period_error(r)},
            {"nlin1", r.nlin1},
            {"nlin1_error", r.error.nlin1},
            {"nlin2", r.nlin2},
            {"mass", r.mass},
            {"mass_error", r.error.mass},
            {"mass_energy", r.mass_energy},
            {"stiffness", r.stiffness},
            {"spring_stiffness", r.spring_stiffness},
            {"gravity_stiffness", r.gravity_stiffness},
            {"hinge_stiffness", r.hinge_stiffness},
            {"stiffness_energy", r.stiffness_energy},
            {"inertia", r.inertia},
            {"spring_inertia", r.spring_inertia},
            {"xfrc", r.xfrc},
            {"yfrc", r.yfrc},
            {"torq", r.torq},
            {"rmax", number_or_null(r.rmax)},
            {"rmin", r.rmin},
            {"rmin_error", r.error.rmin},
            {"rlim", r.rlim},
            {"masslim", r.masslim},
            {"strain_margin", r.strain_margin()},
            {"overstrained", r.overstrained()},
            {"spring_weight", r.spring_weight},
            {"boom_weight", r.boom_weight},
            {"hinge_x", r.hinge_x},
            {"hinge_y", r.hinge_y},
            {"flexure_load", r.flexure_load},
            {"residual", r.residual},
            {"newton_iterations", r.newton_iterations},
            {"integrations", r.integrations},
            {"steps", r.steps}};
}

// The picture of a physical evaluation: the legacy panel's geometry with
// the physical bending line and figures, the instrument's parts drawn, and
// the legacy period beside the physical one.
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

json evaluate_physical(const Suspension& s, const ModelOptions& model, double alpha, bool svg,
                       const physical::Material* spring, const physical::Material* frame) {
    const physical::Instrument& in = model.instrument;
    const physical::Result r = physical::evaluate(s, in, model.numeric);
    const Evaluation legacy = evaluate(s);
    json j{{"model", to_string(model.model)},
           {"suspension", to_json(s)},
           {"evaluation", to_json(physical::to_evaluation(s, r), alpha)},
           {"physical", physical_json(r)},
           {"legacy", to_json(legacy, alpha)}};
    if (spring != nullptr && frame != nullptr) {
        // The drift of the mass along its path, the weight held, for the
        // spring's and the frame's materials; the window for +-1 mm of travel.
        const physical::TemperatureWindow w =
            physical::temperature_window(s, physical::thermal(*spring, *frame), temperature_travel_cm, in);
        const bool ok = w.status == physical::Status::converged;
        j["temperature"] = {
            {"status", physical::to_string(w.status)},
            {"spring_material", spring->name},
            {"frame_material", frame->name},
            {"travel_mm", temperature_travel_cm * 10.0},
            {"drift_mm_per_K", ok ? number_or_null(w.drift_per_kelvin * 10.0) : json(nullptr)},
            {"modulus_drift_mm_per_K", ok ? number_or_null(w.modulus_drift_per_kelvin * 10.0) : json(nullptr)},
            {"period_per_kelvin", ok ? number_or_null(w.period_per_kelvin) : json(nullptr)},
            {"low", ok ? json(w.low) : json(nullptr)},
            {"high", ok ? json(w.high) : json(nullptr)},
            {"low_limit", w.low_limit},
            {"high_limit", w.high_limit}};
    }
    if (svg) j["svg"] = physical_picture(s, legacy, in, r);
    return j;
}

json do_evaluate(Members& m, const Limits&) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double alpha = read_alpha(m);
    const bool svg = m.optional_flag("svg").value_or(true);
    const ModelOptions model = read_model(m);
    const physical::Material* spring = m.has("spring_material") ? &read_material(m, "spring_material") : nullptr;
    const physical::Material* frame = m.has("frame_material") ? &read_material(m, "frame_material") : nullptr;
    if ((spring == nullptr) != (frame == nullptr))
        throw BadRequest("the drift of the physical model needs both \"spring_material\" and \"frame_material\"",
                         spring == nullptr ? "spring_material" : "frame_material");
    if (spring != nullptr && model.model != Model::physical)
        throw BadRequest(
            "\"spring_material\" and \"frame_material\" are the physical model's drift: give "
            "\"model\": \"physical\" with them (the legacy drift takes \"alpha\")",
            "spring_material");
    m.finish();
    // The physical model's reply carries its own figures (physical::Result's,
    // with their errors), the legacy evaluation beside and its drift.
    if (model.model == Model::physical) return evaluate_physical(s, model, alpha, svg, spring, frame);
    const Evaluation e = evaluate(s, model);
    json j{{"suspension", to_json(s)}, {"evaluation", to_json(e, alpha)}};
    if (svg) j["svg"] = picture(s, e);
    return j;
}

json do_astatic(Members& m, const Limits& limits) {
    const Suspension s = read_suspension(m.object("suspension"));
    const int budget = read_budget(m, limits);
    const Shape shape = read_shape(m);
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    SearchOptions o;
    o.budget = budget;
    o.shape = shape;
    o.model = model;
    json j = to_json(astatic_search(s, o), alpha);
    name_model(j, model);
    return j;
}

json do_period(Members& m, const Limits& limits) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double period = m.number("period");
    if (!(period > 0.0)) throw BadRequest("\"period\" must be above 0 s", "period");
    const int budget = read_budget(m, limits);
    const Shape shape = read_shape(m);
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    SearchOptions o;
    o.budget = budget;
    o.shape = shape;
    o.model = model;
    json j = to_json(period_search(s, period, o), alpha);
    j["target_period"] = period;
    name_model(j, model);
    return j;
}

json do_mass(Members& m, const Limits&) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double mass = m.number("mass");
    if (!(mass > 0.0)) throw BadRequest("\"mass\" must be above 0 kp", "mass");
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    const Suspension found = thickness_for_mass(s, mass, model);
    json j{
        {"suspension", to_json(found)}, {"evaluation", to_json(evaluate(found, model), alpha)}, {"target_mass", mass}};
    name_model(j, model);
    return j;
}

json do_design(Members& m, const Limits& limits) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double mass = m.number("mass");
    if (!(mass > 0.0)) throw BadRequest("\"mass\" must be above 0 kp", "mass");
    const double period = m.number("period");
    if (!(period > 0.0)) throw BadRequest("\"period\" must be above 0 s", "period");
    const int budget = read_budget(m, limits);
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    SearchOptions o;
    o.budget = budget;
    o.model = model;
    json j(serial::to_json(design(s, mass, period, o), alpha));
    j["target_mass"] = mass;
    j["target_period"] = period;
    name_model(j, model);
    return j;
}

json do_sensitivities(Members& m, const Limits&) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    json j(serial::to_json(sensitivities(s, 1.0, 0, model), alpha));
    name_model(j, model);
    return j;
}

json do_travel(Members& m, const Limits& limits) {
    const Suspension s = read_suspension(m.object("suspension"));
    const double max_angle = m.optional_number("max_angle").value_or(0.02);
    if (!(max_angle > 0.0 && max_angle <= 0.5))
        throw BadRequest("\"max_angle\" must lie above 0 and at most 0.5 rad", "max_angle");
    const int points = m.integer("points", 21, 2, limits.max_travel_points);
    const ModelOptions model = read_model(m);
    m.finish();
    json out = json::array();
    for (const TravelPoint& p : travel(s, max_angle, points, 0, {}, model)) out.push_back(json(serial::to_json(p)));
    json j{{"max_angle", max_angle}, {"points", out}};
    name_model(j, model);
    return j;
}

json do_sweep(Members& m, const Limits& limits) {
    const Suspension s = read_suspension(m.object("suspension"));
    const std::string name = m.text("field");
    if (field(s, name) == nullptr)
        throw BadRequest("\"field\": no suspension field is called \"" + name + "\"", "field");
    const double from = m.number("from");
    const double to = m.number("to");
    // Both ends finite is not enough: from 1e308 to -1e308 spans more than a
    // double holds, and every point between would be NaN.
    if (!std::isfinite(to - from))
        throw BadRequest("\"to\" - \"from\" is " + json(to).dump() + " - " + json(from).dump() +
                             ", more than a double holds: sweep a narrower span",
                         "to");
    // The count is checked against the limit before it is read as an int,
    // so that a huge sweep is refused with its size in the message.
    if (m.has("points")) {
        Members probe = m;
        const double asked = probe.number("points");
        if (asked > limits.max_sweep_points)
            throw too_much("a sweep of " + count_text(asked) + " points would run too long; at most " +
                               std::to_string(limits.max_sweep_points) + " points are evaluated in one request",
                           "points");
    }
    const int points = m.integer("points", 41, 1, limits.max_sweep_points);
    const double alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();

    // value_i = from + i (to - from) / (points - 1), the last one `to` itself.
    std::vector<Suspension> all(static_cast<std::size_t>(points), s);
    std::vector<double> values(all.size());
    for (int i = 0; i < points; ++i) {
        const double v = (i == points - 1) ? to : from + (to - from) * i / std::max(points - 1, 1);
        // (to - from) * i may overflow on the way even when the span does not.
        if (!std::isfinite(v))
            throw BadRequest("point " + std::to_string(i + 1) + " of the sweep from " + json(from).dump() + " to " +
                                 json(to).dump() + " is not a finite number: sweep a narrower span",
                             "to");
        values[i] = v;
        *field(all[i], name) = v;
        try {
            check_physical(all[i]);
        } catch (const BadRequest& e) {
            throw BadRequest("the sweep reaches " + name + " = " + json(v).dump() + ": " + e.what(), "from");
        }
    }

    // One batch, cancelled at the deadline, so that a sweep whose evaluations
    // are slower than expected is given up instead of holding its thread.
    const auto start = std::chrono::steady_clock::now();
    const Cancelled cancelled = [&] { return std::chrono::steady_clock::now() - start > limits.deadline; };
    const std::vector<Evaluation> results = evaluate_all(all, limits.sweep_jobs, {}, cancelled, model);
    if (results.size() < all.size()) {
        const int seconds = static_cast<int>(std::max<long long>(1, (limits.deadline.count() + 999) / 1000));
        throw GivenUp("the sweep was given up after " + std::to_string(results.size()) + " of " +
                          std::to_string(all.size()) + " points: it ran past " +
                          std::to_string(limits.deadline.count()) +
                          " ms on a busy machine; ask again later, or for fewer points",
                      seconds);
    }
    json out = json::array();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Evaluation& e = results[i];
        out.push_back({{"value", values[i]},
                       {"status", to_string(e.status)},
                       {"fr2", number_or_null(e.fr2)},
                       {"period", json(serial::number(e.period()))},
                       {"nlin1", number_or_null(e.nlin1)},
                       {"strain_margin", number_or_null(e.strain_margin())},
                       {"mass", number_or_null(e.mass)},
                       {"drift_per_kelvin", drift_or_null(e, alpha)}});
    }
    json j{{"field", name}, {"points", out}};
    name_model(j, model);
    return j;
}

// leaf.in text: every line up to the stop (0 or blank in column 1, or the
// end), as the legacy program would read it.
json do_leaf_read(Members& m, const Limits&) {
    const std::string text = m.text("text");
    m.finish();
    json lines = json::array();
    std::size_t pos = 0;
    for (int number = 1; pos <= text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ' ' || line[0] == '0') break;
        LeafLine read;
        try {
            read = from_leaf_line(line);
        } catch (const std::invalid_argument& e) {
            throw BadRequest("line " + std::to_string(number) + ": " + e.what(), "text");
        }
        if (read.iopt < 1 || read.iopt > 4)
            throw BadRequest("line " + std::to_string(number) + ", column 1: option " + std::to_string(read.iopt) +
                                 " is out of range (0 to 4)",
                             "text");
        // The legacy program runs such a line and prints asterisks; here it
        // would be a suspension no other request takes.
        try {
            check_physical(read.s);
        } catch (const BadRequest& e) {
            throw BadRequest("line " + std::to_string(number) + ": " + e.what(), "text");
        }
        lines.push_back({{"line", number}, {"iopt", read.iopt}, {"suspension", to_json(read.s)}});
    }
    if (lines.empty()) throw BadRequest("the text holds no line to process before its stop", "text");
    return {{"lines", lines}};
}

json do_leaf_write(Members& m, const Limits&) {
    const Suspension s = read_suspension(m.object("suspension"));
    const int iopt = m.integer("iopt", 1, 1, 4);
    m.finish();
    std::vector<Rounding> roundings;
    const std::string line = to_leaf_line(s, iopt, &roundings);
    json r = json::array();
    for (const Rounding& x : roundings)
        r.push_back({{"field", std::string(x.field)}, {"value", x.value}, {"written", x.written}});
    return {{"line", line}, {"roundings", r}, {"mass_arm_written", s.mass_arm == 5.0}};
}

// The page shows one suspension and its targets: of a design file, the
// first design, read by the rules quelvint-design reads it by.
json do_toml_read(Members& m, const Limits&) {
    const std::string text = m.text("text");
    m.finish();
    const designs::DesignFile file = designs::parse_design_file(text, "TOML");
    const designs::Design& d = file.designs.front();
    const auto given = [&](std::string_view key) {
        return std::find(d.keys.begin(), d.keys.end(), key) != d.keys.end();
    };
    for (const SuspensionParameter& p : suspension_parameters)
        if (p.required() && !given(p.name))
            throw BadRequest(
                "TOML line " + std::to_string(d.line) + ": design '" + d.name + "' gives no " + std::string(p.name) +
                    (d.shape == Shape::circular_arc ? " (its circular arc computes it)" : " (its sweep sets it)") +
                    ": the page takes a design with every field of its suspension given",
                "text");
    json j{{"suspension", to_json(d.s)}, {"alpha", d.alpha}, {"model", to_string(d.model)}};
    // The physical model's parts, as the page's instrument form and
    // material choosers hold them (the spring's weight is in the
    // instrument's spring_density).
    if (d.model == Model::physical) {
        j["instrument"] = instrument_members(d.instrument, d.flexure_material);
        if (!d.material.empty()) j["spring_material"] = d.material;
        if (!d.frame_material.empty()) j["frame_material"] = d.frame_material;
    }
    // What the page has no control for.
    std::vector<std::string> ignored;
    for (const std::string& key : d.keys)
        if (key == "name" || key == "task" || key == "budget" || key == "shape" || key == "max_angle" ||
            key == "points" || key == "sweep")
            ignored.push_back(key);
    if (d.file_sweep) ignored.emplace_back("sweep");
    if (d.period && std::isfinite(*d.period))
        j["period"] = *d.period;
    else if (d.period)
        ignored.emplace_back("period = inf");  // the astatic target: the page's astatic search
    if (d.mass) j["mass"] = *d.mass;
    if (file.designs.size() > 1) ignored.push_back(std::to_string(file.designs.size() - 1) + " more [[design]]");
    j["ignored"] = ignored;
    return j;
}

json do_toml_write(Members& m, const Limits&) {
    designs::Design d;
    d.s = read_suspension(m.object("suspension"));
    d.alpha = m.optional_number("alpha").value_or(steel_alpha);
    d.period = m.optional_number("period");
    d.mass = m.optional_number("mass");
    // The model the page shows, with its instrument and materials: a request
    // without them is the legacy model's, as every request is.
    const ModelOptions model = read_model(m);
    d.model = model.model;
    d.instrument = model.instrument;
    if (d.model == Model::physical && d.instrument.flexure && m.has("instrument")) {
        const json& in = m.object("instrument");
        const auto named = in.find("flexure_material");
        if (named != in.end() && named->is_string()) d.flexure_material = named->get<std::string>();
    }
    for (const char* key : {"spring_material", "frame_material"}) {
        if (!m.has(key)) continue;
        if (model.model != Model::physical)
            throw BadRequest(
                "\"" + std::string(key) + "\" is the physical model's: give \"model\": \"physical\" with it", key);
        const physical::Material& mat = read_material(m, key);
        if (std::string_view(key) == "spring_material" && !(mat.strain_limit > 0.0))
            throw BadRequest("\"spring_material\": " + std::string(mat.name) +
                                 " is a frame material, not a spring material (no strain limit)",
                             key);
        (std::string_view(key) == "spring_material" ? d.material : d.frame_material) = std::string(mat.name);
    }
    if (!d.frame_material.empty() && d.material.empty())
        throw BadRequest("\"frame_material\" needs \"spring_material\" with it", "frame_material");
    m.finish();
    d.task = d.mass ? designs::Task::mass : d.period ? designs::Task::period : designs::Task::evaluate;
    return {{"text",
             "# A quelvint suspension: lengths cm, angles degrees, forces kp, moments kp*cm,\n"
             "# the modulus kp/cm^2; every value at full precision.\n" +
                 designs::design_table(d)}};
}

// The parameters of a suspension, for the page's form: the library's table.
json do_parameters(Members& m, const Limits&) {
    m.finish();
    json out = json::array();
    for (const SuspensionParameter& p : suspension_parameters)
        out.push_back({{"name", p.name},
                       {"unit", p.unit},
                       {"description", p.description},
                       {"noun", p.noun()},
                       {"group", p.group},
                       {"positive", p.positive()},
                       {"fallback", p.fallback ? json(*p.fallback) : json(nullptr)},
                       {"leaf_field", p.leaf_field == no_leaf_field ? json(nullptr) : json(p.leaf_field)}});
    return {{"parameters", out}};
}

// The instrument's parts for the page's form: the table the requests are
// read by, and the materials of the library.
json physical_endpoints();

json do_instrument(Members& m, const Limits&) {
    m.finish();
    json j = instrument_table();
    j["physical_endpoints"] = physical_endpoints();
    return j;
}

// The unit a knob's change is shown in at the workshop, and its factor.
workshop::WorkshopUnit knob_unit(workshop::Knob k) {
    if (k == workshop::Knob::trim) return {"g", 1e3};  // kp to g
    return workshop::workshop_unit(workshop::to_string(k));
}

json reading_json(const workshop::Reading& r) {
    return {{"found", r.found},
            {"period", r.period ? json(*r.period) : json(nullptr)},
            {"fr2", r.fr2},
            {"offset_mm", r.offset_mm},
            {"weight_kp", r.weight_kp},
            {"evaluations", r.evaluations},
            {"message", r.message}};
}

// The correction of one knob after the built instrument's period was
// measured: workshop::tune, with the correction and the re-trim in
// workshop units and the check re-evaluated.
json do_tune(Members& m, const Limits&) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::TuneRequest request;
    request.measured_period = m.number("measured_period");
    if (!(request.measured_period > 0.0)) throw BadRequest("\"measured_period\" must be above 0 s", "measured_period");
    request.target_period = m.optional_number("target_period");
    if (request.target_period && !(*request.target_period > 0.0))
        throw BadRequest("\"target_period\" must be above 0 s", "target_period");
    const std::string knob = m.text("knob");
    const std::optional<workshop::Knob> k = workshop::knob_from(knob);
    if (!k) {
        std::string names;
        for (const workshop::Knob x : workshop::knobs)
            names += (names.empty() ? "" : ", ") + std::string(workshop::to_string(x));
        throw BadRequest("\"knob\" must be one of " + names + ", not \"" + knob + "\"", "knob");
    }
    request.knob = *k;
    request.centred = m.optional_flag("centred").value_or(true);
    const bool every_knob = m.optional_flag("every_knob").value_or(true);
    const ModelOptions model = read_model(m);
    m.finish();
    const workshop::Model calls = workshop::model_of(model);
    const workshop::Tuning t = workshop::tune(s, request, calls);
    if (t.outcome == workshop::TuneOutcome::bad_request) throw BadRequest(t.message);
    const workshop::WorkshopUnit u = knob_unit(t.knob);
    json j{{"model", to_string(model.model)},
           {"outcome", workshop::to_string(t.outcome)},
           {"knob", workshop::to_string(t.knob)},
           {"unit", u.unit},
           {"measured_period", request.measured_period},
           {"target_period", t.target_period},
           {"error", t.error},
           {"error_workshop", t.error * u.factor},
           {"linear_correction", t.linear_correction},
           {"correction", t.correction},
           {"correction_workshop", t.correction * u.factor},
           {"dfr2", t.dfr2},
           {"retrim", t.retrim},
           {"retrim_g", t.retrim * 1e3},
           {"untrimmed", reading_json(t.untrimmed)},
           {"check", reading_json(t.check)},
           {"as_built", to_json(t.as_built)},
           {"suspension", to_json(t.suspension)},
           {"evaluations", t.evaluations},
           {"message", t.message}};
    // The reverse question for every knob: the as-built error of each that
    // the measured period would mean, all else as built.
    if (every_knob) {
        json errors = json::array();
        for (const workshop::AsBuiltError& a :
             workshop::as_built_errors(s, request.measured_period, request.centred, calls)) {
            const workshop::WorkshopUnit au = knob_unit(a.knob);
            errors.push_back({{"knob", workshop::to_string(a.knob)},
                              {"found", a.found},
                              {"unit", au.unit},
                              {"error", a.found ? json(a.error) : json(nullptr)},
                              {"error_workshop", a.found ? json(a.error * au.factor) : json(nullptr)},
                              {"check", reading_json(a.check)},
                              {"message", a.message}});
        }
        j["as_built_errors"] = errors;
    }
    // The field the tuned value goes into, and that value (none for trim:
    // a weight is no field of the suspension).
    if (t.knob != workshop::Knob::trim && t.succeeded()) {
        j["field"] = workshop::to_string(t.knob);
        j["value"] = *field(t.suspension, workshop::to_string(t.knob));
    } else {
        j["field"] = nullptr;
        j["value"] = nullptr;
    }
    return j;
}

// The workshop's readouts: the hinge clearance, the travel in mm, the
// tolerances in um and millidegrees, the drift in mm/K.
json do_readouts(Members& m, const Limits&) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::Material material;
    material.alpha = read_alpha(m);
    const ModelOptions model = read_model(m);
    m.finish();
    const workshop::Model calls = workshop::model_of(model);
    const workshop::Readouts r = workshop::readouts(s, material, calls);
    json tolerances = json::array();
    for (const workshop::Tolerance& t : r.tolerances)
        tolerances.push_back({{"name", t.name},
                              {"unit", t.unit},
                              {"value", number_or_null(t.value)},
                              {"per_unit", number_or_null(t.per_unit)},
                              {"dmass_g", number_or_null(t.dmass_g)}});
    const workshop::HingeClearance& c = r.clearance;
    return {{"model", to_string(model.model)},
            {"status", to_string(r.evaluation.status)},
            {"strain_margin", number_or_null(r.strain_margin)},
            {"clearance",
             {{"found", c.found},
              {"distance_mm", c.found ? json(c.distance * 10.0) : json(nullptr)},
              {"least_mm", workshop::default_min_clearance * 10.0},
              {"nearest", c.found ? json{{"x", c.nearest.x}, {"y", c.nearest.y}} : json(nullptr)},
              {"boom_angle", c.boom_angle}}},
            {"travel",
             {{"low_mm", number_or_null(r.travel.low_mm)},
              {"high_mm", number_or_null(r.travel.high_mm)},
              {"width_mm", number_or_null(r.travel.width_mm())},
              {"band", workshop::default_period_band}}},
            {"tolerances", tolerances},
            {"drift_mm_per_K", number_or_null(r.drift_mm_per_K)},
            {"mass_trim_g_per_K", number_or_null(r.mass_trim_g_per_K)},
            {"evaluations", r.evaluations}};
}

// The build sheet of the suspension shown: one A4 page in SVG, the
// workshop's, on the model chosen.
json do_sheet(Members& m, const Limits&) {
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::SheetOptions o;
    o.material.alpha = read_alpha(m);
    o.screw_pitch_mm = m.optional_number("screw_pitch_mm").value_or(o.screw_pitch_mm);
    o.tilt_lever_mm = m.optional_number("tilt_lever_mm").value_or(o.tilt_lever_mm);
    for (const auto& [key, value] :
         {std::pair{"screw_pitch_mm", o.screw_pitch_mm}, std::pair{"tilt_lever_mm", o.tilt_lever_mm}})
        if (!(value > 0.0) || !std::isfinite(value))
            throw BadRequest("\"" + std::string(key) + "\" must be a finite number above 0 mm", key);
    const ModelOptions model = read_model(m);
    m.finish();
    const workshop::BuildSheet b = workshop::build_sheet(s, o, workshop::model_of(model));
    if (b.svg.empty())
        throw BadRequest("the suspension does not evaluate on the " + std::string(to_string(model.model)) +
                             " model: there is no build sheet of it",
                         "suspension");
    return {{"model", to_string(model.model)}, {"svg", b.svg}, {"scale", b.scale}};
}

// A candidate of the optimiser as it assessed it: clearance in cm, the
// least tolerance in the unit of the parameter it is of (um or mdeg).
json candidate_json(const workshop::Candidate& k) {
    return {{"period_held", k.period_held},
            {"period", json(serial::number(k.evaluation.period()))},
            {"status", to_string(k.evaluation.status)},
            {"objective", number_or_null(k.objective)},
            {"strain_margin", number_or_null(k.strain_margin)},
            {"clearance", number_or_null(k.clearance)},
            {"least_tolerance", number_or_null(k.least_tolerance)},
            {"least_tolerance_of", k.least_tolerance_of},
            {"least_tolerance_unit",
             k.least_tolerance_of.empty() ? json(nullptr) : json(workshop::workshop_unit(k.least_tolerance_of).unit)},
            {"travel_mm", number_or_null(k.travel_mm)},
            {"evaluations", k.evaluations},
            {"message", k.message}};
}

// The member of "bounds" a refusal of the optimiser is about: the range
// whose name it quotes, or names between spaces; "bounds" when none.
std::string bound_member(const std::string& message, const std::map<std::string, workshop::Range, std::less<>>& b) {
    for (const auto& [name, range] : b)
        if (message.find("\"" + name + "\"") != std::string::npos) return "bounds." + name;
    for (const auto& [name, range] : b)
        if (message.find(" " + name + " ") != std::string::npos) return "bounds." + name;
    return "bounds";
}

// The member `name`, a word of `choices` (as workshop::to_string names
// them), `otherwise` when the request leaves it out.
template <class Choice, std::size_t N>
Choice read_choice(Members& m, const char* name, const std::array<Choice, N>& choices, Choice otherwise) {
    const std::string word = m.optional_text(name).value_or(workshop::to_string(otherwise));
    if (const std::optional<Choice> c = workshop::choice_from(choices, word)) return *c;
    throw BadRequest(
        "\"" + std::string(name) + "\" must be " + workshop::choices_text(choices) + ", not \"" + word + "\"", name);
}

// The design optimiser (workshop::optimize) from the suspension given, on
// the model chosen, within the request's candidates and seconds and the
// server's deadline: the best candidate, its slacks and its moves.
json do_optimize(Members& m, const Limits& limits) {
    const auto started = std::chrono::steady_clock::now();
    const Suspension s = read_suspension(m.object("suspension"));
    workshop::OptimizeRequest r;
    r.mass_kp = m.number("mass_kp");
    if (!(r.mass_kp > 0.0)) throw BadRequest("\"mass_kp\" must be above 0 kp", "mass_kp");
    r.period_s = m.number("period_s");
    if (!(r.period_s > 0.0)) throw BadRequest("\"period_s\" must be above 0 s", "period_s");
    r.min_strain_margin = m.optional_number("min_strain_margin").value_or(r.min_strain_margin);
    if (!(r.min_strain_margin > 0.0))
        throw BadRequest("\"min_strain_margin\" must be above 0 (1: the strain limit itself)", "min_strain_margin");
    r.min_clearance = m.optional_number("min_clearance").value_or(r.min_clearance);
    if (!(r.min_clearance >= 0.0)) throw BadRequest("\"min_clearance\" must be 0 cm or more", "min_clearance");
    r.unknown = read_choice(m, "unknown", workshop::unknowns, r.unknown);
    r.objective = read_choice(m, "objective", workshop::objectives, r.objective);
    const json& bounds = m.object("bounds");
    if (!bounds.is_object())
        throw BadRequest("\"bounds\" must be an object of ranges, {\"wu\": [lo, hi], ...}", "bounds");
    for (const auto& [name, range] : bounds.items()) {
        const std::string at = "bounds." + name;
        if (field(s, name) == nullptr)
            throw BadRequest("\"bounds\": no suspension field is called \"" + name + "\"", at);
        if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number())
            throw BadRequest("\"bounds\": the range of " + name + " must be two numbers, [lo, hi]", at);
        const workshop::Range g{range[0].get<double>(), range[1].get<double>()};
        if (!std::isfinite(g.lo) || !std::isfinite(g.hi))
            throw BadRequest("\"bounds\": the range of " + name + " is too large to be a pair of doubles", at);
        if (!(g.lo <= g.hi))
            throw BadRequest("\"bounds\": the range of " + name + " [" + json(g.lo).dump() + ", " + json(g.hi).dump() +
                                 "] is empty: give its least value first",
                             at);
        r.bounds.emplace(name, g);
    }
    // The candidates are counted against the limit before they are read as
    // an int, so that a huge run is refused with its size in the message.
    if (m.has("max_candidates")) {
        Members probe = m;
        const double asked = probe.number("max_candidates");
        if (asked > limits.max_candidates)
            throw too_much("an optimisation of " + count_text(asked) + " candidates would run too long; at most " +
                               std::to_string(limits.max_candidates) + " are assessed in one request",
                           "max_candidates");
    }
    r.max_candidates =
        m.integer("max_candidates", std::min(r.max_candidates, limits.max_candidates), 1, limits.max_candidates);
    const double deadline_s = std::chrono::duration<double>(limits.deadline).count();
    r.max_seconds = m.optional_number("max_seconds").value_or(deadline_s);
    if (!(r.max_seconds > 0.0)) throw BadRequest("\"max_seconds\" must be above 0 s", "max_seconds");
    if (r.max_seconds > deadline_s)
        throw too_much("\"max_seconds\" " + json(r.max_seconds).dump() + " is past the server's deadline of " +
                           json(deadline_s).dump() + " s for one request: run the optimiser in rounds, each from the " +
                           "result of the last",
                       "max_seconds");
    r.budget = read_budget(m, limits);
    const ModelOptions model = read_model(m);
    m.finish();

    // The deadline counts from the request's start: a candidate that ends
    // past it is the last one, and the best so far is the answer.
    bool late = false;
    r.progress = [&](const workshop::OptimizeProgress&) {
        late = std::chrono::steady_clock::now() - started > limits.deadline;
        return !late;
    };
    const workshop::OptimizeResult o = workshop::optimize(s, r, workshop::model_of(model));
    if (o.outcome == workshop::OptimizeOutcome::bad_request)
        throw BadRequest(o.message, bound_member(o.message, r.bounds));
    json slacks = json::array();
    for (const workshop::Slack& x : o.slacks)
        slacks.push_back({{"name", x.name},
                          {"value", number_or_null(x.value)},
                          {"bound", number_or_null(x.bound)},
                          {"slack", number_or_null(x.slack)},
                          {"holds", x.holds()}});
    json moves = json::array();
    for (const workshop::Move& x : o.moved) moves.push_back({{"name", x.name}, {"from", x.from}, {"to", x.to}});
    const std::string stop =
        late ? "the server's deadline of " + std::to_string(limits.deadline.count()) + " ms passed" : o.stop;
    return {{"model", to_string(model.model)},
            {"outcome", workshop::to_string(o.outcome)},
            {"message", o.message},
            {"objective", workshop::to_string(r.objective)},
            {"suspension", to_json(o.suspension)},
            {"best", candidate_json(o.best)},
            {"start", candidate_json(o.start)},
            {"slacks", slacks},
            {"moves", moves},
            {"candidates", o.candidates},
            {"evaluations", o.evaluations},
            {"seconds", o.seconds},
            {"stop", stop},
            // It ran out of candidates or time, rather than settling: a run
            // from its result may go further.
            {"unfinished", late || o.candidates >= r.max_candidates || o.seconds >= r.max_seconds}};
}

// How an endpoint takes the model member: not at all, the legacy model
// alone (the member is taken, "physical" refused), or either model.
enum class Models { none, legacy, both };

struct Endpoint {
    std::string_view path;
    json (*run)(Members&, const Limits&);
    Models models;
};

constexpr Endpoint endpoints[] = {
    {"/api/evaluate", do_evaluate, Models::both},
    {"/api/astatic", do_astatic, Models::both},
    {"/api/period", do_period, Models::both},
    {"/api/mass", do_mass, Models::both},
    {"/api/design", do_design, Models::both},
    {"/api/sensitivities", do_sensitivities, Models::both},
    {"/api/travel", do_travel, Models::both},
    {"/api/sweep", do_sweep, Models::both},
    {"/api/leaf/read", do_leaf_read, Models::none},
    {"/api/leaf/write", do_leaf_write, Models::none},
    {"/api/toml/read", do_toml_read, Models::none},
    {"/api/toml/write", do_toml_write, Models::none},
    {"/api/parameters", do_parameters, Models::none},
    {"/api/instrument", do_instrument, Models::none},
    {"/api/tune", do_tune, Models::both},
    {"/api/readouts", do_readouts, Models::both},
    {"/api/sheet", do_sheet, Models::both},
    {"/api/optimize", do_optimize, Models::both},
};

// The endpoints that answer on the physical model, for the page.
json physical_endpoints() {
    json out = json::array();
    for (const Endpoint& e : endpoints)
        if (e.models == Models::both) out.push_back(e.path);
    return out;
}

// No request nests deeper than a few levels; deeper JSON is refused as it
// is read, before the value exists to be walked (or written out) recursively.
constexpr int max_nesting = 64;

// The request's JSON.  A member given twice is refused: the parser would
// keep the last silently, and a script that sends "xu" twice has lost track
// of which it meant.
json parse_request(std::string_view body) {
    std::vector<std::set<std::string>> keys;  // the members seen, per object open at the moment
    return json::parse(body, [&keys](int depth, json::parse_event_t event, json& parsed) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_nesting)
            throw BadRequest("the JSON is nested more than " + std::to_string(max_nesting) + " deep");
        if (event == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            keys.pop_back();
        } else if (event == json::parse_event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!keys.back().insert(key).second) throw BadRequest("the member \"" + key + "\" is given twice", key);
        }
        return true;
    });
}

}  // namespace

Reply error_reply(int status, const std::string& message, const std::string& field) {
    json j{{"error", message}};
    if (!field.empty()) j["field"] = field;
    return {status, j.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

Reply handle(std::string_view path, std::string_view body, const Limits& limits) {
    const Endpoint* endpoint = nullptr;
    for (const Endpoint& e : endpoints)
        if (e.path == path) endpoint = &e;
    if (endpoint == nullptr) return error_reply(404, "no endpoint " + std::string(path));
    if (body.size() > limits.max_body)
        return error_reply(400, "the request body of " + std::to_string(body.size()) + " bytes is over the limit of " +
                                    std::to_string(limits.max_body) + " bytes");
    json request;
    try {
        request = parse_request(body);
    } catch (const BadRequest& e) {
        return error_reply(400, e.what(), e.field);
    } catch (const json::exception& e) {
        // A syntax error, or a number too large for a double.
        return error_reply(400, std::string("malformed JSON: ") + e.what());
    }
    try {
        Members m(request, "the request");
        if (endpoint->models == Models::legacy && request.is_object() && request.contains("model") &&
            request["model"] == "physical")
            throw BadRequest(std::string(path) +
                                 " answers on the legacy model alone in this build: give \"model\": "
                                 "\"legacy\" (the physical model is served by " +
                                 physical_endpoints().dump() + ")",
                             "model");
        return {200, endpoint->run(m, limits).dump(-1, ' ', false, json::error_handler_t::replace), {}};
    } catch (const GivenUp& e) {
        Reply r = error_reply(503, e.what());
        r.headers.emplace_back("Retry-After", std::to_string(e.retry_after));
        return r;
    } catch (const BadRequest& e) {
        return error_reply(400, e.what(), e.field);
    } catch (const designs::InputError& e) {
        // The page's text has no file name: the place is said in words.
        return error_reply(
            400,
            e.line ? "TOML line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ": " + e.message
                   : e.message,
            "text");
    } catch (const DesignError& e) {
        return error_reply(422, e.what());
    } catch (const json::exception& e) {
        return error_reply(400, e.what());
    } catch (const std::invalid_argument& e) {
        return error_reply(400, e.what());
    } catch (const std::logic_error& e) {
        // A part of the library that does not serve what was asked of it.
        return error_reply(422, e.what());
    }
}

}  // namespace quelvint::explore
