"""Design for a target through the module: the period search, the thickness
for a mass, the combined design, the sensitivities and the travel, each
checked by evaluating what it returns."""

import math

import pytest

import quelvint

DESIGN = "period_search, thickness_for_mass, design, sensitivities and travel are built on branch design " \
         "and have not reached main yet"


@pytest.mark.skip(reason=DESIGN)
def test_a_period_search_from_the_example_reaches_fifteen_seconds(example):
    r = quelvint.period_search(example, 15.0)
    assert r.stop == "converged" and r.succeeded
    # An evaluation made afresh at the clamp it found.
    e = quelvint.evaluate(r.end)
    assert e.converged
    assert e.period == pytest.approx(15.0, rel=0.01)
    # fr2 changes by less than a tenth over a millimetre of travel of the mass.
    assert abs(e.nlin1) * 0.1 < 0.1 * e.fr2


@pytest.mark.skip(reason=DESIGN)
def test_an_infinite_period_is_the_astatic_search_bit_for_bit(example):
    assert quelvint.period_search(example, math.inf).as_dict() == quelvint.astatic_search(example).as_dict()


@pytest.mark.skip(reason=DESIGN)
def test_a_target_that_cannot_be_reached_is_a_stop_reason_not_an_exception(unreachable):
    r = quelvint.period_search(unreachable, 15.0)
    assert r.stop in ("unreachable", "no_step") and not r.succeeded


@pytest.mark.skip(reason=DESIGN)
def test_the_thickness_for_three_kp_holds_three_kp(example):
    r = quelvint.thickness_for_mass(example, 3.0)
    assert r.status == "converged" and r.succeeded and r.message == ""
    assert r.suspension.replace(th=example.th) == example  # only the thickness moved
    assert quelvint.evaluate(r.suspension).mass == pytest.approx(3.0, rel=1e-9)
    # The weight a spring holds grows with its stiffness, E*I ~ th^3.
    held = quelvint.evaluate(example).mass
    assert r.suspension.th == pytest.approx(example.th * (3.0 / held) ** (1 / 3), rel=0.05)


@pytest.mark.skip(reason=DESIGN)
def test_a_mass_no_thickness_holds_is_a_status_with_the_reason(unreachable):
    r = quelvint.thickness_for_mass(unreachable, 3.0)
    assert r.status == "mass_unreachable" and not r.succeeded
    assert r.suspension is None and r.message


@pytest.mark.skip(reason=DESIGN)
def test_the_fifteen_second_three_kp_design_holds_both(example):
    r = quelvint.design(example, 3.0, 15.0)
    assert r.stop == "converged" and r.succeeded
    e = quelvint.evaluate(r.design)
    assert e.mass == pytest.approx(3.0, rel=1e-6)
    assert e.period == pytest.approx(15.0, rel=0.01)
    assert r.strain_margin == e.strain_margin and r.overstrained == (e.rmin < e.rlim)


@pytest.mark.skip(reason=DESIGN)
def test_a_sensitivity_is_the_central_difference_of_two_evaluations(example):
    s = quelvint.sensitivities(example)
    assert [p.name for p in s.parameters] == ["xu", "yu", "wu", "xo", "yo", "wo", "fl", "ax", "th", "em", "mass_arm"]
    assert s.base.as_dict() == quelvint.evaluate(example).as_dict()
    for p in s.parameters:
        value = getattr(example, p.name)
        up = quelvint.evaluate(example.replace(**{p.name: value + p.step})).fr2
        down = quelvint.evaluate(example.replace(**{p.name: value - p.step})).fr2
        assert p.dfr2 == pytest.approx((up - down) / (2 * p.step), rel=1e-6), p.name
    assert s["xu"].name == "xu" and s.find("fk") is None
    with pytest.raises(KeyError):
        s["fk"]


@pytest.mark.skip(reason=DESIGN)
def test_the_travel_at_the_central_position_is_the_evaluation(example):
    points = quelvint.travel(example, 0.02, 5)
    assert [p.angle for p in points] == pytest.approx([-0.02, -0.01, 0.0, 0.01, 0.02])
    e = quelvint.evaluate(example)
    middle = points[2]
    assert middle.status == "converged"
    assert (middle.fr2, middle.xfrc, middle.yfrc, middle.torq) == pytest.approx((e.fr2, e.xfrc, e.yfrc, e.torq),
                                                                                 rel=1e-12)
    assert middle.period == pytest.approx(e.period, rel=1e-12)


@pytest.mark.parametrize("call, message", [
    (lambda s: quelvint.period_search(s, math.nan), "^period_s must be above zero"),
    (lambda s: quelvint.period_search(s, 0.0), "^period_s must be above zero"),
    (lambda s: quelvint.period_search(s, -15.0), "^period_s must be above zero"),
    (lambda s: quelvint.period_search(s, 15.0, budget=-1), "^budget must be 0 or more"),
    (lambda s: quelvint.thickness_for_mass(s, 0.0), "^mass_kp must be above zero"),
    (lambda s: quelvint.thickness_for_mass(s, math.inf), "^mass_kp must be a finite number"),
    (lambda s: quelvint.design(s, -3.0, 15.0), "^mass_kp must be above zero"),
    (lambda s: quelvint.design(s, 3.0, math.nan), "^period_s must be above zero"),
    (lambda s: quelvint.travel(s, math.nan, 5), "^max_angle must be a finite number"),
    (lambda s: quelvint.travel(s, -0.02, 5), "^max_angle must be 0 or more"),
    (lambda s: quelvint.travel(s, 0.02, 0), "^points must be 1 or more"),
])
def test_targets_out_of_range_are_value_errors_naming_them(example, call, message):
    with pytest.raises(ValueError, match=message):
        call(example)
