// The model of a design file: the physical model by default, the
// materials and what wins over them, the instrument's tables read by the
// rows of quelvint/instrument_parameters.hpp, the workshop tasks' keys, and
// the writer that gives all of it back to the last bit.
#include "designfile/design_file.hpp"

#include "quelvint/instrument_parameters.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quelvint::designs {
namespace {

// The example spring's sixteen values, without em unless asked.
std::string fields(bool with_em = true) {
    // One value to a line, 15 with em and 14 without. Since em comes last, leaving it out moves
    // none of the other lines, and the line numbers expected further down count on this layout.
    std::string t =
        "xu = -1.8\nyu = -0.6\nwu = 30.0\nxo = 7.625\nyo = -0.71\nwo = -30.0\nfl = 10.0\nax = 45.0\n"
        "fk = 64.0\nwi = 2.5\nth = 0.05\nxki = -0.01\nyki = 0.0\ndi = 0.0\n";
    if (with_em) t += "em = 2.1e6\n";
    return t;
}

// Reads a text that must hold exactly one design. A wrong count is recorded as a failure, and
// at(0) throws if there is none. An InputError passes through to the caller, which the test of a
// missing em relies on.
Design one(const std::string& text) {
    const DesignFile f = parse_design_file(text, "d.toml");
    EXPECT_EQ(f.designs.size(), 1u);
    return f.designs.at(0);
}

// Takes the first material with a strain limit above 0 and not one by name, so the tests compare
// with whatever that row holds and need no change when its data does. It throws if there is no
// such row.
const physical::Material& spring_steel() {
    for (const physical::Material& m : physical::materials())
        if (m.strain_limit > 0.0) return m;
    throw std::logic_error("no spring material");
}

TEST(DesignModel, PhysicalByDefaultAndLegacyOnRequest) {
    // With no model key the design is physical and its instrument equals a default-built one, so
    // an absent [design.instrument] changes nothing.
    const Design p = one("[[design]]\n" + fields());
    EXPECT_EQ(p.model, Model::physical);
    EXPECT_EQ(p.instrument, physical::Instrument{});
    EXPECT_EQ(model_options(p).model, Model::physical);
    const Design l = one("[[design]]\nmodel = \"legacy\"\n" + fields());
    EXPECT_EQ(l.model, Model::legacy);
    EXPECT_EQ(model_options(l).model, Model::legacy);
    // The legacy model is handed the default instrument too.
    EXPECT_EQ(model_options(l).instrument, physical::Instrument{});
}

TEST(DesignModel, TheMaterialFillsInWhatTheFileDoesNotGive) {
    const physical::Material& m = spring_steel();
    const std::string name = "material = \"" + std::string(m.name) + "\"\n";
    // Without em: the material's modulus, alpha, Poisson ratio, strain limit;
    // its density only with spring_weight.
    const Design d = one("[[design]]\n" + name + fields(false));
    EXPECT_EQ(d.material, m.name);
    EXPECT_EQ(d.s.em, m.modulus);
    EXPECT_EQ(d.alpha, m.modulus_tc);
    EXPECT_EQ(d.instrument.poisson, m.poisson);
    EXPECT_EQ(d.instrument.strain_limit, m.strain_limit);
    EXPECT_EQ(d.instrument.spring_density, 0.0);
    // The workshop holds the model's own limit, the instrument's.
    EXPECT_EQ(workshop_material(d).strain_reciprocal, 0.0);
    // The same file with spring_weight added: the density goes from 0 to the material's.
    EXPECT_EQ(one("[[design]]\n" + name + "spring_weight = true\n" + fields(false)).instrument.spring_density,
              m.density);
    // What the file gives itself wins.
    const Design own = one("[[design]]\n" + name + "alpha = 1e-5\n" + fields(true) +
                           "[design.instrument]\npoisson = 0.25\nstrain_limit = 0.002\nspring_density = 7.0\n");
    EXPECT_EQ(own.s.em, 2.1e6);
    EXPECT_EQ(own.alpha, 1e-5);
    EXPECT_EQ(own.instrument.poisson, 0.25);
    EXPECT_EQ(own.instrument.strain_limit, 0.002);
    EXPECT_EQ(own.instrument.spring_density, 7.0);
    // Without a material em must be given.
    EXPECT_THROW(one("[[design]]\n" + fields(false)), InputError);
}

TEST(DesignModel, TheInstrumentTablesAreTheLibrarysRows) {
    // Every numeric row is a key, read into its member.
    std::string table = "[design.instrument]\n";
    // Each row gets its own value, 1.75, 2.25, 2.75 and so on, so two rows read into each other's
    // member would show. Multiples of a quarter are exact in binary, which allows plain equality
    // below. A new row has to accept the value that falls to it, or the reader refuses the whole
    // table.
    double v = 1.25;
    for (const auto& p : instrument_parameters) table += std::string(p.row.name) + " = " + toml_number(v += 0.5) + "\n";
    // These two are not numbers, so they are added by hand beside the numeric rows.
    table += "mass_shape = \"sphere\"\nplate = true\n";
    // The sub-table comes last, because its header ends the keys of [design.instrument]. It gives
    // no modulus or Poisson ratio, which must then come from its material.
    table += "[design.instrument.flexure]\nmaterial = \"" + std::string(spring_steel().name) +
             "\"\nwidth = 1.0\nlength = 0.5\nthickness = 0.01\nstrips = 3\n";
    const Design d = one("[[design]]\n" + fields() + table);
    // Starts the count again, so that the loop meets the rows in the same order with the same
    // values. The macro evaluates its arguments once, so v moves on by one step for each row.
    v = 1.25;
    for (const auto& p : instrument_parameters) EXPECT_EQ(p.row.ref(d.instrument), v += 0.5) << p.row.name;
    EXPECT_EQ(d.instrument.mass_shape, physical::MassShape::sphere);
    EXPECT_TRUE(d.instrument.plate);
    // An assertion that ends the test, since the lines after it dereference the optional.
    ASSERT_TRUE(d.instrument.flexure);
    EXPECT_EQ(d.instrument.flexure->modulus, spring_steel().modulus);
    EXPECT_EQ(d.instrument.flexure->poisson, spring_steel().poisson);
    EXPECT_EQ(d.instrument.flexure->strips, 3);
    EXPECT_EQ(d.flexure_material, spring_steel().name);
    // What was read must also reach the solver's options unchanged.
    EXPECT_EQ(model_options(d).instrument, d.instrument);
}

// The plate switch's three settings, each read and written back: true,
// false, or "proportions" (each member by its own).
TEST(DesignModel, ThePlateSwitchTakesItsThreeSettings) {
    const struct {
        const char* text;
        physical::PlateModulus p;
    } cases[] = {{"true", physical::PlateModulus::plate},
                 {"false", physical::PlateModulus::beam},
                 {"\"proportions\"", physical::PlateModulus::proportions}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Design d = one("[[design]]\n" + fields() + "[design.instrument]\nplate = " + c.text + "\n");
        EXPECT_EQ(physical::plate_modulus(d.instrument), c.p);
        EXPECT_EQ(physical::plate_modulus(one(design_table(d)).instrument), c.p);
    }
    EXPECT_THROW(one("[[design]]\n" + fields() + "[design.instrument]\nplate = \"slab\"\n"), std::exception);
}

TEST(DesignModel, RefusalsNameThePlaceAndTheMend) {
    const std::string base = "[[design]]\n" + fields();  // 16 lines
    struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"misspelt instrument key", base + "[design.instrument]\nhinge_stifness = 1.0\n",
         "d.toml:18:1: unknown key 'hinge_stifness', did you mean 'hinge_stiffness'?"},
        {"negative diameter", base + "[design.instrument]\nmass_diameter = -1.0\n",
         "d.toml:18:17: instrument.mass_diameter = -1: the diameter of the mass (cylinder, sphere) must be 0 or more "
         "cm"},
        {"gravity of zero", base + "[design.instrument]\ngravity = 0.0\n",
         "d.toml:18:11: instrument.gravity = 0: the local acceleration of gravity must be greater than 0 cm/s^2"},
        {"unknown mass shape", base + "[design.instrument]\nmass_shape = \"spere\"\n",
         "unknown mass_shape 'spere', did you mean 'sphere'?"},
        {"flexure without its width",
         base + "[design.instrument.flexure]\nmodulus = 2e6\nlength = 1.0\nthickness = 0.01\n",
         "the flexure lacks width (width of each strip, cm)"},
        {"flexure crossing past its end",
         base + "[design.instrument.flexure]\nmodulus = 2e6\nwidth = 1.0\nlength = 1.0\nthickness = 0.01\ncrossing = "
                "1.0\n",
         "instrument.flexure.crossing = 1: the fraction of each strip's length from its frame end at which the strips "
         "cross (on the hinge axis; used when loaded) must be above 0, below 1"},
        {"misspelt flexure key", base + "[design.instrument.flexure]\nwidht = 1.0\n",
         "unknown key 'widht', did you mean 'width'?"},
        {"no strips",
         base + "[design.instrument.flexure]\nmodulus = 2e6\nwidth = 1.0\nlength = 1.0\nthickness = 0.01\nstrips = 0\n",
         "instrument.flexure.strips = 0: must be from 1"},
        {"instrument on the legacy model",
         "[[design]]\nmodel = \"legacy\"\n" + fields() + "[design.instrument]\ngravity = 980.0\n",
         "[design.instrument] is a part of the physical model only, and this design has model = \"legacy\""},
        {"material on the legacy model",
         "[[design]]\nmodel = \"legacy\"\nmaterial = \"" + std::string(spring_steel().name) + "\"\n" + fields(),
         "d.toml:3:1: material is a part of the physical model only"},
        {"unknown model", "[[design]]\nmodel = \"physics\"\n" + fields(),
         "unknown model 'physics', did you mean 'physical'?"},
        {"frame material for the spring", "[[design]]\nmaterial = \"invar\"\n" + fields(),
         "material = \"invar\": a frame material, not a spring material"},
        {"unknown frame material", "[[design]]\nframe_material = \"alumnium\"\n" + fields(),
         "unknown frame_material 'alumnium', did you mean 'aluminium'?"},
        {"frame without the spring's material", "[[design]]\nframe_material = \"invar\"\n" + fields(),
         "d.toml:2:18: frame_material is the drift's other half"},
        {"spring weight without material", "[[design]]\nspring_weight = true\n" + fields(),
         "spring_weight = true takes the density of the spring's material"},
        {"workshop key of another task", "[[design]]\nknob = \"xu\"\n" + fields(),
         "d.toml:2:8: knob belongs to task 'tune' or 'calibrate' or 'yield' or 'optimize', not 'evaluate'"},
        {"tune without its measurement", "[[design]]\ntask = \"tune\"\n" + fields(),
         "task 'tune' needs measured_period"},
        {"strain design without its period", "[[design]]\ntask = \"strain_design\"\nmass = 1.0\n" + fields(),
         "task 'strain_design' needs period"},
        {"unknown knob", "[[design]]\ntask = \"tune\"\nmeasured_period = 19.0\nknob = \"yy\"\n" + fields(),
         "unknown knob 'yy', did you mean"},
        {"bounds the wrong way",
         "[[design]]\ntask = \"optimize\"\nmass = 1.0\nperiod = 20.0\n" + fields() +
             "[design.bounds]\nfl = [12.0, 8.0]\n",
         "d.toml:21:6: the bounds of fl = [12, 8] must be finite with the lower first"},
        {"bounds of no field",
         "[[design]]\ntask = \"optimize\"\nmass = 1.0\nperiod = 20.0\n" + fields() +
             "[design.bounds]\nlf = [8.0, 12.0]\n",
         "unknown key 'lf', did you mean 'fl'?"},
        {"a sweep of a tuning",
         "[[design]]\ntask = \"tune\"\nmeasured_period = 19.0\n" + fields() + "[design.sweep]\nxu = [-1.8, -1.7]\n",
         "task 'tune' takes no sweep"},
    };
    for (const auto& c : cases) {
        try {
            parse_design_file(c.text, "d.toml");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(DesignModel, TheWriterGivesEverythingBackToTheLastBit) {
    const physical::Material& m = spring_steel();
    Design d;
    d.name = "all of it";
    d.s = one("[[design]]\n" + fields()).s;
    d.s.xu = 0.1 + 0.2;  // not the double nearest 0.3
    d.material = std::string(m.name);
    d.spring_weight = true;
    d.frame_material = "invar";
    d.alpha = m.modulus_tc;
    d.instrument.poisson = 0.3000000000000001;  // the default's neighbour: written, not left to the material
    d.instrument.strain_limit = m.strain_limit;
    d.instrument.spring_density = m.density;
    d.instrument.hinge_stiffness = 1.0 / 3.0;
    d.instrument.mass_shape = physical::MassShape::cylinder;
    d.instrument.mass_diameter = 4.0;
    d.instrument.plate = true;
    d.instrument.flexure = physical::CrossedFlexure{2.1e6, 0.29, 1.0, 0.5, 0.01, 4};
    d.instrument.flexure->crossing = 1.0 / 3.0;
    d.instrument.flexure->orientation = 45.0;
    d.instrument.flexure->loaded = !physical::CrossedFlexure{}.loaded;
    d.flexure_material = std::string(m.name);
    const auto back = [](const Design& x) { return one(design_table(x)); };
    for (const Task task : {Task::evaluate, Task::strain_design, Task::tune, Task::optimize, Task::build_sheet}) {
        Design t = d;
        t.task = task;
        t.mass = takes_mass(task) ? std::optional<double>(1.0 / 7.0) : std::nullopt;
        t.period = takes_period(task) ? std::optional<double>(20.0) : std::nullopt;
        t.workshop.min_strain_margin = 1.1;
        t.workshop.unknown = workshop::Unknown::section;
        t.workshop.measured_period = 19.0;
        t.workshop.target_period = 20.5;
        t.workshop.knob = workshop::Knob::mass_arm;
        t.workshop.centred = false;
        t.workshop.min_clearance = 0.3;
        t.workshop.objective = workshop::Objective::travel;
        t.workshop.bounds = {{"fl", {8.0, 12.0}}, {"wu", {20.0, 40.0}}};
        t.workshop.max_candidates = 30;
        t.workshop.max_seconds = 5.5;
        t.workshop.screw_pitch_mm = 0.35;
        t.workshop.tilt_lever_mm = 80.0;
        t.workshop.sheet = "s.svg";
        // What a task does not take is not written, and reads back as its default.
        const WorkshopSettings none;
        WorkshopSettings kept = none;
        if (task == Task::strain_design || task == Task::optimize) {
            kept.min_strain_margin = t.workshop.min_strain_margin;
            kept.unknown = t.workshop.unknown;
        }
        if (task == Task::tune) {
            kept.measured_period = t.workshop.measured_period;
            kept.target_period = t.workshop.target_period;
            kept.knob = t.workshop.knob;
            kept.centred = t.workshop.centred;
        }
        if (task == Task::optimize) {
            kept.min_clearance = t.workshop.min_clearance;
            kept.objective = t.workshop.objective;
            kept.bounds = t.workshop.bounds;
            kept.max_candidates = t.workshop.max_candidates;
            kept.max_seconds = t.workshop.max_seconds;
        }
        if (task == Task::build_sheet) {
            kept.screw_pitch_mm = t.workshop.screw_pitch_mm;
            kept.tilt_lever_mm = t.workshop.tilt_lever_mm;
            kept.sheet = t.workshop.sheet;
        }
        t.workshop = kept;
        const Design r = back(t);
        SCOPED_TRACE(to_string(task));
        EXPECT_EQ(r.task, task);
        EXPECT_EQ(r.model, Model::physical);
        EXPECT_EQ(r.s, t.s);
        EXPECT_EQ(r.instrument, t.instrument);
        EXPECT_EQ(r.material, t.material);
        EXPECT_EQ(r.spring_weight, t.spring_weight);
        EXPECT_EQ(r.frame_material, t.frame_material);
        EXPECT_EQ(r.flexure_material, t.flexure_material);
        EXPECT_EQ(r.alpha, t.alpha);
        EXPECT_EQ(r.mass, t.mass);
        EXPECT_EQ(r.period, t.period);
        const WorkshopSettings &a = r.workshop, &b = t.workshop;
        EXPECT_EQ(a.min_strain_margin, b.min_strain_margin);
        EXPECT_EQ(a.unknown, b.unknown);
        EXPECT_EQ(a.measured_period, b.measured_period);
        EXPECT_EQ(a.target_period, b.target_period);
        EXPECT_EQ(a.knob, b.knob);
        EXPECT_EQ(a.centred, b.centred);
        EXPECT_EQ(a.min_clearance, b.min_clearance);
        EXPECT_EQ(a.objective, b.objective);
        ASSERT_EQ(a.bounds.size(), b.bounds.size());
        for (std::size_t i = 0; i < a.bounds.size(); ++i) {
            EXPECT_EQ(a.bounds[i].first, b.bounds[i].first);
            EXPECT_EQ(a.bounds[i].second.lo, b.bounds[i].second.lo);
            EXPECT_EQ(a.bounds[i].second.hi, b.bounds[i].second.hi);
        }
        EXPECT_EQ(a.max_candidates, b.max_candidates);
        EXPECT_EQ(a.max_seconds, b.max_seconds);
        EXPECT_EQ(a.screw_pitch_mm, b.screw_pitch_mm);
        EXPECT_EQ(a.tilt_lever_mm, b.tilt_lever_mm);
        EXPECT_EQ(a.sheet, b.sheet);
    }
    // A legacy design holds no instrument, and the writer refuses to write one.
    Design l;
    l.s = d.s;
    l.model = Model::legacy;
    EXPECT_EQ(back(l).model, Model::legacy);
    l.instrument.gravity = 980.0;
    EXPECT_THROW(design_table(l), std::invalid_argument);
}

}  // namespace
}  // namespace quelvint::designs
