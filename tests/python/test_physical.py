"""The physical model from Python: the Instrument and its flexure, the
materials, evaluate(model="physical") against the figures the model's
document quotes and against closed forms, and model= on every function
that evaluates."""

import math
import re

import pytest

import quelvint
from conftest import EXAMPLE

KP_CM = 980.665  # one kp*cm in g*cm^2/s^2 per 1000: the conversion of kp*cm/rad over kg*cm^2 to 1/s^2


@pytest.fixture(scope="module")
def ex():
    return quelvint.Suspension(**EXAMPLE)


def test_with_every_part_off_the_physical_model_gives_the_continuum_figures_of_its_document(ex, design15):
    # docs/physical-model.md: the README example 0.66335965 s (fr2 2.27248957)
    # and 3.0678791 kp; the legacy 15 s design 14.012118 s, 2.9997180 kp.
    e = quelvint.evaluate(ex, model="physical")
    assert e.model == "physical" and e.converged
    assert e.period == pytest.approx(0.66335965, abs=5e-9)
    assert e.fr2 == pytest.approx(2.27248957, abs=5e-9)
    assert e.mass == pytest.approx(3.0678791, abs=5e-8)
    d = quelvint.evaluate(design15, model="physical", instrument=quelvint.Instrument())
    assert d.period == pytest.approx(14.012118, abs=5e-7) and d.mass == pytest.approx(2.9997180, abs=5e-8)
    # Its own figures: the error estimates are small against the figures,
    # and fr2 is the stiffness over the inertia.
    f = e.physical
    assert 0 < f.fr2_error < 1e-9 and 0 < f.mass_error < 1e-9
    assert e.fr2 == pytest.approx(f.stiffness * KP_CM / f.inertia / (2 * math.pi) ** 2, rel=1e-12)
    assert f.stiffness == pytest.approx(f.spring_stiffness + f.gravity_stiffness + f.hinge_stiffness, rel=1e-12)
    assert f.hinge_stiffness == 0.0 and f.spring_inertia == 0.0
    # The hinge carries the weight the spring does not.
    assert math.hypot(f.hinge_x, f.hinge_y) > 0.0
    assert e.as_dict()["model"] == "physical" and e.as_dict()["physical"] == f.as_dict()
    assert f.as_dict() == {k: getattr(f, k) for k, v in vars(type(f)).items() if isinstance(v, property)}


def test_legacy_stays_the_default_of_evaluate(ex):
    e = quelvint.evaluate(ex)
    assert e.model == "legacy" and e.physical is None
    assert e.as_dict() == quelvint.evaluate(ex, model="legacy").as_dict()
    assert e.period == pytest.approx(0.663144, abs=5e-7)


@pytest.mark.parametrize("k", [0.01, 0.5, 2.0])
def test_a_hinge_stiffness_adds_itself_to_the_stiffness_and_k_over_the_inertia_to_fr2(ex, k):
    off = quelvint.evaluate(ex, model="physical")
    on = quelvint.evaluate(ex, model="physical", instrument=quelvint.Instrument(hinge_stiffness=k))
    assert on.physical.hinge_stiffness == k
    assert on.physical.stiffness - off.physical.stiffness == pytest.approx(k, rel=1e-9)
    # The inertia does not change; fr2 grows by k*g0/(I*(2 pi)^2), g0 the
    # standard gravity that defines the kp.
    assert on.physical.inertia == off.physical.inertia
    assert on.fr2 - off.fr2 == pytest.approx(k * KP_CM / (off.physical.inertia * 4 * math.pi**2), rel=1e-9)
    assert on.mass == pytest.approx(off.mass, rel=1e-12)  # no torque at the central position


def test_a_crossed_flexure_is_strips_times_e_i_over_l_and_adds_to_the_hinge():
    f = quelvint.CrossedFlexure(modulus=1.3e6, width=1.0, length=0.5, thickness=0.005, strips=2)
    closed = 2 * 1.3e6 * 1.0 * 0.005**3 / 12 / 0.5
    assert f.stiffness() == pytest.approx(closed, rel=1e-14)
    bc = quelvint.CrossedFlexure(material="beryllium_copper", width=1.0, length=0.5, thickness=0.005)
    m = quelvint.material("beryllium_copper")
    assert (bc.modulus, bc.poisson, bc.strips) == (m.modulus, m.poisson, 2)
    assert bc.stiffness(plate=True) == pytest.approx(bc.stiffness() / (1 - m.poisson**2), rel=1e-14)
    s = quelvint.Suspension(**EXAMPLE)
    e = quelvint.evaluate(s, model="physical", instrument=quelvint.Instrument(hinge_stiffness=0.1, flexure=f))
    assert e.physical.hinge_stiffness == pytest.approx(0.1 + closed, rel=1e-12)
    assert e.physical.flexure_load > 0.0


def test_a_loaded_flexure_takes_its_crossing_and_orientation_and_reports_its_shift(design15):
    # docs/physical-model.md: the strips of 10 x 5 x 0.05 mm on the 15 s
    # design, loaded, are stable only with their boom ends about 45 degrees.
    f = quelvint.CrossedFlexure(modulus=2.1e6, poisson=0.29, width=1.0, length=0.5, thickness=0.005)
    assert (f.crossing, f.orientation, f.loaded) == (0.5, 0.0, False)
    unloaded = quelvint.evaluate(design15, model="physical", instrument=quelvint.Instrument(flexure=f))
    assert unloaded.physical.hinge_stiffness == pytest.approx(f.stiffness(), rel=1e-14)
    assert unloaded.physical.pivot_shift_x == 0.0 and unloaded.physical.pivot_shift_y == 0.0
    loaded = f.replace(orientation=45.0, crossing=0.5, loaded=True)
    assert "orientation=45.0" in repr(loaded) and "loaded=True" in repr(loaded)
    e = quelvint.evaluate(design15, model="physical", instrument=quelvint.Instrument(flexure=loaded))
    assert e.converged and e.period == pytest.approx(3.2813, abs=1e-4)
    assert e.physical.hinge_stiffness == pytest.approx(3.028 * f.stiffness(), rel=1e-3)
    assert math.hypot(e.physical.pivot_shift_x, e.physical.pivot_shift_y) > 0.0
    # Towards the mass one strip carries 87 % of its buckling load: the
    # stiffness goes negative, and no period.
    zero = quelvint.evaluate(design15, model="physical", instrument=quelvint.Instrument(flexure=loaded.replace(
        orientation=0.0)))
    assert zero.physical.hinge_stiffness < 0.0 and zero.period is None


def test_plate_none_follows_the_proportions_between_the_beam_and_the_plate(design15):
    beam, plate, by = (quelvint.Instrument(poisson=0.29, plate=p) for p in (False, True, None))
    assert (beam.plate, plate.plate, by.plate) == (False, True, None)
    w = [quelvint.evaluate(design15, model="physical", instrument=i).mass for i in (beam, plate, by)]
    # The spring 2.5 cm wide and 0.48 mm thick is neither a beam nor a plate.
    assert w[0] * 1.01 < w[2] < w[1] * 0.99
    assert "plate=None" in repr(by) or repr(by) == repr(quelvint.Instrument(poisson=0.29))
    assert quelvint.Instrument(plate=None) == quelvint.Instrument().replace(plate=None)


def test_the_spring_density_turns_the_spring_weight_on(ex):
    massless = quelvint.evaluate(ex, model="physical")
    steel = quelvint.evaluate(ex, model="physical", instrument=quelvint.Instrument(spring_density=7.85))
    assert massless.physical.spring_inertia == 0.0 and steel.physical.spring_inertia > 0.0
    # The spring's weight (10 x 2.5 x 0.05 cm of 7.85 g/cm^3: 9.8 g) now
    # lies partly on the boom: the balanced weight at the mass changes by a
    # fraction of it.
    spring_kp = 10 * 2.5 * 0.05 * 7.85 / 1000 * 981 / 980.665
    assert 0 < abs(steel.mass - massless.mass) < spring_kp


def test_mass_shape_inertia_is_the_closed_form_of_its_shape(ex):
    point = quelvint.evaluate(ex, model="physical")
    cyl = quelvint.evaluate(ex, model="physical",
                            instrument=quelvint.Instrument(mass_shape="cylinder", mass_diameter=6.0))
    # m*D^2/8, m in kg from the balanced weight in kp at g = 981.
    m_kg = point.mass * 980.665 / 981.0
    assert cyl.physical.inertia - point.physical.inertia == pytest.approx(m_kg * 36 / 8, rel=1e-9)


def test_the_instrument_takes_every_field_its_docstring_lists_and_shows_it():
    doc = quelvint.Instrument.__doc__
    names = re.findall(r"^  (\w+): ", doc, re.M)
    assert {"hinge_stiffness", "spring_density", "mass_inertia", "flexure", "mass_shape", "plate",
            "gravity"} <= set(names)
    values = {"flexure": quelvint.CrossedFlexure(modulus=1e6, width=1, length=1, thickness=0.01),
              "mass_shape": "sphere", "plate": True, "rod_axial": True, "rod_shear": True, "rod_curved": True}
    # A sphere needs its diameter or its density.
    needs = {"mass_shape": dict(mass_density=8.4)}
    for name in names:
        v = values.get(name, 0.25)
        i = quelvint.Instrument(**{name: v}, **needs.get(name, {}))
        assert getattr(i, name) == v, name
        assert i == quelvint.Instrument().replace(**{name: v}, **needs.get(name, {})) and name in repr(i)
    assert quelvint.Instrument() == quelvint.Instrument() and repr(quelvint.Instrument()) == "Instrument()"
    assert re.findall(r"^  (\w+): ", quelvint.CrossedFlexure.__doc__, re.M) == [
        "modulus", "poisson", "width", "length", "thickness", "crossing", "orientation", "strips", "loaded"]


@pytest.mark.parametrize("call, error, named", [
    (lambda: quelvint.Instrument(hinge_stifness=1.0), TypeError, "hinge_stiffness"),
    (lambda: quelvint.Instrument(0.1), TypeError, "keyword"),
    (lambda: quelvint.Instrument(mass_inertia=-1.0), ValueError, "mass_inertia"),
    (lambda: quelvint.Instrument(spring_density=math.nan), ValueError, "spring_density"),
    (lambda: quelvint.Instrument(gravity=0.0), ValueError, "gravity"),
    (lambda: quelvint.Instrument(poisson=0.5), ValueError, "poisson must be a finite number, 0 or more, below 0.5"),
    (lambda: quelvint.CrossedFlexure(modulus=1e6, poisson=0.7, width=1, length=1, thickness=0.01), ValueError,
     "poisson"),
    (lambda: quelvint.Instrument(hinge_stiffness="1"), TypeError, "hinge_stiffness"),
    (lambda: quelvint.Instrument(mass_shape="cube"), ValueError, "mass_shape"),
    (lambda: quelvint.Instrument(flexure=0.5), TypeError, "flexure"),
    (lambda: quelvint.Instrument(plate=1), TypeError, "plate"),
    (lambda: quelvint.CrossedFlexure(modulus=1e6, length=1, thickness=0.01), ValueError, "width"),
    (lambda: quelvint.CrossedFlexure(modulus=1e6, width=1, length=1, thickness=0.01, strips=0), ValueError, "strips"),
    (lambda: quelvint.CrossedFlexure(modulus=1e6, width=1, length=1, thickness=0.01, crossing=1.0), ValueError,
     "crossing must be a finite number, above 0, below 1"),
    (lambda: quelvint.CrossedFlexure(modulus=1e6, width=1, length=1, thickness=0.01, loaded=1), TypeError,
     "loaded must be True or False"),
    (lambda: quelvint.CrossedFlexure(material="cheese", width=1, length=1, thickness=0.01), ValueError, "spring_steel"),
    (lambda: quelvint.material("unobtainium"), ValueError, "spring_steel"),
    (lambda: quelvint.evaluate(quelvint.Suspension(**EXAMPLE), model="newtonian"), ValueError, "model"),
    (lambda: quelvint.evaluate(quelvint.Suspension(**EXAMPLE), model=1), TypeError, "model"),
    (lambda: quelvint.evaluate(quelvint.Suspension(**EXAMPLE), instrument=quelvint.Instrument()), ValueError,
     "physical"),
    (lambda: quelvint.evaluate(quelvint.Suspension(**EXAMPLE), model="physical", instrument={}), TypeError,
     "instrument"),
])
def test_refusals_name_the_field(call, error, named):
    with pytest.raises(error, match=named):
        call()


def test_materials_are_the_table_with_their_units():
    names = [m.name for m in quelvint.materials()]
    assert "spring_steel" in names and "invar" in names
    for n in names:
        assert quelvint.material(n).as_dict()["name"] == n
    # 206 GPa in kp/cm^2: 206e9 Pa / (9.80665 N/kp) / 1e4 cm^2/m^2.
    assert quelvint.material("spring_steel").modulus == pytest.approx(206e9 / 9.80665 / 1e4, rel=1e-12)
    s, i = quelvint.use_material(quelvint.Suspension(**EXAMPLE), quelvint.Instrument(), "spring_steel",
                                 weigh_spring=True)
    assert s.em == quelvint.material("spring_steel").modulus and i.spring_density == 7.85
    assert i.strain_limit == quelvint.material("spring_steel").strain_limit
    with pytest.raises(ValueError, match="not a spring material"):
        quelvint.use_material(s, i, "aluminium")


def test_a_sweep_and_evaluate_all_on_the_physical_model_are_evaluate_point_by_point(ex):
    # Each point after the first is solved from its neighbour's load: the
    # figures of evaluate() to their error estimates.
    instrument = quelvint.Instrument(hinge_stiffness=0.02)
    xs = [-1.81, -1.8, -1.79]
    grid = quelvint.sweep(ex, xu=xs, model="physical", instrument=instrument, jobs=2)
    many = quelvint.evaluate_all([ex.replace(xu=x) for x in xs], model="physical", instrument=instrument)
    for x, g, e in zip(xs, grid["period"], many):
        one = quelvint.evaluate(ex.replace(xu=x), model="physical", instrument=instrument)
        fr2_error = 2 * one.as_dict()["physical"]["fr2_error"]
        assert abs(1 / g**2 - one.fr2) <= fr2_error and abs(e.fr2 - one.fr2) <= fr2_error
        assert e.status == one.status
    legacy = quelvint.sweep(ex, xu=xs)
    assert list(legacy["period"]) == [quelvint.evaluate(ex.replace(xu=x)).period for x in xs]
    with pytest.raises(TypeError, match="model"):
        quelvint.sweep(ex, xu=xs, modle="physical")


CALLS = {
    "astatic_search": lambda s, **kw: quelvint.astatic_search(s, budget=1, **kw),
    "period_search": lambda s, **kw: quelvint.period_search(s, 15.0, budget=1, **kw),
    "design": lambda s, **kw: quelvint.design(s, 3.0, 15.0, budget=1, **kw),
    "thickness_search": lambda s, **kw: quelvint.thickness_search(s, 3.0, **kw),
    "thickness_for_mass": lambda s, **kw: quelvint.thickness_for_mass(s, 3.0, **kw),
    "sensitivities": lambda s, **kw: quelvint.sensitivities(s, **kw),
    "travel": lambda s, **kw: quelvint.travel(s, 0.01, 3, **kw),
    "evaluate_all": lambda s, **kw: quelvint.evaluate_all([s], **kw),
    "sweep": lambda s, **kw: quelvint.sweep(s, xu=[s.xu], **kw),
}


def comparable(r):
    if isinstance(r, dict):
        return {k: list(v.ravel()) for k, v in r.items()}
    if isinstance(r, list):
        return [x.as_dict() for x in r]
    return r.as_dict() if hasattr(r, "as_dict") else r


@pytest.mark.parametrize("name", CALLS)
def test_every_design_function_takes_model_as_evaluate_does(ex, name):
    call = CALLS[name]
    # The legacy model is the default: naming it changes nothing.
    assert comparable(call(ex, model="legacy")) == comparable(call(ex))
    # The physical model answers differently, and says so where it returns an evaluation.
    physical = call(ex, model="physical", instrument=quelvint.Instrument(spring_density=7.85))
    assert comparable(physical) != comparable(call(ex))
    with pytest.raises(ValueError, match="model"):
        call(ex, model="elastic")
    with pytest.raises(ValueError, match="physical"):
        call(ex, instrument=quelvint.Instrument(hinge_stiffness=0.1))


def test_a_physical_evaluation_pickles_with_its_model_and_figures(ex):
    import pickle
    e = quelvint.evaluate(ex, model="physical", instrument=quelvint.Instrument(hinge_stiffness=0.1))
    back = pickle.loads(pickle.dumps(e))
    assert back.model == "physical" and back.as_dict() == e.as_dict()


def test_the_searches_on_the_physical_model_end_where_the_physical_model_holds_their_target(ex):
    r = quelvint.period_search(ex, 15.0, model="physical")
    assert r.stop == "converged"
    e = quelvint.evaluate(r.end, model="physical")
    assert e.period == pytest.approx(15.0, rel=quelvint.period_tolerance)
    assert quelvint.evaluate(r.end).period != pytest.approx(15.0, rel=1e-3)  # not the legacy model's answer


def test_the_temperature_window_with_the_modulus_alone_is_the_closed_form_drift(design15):
    # The mass's drift from the modulus alone is alpha*g*cos(ax)/((2 pi)^2 fr2),
    # Evaluation.drift_per_kelvin's formula, at the physical fr2.
    steel = quelvint.material("spring_steel")
    e = quelvint.evaluate(design15, model="physical")
    w = quelvint.temperature_window(design15)
    assert w.status == "converged"
    assert w.modulus_drift_per_kelvin == pytest.approx(e.drift_per_kelvin(steel.modulus_tc), rel=1e-6)
    # The window brackets zero and its ends say what ended them.
    assert w.low < 0.0 < w.high and {w.low_limit, w.high_limit} <= {"travel", "period", "tips", None}
    # A frame that expands more moves the drift: aluminium against steel.
    assert quelvint.temperature_window(design15, frame="aluminium").drift_per_kelvin != w.drift_per_kelvin


@pytest.mark.parametrize(
    "kw, error, named",
    [
        (dict(spring="unobtainium"), ValueError, "spring_steel"),
        (dict(spring="aluminium"), ValueError, "frame material"),
        (dict(frame="unobtainium"), ValueError, "frame"),
        (dict(travel_cm=0.0), ValueError, "travel_cm"),
        (dict(max_kelvin=math.inf), ValueError, "max_kelvin"),
    ],
)
def test_temperature_window_refusals(design15, kw, error, named):
    with pytest.raises(error, match=named):
        quelvint.temperature_window(design15, **kw)


def test_the_period_at_a_vanishing_amplitude_is_the_small_amplitude_period(design15):
    e = quelvint.evaluate(design15, model="physical")
    (a, other, t), (_, _, t_big) = quelvint.period_vs_amplitude(design15, [1e-4, 0.05])
    assert a == 1e-4 and other == pytest.approx(-1e-4, rel=1e-3)
    assert t == pytest.approx(e.period, rel=1e-5)
    assert t_big != pytest.approx(t, rel=1e-3)  # the large swing is another period
    with pytest.raises(ValueError, match="finite"):
        quelvint.period_vs_amplitude(design15, [math.nan])


def test_an_instrument_and_its_flexure_pickle_and_copy_to_the_last_bit():
    import copy
    import pickle

    f = quelvint.CrossedFlexure(material="beryllium_copper", width=1.0 / 3.0, length=0.4, thickness=0.002, strips=3,
                                crossing=0.3, orientation=1.0 / 3.0, loaded=True)
    i = quelvint.Instrument(hinge_stiffness=0.1 / 7.0, mass_shape="sphere", mass_density=8.4, plate=True, flexure=f)
    for x in (f, i, quelvint.Instrument(), quelvint.Instrument(plate=None), quelvint.Instrument(plate=False)):
        for y in (pickle.loads(pickle.dumps(x)), copy.deepcopy(x)):
            assert y == x and repr(y) == repr(x)
