// The reading shared by the endpoints: the members that several take, each
// read and refused in one place.
#include "explore/request.hpp"

#include "explore/instrument.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace quelvint::explore {

BadRequest too_much(const std::string& message, const std::string& field) { return {message, field}; }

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

void name_model(json& j, const ModelOptions& model) {
    if (model.model != Model::legacy) j["model"] = to_string(model.model);
}

const physical::Material& read_material(Members& m, std::string_view key) {
    const std::string name = m.text(key);
    try {
        return physical::material(name);
    } catch (const std::invalid_argument& e) {
        throw BadRequest("\"" + std::string(key) + "\": " + e.what(), std::string(key));
    }
}

}  // namespace quelvint::explore
