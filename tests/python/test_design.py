"""Design for a target through the module: the period search, the thickness
for a mass, the combined design, the sensitivities and the travel, each
checked by evaluating what it returns."""

import json
import math
import pathlib
import re

import pytest

import quelvint


def test_a_period_search_from_the_example_reaches_fifteen_seconds(example):
    r = quelvint.period_search(example, 15.0)
    assert r.stop == "converged" and r.succeeded
    # An evaluation made afresh at the clamp it found: the period to half the
    # tolerance, and fr2 moving by no more than the tolerance of 1/T^2 over the
    # mass's travel of +-0.02 rad times the arm.
    e = quelvint.evaluate(r.end)
    assert e.converged
    assert e.period == pytest.approx(15.0, rel=quelvint.period_tolerance / 2)
    assert abs(e.nlin1) * 0.02 * example.mass_arm <= quelvint.period_tolerance / 15.0**2
    assert quelvint.period_mismatch(e, 15.0).holds
    assert r.evaluations == 5 * len(r.passes) + 1


def test_an_infinite_period_is_the_astatic_search_bit_for_bit(example):
    assert quelvint.period_search(example, math.inf).as_dict() == quelvint.astatic_search(example).as_dict()


def test_a_target_that_cannot_be_reached_is_a_stop_reason_not_an_exception(unreachable):
    r = quelvint.period_search(unreachable, 15.0)
    assert r.stop == "unreachable" and not r.succeeded
    assert r.final.status == "solve_failed"


def test_the_thickness_for_three_kp_holds_three_kp_by_the_cube_law(example):
    r = quelvint.thickness_search(example, 3.0)
    assert r.stop == "converged" and r.succeeded
    assert quelvint.thickness_for_mass(example, 3.0) == r.s
    # Only the thickness moved (and the load estimates, to the load there).
    assert r.s.replace(th=example.th, xki=example.xki, yki=example.yki, di=example.di) == example
    assert quelvint.evaluate(r.s).mass == pytest.approx(3.0, rel=10 * quelvint.thickness_rtol)
    # Between given clamps the load enters the bending line only as
    # load/(E*I): the weight held goes with th^3, and fr2 stays.
    held = quelvint.evaluate(example)
    assert r.s.th == pytest.approx(example.th * (3.0 / held.mass) ** (1 / 3), rel=1e-9)
    assert r.evaluation.fr2 == pytest.approx(held.fr2, rel=1e-9)


def test_a_mass_no_thickness_holds_is_a_status_of_the_search_and_an_exception_of_thickness_for_mass(unreachable):
    r = quelvint.thickness_search(unreachable, 3.0)
    assert r.stop == "solve_failed" and not r.succeeded
    assert r.evaluation.status == "solve_failed"
    with pytest.raises(quelvint.DesignError, match="solve gave up"):
        quelvint.thickness_for_mass(unreachable, 3.0)


def test_the_fifteen_second_three_kp_design_holds_both(example):
    r = quelvint.design(example, 3.0, 15.0)
    assert r.stop == "converged" and r.succeeded
    assert (r.period_stop, r.thickness_stop) == ("converged", "converged")
    assert [s.kind for s in r.steps][-2:] == ["period", "thickness"]
    assert r.evaluations == sum(s.evaluations for s in r.steps)
    e = quelvint.evaluate(r.design)
    assert e.mass == pytest.approx(3.0, rel=1e-8)
    assert e.period == pytest.approx(15.0, rel=quelvint.period_tolerance / 2)
    assert r.strain_margin == r.evaluation.strain_margin and r.overstrained == (e.rmin < e.rlim)


def test_a_design_that_cannot_start_says_why(unreachable):
    r = quelvint.design(unreachable, 3.0, 15.0)
    assert r.stop == "period_unreachable" and r.period_stop == "unreachable" and not r.succeeded


def test_without_a_period_a_sensitivity_has_no_dperiod_and_no_tolerance(example):
    # As Evaluation.period is None there, not NaN.
    s = quelvint.sensitivities(example.replace(xu=-2.0))
    assert s.base.fr2 < 0 and s.base.period is None
    for p in s.parameters:
        assert p.status == "converged" and math.isfinite(p.dfr2)
        assert p.dperiod is None and p.tolerance is None
        assert p.as_dict()["dperiod"] is None and p.as_dict()["tolerance"] is None


def test_a_sensitivity_is_the_central_difference_of_two_evaluations_and_its_tolerance_holds_the_period(design15):
    d = design15
    s = quelvint.sensitivities(d)
    assert [p.name for p in s.parameters] == ["xu", "yu", "wu", "xo", "yo", "wo", "fl", "ax", "th", "em",
                                              "mass_arm", "fk"]
    base = quelvint.evaluate(d)
    assert s.base.as_dict() == base.as_dict()
    finer = quelvint.sensitivities(d, step_scale=0.5)
    for p, q in zip(s.parameters, finer.parameters):
        assert p.status == "converged"
        if not p.resolved:
            # The thickness and the modulus scale the load and the weight
            # alike: fr2 does not move.
            assert p.name in ("th", "em") and p.dfr2 == 0.0 and p.tolerance == math.inf
            continue
        value = getattr(d, p.name)
        up = quelvint.evaluate(d.replace(**{p.name: value + p.step})).fr2
        down = quelvint.evaluate(d.replace(**{p.name: value - p.step})).fr2
        assert p.dfr2 == pytest.approx((up - down) / (2 * p.step), rel=1e-9), p.name
        assert q.dfr2 == pytest.approx(p.dfr2, rel=1e-6), p.name
        # Moved by its tolerance either way, the period stays within 10 %.
        periods = [quelvint.evaluate(d.replace(**{p.name: value + sign * p.tolerance})).period for sign in (1, -1)]
        assert max(abs(t / base.period - 1) for t in periods) <= 0.1 * (1 + 1e-3), p.name
    assert s["xu"].name == "xu" and s.find("zz") is None
    with pytest.raises(KeyError):
        s["zz"]
    # Iterated, as a notebook loops over them: the parameters, not their names' lookup.
    assert len(s) == 12 and [p.as_dict() for p in s] == [p.as_dict() for p in s.parameters]


def test_the_travel_at_the_central_position_is_the_evaluation(example):
    points = quelvint.travel(example, 0.02, 5)
    assert [p.angle for p in points] == pytest.approx([-0.02, -0.01, 0.0, 0.01, 0.02], abs=1e-15)
    e = quelvint.evaluate(example)
    middle = points[2]
    assert middle.status == "converged"
    assert (middle.fr2, middle.nlin1, middle.mass, middle.xfrc, middle.yfrc, middle.torq, middle.period) == \
           (e.fr2, e.nlin1, e.mass, e.xfrc, e.yfrc, e.torq, e.period)
    assert points[0].as_dict()["angle"] == -0.02


PERIOD = "the target period must be above 0 s (infinity: the astatic search)"
MASS = "the target mass must be finite and above 0 kp"
BUDGET = "the search budget must be at least 1 and at most 100000 passes"
ANGLE = "the travel's widest boom angle must be above 0 and at most 1.5707963267948966 rad (a quarter turn)"
POINTS = "the travel's count of boom angles must be at least 1 and at most 1000000 points"


# The library's messages, word for word: the module checks nothing of its own.
@pytest.mark.parametrize("call, message", [
    (lambda s: quelvint.period_search(s, math.nan), "period_s = nan: " + PERIOD),
    (lambda s: quelvint.period_search(s, 0.0), "period_s = 0: " + PERIOD),
    (lambda s: quelvint.period_search(s, -15.0), "period_s = -15: " + PERIOD),
    (lambda s: quelvint.period_search(s, 15.0, budget=-1), "budget = -1: " + BUDGET),
    (lambda s: quelvint.period_search(s, 15.0, budget=0), "budget = 0: " + BUDGET),
    (lambda s: quelvint.astatic_search(s, 0), "budget = 0: " + BUDGET),
    (lambda s: quelvint.astatic_search(s, 100001), "budget = 100001: " + BUDGET),
    (lambda s: quelvint.thickness_for_mass(s, 0.0), "mass_kp = 0: " + MASS),
    (lambda s: quelvint.thickness_for_mass(s, math.inf), "mass_kp = inf: " + MASS),
    (lambda s: quelvint.thickness_search(s, -1.0), "mass_kp = -1: " + MASS),
    (lambda s: quelvint.design(s, -3.0, 15.0), "mass_kp = -3: " + MASS),
    (lambda s: quelvint.design(s, 3.0, math.nan), "period_s = nan: " + PERIOD),
    (lambda s: quelvint.design(s, 3.0, 15.0, 0), "budget = 0: " + BUDGET),
    (lambda s: quelvint.travel(s, math.nan, 5), "max_angle = nan: " + ANGLE),
    (lambda s: quelvint.travel(s, -0.02, 5), "max_angle = -0.02: " + ANGLE),
    (lambda s: quelvint.travel(s, 0.0, 5), "max_angle = 0: " + ANGLE),
    (lambda s: quelvint.travel(s, 1.6, 5), "max_angle = 1.6: " + ANGLE),
    (lambda s: quelvint.travel(s, 0.02, 0), "points = 0: " + POINTS),
    (lambda s: quelvint.sensitivities(s, 0.0), "step_scale = 0: the scale of the steps must be finite and above 0"),
])
def test_targets_out_of_range_are_value_errors_naming_them(example, call, message):
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        call(example)


def test_the_travel_defaults_are_the_librarys(example):
    # +-0.05 rad in 11 points, the design files' travel too.
    points = quelvint.travel(example)
    assert [p.angle for p in points] == [0.05 * (2 * i - 10) / 10 for i in range(11)]


# The same inputs as every other front end (tests/front_ends/table_test.cpp):
# the same acceptance and refusal, the refusal with the library's message.
FRONT_ENDS = json.loads((pathlib.Path(__file__).parent.parent / "data" / "front_ends.json").read_text())["cases"]
PYTHON_NAMES = {"mass": "mass_kp", "period": "period_s"}


def number_of(v):
    return float(v) if isinstance(v, str) else v


def front_end_call(s, case):
    given = {PYTHON_NAMES.get(k, k): number_of(v) for k, v in case["given"].items()}
    call = {"mass": quelvint.thickness_search, "design": quelvint.design, "astatic": quelvint.astatic_search,
            "period": quelvint.period_search, "travel": quelvint.travel}[case["call"]]
    return call(s, **given)


@pytest.mark.parametrize("case", FRONT_ENDS, ids=[c["name"] for c in FRONT_ENDS])
def test_the_front_ends_table(example, case):
    refused = case.get("refused")
    if refused == "missing":
        # A required argument left out.
        with pytest.raises(TypeError):
            front_end_call(example, case)
        return
    if refused:
        message = refused + " = " + case["value"] + ": " + case["message"]
        with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
            front_end_call(example, case)
        return
    r = front_end_call(example, case)
    if "points" in case:
        assert len(r) == case["points"]
        if "max_angle" in case:
            assert r[-1].angle == case["max_angle"]
