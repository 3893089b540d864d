// model= and instrument= of every call: which model evaluates.
#include "python/bindings.hpp"

#include <string>

namespace quelvint::python {

ModelOptions model_options(const py::object& model, const py::object& instrument, Model default_model) {
    ModelOptions m;
    m.model = default_model;
    if (!model.is_none()) {
        if (!py::isinstance<py::str>(model)) throw py::type_error("model must be a str, not " + type_name(model));
        const std::string name = model.cast<std::string>();
        const std::optional<Model> k = model_from_string(name);
        if (!k) throw py::value_error("model must be \"legacy\" or \"physical\", got '" + name + "'");
        m.model = *k;
    }
    if (!instrument.is_none()) {
        if (!py::isinstance<physical::Instrument>(instrument))
            throw py::type_error("instrument must be a quelvint.Instrument or None, not " + type_name(instrument));
        if (m.model != Model::physical)
            throw py::value_error("instrument= is a part of the physical model: give model=\"physical\" with it");
        m.instrument = instrument.cast<physical::Instrument>();
    }
    return m;
}

workshop::Model workshop_model(const ModelOptions& m) { return workshop::model_of(m); }

}  // namespace quelvint::python
