// The texts the page reads and writes (leaf.in lines and design files) and
// the tables its forms are built from.
#include "designfile/design_file.hpp"
#include "explore/endpoints.hpp"
#include "explore/instrument.hpp"
#include "explore/request.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvint::explore {

// leaf.in text: every line up to the stop (0 or blank in column 1, or the
// end), as the legacy program would read it.
json do_leaf_read(Members& m, const Work&) {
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

json do_leaf_write(Members& m, const Work&) {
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
json do_toml_read(Members& m, const Work&) {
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
    if (takes_instrument(d.model)) {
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

json do_toml_write(Members& m, const Work&) {
    designs::Design d;
    d.s = read_suspension(m.object("suspension"));
    d.alpha = read_alpha(m);
    d.period = m.optional_number("period");
    d.mass = m.optional_number("mass");
    // The model the page shows, with its instrument and materials: a request
    // without them is the legacy model's, as every request is.
    const ModelOptions model = read_model(m);
    d.model = model.model;
    d.instrument = model.instrument;
    if (takes_instrument(d.model) && d.instrument.flexure && m.has("instrument")) {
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
json do_parameters(Members& m, const Work&) {
    m.finish();
    json out = json::array();
    for (const SuspensionParameter& p : suspension_parameters)
        out.push_back({{"name", p.name},
                       {"unit", p.unit},
                       {"description", p.description},
                       {"noun", p.noun()},
                       {"group", p.group},
                       {"positive", p.positive()},
                       {"constraint", to_string(p.constraint)},
                       {"step", to_string(p.step)},
                       {"fallback", p.fallback ? json(*p.fallback) : json(nullptr)},
                       {"leaf_field", p.leaf_field == no_leaf_field ? json(nullptr) : json(p.leaf_field)}});
    return {{"parameters", out}};
}

// The instrument's parts for the page's form: the table the requests are
// read by, and the materials of the library.

json do_instrument(Members& m, const Work&) {
    m.finish();
    json j = instrument_table();
    j["physical_endpoints"] = physical_endpoints();
    return j;
}

}  // namespace quelvint::explore
