// model= and instrument= of every call: which model evaluates.
#include "python/bindings.hpp"

#include <string>

namespace quelvint::python {

ModelChoice model_choice(const py::object& model, const py::object& instrument, const char* default_model) {
    std::string name = default_model;
    if (!model.is_none()) {
        if (!py::isinstance<py::str>(model)) throw py::type_error("model must be a str, not " + type_name(model));
        name = model.cast<std::string>();
    }
    ModelChoice c;
    if (name == "physical") c.physical = true;
    else if (name != "legacy")
        throw py::value_error("model must be \"legacy\" or \"physical\", got '" + name + "'");
    if (!instrument.is_none()) {
        if (!py::isinstance<physical::Instrument>(instrument))
            throw py::type_error("instrument must be a quelvint.Instrument or None, not " + type_name(instrument));
        if (!c.physical)
            throw py::value_error("instrument= is a part of the physical model: give model=\"physical\" with it");
        c.instrument = instrument.cast<physical::Instrument>();
    }
    return c;
}

const workshop::Model& workshop_model(const ModelChoice& c) {
    if (!c.physical) return workshop::legacy_model();
    throw py::value_error("the workshop functions do not run on the physical model in this build: give model=\"legacy\"");
}

}  // namespace quelvint::python
