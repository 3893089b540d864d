"""The module's side of the library's contract: one predicate of success on
every result, the older names still answering the same."""

import pickle

import pytest

import quelvint
from conftest import EXAMPLE

LEGACY = dict(model="legacy")
VERTICAL = {**EXAMPLE, "ax": 0.0}


@pytest.fixture(scope="module")
def vertical():
    return quelvint.Suspension(**VERTICAL)


@pytest.fixture(scope="module")
def built(vertical):
    return quelvint.strain_design(vertical, 1.0, 20.0, unknown="section", **LEGACY).suspension


def test_every_result_says_succeeded_and_its_older_name_agrees(vertical, built, unreachable):
    e = quelvint.evaluate(built)
    failed = quelvint.evaluate(unreachable)
    readouts = quelvint.readouts(built, **LEGACY)
    reading = quelvint.reading(built, knob="xu", error=1e-4, **LEGACY)
    errors = quelvint.as_built_errors(built, measured_period=19.0, **LEGACY)
    o = quelvint.optimize(vertical, mass_kp=1.0, period_s=20.0, bounds={"fl": (9.8, 12.0)}, max_candidates=3,
                          **LEGACY)
    pairs = [
        (e, "converged", True), (failed, "converged", False),
        (quelvint.period_mismatch(e, 20.0), "holds", True), (quelvint.period_mismatch(e, 15.0), "holds", False),
        (readouts.clearance, "found", True), (quelvint.hinge_clearance(unreachable, failed), "found", False),
        (reading, "found", True),
    ]
    pairs += [(a, "found", None) for a in errors]
    pairs += [(s, "holds", None) for s in o.slacks]
    for result, older, expected in pairs:
        name = type(result).__name__
        assert result.succeeded == getattr(result, older), name
        if expected is not None:
            assert result.succeeded is expected, name
    assert any(a.succeeded for a in errors) and any(not a.succeeded for a in errors)
    sweep = quelvint.sweep(built, xu=[built.xu, built.xu + 1e-4])
    assert (sweep["succeeded"] == sweep["converged"]).all() and sweep["succeeded"].all()


def test_the_readouts_travel_band_is_its_own_object_as_in_the_library(built):
    r = quelvint.readouts(built, **LEGACY)
    t = r.travel
    assert type(t).__name__ == "TravelBand" and t.band == 0.1
    assert t.low_mm <= 0.0 <= t.high_mm and t.width_mm == t.high_mm - t.low_mm
    # The flat names of before read the same figures.
    assert (r.travel_low_mm, r.travel_high_mm, r.travel_mm) == (t.low_mm, t.high_mm, t.width_mm)
    assert r.as_dict()["travel"] == t.as_dict()
    assert pickle.loads(pickle.dumps(t)).as_dict() == t.as_dict()


def test_the_physical_models_refusal_of_a_body_through_the_hinge_reaches_the_evaluation(built):
    # A 1 m cylinder whose centre lies 5 cm from the hinge: no such
    # instrument can be built, and the evaluation says so in the model's words.
    through = quelvint.Instrument(mass_shape="cylinder", mass_diameter=100.0)
    e = quelvint.evaluate(built, model="physical", instrument=through)
    assert e.status == "solve_failed" and not e.succeeded
    assert e.message.startswith("invalid: ") and "reaches through the hinge" in e.message
    assert e.as_dict()["message"] == e.message
    assert pickle.loads(pickle.dumps(e)).message == e.message
    assert quelvint.evaluate(built, model="physical").message is None
    assert quelvint.evaluate(built).message is None
