"""The results as values: pickled and copied bit for bit, for caches and
process pools."""

import copy
import math
import pickle
import struct

import pytest

import quelvint
from conftest import EXAMPLE, EXAMPLES


def same(a, b):
    """Equal to the last bit, NaN and its sign included, through dicts,
    lists and tuples."""
    if isinstance(a, float) and isinstance(b, float):
        return struct.pack("<d", a) == struct.pack("<d", b)
    if isinstance(a, dict) and isinstance(b, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return type(a) is type(b) and a == b


def state(result):
    if isinstance(result, list):
        return [state(r) for r in result]
    if isinstance(result, quelvint.RunOutput):
        return (result.console, result.leaf_out, result.diagnostics, result.records, result.lines_processed,
                result.input_failed, result.blf_calls)
    return result.as_dict()


EX = quelvint.Suspension(**EXAMPLE)
# A modulus at the edge of the double range: the solves converge, the
# arithmetic after them overflows to inf and NaN.
OVERFLOWING = EX.replace(em=1e308)

RESULTS = {
    "evaluation": lambda: quelvint.evaluate(EX),
    "failed evaluation": lambda: quelvint.evaluate(EX.replace(xo=9.5)),
    "overflowing evaluation": lambda: quelvint.evaluate(OVERFLOWING),
    "astatic search": lambda: quelvint.astatic_search(EX),
    "period search": lambda: quelvint.period_search(EX, 15.0),
    "design": lambda: quelvint.design(EX, 3.0, 15.0),
    "thickness": lambda: quelvint.thickness_search(EX, 3.0),
    "sensitivities": lambda: quelvint.sensitivities(EX),
    "travel": lambda: quelvint.travel(EX, 0.02, 3),
    "period mismatch": lambda: quelvint.period_mismatch(quelvint.evaluate(EX), 15.0),
    "run": lambda: quelvint.run((EXAMPLES / "leaf.in").read_text()),
}


@pytest.mark.parametrize("make", RESULTS.values(), ids=RESULTS.keys())
def test_every_result_survives_pickling_and_copying_to_the_last_bit(make):
    result = make()
    for again in (pickle.loads(pickle.dumps(result)), copy.copy(result), copy.deepcopy(result)):
        assert type(again) is type(result)
        assert same(state(again), state(result))
        assert repr(again) == repr(result)


def test_a_restored_evaluation_computes_its_derived_figures_again():
    e = quelvint.evaluate(EX)
    back = pickle.loads(pickle.dumps(e))
    assert back.status is quelvint.EvalStatus.converged
    assert (back.period, back.strain_margin, back.drift_per_kelvin(1e-5)) == \
           (e.period, e.strain_margin, e.drift_per_kelvin(1e-5))
    assert quelvint.bending_line(EX, back).x.tolist() == quelvint.bending_line(EX, e).x.tolist()
    s = quelvint.sensitivities(EX)
    assert pickle.loads(pickle.dumps(s))["th"].as_dict() == s["th"].as_dict()


def attribute_value(result, name):
    if name == "alpha" and isinstance(result, quelvint.Evaluation):
        return quelvint.steel_alpha  # the modulus coefficient the dict's drift figures are for
    if name == "failed_angle" and result.converged:
        return None  # as the records have it: no solve gave up
    value = getattr(result, name)
    if callable(value):  # drift_per_kelvin(), mass_trim_per_kelvin() at the steel figure
        return value()
    if isinstance(value, (list, tuple)):
        return [v.as_dict() if hasattr(v, "as_dict") else v for v in value]
    return value.as_dict() if hasattr(value, "as_dict") else value


def properties(result):
    return {name for name, v in vars(type(result)).items() if isinstance(v, property)}


@pytest.mark.parametrize("make", [m for k, m in RESULTS.items() if k not in ("travel", "run")],
                         ids=[k for k in RESULTS if k not in ("travel", "run")])
def test_as_dict_holds_every_attribute_at_its_value(make):
    result = make()
    parts = [result] + ([quelvint.travel(EX, 0.02, 3)[0]] if isinstance(result, quelvint.Evaluation) else [])
    for r in parts:
        d = r.as_dict()
        # hinge_clearance is found from the suspension when asked for, not a
        # figure the evaluation holds (test_workshop.py checks it).
        # succeeded is the results' one predicate; the records hold it under
        # its older name (converged, holds, found), which they have always had.
        held = properties(r) - {"hinge_clearance", "succeeded"}
        assert held <= set(d), held - set(d)
        for older in {"converged", "holds", "found"} & properties(r):
            assert d[older] == r.succeeded, older
        for key, value in d.items():
            assert same(value, attribute_value(r, key)) or value == attribute_value(r, key), key


def test_an_overflowing_evaluation_is_converged_with_figures_that_are_not_finite_everywhere_alike():
    # The solves fit the spring, then E*I of some 1e305 kp*cm^2 overflows
    # the load and fr2: status converged, no period, NaN and inf shown as
    # Python shows them, in the attributes, the dict and a sweep alike.
    e = quelvint.evaluate(OVERFLOWING)
    assert e.converged and e.status == "converged"
    assert math.isnan(e.fr2) and e.period is None and e.mass == math.inf
    assert e.drift_per_kelvin() is None
    assert e.as_dict()["period"] is None and math.isnan(e.as_dict()["fr2"])
    assert repr(e).startswith("<Evaluation status='converged', fr2=nan, period=None,")
    grid = quelvint.sweep(EX, em=[1e308])
    assert grid["status"][0] == "converged" and grid["converged"][0]
    assert math.isnan(grid["fr2"][0]) and math.isnan(grid["period"][0]) and grid["mass"][0] == math.inf
    # A search from there finds no slopes and says so.
    assert quelvint.astatic_search(OVERFLOWING).stop == "no_step"


@pytest.mark.parametrize("make", RESULTS.values(), ids=RESULTS.keys())
def test_a_repr_that_cannot_be_evaluated_does_not_look_like_a_call(make):
    result = make()
    for r in result if isinstance(result, list) else [result]:
        assert repr(r).startswith("<" + type(r).__name__ + " ") and repr(r).endswith(">")


def test_help_documents_every_class_attribute_and_function():
    undocumented = []
    for name in dir(quelvint):
        obj = getattr(quelvint, name)
        if name.startswith("_") or not callable(obj):
            continue
        if not obj.__doc__:
            undocumented.append(name)
        if isinstance(obj, type):
            undocumented += [f"{name}.{a}" for a, v in vars(obj).items()
                             if isinstance(v, property) and not v.__doc__]
    assert undocumented == []


RESULT_CLASSES = [quelvint.ScaledLoad, quelvint.Evaluation, quelvint.SearchPass, quelvint.SearchResult,
                  quelvint.DesignStep, quelvint.DesignResult, quelvint.Sensitivity, quelvint.Sensitivities,
                  quelvint.TravelPoint, quelvint.ThicknessResult, quelvint.PeriodMismatch, quelvint.RunOutput,
                  # The workshop's and the physical model's, which pickle too.
                  quelvint.PhysicalFigures, quelvint.HingeClearance, quelvint.Mend, quelvint.StrainDesign,
                  quelvint.Reading, quelvint.Tuning, quelvint.AsBuiltError, quelvint.Candidate, quelvint.Slack,
                  quelvint.OptimizeResult, quelvint.OptimizeProgress, quelvint.Tolerance, quelvint.Readouts,
                  quelvint.TravelBand, quelvint.TemperatureWindow, quelvint.Material,
                  # The calibration's, the proportions', the temperature's, the yield study's.
                  quelvint.BandMargins, quelvint.Calibration, quelvint.CalibrationResidual, quelvint.FittedUnknown,
                  quelvint.ModulusHold, quelvint.Proportions, quelvint.ProportionsFix, quelvint.TemperatureReadouts,
                  quelvint.YieldProgress, quelvint.YieldShare, quelvint.YieldStudy]


@pytest.mark.parametrize("cls", RESULT_CLASSES, ids=lambda c: c.__name__)
def test_a_result_cannot_be_made_without_its_value(cls):
    # cls.__new__(cls) alone gave an object whose C++ value was never
    # constructed: reading its lists crashed the interpreter.
    for make in (lambda: cls.__new__(cls), lambda: cls()):
        with pytest.raises(TypeError, match=f"quelvint.{cls.__name__} is made by the module's functions only"):
            make()


@pytest.mark.parametrize("cls", RESULT_CLASSES, ids=lambda c: c.__name__)
def test_nor_can_the_base_class_constructor_make_one(cls):
    # pybind11_object.__new__(cls), reached as cls.__base__.__new__, made an
    # object whose C++ value was memory never constructed: as_dict() on it
    # crashed the interpreter.
    with pytest.raises(TypeError, match="is not safe"):
        cls.__base__.__new__(cls)
    with pytest.raises(TypeError, match="is not safe"):
        object.__new__(cls)


def test_a_pickle_that_reaches_the_base_class_constructor_is_refused():
    crafted = (b"cbuiltins\ngetattr\n(cbuiltins\ngetattr\n(cquelvint\nSearchResult\nS'__base__'\ntRS'__new__'\ntR"
               b"(cquelvint\nSearchResult\ntR.")
    with pytest.raises(TypeError, match="is not safe"):
        pickle.loads(crafted)


def test_a_state_that_is_not_a_results_is_a_value_error():
    e = quelvint.evaluate(EX)
    cls, state = e.__reduce__()[1]  # a third element keeps what evaluate() leaves beside the figures
    del state["fr2"]
    with pytest.raises(ValueError, match="not a state of Evaluation: \"fr2\" is missing"):
        quelvint._restore(cls, state)
