"""The workshop's results and the physical model's own pickle and copy:
each made again from its state is the result, every figure to the last
bit, and a result that holds an evaluation keeps what its evaluation knows
(its hinge clearance) as the module's other results do."""

import copy
import math
import pickle

import pytest

import quelvint
from conftest import EXAMPLE

LEGACY = dict(model="legacy")


def same(a, b, path="x"):
    """a and b alike in every public attribute, floats to the bit (NaN as NaN)."""
    assert type(a) is type(b), path
    if isinstance(a, float):
        assert (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b)), path
    elif isinstance(a, (str, int, bool, type(None))):
        assert a == b, path
    elif isinstance(a, (list, tuple)):
        assert len(a) == len(b), path
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, f"{path}[{i}]")
    elif isinstance(a, dict):
        assert a.keys() == b.keys(), path
        for k in a:
            same(a[k], b[k], f"{path}[{k!r}]")
    elif type(a).__module__ == "numpy":
        assert repr(a) == repr(b), path
    elif isinstance(a, (quelvint.Suspension, quelvint.Instrument, quelvint.CrossedFlexure)):
        assert a == b, path
    else:
        names = [n for n in dir(a) if not n.startswith("_")]
        assert names, path
        for n in names:
            x = getattr(a, n)
            if callable(x):
                continue
            same(x, getattr(b, n), f"{path}.{n}")


@pytest.fixture(scope="module")
def results():
    vertical = quelvint.Suspension(**{**EXAMPLE, "ax": 0.0})
    built = quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0, unknown="section", **LEGACY).suspension
    tuning = quelvint.tune(built, measured_period=19.0, target_period=20.0, knob="ax", centred=False, **LEGACY)
    optimised = quelvint.optimize(vertical, mass_kp=1.0, period_s=20.0, bounds={"fl": (9.8, 12.0)},
                                  max_candidates=6, **LEGACY)
    e = quelvint.evaluate(built)
    return {
        "StrainDesign": quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0, **LEGACY),
        "overstrained StrainDesign": quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0,
                                                            mend_length=False, **LEGACY),
        "Tuning": tuning,
        "Reading": quelvint.reading(built, "yo", 0.01, centred=False, **LEGACY),
        "AsBuiltError": quelvint.as_built_errors(built, measured_period=19.0, **LEGACY)[1],
        "OptimizeResult": optimised,
        "Candidate": optimised.best,
        "Readouts": quelvint.readouts(built, **LEGACY),
        "HingeClearance": quelvint.hinge_clearance(built, e, **LEGACY),
        "TemperatureWindow": quelvint.temperature_window(built),
        "Material": quelvint.material("beryllium_copper"),
    }


NAMES = ["StrainDesign", "overstrained StrainDesign", "Tuning", "Reading", "AsBuiltError", "OptimizeResult",
         "Candidate", "Readouts", "HingeClearance", "TemperatureWindow", "Material"]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("how", ["pickle", "copy", "deepcopy"])
def test_every_workshop_result_pickles_and_copies_to_the_last_bit(results, name, how):
    x = results[name]
    y = {"pickle": lambda v: pickle.loads(pickle.dumps(v)), "copy": copy.copy, "deepcopy": copy.deepcopy}[how](x)
    assert y is not x
    same(x, y, name)


@pytest.mark.parametrize("name, member", [("StrainDesign", "evaluation"), ("Readouts", "evaluation"),
                                          ("OptimizeResult", "best"), ("Candidate", "evaluation")])
def test_a_result_keeps_what_its_evaluation_knows(results, name, member):
    x = results[name]
    held = getattr(x, member)
    e = held.evaluation if name == "OptimizeResult" else held
    for y in (pickle.loads(pickle.dumps(x)), copy.deepcopy(x)):
        f = getattr(y, member)
        f = f.evaluation if name == "OptimizeResult" else f
        assert f.hinge_clearance == e.hinge_clearance is not None


def test_a_state_of_another_type_is_refused_as_a_value(results):
    restore, (cls, state) = results["Tuning"].__reduce__()[:2]
    with pytest.raises(ValueError, match="not a state of Tuning"):
        restore(cls, {"outcome": 3})
