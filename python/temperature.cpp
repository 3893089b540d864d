// Temperature for Python: a material of the builder's own
// (Material.replace), the physical model's temperature window with the
// spring and the frame as materials or names, the workshop's
// frame-inclusive figures (temperature_readouts, and on Readouts), and how
// closely the spring's modulus coefficient must be held for a window
// (modulus_hold).
#include "python/temperature.hpp"

#include "python/bindings.hpp"
#include "serial/workshop/json.hpp"

#include <pybind11/stl.h>

#include <cmath>
#include <string>

namespace quelvint::python {
namespace {

namespace ws = quelvint::workshop;

std::string repr_of(double v) { return py::repr(py::float_(v)).cast<std::string>(); }

// The fields of a Material that replace() takes, each a number.
struct MaterialField {
    const char* name;
    double physical::Material::*member;
};
constexpr MaterialField material_fields[] = {
    {"modulus", &physical::Material::modulus},     {"poisson", &physical::Material::poisson},
    {"density", &physical::Material::density},     {"modulus_tc", &physical::Material::modulus_tc},
    {"expansion", &physical::Material::expansion}, {"strain_limit", &physical::Material::strain_limit},
};

physical::Material replaced(const physical::Material& m, const py::kwargs& fields) {
    physical::Material out = m;
    for (const auto& [key, value] : fields) {
        const std::string name = py::str(key);
        const MaterialField* f = nullptr;
        for (const MaterialField& x : material_fields)
            if (name == x.name) f = &x;
        if (f == nullptr) {
            std::string known;
            for (const MaterialField& x : material_fields) known += (known.empty() ? "" : ", ") + std::string(x.name);
            throw py::type_error("Material.replace(): no field '" + name + "'; the fields are " + known);
        }
        if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value))
            throw py::type_error("Material.replace(): " + name + " must be a number, not " + type_name(value));
        const double v = value.cast<double>();
        if (!std::isfinite(v)) throw py::value_error("Material.replace(): " + name + " must be finite");
        out.*(f->member) = v;
    }
    if (!(out.modulus > 0.0)) throw py::value_error("Material.replace(): modulus must be above zero");
    if (!(out.poisson >= 0.0 && out.poisson < 0.5))
        throw py::value_error("Material.replace(): poisson must lie in [0, 0.5)");
    if (out.density < 0.0 || out.strain_limit < 0.0)
        throw py::value_error("Material.replace(): density and strain_limit must not be negative");
    return out;
}

// A spring's material at the drift: it must be a spring material.
physical::Material spring_material(const py::object& v, const char* what) {
    const physical::Material m = material_of(v, what);
    if (!(m.strain_limit > 0.0))
        throw py::value_error(std::string(what) + ": '" + std::string(m.name) +
                              "' is a frame material, not a spring material (no strain limit)");
    return m;
}

double positive_finite(double v, const char* what) {
    if (!std::isfinite(v) || !(v > 0.0))
        throw py::value_error(std::string(what) + " must be a finite number above zero");
    return v;
}

const char* const materials_doc =
    "spring= and frame= a Material (quelvint.material(NAME), or its replace() with the builder's own values) or the "
    "name of one.";

}  // namespace

physical::Material material_of(const py::object& v, const char* what) {
    if (py::isinstance<physical::Material>(v)) return v.cast<physical::Material>();
    if (py::isinstance<py::str>(v)) return material_named(v.cast<std::string>(), what);
    throw py::type_error(std::string(what) + " must be a Material or the name of one, not " + type_name(v));
}

ws::SpringFigures readouts_materials(const py::object& material, const py::object& frame_material, Suspension& s,
                                     ModelOptions& m) {
    ws::SpringFigures w;
    if (py::isinstance<physical::Material>(material)) {
        const physical::Material mat = spring_material(material, "material");
        if (takes_instrument(m.model))
            physical::use_material(mat, s, m.instrument, false);
        else
            s.em = mat.modulus;
        w.strain_reciprocal = 1.0 / mat.strain_limit;
        w.alpha = mat.modulus_tc;
        w.spring_material = mat;
    } else {
        w = workshop_material(material, s, m);
        if (!material.is_none()) w.spring_material = material_named(material.cast<std::string>(), "material");
    }
    if (!frame_material.is_none()) {
        if (!w.spring_material)
            throw py::value_error(
                "frame_material needs material=: the drift with the expansions is the spring's "
                "and the frame's");
        w.frame_material = material_of(frame_material, "frame_material");
    }
    return w;
}

void register_temperature(py::module_& m) {
    using py::arg;
    py::class_<physical::Material> material =
        py::reinterpret_borrow<py::class_<physical::Material>>(py::type::of<physical::Material>());
    material.def(
        "replace", [](const physical::Material& x, const py::kwargs& k) { return replaced(x, k); },
        "The same material with the fields given replaced (modulus, poisson, density, modulus_tc, expansion, "
        "strain_limit): a spring of the builder's own, e.g. material('constant_modulus_alloy')."
        "replace(modulus_tc=-1.2e-5) for the coefficient its heat treatment was ordered to.  Its name stays.");
    material.def("__eq__", [](const physical::Material& a, const physical::Material& b) {
        return a.name == b.name && a.modulus == b.modulus && a.poisson == b.poisson && a.density == b.density &&
               a.modulus_tc == b.modulus_tc && a.expansion == b.expansion && a.strain_limit == b.strain_limit;
    });

    py::class_<physical::TemperatureWindow> window =
        py::reinterpret_borrow<py::class_<physical::TemperatureWindow>>(py::type::of<physical::TemperatureWindow>());
    window
        .def_readonly("recentred_fr2_per_kelvin", &physical::TemperatureWindow::recentred_fr2_per_kelvin,
                      "the boom re-centred (the weight re-trimmed at each temperature): d fr2/dT at the central "
                      "position, 1/(s^2 K)")
        .def_readonly("recentred_period_per_kelvin", &physical::TemperatureWindow::recentred_period_per_kelvin,
                      "the boom re-centred: the period's drift, s/K")
        .def_property_readonly(
            "recentred_mass_g_per_K",
            [](const physical::TemperatureWindow& w) { return w.recentred_mass_per_kelvin * 1e3; },
            "the boom re-centred: the weight to add per kelvin, g/K");

    py::class_<ws::TemperatureReadouts>(
        m, "TemperatureReadouts",
        "The frame-inclusive temperature figures of a design (temperature_readouts): the window (the boom free "
        "under its weight, with the re-centred view's drift), and the spring's modulus coefficient and the frame's "
        "expansion that null the boom's drift.")
        .def_readonly("spring", &ws::TemperatureReadouts::spring, "the spring's Material as evaluated")
        .def_readonly("frame", &ws::TemperatureReadouts::frame, "the frame's Material")
        .def_readonly("travel_cm", &ws::TemperatureReadouts::travel_cm, "the window's travel at the mass, cm")
        .def_readonly("window", &ws::TemperatureReadouts::window, "the TemperatureWindow")
        .def_readonly("compensating_modulus_tc", &ws::TemperatureReadouts::compensating_modulus_tc,
                      "1/K: the spring's (1/E) dE/dT that holds the boom in this frame (NaN: none)")
        .def_readonly("compensating_frame_expansion", &ws::TemperatureReadouts::compensating_frame_expansion,
                      "1/K: the frame's expansion that holds the boom for this spring")
        .def_readonly("recentred_compensating_frame_expansion",
                      &ws::TemperatureReadouts::recentred_compensating_frame_expansion,
                      "1/K: the frame's expansion that nulls the re-centred period's drift")
        .def("as_dict", [](const ws::TemperatureReadouts& x) { return json_dict(x); })
        .def("__repr__", [](const ws::TemperatureReadouts& t) {
            return "<TemperatureReadouts " + std::string(t.spring.name) + " in " + std::string(t.frame.name) +
                   ": window " + repr_of(t.window.low) + " .. " + repr_of(t.window.high) +
                   " K, compensating_modulus_tc=" + repr_of(t.compensating_modulus_tc) + ">";
        });

    py::class_<ws::ModulusHold>(
        m, "ModulusHold",
        "How closely the spring's modulus coefficient must be held for a window (modulus_hold): "
        "the coefficients low .. high about the compensating one whose window reaches "
        "+-window_kelvin.")
        .def_property_readonly("succeeded", &ws::ModulusHold::succeeded, "whether some coefficient holds the window")
        .def_readonly("found", &ws::ModulusHold::found, "the same as succeeded (its older name)")
        .def_readonly("window_kelvin", &ws::ModulusHold::window_kelvin, "the window asked for, K")
        .def_readonly("travel_cm", &ws::ModulusHold::travel_cm, "its travel at the mass, cm")
        .def_readonly("compensating", &ws::ModulusHold::compensating, "1/K: the coefficient that holds the boom")
        .def_readonly("low", &ws::ModulusHold::low, "1/K: the least coefficient that holds the window")
        .def_readonly("high", &ws::ModulusHold::high, "1/K: the greatest")
        .def_readonly("window_low", &ws::ModulusHold::window_low, "K: the window's low edge at the compensating one")
        .def_readonly("window_high", &ws::ModulusHold::window_high, "K: its high edge")
        .def_readonly("message", &ws::ModulusHold::message, "why none holds it, when not found")
        .def_readonly("windows", &ws::ModulusHold::windows, "temperature windows evaluated")
        .def("as_dict", [](const ws::ModulusHold& x) { return json_dict(x); })
        .def("__repr__", [](const ws::ModulusHold& h) {
            return "<ModulusHold found=" + std::string(h.found ? "True" : "False") + " " + repr_of(h.low) + " .. " +
                   repr_of(h.high) + " 1/K for +-" + repr_of(h.window_kelvin) + " K>";
        });

    py::class_<ws::Readouts> readouts = py::reinterpret_borrow<py::class_<ws::Readouts>>(py::type::of<ws::Readouts>());
    readouts
        .def_readonly("temperature", &ws::Readouts::temperature,
                      "the TemperatureReadouts with frame_material= named, else None")
        .def_property_readonly(
            "window",
            [](const ws::Readouts& r) -> std::optional<physical::TemperatureWindow> {
                if (r.temperature) return r.temperature->window;
                return std::nullopt;
            },
            "the TemperatureWindow in the frame named (the boom free; recentred_period_per_kelvin the boom "
            "re-centred), else None")
        .def_property_readonly(
            "compensating_modulus_tc",
            [](const ws::Readouts& r) { return r.temperature ? r.temperature->compensating_modulus_tc : NAN; },
            "1/K: the spring's (1/E) dE/dT that holds the boom in the frame named (NaN without one)")
        .def_readonly("clamp_period_per_cm", &ws::Readouts::clamp_period_per_cm,
                      "the period's change per cm of extra free length in each clamp (Instrument.clamp_length), "
                      "s/cm; NaN on the legacy model")
        .def_readonly("clamp_period_per_thickness", &ws::Readouts::clamp_period_per_thickness,
                      "the same per thickness of the spring, s");

    m.def(
        "temperature_window",
        [](const Suspension& s, const py::object& spring, const py::object& frame, double travel_cm,
           const py::object& instrument_arg, double max_kelvin) {
            const physical::Material sm = spring_material(spring, "spring"), fm = material_of(frame, "frame");
            positive_finite(travel_cm, "travel_cm");
            positive_finite(max_kelvin, "max_kelvin");
            check(s);
            const physical::Instrument in =
                model_options(py::str("physical"), instrument_arg, Model::physical).instrument;
            py::gil_scoped_release nogil;
            return physical::temperature_window(s, physical::thermal(sm, fm), travel_cm, in, {}, max_kelvin);
        },
        arg("s"), py::kw_only(), arg("spring") = "spring_steel", arg("frame") = "steel", arg("travel_cm") = 0.1,
        arg("instrument") = py::none(), arg("max_kelvin") = 10.0,
        (std::string("The physical model's drift with temperature (a TemperatureWindow): the spring's modulus and "
                     "expansion and the frame's expansion re-evaluated at T +- 1 K, and the window within "
                     "+-max_kelvin before the boom leaves +-travel_cm at the mass or the period leaves +-10 % (the "
                     "boom free under its weight); recentred_period_per_kelvin the drift with the boom re-centred.  ") +
         materials_doc)
            .c_str());

    m.def(
        "temperature_readouts",
        [](const Suspension& s, const py::object& spring, const py::object& frame, double travel_cm,
           const py::object& instrument_arg) {
            const physical::Material sm = spring_material(spring, "spring"), fm = material_of(frame, "frame");
            positive_finite(travel_cm, "travel_cm");
            check(s);
            const physical::Instrument in =
                model_options(py::str("physical"), instrument_arg, Model::physical).instrument;
            py::gil_scoped_release nogil;
            return ws::temperature_readouts(s, sm, fm, in, travel_cm);
        },
        arg("s"), py::kw_only(), arg("spring") = "spring_steel", arg("frame") = "steel", arg("travel_cm") = 0.1,
        arg("instrument") = py::none(),
        (std::string("The frame-inclusive temperature figures on the physical model (TemperatureReadouts): the "
                     "window and what nulls the boom's drift.  ") +
         materials_doc)
            .c_str());

    m.def(
        "modulus_hold",
        [](const Suspension& s, double window_kelvin, const py::object& spring, const py::object& frame,
           double travel_cm, const py::object& instrument_arg) {
            const physical::Material sm = spring_material(spring, "spring"), fm = material_of(frame, "frame");
            positive_finite(travel_cm, "travel_cm");
            check(s);
            const physical::Instrument in =
                model_options(py::str("physical"), instrument_arg, Model::physical).instrument;
            bool interrupted = false;
            ws::ModulusHold h;
            {
                py::gil_scoped_release nogil;
                h = ws::modulus_hold(s, sm, fm, window_kelvin, in, travel_cm, [&](int) {
                    py::gil_scoped_acquire gil;
                    if (PyErr_CheckSignals() != 0) interrupted = true;
                    return !interrupted;
                });
            }
            if (interrupted) throw py::error_already_set();
            return h;
        },
        arg("s"), arg("window_kelvin"), py::kw_only(), arg("spring") = "spring_steel", arg("frame") = "steel",
        arg("travel_cm") = 0.1, arg("instrument") = py::none(),
        (std::string("How closely the spring's modulus coefficient must be held for the window +-window_kelvin "
                     "(the boom free within +-travel_cm at the mass, the period within +-10 %): a ModulusHold, "
                     "its low .. high about the coefficient that holds the boom, each edge bisected on the window "
                     "re-evaluated (about a second).  Ctrl-C stops it.  ") +
         materials_doc)
            .c_str());
}

}  // namespace quelvint::python
