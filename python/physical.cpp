// The physical model for Python: quelvint.Instrument and CrossedFlexure,
// their keywords and docstrings walked from include/quelvint/
// instrument_parameters.hpp, the materials, and the physical figures of an
// evaluation.
#include "python/bindings.hpp"

#include "serial/workshop/json.hpp"

#include <quelvint/instrument_parameters.hpp>

#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

namespace quelvint::python {
namespace {

// Python's own repr gives the shortest digits that read back as the same double: 0.1 prints as
// 0.1, where std::to_string() would give 0.100000.
std::string repr_of(double v) { return py::repr(py::float_(v)).cast<std::string>(); }

// Docstring lines come from the same table that parses the keywords, so a new row documents
// itself. Defaults are read out of a default-made object and not written a second time.
template <class Owner, std::size_t N>
std::string doc_rows(const std::array<InstrumentParameter<Owner>, N>& table, const Owner& defaults) {
    std::string doc;
    for (const auto& p : table) {
        // A row comes out as "  name: description, unit (default 0.0; range)", and the part after
        // the semicolon is dropped when the row has no range text.
        doc += "  " + std::string(p.row.name) + ": " + std::string(p.row.description) + ", " + std::string(p.row.unit) +
               " (default " + repr_of(p.row.ref(defaults));
        if (!p.range().empty()) doc += "; " + p.range();
        doc += ")\n";
    }
    return doc;
}

// For the keywords that are not plain numbers: the permitted values are given as text from the
// table, in place of a unit, default and range.
std::string doc_choice(const InstrumentChoice& c) {
    return "  " + std::string(c.name) + ": " + std::string(c.description) + "; " + std::string(c.values) + "\n";
}

std::string instrument_doc() {
    std::string doc =
        "The instrument's parts for the physical model, every one a keyword (each default leaves its part out, "
        "and\nwith all of them at their defaults the physical model is the legacy suspension in its continuum "
        "limit):\n";
    doc += doc_rows(instrument_parameters, physical::Instrument{});
    for (const InstrumentChoice& c : instrument_choices) doc += doc_choice(c);
    for (const InstrumentFlag& f : instrument_flags) doc += doc_choice({f.name, flag_values, f.description, f.group});
    doc += "An Instrument is immutable: replace(**fields) makes a changed copy.";
    return doc;
}

std::string flexure_doc() {
    std::string doc =
        "A crossed-flexure hinge of equal strips: unloaded stiffness strips*E*I/L, I = width*thickness^3/12;\n"
        "loaded, each strip an elastica under the force the hinge carries.  Keywords (material=NAME sets modulus\n"
        "and poisson from quelvint.material()):\n";
    doc += doc_rows(flexure_parameters, physical::CrossedFlexure{});
    doc += doc_choice(flexure_strips);
    for (const FlexureFlag& f : flexure_flags) {
        const bool on = physical::CrossedFlexure{}.*(f.member);
        doc += doc_choice(
            {f.name, on ? "True (the default) or False" : "True or False (the default)", f.description, f.group});
    }
    return doc;
}

// Collects names for the list of known keywords that goes with an unknown_keyword() error. Those
// that are not in the number table have to be appended by the caller.
template <class Owner, std::size_t N>
std::vector<std::string_view> names_of(const std::array<InstrumentParameter<Owner>, N>& table) {
    std::vector<std::string_view> v;
    for (const auto& p : table) v.push_back(p.row.name);
    return v;
}

// A linear search that returns a pointer into the table, or null when the name is not a numeric
// field. make_instrument() takes null as the sign to try its other keywords, make_flexure() as an
// unknown one.
template <class Owner, std::size_t N>
const InstrumentParameter<Owner>* row_of(const std::array<InstrumentParameter<Owner>, N>& table,
                                         std::string_view name) {
    for (const auto& p : table)
        if (p.row.name == name) return &p;
    return nullptr;
}

// Sets one numeric field, refusing a value outside its rule with its name.
template <class Owner>
void set_number(Owner& o, const InstrumentParameter<Owner>& p, py::handle value, std::string_view where) {
    // Conversion comes first, with the field's name for its error message; the range is tested on
    // the resulting double.
    const double v = number(value, p.row.name);
    if (!p.within(v))
        throw py::value_error(std::string(where) + ": " + std::string(p.row.name) + " must be a finite number" +
                              (p.range().empty() ? "" : ", " + p.range()) + ", got " + repr_of(v));
    // Reached only when the value is within its rule, so a refused value leaves the object as it
    // was. ref() gives access to the field inside o, which lets one table serve both reading and
    // writing.
    p.row.ref(o) = v;
}

// Accepts the two Python bools only: 1, 0, None and other objects with a truth value raise
// TypeError and are not converted.
bool boolean(py::handle value, std::string_view name) {
    if (!PyBool_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be True or False, not " + type_name(value));
    return value.cast<bool>();
}

physical::MassShape shape_of(py::handle value) {
    if (!py::isinstance<py::str>(value)) throw py::type_error("mass_shape must be a str, not " + type_name(value));
    const std::string name = value.cast<std::string>();
    if (const auto shape = value_in(names_of(physical::MassShape{}), name)) return *shape;
    throw py::value_error("mass_shape must be \"point\", \"cylinder\" or \"sphere\", got '" + name + "'");
}

// Tests every field and not only those given. A field left at a default outside its rule is caught
// here, hence the words "must be given".
void check_flexure(const physical::CrossedFlexure& f) {
    for (const auto& p : flexure_parameters)
        if (!p.within(p.row.ref(f)))
            throw py::value_error("CrossedFlexure(): " + std::string(p.row.name) + " must be given, " + p.range() +
                                  ", got " + repr_of(p.row.ref(f)));
    if (f.strips < 1)
        throw py::value_error("CrossedFlexure(): strips must be 1 or more, got " + std::to_string(f.strips));
}

physical::CrossedFlexure make_flexure(physical::CrossedFlexure f, const py::args& args, const py::kwargs& kwargs,
                                      const char* where) {
    if (!args.empty()) throw py::type_error(std::string(where) + " takes keyword arguments only");
    std::vector<std::string_view> known = names_of(flexure_parameters);
    known.push_back("strips");
    known.push_back("material");
    for (const FlexureFlag& x : flexure_flags) known.push_back(x.name);
    // The material first, so that an explicit modulus or poisson overrides it.
    if (kwargs.contains("material")) {
        const py::object v = kwargs["material"];
        if (!py::isinstance<py::str>(v)) throw py::type_error("material must be a str, not " + type_name(v));
        const physical::Material m = material_named(v.cast<std::string>());
        f.modulus = m.modulus;
        f.poisson = m.poisson;
    }
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key);
        if (name == "material") continue;
        if (name == "strips") {
            f.strips = count(value, "CrossedFlexure(): strips", 1);
            continue;
        }
        const auto flag = std::find_if(flexure_flags.begin(), flexure_flags.end(),
                                       [&](const FlexureFlag& x) { return x.name == name; });
        if (flag != flexure_flags.end()) {
            f.*(flag->member) = boolean(value, name);
            continue;
        }
        const auto* p = row_of(flexure_parameters, name);
        if (!p) throw unknown_keyword(where, name, known);
        set_number(f, *p, value, where);
    }
    check_flexure(f);
    return f;
}

physical::Instrument make_instrument(physical::Instrument in, const py::args& args, const py::kwargs& kwargs,
                                     const char* where) {
    if (!args.empty()) throw py::type_error(std::string(where) + " takes keyword arguments only");
    std::vector<std::string_view> known = names_of(instrument_parameters);
    for (const InstrumentChoice& c : instrument_choices) known.push_back(c.name);
    for (const InstrumentFlag& f : instrument_flags) known.push_back(f.name);
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key);
        const auto flag = std::find_if(instrument_flags.begin(), instrument_flags.end(),
                                       [&](const InstrumentFlag& f) { return f.name == name; });
        if (flag != instrument_flags.end()) {
            in.*(flag->member) = boolean(value, name);
        } else if (const auto* p = row_of(instrument_parameters, name)) {
            set_number(in, *p, value, where);
        } else if (name == "flexure") {
            if (value.is_none())
                in.flexure.reset();
            else if (py::isinstance<physical::CrossedFlexure>(value))
                in.flexure = value.cast<physical::CrossedFlexure>();
            else
                throw py::type_error("flexure must be a quelvint.CrossedFlexure or None, not " + type_name(value));
        } else if (name == "mass_shape") {
            in.mass_shape = shape_of(value);
        } else if (name == "plate") {
            physical::set_plate_modulus(in, value.is_none()        ? physical::PlateModulus::proportions
                                            : boolean(value, name) ? physical::PlateModulus::plate
                                                                   : physical::PlateModulus::beam);
        } else {
            throw unknown_keyword(where, name, known);
        }
    }
    if (const physical::MissingPart gap = physical::missing_part(in); !gap.member.empty())
        throw py::value_error(std::string(where) + ": " + std::string(gap.need));
    return in;
}

// The plate switch as Python says it: None (by proportions), True, False.
py::object plate_of(const physical::Instrument& in) {
    switch (physical::plate_modulus(in)) {
        case physical::PlateModulus::proportions:
            return py::none();
        case physical::PlateModulus::plate:
            return py::bool_(true);
        case physical::PlateModulus::beam:
            break;
    }
    return py::bool_(false);
}

std::string repr(const physical::CrossedFlexure& f) {
    std::string r = "CrossedFlexure(";
    for (const auto& p : flexure_parameters) r += std::string(p.row.name) + "=" + repr_of(p.row.ref(f)) + ", ";
    r += "strips=" + std::to_string(f.strips);
    for (const FlexureFlag& x : flexure_flags) r += ", " + std::string(x.name) + (f.*(x.member) ? "=True" : "=False");
    return r + ")";
}

std::string repr(const physical::Instrument& in) {
    // The fields that differ from the defaults: Instrument() is the legacy suspension.
    const physical::Instrument d;
    std::string r;
    for (const auto& p : instrument_parameters)
        if (p.row.ref(in) != p.row.ref(d))
            r += (r.empty() ? "" : ", ") + std::string(p.row.name) + "=" + repr_of(p.row.ref(in));
    if (in.flexure) r += (r.empty() ? "" : ", ") + ("flexure=" + repr(*in.flexure));
    if (in.mass_shape != d.mass_shape)
        r += (r.empty() ? "" : ", ") + ("mass_shape='" + std::string(to_string(in.mass_shape)) + "'");
    if (physical::plate_modulus(in) != physical::plate_modulus(d))
        r += (r.empty() ? "" : ", ") + ("plate=" + py::repr(plate_of(in)).cast<std::string>());
    for (const InstrumentFlag& f : instrument_flags)
        if (in.*(f.member) != d.*(f.member))
            r += (r.empty() ? "" : ", ") + std::string(f.name) + (in.*(f.member) ? "=True" : "=False");
    return "Instrument(" + r + ")";
}

py::dict as_dict(const physical::Material& m) { return json_dict(m); }

// What ends a side of a temperature window, by its name; None for nothing.
py::object limit_name(physical::WindowLimit l) {
    return l == physical::WindowLimit::none ? py::object(py::none()) : py::str(physical::to_string(l));
}

// A physical figure's docstring: its meaning and its unit.
std::string figure_doc(const PhysicalFigure& f) {
    return std::string(f.meaning) + (f.unit == "1" ? "" : ", " + std::string(f.unit));
}

}  // namespace

py::dict as_dict(const PhysicalFigures& x) { return json_dict(x); }

void register_physical(py::module_& m) {
    py::class_<physical::CrossedFlexure> flexure(m, "CrossedFlexure", flexure_doc().c_str());
    flexure
        .def(
            py::init([](const py::args& a, const py::kwargs& k) { return make_flexure({}, a, k, "CrossedFlexure()"); }))
        .def_readonly("strips", &physical::CrossedFlexure::strips, std::string(flexure_strips.description).c_str())
        .def("stiffness", &physical::CrossedFlexure::stiffness, py::arg("plate") = false,
             "The unloaded stiffness, kp*cm/rad (with the plate modulus E/(1-nu^2) when plate is set).")
        .def("replace", [](const physical::CrossedFlexure& f, const py::args& a,
                           const py::kwargs& k) { return make_flexure(f, a, k, "CrossedFlexure.replace()"); })
        .def("__eq__", [](const physical::CrossedFlexure& a, const physical::CrossedFlexure& b) { return a == b; })
        .def("__hash__", [](const physical::CrossedFlexure& f) { return py::hash(py::str(repr(f))); })
        .def("__repr__", [](const physical::CrossedFlexure& f) { return repr(f); })
        .def(py::pickle(
            [](const physical::CrossedFlexure& f) {
                py::dict d;
                for (const auto& p : flexure_parameters) d[py::str(std::string(p.row.name))] = p.row.ref(f);
                d["strips"] = f.strips;
                for (const FlexureFlag& x : flexure_flags) d[py::str(std::string(x.name))] = f.*(x.member);
                return d;
            },
            [](const py::dict& d) {
                return make_flexure({}, py::args(), py::reinterpret_borrow<py::kwargs>(d), "CrossedFlexure (pickled)");
            }));
    for (const auto& p : flexure_parameters)
        flexure.def_property_readonly(
            std::string(p.row.name).c_str(), [p](const physical::CrossedFlexure& f) { return p.row.ref(f); },
            (std::string(p.row.description) + ", " + std::string(p.row.unit)).c_str());
    for (const FlexureFlag& x : flexure_flags)
        flexure.def_property_readonly(
            std::string(x.name).c_str(), [x](const physical::CrossedFlexure& f) { return f.*(x.member); },
            std::string(x.description).c_str());

    py::class_<physical::Instrument> instrument(m, "Instrument", instrument_doc().c_str());
    instrument
        .def(py::init([](const py::args& a, const py::kwargs& k) { return make_instrument({}, a, k, "Instrument()"); }))
        .def_readonly("flexure", &physical::Instrument::flexure, std::string(instrument_choices[0].description).c_str())
        .def_property_readonly(
            "mass_shape", [](const physical::Instrument& in) { return std::string(to_string(in.mass_shape)); },
            std::string(instrument_choices[1].description).c_str())
        .def_property_readonly("plate", &plate_of, std::string(instrument_choices[2].description).c_str())
        .def("replace", [](const physical::Instrument& in, const py::args& a,
                           const py::kwargs& k) { return make_instrument(in, a, k, "Instrument.replace()"); })
        .def("__eq__", [](const physical::Instrument& a, const physical::Instrument& b) { return a == b; })
        .def("__hash__", [](const physical::Instrument& in) { return py::hash(py::str(repr(in))); })
        .def("__repr__", [](const physical::Instrument& in) { return repr(in); })
        .def(py::pickle(
            [](const physical::Instrument& in) {
                py::dict d;
                for (const auto& p : instrument_parameters) d[py::str(std::string(p.row.name))] = p.row.ref(in);
                d["flexure"] = in.flexure ? py::cast(*in.flexure) : py::none();
                d["mass_shape"] = std::string(to_string(in.mass_shape));
                d["plate"] = plate_of(in);
                for (const InstrumentFlag& f : instrument_flags) d[py::str(std::string(f.name))] = in.*(f.member);
                return d;
            },
            [](const py::dict& d) {
                return make_instrument({}, py::args(), py::reinterpret_borrow<py::kwargs>(d), "Instrument (pickled)");
            }));
    for (const auto& p : instrument_parameters)
        instrument.def_property_readonly(
            std::string(p.row.name).c_str(), [p](const physical::Instrument& in) { return p.row.ref(in); },
            (std::string(p.row.description) + ", " + std::string(p.row.unit)).c_str());
    for (const InstrumentFlag& f : instrument_flags)
        instrument.def_property_readonly(
            std::string(f.name).c_str(), [f](const physical::Instrument& in) { return in.*(f.member); },
            std::string(f.description).c_str());

    py::class_<physical::Material>(m, "Material",
                                   "A material of the table: modulus kp/cm^2, poisson, density g/cm^3, modulus_tc "
                                   "(1/E dE/dT, 1/K), expansion 1/K, strain_limit (0: not a spring material).")
        .def_property_readonly(
            "name", [](const physical::Material& x) { return std::string(x.name); }, "its name in the table")
        .def_readonly("modulus", &physical::Material::modulus, "Young's modulus at 20 C, kp/cm^2")
        .def_readonly("poisson", &physical::Material::poisson, "Poisson ratio")
        .def_readonly("density", &physical::Material::density, "g/cm^3")
        .def_readonly("modulus_tc", &physical::Material::modulus_tc, "temperature coefficient of E, 1/K")
        .def_readonly("expansion", &physical::Material::expansion, "linear thermal expansion, 1/K")
        .def_readonly("strain_limit", &physical::Material::strain_limit,
                      "permitted bending strain; 0: not a spring material")
        .def("as_dict", [](const physical::Material& x) { return as_dict(x); })
        .def("__repr__", [](const physical::Material& x) { return "<Material '" + std::string(x.name) + "'>"; });

    m.def(
        "materials",
        [] {
            const auto t = physical::materials();
            return std::vector<physical::Material>(t.begin(), t.end());
        },
        "The table of materials: spring materials and frame materials, a list of Material.");
    m.def(
        "material", [](const std::string& name) { return material_named(name); }, py::arg("name"),
        "The Material of that name; ValueError naming the known ones otherwise.");
    m.def(
        "use_material",
        [](const Suspension& s, const physical::Instrument& in, const std::string& name, bool weigh_spring) {
            const physical::Material mat = material_named(name);
            if (!(mat.strain_limit > 0.0))
                throw py::value_error("use_material: '" + name + "' is not a spring material (no strain limit)");
            Suspension s2 = s;
            physical::Instrument in2 = in;
            physical::use_material(mat, s2, in2, weigh_spring);
            return py::make_tuple(s2, in2);
        },
        py::arg("s"), py::arg("instrument"), py::arg("name"), py::arg("weigh_spring") = false,
        "The spring made of the material `name`: (s with its modulus em, instrument with the material's Poisson ratio "
        "and strain limit, and with weigh_spring its density as spring_density).");

    py::class_<physical::TemperatureWindow>(
        m, "TemperatureWindow",
        "The drift of the physical model with temperature, the weight held at its design value: the linear figures "
        "and how many kelvin each way the instrument takes before the boom's rest position leaves +-travel at the "
        "mass or the period leaves +-10 %.")
        .def_property_readonly(
            "status", [](const physical::TemperatureWindow& w) { return std::string(physical::to_string(w.status)); },
            "\"converged\", or why there is no window")
        .def_readonly("drift_per_kelvin", &physical::TemperatureWindow::drift_per_kelvin,
                      "displacement of the mass along its path, cm/K (positive up)")
        .def_readonly("modulus_drift_per_kelvin", &physical::TemperatureWindow::modulus_drift_per_kelvin,
                      "the same with the modulus alone, cm/K")
        .def_readonly("fr2_per_kelvin", &physical::TemperatureWindow::fr2_per_kelvin,
                      "d fr2/dT at the displaced rest position, 1/(s^2 K)")
        .def_readonly("period_per_kelvin", &physical::TemperatureWindow::period_per_kelvin, "s/K")
        .def_readonly("linear_low", &physical::TemperatureWindow::linear_low, "K, from the linear figures (<= 0)")
        .def_readonly("linear_high", &physical::TemperatureWindow::linear_high, "K, from the linear figures")
        .def_readonly("low", &physical::TemperatureWindow::low, "K, re-evaluated (the nonlinear window, <= 0)")
        .def_readonly("high", &physical::TemperatureWindow::high, "K, re-evaluated")
        .def_property_readonly(
            "low_limit", [](const physical::TemperatureWindow& w) { return limit_name(w.low_limit); },
            "what ends the low side: \"travel\", \"period\", \"tips\" (no rest position there), or None (the "
            "window reaches max_kelvin)")
        .def_property_readonly(
            "high_limit", [](const physical::TemperatureWindow& w) { return limit_name(w.high_limit); },
            "what ends the high side")
        .def("__repr__", [](const physical::TemperatureWindow& w) {
            return "<TemperatureWindow drift=" + repr_of(w.drift_per_kelvin) + " cm/K, window " + repr_of(w.low) +
                   " .. " + repr_of(w.high) + " K>";
        });

    m.def(
        "period_vs_amplitude",
        [](const Suspension& s, const std::vector<double>& amplitudes_cm, const py::object& instrument_arg) {
            for (double a : amplitudes_cm)
                if (!std::isfinite(a)) throw py::value_error("amplitudes_cm: every amplitude must be finite");
            check(s);
            const physical::Instrument in =
                model_options(py::str("physical"), instrument_arg, Model::physical).instrument;
            // Each amplitude's swing is found on its own: a few at a time,
            // more while they are quick, with a look for Ctrl-C between them
            // (KeyboardInterrupt within some 0.2 s of it).
            std::vector<physical::AmplitudePoint> v;
            std::size_t chunk = 1;
            for (std::size_t at = 0; at < amplitudes_cm.size();) {
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                const std::size_t n = std::min(chunk, amplitudes_cm.size() - at);
                const auto t0 = std::chrono::steady_clock::now();
                std::vector<physical::AmplitudePoint> part;
                {
                    py::gil_scoped_release nogil;
                    part = physical::period_vs_amplitude(s, std::span<const double>(amplitudes_cm).subspan(at, n), in);
                }
                if (part.empty()) break;  // the suspension itself does not solve: no point at all
                v.insert(v.end(), part.begin(), part.end());
                at += n;
                if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(100)) chunk *= 2;
            }
            py::list out;
            for (const physical::AmplitudePoint& p : v) out.append(py::make_tuple(p.amplitude, p.other_turn, p.period));
            return out;
        },
        py::arg("s"), py::arg("amplitudes_cm"), py::kw_only(), py::arg("instrument") = py::none(),
        "The period of the free swing released from rest at each amplitude (cm at the mass, positive up), the weight "
        "at its balanced value, on the physical model: a list of (amplitude, other_turn, period) with other_turn "
        "where the swing turns on the other side (cm) and period NaN where the potential has no well.");

    // as_dict(): the serialiser's JSON of each (serial/workshop/json.hpp).
    def_as_dict<physical::CrossedFlexure, physical::Instrument, physical::TemperatureWindow>();

    py::class_<PhysicalFigures> figures(
        m, "PhysicalFigures",
        "What the physical model finds besides the legacy figures (Evaluation.physical): the estimated "
        "errors, the stiffness and its parts, the inertia, the hinge load.");
    for (const PhysicalFigure& f : physical_figures)
        figures.def_property_readonly(
            f.name, [member = f.member](const PhysicalFigures& x) { return x.*member; }, figure_doc(f).c_str());
    figures.def("as_dict", [](const PhysicalFigures& x) { return as_dict(x); });
    figures.def("__repr__", [](const PhysicalFigures& x) {
        return "<PhysicalFigures stiffness=" + repr_of(x.stiffness) + ", inertia=" + repr_of(x.inertia) +
               ", fr2_error=" + repr_of(x.fr2_error) + ">";
    });
    py::class_<Evaluation> evaluation = py::reinterpret_borrow<py::class_<Evaluation>>(py::type::of<Evaluation>());
    evaluation
        .def_property_readonly(
            "model", [](const Evaluation& e) { return std::string(to_string(e.model)); },
            "the model that made it: \"legacy\" or \"physical\"")
        .def_readonly("physical", &Evaluation::physical,
                      "the physical model's own figures (PhysicalFigures); None from the legacy model");
}

}  // namespace quelvint::python
