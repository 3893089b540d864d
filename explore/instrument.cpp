#include "explore/instrument.hpp"

#include <stdexcept>
#include <string>

namespace quelvint::explore {
namespace {

const physical::Instrument library_default{};
const physical::CrossedFlexure flexure_default{};

// The number member `name` of the instrument (and of its flexure).
double* number_of(physical::Instrument& in, physical::CrossedFlexure& f, std::string_view name) {
    if (name == "hinge_stiffness") return &in.hinge_stiffness;
    if (name == "flexure_width") return &f.width;
    if (name == "flexure_length") return &f.length;
    if (name == "flexure_thickness") return &f.thickness;
    if (name == "mass_diameter") return &in.mass_diameter;
    if (name == "mass_density") return &in.mass_density;
    if (name == "mass_inertia") return &in.mass_inertia;
    if (name == "boom_mass") return &in.boom_mass;
    if (name == "boom_cg_x") return &in.boom_cg_x;
    if (name == "boom_cg_y") return &in.boom_cg_y;
    if (name == "boom_inertia") return &in.boom_inertia;
    if (name == "spring_density") return &in.spring_density;
    if (name == "poisson") return &in.poisson;
    if (name == "strain_limit") return &in.strain_limit;
    if (name == "gravity") return &in.gravity;
    return nullptr;
}

}  // namespace

json instrument_default(const InstrumentField& f) {
    physical::Instrument in = library_default;
    physical::CrossedFlexure fl = flexure_default;
    switch (f.kind) {
        case InstrumentKind::number:
            return *number_of(in, fl, f.name);
        case InstrumentKind::choice:
            return "point";
        case InstrumentKind::flag:
            return in.plate;
        case InstrumentKind::count:
            return fl.strips;
        case InstrumentKind::material:
            return nullptr;
    }
    return nullptr;
}

physical::Instrument read_instrument(const json& object) {
    physical::Instrument in;
    physical::CrossedFlexure fl;
    bool flexure = false;
    std::string_view at;  // the member being read
    try {
        Members m(object, "instrument");
        for (const InstrumentField& f : instrument_fields) {
            at = f.name;
            if (!m.has(f.name)) continue;
            if (f.name.starts_with("flexure_")) flexure = true;
            switch (f.kind) {
                case InstrumentKind::number: {
                    const double v = m.number(f.name);
                    if (f.non_negative && v < 0.0)
                        throw BadRequest("instrument: \"" + std::string(f.name) + "\" must not be below 0");
                    *number_of(in, fl, f.name) = v;
                    break;
                }
                case InstrumentKind::choice: {
                    const std::string v = m.text(f.name);
                    if (v == "point")
                        in.mass_shape = physical::MassShape::point;
                    else if (v == "cylinder")
                        in.mass_shape = physical::MassShape::cylinder;
                    else if (v == "sphere")
                        in.mass_shape = physical::MassShape::sphere;
                    else
                        throw BadRequest("instrument: \"" + std::string(f.name) + "\" must be one of " +
                                         std::string(f.choices) + ", not \"" + v + "\"");
                    break;
                }
                case InstrumentKind::flag:
                    in.plate = *m.optional_flag(f.name);
                    break;
                case InstrumentKind::count:
                    fl.strips = m.integer(f.name, 2, 1, 16);
                    break;
                case InstrumentKind::material: {
                    const std::string v = m.text(f.name);
                    const physical::Material* found = nullptr;
                    try {
                        found = &physical::material(v);
                    } catch (const std::invalid_argument& e) {
                        throw BadRequest("instrument: \"" + std::string(f.name) + "\": " + e.what());
                    }
                    fl.modulus = found->modulus;
                    fl.poisson = found->poisson;
                    break;
                }
            }
        }
        at = {};
        m.finish();
        if (!(in.gravity > 0.0)) {
            at = "gravity";
            throw BadRequest("instrument: \"gravity\" must be above 0 cm/s^2");
        }
        if (!(in.strain_limit > 0.0)) {
            at = "strain_limit";
            throw BadRequest("instrument: \"strain_limit\" must be above 0");
        }
        if (!(in.poisson < 0.5)) {
            at = "poisson";
            throw BadRequest("instrument: \"poisson\" must lie below 0.5");
        }
        if (in.mass_shape != physical::MassShape::point && in.mass_diameter == 0.0 &&
            !(in.mass_shape == physical::MassShape::sphere && in.mass_density > 0.0)) {
            at = "mass_diameter";
            throw BadRequest(std::string("instrument: a ") + (in.mass_shape == physical::MassShape::sphere
                                                                  ? "sphere needs \"mass_diameter\" or \"mass_density\""
                                                                  : "cylinder needs \"mass_diameter\""));
        }
        if (flexure) {
            for (const std::string_view need :
                 {"flexure_material", "flexure_width", "flexure_length", "flexure_thickness"}) {
                at = need;
                if (!object.contains(need))
                    throw BadRequest("instrument: a crossed flexure needs \"" + std::string(need) +
                                     "\" (flexure_material, flexure_width, flexure_length, flexure_thickness)");
                if (need != "flexure_material" && !(*number_of(in, fl, need) > 0.0))
                    throw BadRequest("instrument: \"" + std::string(need) + "\" must be above 0 cm");
            }
            in.flexure = fl;
        }
    } catch (const BadRequest& e) {
        // The member named as the page's form names it: instrument.<member>.
        const std::string name = !e.field.empty() ? e.field : std::string(at);
        throw BadRequest(e.what(), name.empty() ? "instrument" : "instrument." + name);
    }
    return in;
}

json instrument_table() {
    json fields = json::array();
    for (const InstrumentField& f : instrument_fields) {
        json j{{"name", f.name},
               {"unit", f.unit},
               {"group", f.group},
               {"meaning", f.meaning},
               {"default", instrument_default(f)},
               {"non_negative", f.non_negative}};
        switch (f.kind) {
            case InstrumentKind::number:
                j["kind"] = "number";
                break;
            case InstrumentKind::choice: {
                j["kind"] = "choice";
                json c = json::array();
                std::string_view rest = f.choices;
                while (!rest.empty()) {
                    const std::size_t sp = rest.find(' ');
                    c.push_back(std::string(rest.substr(0, sp)));
                    rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
                }
                j["choices"] = c;
                break;
            }
            case InstrumentKind::flag:
                j["kind"] = "flag";
                break;
            case InstrumentKind::count:
                j["kind"] = "count";
                break;
            case InstrumentKind::material:
                j["kind"] = "material";
                break;
        }
        fields.push_back(j);
    }
    json materials = json::array();
    for (const physical::Material& m : physical::materials())
        materials.push_back({{"name", m.name},
                             {"modulus", m.modulus},
                             {"poisson", m.poisson},
                             {"density", m.density},
                             {"modulus_tc", m.modulus_tc},
                             {"expansion", m.expansion},
                             {"strain_limit", m.strain_limit},
                             {"spring", m.strain_limit > 0.0}});
    return {{"fields", fields}, {"materials", materials}};
}

}  // namespace quelvint::explore
