// model= and instrument= of every call: which model evaluates.
#include "python/bindings.hpp"

#include <stdexcept>
#include <string>

namespace quelvint::python {

ModelOptions model_options(const py::object& model, const py::object& instrument, Model default_model) {
    ModelOptions m;
    m.model = default_model;
    if (!model.is_none()) {
        if (!py::isinstance<py::str>(model)) throw py::type_error("model must be a str, not " + type_name(model));
        const std::string name = model.cast<std::string>();
        const std::optional<Model> k = model_from_string(name);
        if (!k) throw py::value_error("model must be " + model_names() + ", got '" + name + "'");
        m.model = *k;
    }
    if (!instrument.is_none()) {
        if (!py::isinstance<physical::Instrument>(instrument))
            throw py::type_error("instrument must be a quelvint.Instrument or None, not " + type_name(instrument));
        if (!takes_instrument(m.model))
            throw py::value_error("instrument= is a part of the physical model: give model=\"physical\" with it");
        m.instrument = instrument.cast<physical::Instrument>();
    }
    return m;
}

physical::Material material_named(const std::string& name, const char* what) {
    try {
        return physical::material(name);
    } catch (const std::invalid_argument& e) {
        // A null what passes the library's message on as it is; otherwise the keyword goes in
        // front, so that a call taking two material names shows which one failed.
        throw py::value_error(what == nullptr ? std::string(e.what()) : std::string(what) + ": " + e.what());
    }
}

workshop::ModelCalls workshop_model(const ModelOptions& m) { return workshop::model_of(m); }

workshop::SpringFigures workshop_material(const py::object& material, Suspension& s, ModelOptions& m) {
    workshop::SpringFigures w;
    if (material.is_none()) return w;  // the model's own strain limit
    if (!py::isinstance<py::str>(material))
        throw py::type_error("material must be the name of a spring material (a str) or None, not " +
                             type_name(material));
    const std::string name = material.cast<std::string>();
    const physical::Material mat = material_named(name, "material");
    if (!(mat.strain_limit > 0.0))
        throw py::value_error("material: '" + name + "' is a frame material, not a spring material (no strain limit)");
    if (takes_instrument(m.model)) {
        physical::use_material(mat, s, m.instrument, false);
    } else {
        s.em = mat.modulus;
    }
    w.strain_reciprocal = 1.0 / mat.strain_limit;
    w.alpha = mat.modulus_tc;
    return w;
}

}  // namespace quelvint::python
