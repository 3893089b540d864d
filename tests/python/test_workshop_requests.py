"""The workshop functions' requests from Python at their edges: the
optimiser with no field free, spans and counts beyond what the library can
hold, a progress callback's answer by Python's truth, periods too short to
have a frequency: each answered or refused as the library does, with
ValueError naming what was wrong."""

import math

import pytest

import quelvint
from conftest import EXAMPLE

LEGACY = dict(model="legacy")
REQUEST = dict(mass_kp=1.0, period_s=20.0, **LEGACY)


@pytest.fixture(scope="module")
def vertical():
    return quelvint.Suspension(**{**EXAMPLE, "ax": 0.0})


@pytest.mark.parametrize("bounds", [{}, {"yu": (-5.0, 5.0)}, {"fl": (10.0, 10.0)}])
def test_optimize_with_no_field_free_answers_the_start_assessed(vertical, bounds):
    o = quelvint.optimize(vertical, bounds=bounds, **REQUEST)
    assert o.stop == "nothing_free" and o.stop_text == "no field is free: the start assessed only"
    assert o.candidates == 1 and o.evaluations > 0
    s = o.suspension
    # The start with its clamp searched and its thickness solved: a suspension
    # that evaluates to the period and weight asked, not zeros.
    assert s.fl == vertical.fl and s.em == vertical.em and s.th > 0.0
    e = quelvint.evaluate(s)
    assert e.period == pytest.approx(20.0, rel=1e-3) and e.mass == pytest.approx(1.0, rel=1e-6)
    assert o.start.period_held and o.best.suspension == s
    assert all(math.isfinite(x.slack) for x in o.slacks)
    assert o.moved["xu"] == (vertical.xu, s.xu)


@pytest.mark.parametrize("call, kw, error, named", [
    ("optimize", dict(bounds={"fl": (-1e308, 1e308)}), ValueError, r"range of fl .* spans more than a double"),
    ("optimize", dict(max_candidates=2**40), ValueError, "max_candidates must be at most"),
    ("optimize", dict(max_candidates=0), ValueError, "max_candidates = 0: the count of candidates must be at least 1"),
    ("optimize", dict(max_candidates=2.5), TypeError, "max_candidates must be an int"),
    ("tune", dict(measured_period=1e-300), ValueError, r"1/T\^2 is not a finite number"),
    ("tune", dict(measured_period=19.0, target_period=1e-200), ValueError, "target_period = 1e-200"),
])
def test_requests_past_what_a_double_or_an_int_holds_are_refused_by_name(vertical, call, kw, error, named):
    with pytest.raises(error, match=named):
        if call == "optimize":
            quelvint.optimize(vertical, **{**REQUEST, **kw})
        else:
            quelvint.tune(vertical, **{**LEGACY, **kw})


def test_a_flexure_of_more_strips_than_an_int_holds_is_refused():
    with pytest.raises(ValueError, match="strips must be at most"):
        quelvint.CrossedFlexure(modulus=2.1e6, width=1.0, length=0.5, thickness=0.005, strips=2**40)
    with pytest.raises(TypeError, match="strips must be an int"):
        quelvint.CrossedFlexure(modulus=2.1e6, width=1.0, length=0.5, thickness=0.005, strips=2.0)


@pytest.mark.parametrize("answer, goes_on", [
    (False, False), (0, False), ("", False), ([], False),
    (None, True), (True, True), (1, True), (math.nan, True), ("no", True),
])
def test_a_progress_callback_answers_by_python_truth(vertical, answer, goes_on):
    o = quelvint.optimize(vertical, bounds={"fl": (9.8, 12.0)}, max_candidates=3, progress=lambda p: answer,
                          **REQUEST)
    assert (o.candidates > 1) == goes_on, o.stop


@pytest.mark.parametrize("kw, named", [
    (dict(mass_shape="cylinder"), 'a cylinder needs "mass_diameter"'),
    (dict(mass_shape="sphere"), 'a sphere needs "mass_diameter" or "mass_density"'),
])
def test_a_mass_body_without_its_size_is_refused_as_the_page_refuses_it(kw, named):
    with pytest.raises(ValueError, match=named):
        quelvint.Instrument(**kw)
    with pytest.raises(ValueError, match=named):
        quelvint.Instrument().replace(**kw)
    # With its size it is an instrument.
    assert quelvint.Instrument(**kw, mass_diameter=6.0).mass_diameter == 6.0
    if kw["mass_shape"] == "sphere":
        assert quelvint.Instrument(**kw, mass_density=8.4).mass_density == 8.4


def test_a_pickle_state_with_an_integer_past_a_double_is_refused_as_a_value(vertical):
    e = quelvint.evaluate(vertical, **LEGACY)
    restore, (cls, state) = e.__reduce__()[:2]
    with pytest.raises(ValueError, match="beyond the range of a double"):
        restore(cls, {**state, "fr2": 10**400})
    # One within it is a number like any other.
    assert restore(cls, {**state, "fr2": 10**20}).fr2 == 1e20
