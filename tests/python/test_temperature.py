"""Temperature from Python: a material of the builder's own, the window with
the materials as Materials or names, the readouts in a frame, and how closely
the coefficient must be held.

The closed form: an instrument whose spring and frame expand alike (alpha)
with a modulus falling by 2 alpha per kelvin is, a kelvin later, the same
instrument scaled by 1 + alpha: its spring's torque E I / L grows as the
weight's, the boom stays where it is, and the period grows as a pendulum's,
T alpha / 2, whether the boom is left free or re-centred."""

import math
import pickle

import pytest

import quelvint


@pytest.fixture(scope="module")
def steel():
    return quelvint.material("spring_steel")


def test_replace_makes_the_builders_own_material(steel):
    own = quelvint.material("constant_modulus_alloy").replace(modulus_tc=-1.2e-5, expansion=8e-6)
    assert own.name == "constant_modulus_alloy"
    assert (own.modulus_tc, own.expansion) == (-1.2e-5, 8e-6)
    assert own.modulus == quelvint.material("constant_modulus_alloy").modulus
    assert own != quelvint.material("constant_modulus_alloy") and own == own.replace()
    with pytest.raises(TypeError, match="no field 'youngs'"):
        steel.replace(youngs=1.0)
    with pytest.raises(TypeError, match="must be a number"):
        steel.replace(modulus_tc="small")
    for bad in (dict(modulus_tc=math.nan), dict(modulus=0.0), dict(poisson=0.5)):
        with pytest.raises(ValueError):
            steel.replace(**bad)


def test_a_scaled_instrument_neither_drifts_nor_needs_a_retrim(design15, steel):
    alpha = steel.expansion
    spring = steel.replace(modulus_tc=-2.0 * alpha)
    frame = quelvint.material("steel").replace(expansion=alpha)
    w = quelvint.temperature_window(design15, spring=spring, frame=frame)
    t = quelvint.evaluate(design15, model="physical").period
    assert abs(w.drift_per_kelvin) < 1e-9 * abs(w.modulus_drift_per_kelvin)
    assert abs(w.recentred_mass_g_per_K) < 1e-9
    assert w.period_per_kelvin == pytest.approx(t * alpha / 2, rel=1e-5)
    assert w.recentred_period_per_kelvin == pytest.approx(t * alpha / 2, rel=1e-5)
    c = quelvint.temperature_readouts(design15, spring=spring, frame=frame)
    assert c.compensating_modulus_tc == pytest.approx(-2.0 * alpha, rel=1e-8)
    assert c.compensating_frame_expansion == pytest.approx(alpha, rel=1e-8)


def test_a_material_and_its_name_give_one_window(design15, steel):
    by_name = quelvint.temperature_window(design15, spring="spring_steel", frame="aluminium").as_dict()
    by_material = quelvint.temperature_window(design15, spring=steel, frame=quelvint.material("aluminium"))
    assert by_material.as_dict() == by_name
    own = quelvint.temperature_window(design15, spring=steel.replace(modulus_tc=-1e-4), frame="aluminium")
    assert own.drift_per_kelvin != by_material.drift_per_kelvin
    with pytest.raises(TypeError, match="a Material or the name of one"):
        quelvint.temperature_window(design15, spring=3)


def test_readouts_in_a_frame_give_its_drift_the_window_and_the_null(design15, steel):
    alone = quelvint.readouts(design15, material="spring_steel")
    assert alone.window is None and alone.temperature is None and math.isnan(alone.compensating_modulus_tc)
    framed = quelvint.readouts(design15, material="spring_steel", frame_material="aluminium")
    # The readouts' spring is made of the material: its modulus.
    w = quelvint.temperature_window(design15.replace(em=steel.modulus), spring="spring_steel", frame="aluminium")
    assert framed.drift_mm_per_K == w.drift_per_kelvin * 10.0
    assert framed.window.recentred_period_per_kelvin == w.recentred_period_per_kelvin
    assert framed.mass_trim_g_per_K == w.recentred_mass_g_per_K
    # The compensating coefficient, as the spring's own, holds the boom.
    own = steel.replace(modulus_tc=framed.compensating_modulus_tc)
    held = quelvint.readouts(design15, material=own, frame_material="aluminium")
    assert abs(held.drift_mm_per_K) < 1e-8 * abs(framed.drift_mm_per_K)
    assert held.window.high - held.window.low > 5 * (w.high - w.low)
    assert held.compensating_modulus_tc == pytest.approx(framed.compensating_modulus_tc, rel=1e-6)
    # The clamps' compliance: a softer clamp, a shorter period.
    assert framed.clamp_period_per_cm < 0 and framed.clamp_period_per_thickness < 0
    assert math.isnan(quelvint.readouts(design15, model="legacy").clamp_period_per_cm)
    with pytest.raises(ValueError, match="frame_material needs material"):
        quelvint.readouts(design15, frame_material="aluminium")
    with pytest.raises(ValueError, match="frame material"):
        quelvint.readouts(design15, material=quelvint.material("invar"), frame_material="aluminium")
    # A pickle keeps the frame's figures to the bit.
    back = pickle.loads(pickle.dumps(framed))
    assert back.drift_mm_per_K == framed.drift_mm_per_K
    assert back.temperature.as_dict() == framed.temperature.as_dict()


def test_the_hold_brackets_the_compensating_coefficient(design15):
    h = quelvint.modulus_hold(design15, 0.3, spring="spring_steel", frame="aluminium")
    assert h.found, h.message
    assert h.low < h.compensating < h.high
    assert h.window_low <= -0.3 and h.window_high >= 0.3
    for bad in (0.0, -1.0, 11.0, math.inf):
        with pytest.raises(ValueError, match="the temperature window asked for must lie in"):
            quelvint.modulus_hold(design15, bad)
