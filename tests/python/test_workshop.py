"""The workshop functions from Python: the strain-aware design, the tuning
of a built instrument, the optimiser, the build sheet and the hinge
clearance, checked by re-evaluating what they return."""

import copy
import math
import pickle
import re

import numpy as np
import pytest

import quelvint
from conftest import EXAMPLE, SOURCE, UNREACHABLE

LEGACY = dict(model="legacy")
# The example spring hung vertically: the 20 s, 1 kp seismometer of docs/workshop.md.
VERTICAL = {**EXAMPLE, "ax": 0.0}


@pytest.fixture(scope="module")
def vertical():
    return quelvint.Suspension(**VERTICAL)


@pytest.fixture(scope="module")
def built(vertical):
    d = quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0, unknown="section", **LEGACY)
    assert d.outcome == "converged" and d.succeeded
    return d.suspension


def test_design_and_strain_design_stand_apart(vertical):
    # design() gives a DesignResult; the strain-aware design is its own
    # call, and the old spelling of it still gives it, with a warning.
    d = quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0, unknown="section", **LEGACY)
    assert type(d).__name__ == "StrainDesign"
    with pytest.warns(DeprecationWarning, match=r"strain_design\(\.\.\.\)"):
        old = quelvint.design(vertical, 1.0, 20.0, min_strain_margin=1.0, unknown="section", **LEGACY)
    assert (old.outcome, old.suspension, old.strain_margin) == (d.outcome, d.suspension, d.strain_margin)
    # The library's refusals come before the workshop's.
    with pytest.raises(ValueError, match="^budget = 0: the search budget"):
        quelvint.strain_design(vertical, 1.0, 20.0, budget=0)
    # A design that cannot be made is a ValueError (and, as before, a RuntimeError).
    assert issubclass(quelvint.DesignError, ValueError) and issubclass(quelvint.DesignError, RuntimeError)


def test_the_old_design_call_is_unchanged(vertical):
    ex = quelvint.Suspension(**EXAMPLE)
    d = quelvint.design(ex, 3.0, 15.0)
    assert type(d).__name__ == "DesignResult" and d.stop == "converged"
    # The figures docs/python.md quotes for it: xu -1.92384 cm, yu -0.70879 cm, 0.4820 mm.
    assert (round(d.design.xu, 5), round(d.design.yu, 5), round(d.design.th * 10, 4)) == (-1.92384, -0.70879, 0.482)
    assert d.as_dict() == quelvint.design(ex, 3.0, 15.0, model="legacy").as_dict()


def test_the_strain_aware_design_holds_period_weight_and_margin_on_re_evaluation(built):
    e = quelvint.evaluate(built)
    assert e.period == pytest.approx(20.0, rel=1e-3)
    assert e.mass == pytest.approx(1.0, rel=1e-6)
    assert e.strain_margin >= 1.0 - 1e-9
    # docs/workshop.md: 0.192 mm by 15.29 cm, the margin held over the travel band.
    assert round(built.th * 10, 3) == 0.192 and round(built.wi, 2) == 15.29


def test_an_overstrained_design_says_by_how_much_and_what_mends_it(vertical):
    d = quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0, mend_length=False, **LEGACY)
    assert d.outcome == "overstrained" and not d.succeeded
    assert d.strain_margin == pytest.approx(0.547, abs=5e-4)
    short = float(re.search(r"short of the 1 asked by ([\d.]+)", d.message).group(1))
    assert short == pytest.approx(1.0 - d.strain_margin, abs=1e-4)
    # The section laws: margin as 1/th, weight as wi*th^3.
    m = d.mend
    assert m.thickness == pytest.approx(d.suspension.th * d.strain_margin, rel=1e-6)
    assert m.width == pytest.approx(d.suspension.wi / d.strain_margin**3, rel=1e-6)
    mended_spring = d.suspension.replace(th=m.thickness, wi=m.width)
    mended = quelvint.evaluate(mended_spring)
    assert mended.mass == pytest.approx(1.0, rel=1e-6)
    # The margin held is the least over the travel band.
    band = quelvint.band_margins(mended_spring, mended, **LEGACY)
    assert band.least == pytest.approx(1.0, rel=1e-6) and mended.strain_margin == pytest.approx(band.centre)


@pytest.mark.parametrize("knob", ["ax", "xu", "yo", "mass_arm"])
def test_tune_re_evaluated_reads_the_target_and_changes_only_its_knob(built, knob):
    t = quelvint.tune(built, measured_period=19.0, target_period=20.0, knob=knob, **LEGACY)
    assert t.outcome == "tuned" and t.knob == knob
    field = knob
    changed = [f for f in quelvint.field_names + ("mass_arm",)
               if getattr(t.suspension, f) != getattr(t.as_built, f)]
    assert changed == [field]
    assert getattr(t.suspension, field) - getattr(t.as_built, field) == pytest.approx(t.correction, rel=1e-12)
    # The as-built instrument reads what was measured, the tuned one the target.
    assert quelvint.evaluate(t.as_built).period == pytest.approx(19.0, rel=1e-4)
    assert quelvint.evaluate(t.suspension).period == pytest.approx(20.0, rel=1e-4)
    assert t.check.period == pytest.approx(20.0, rel=1e-4) and math.isfinite(t.retrim)


@pytest.mark.parametrize("kw, error, named", [
    (dict(measured_period=19.0, knob="tilt"), ValueError, "mass_arm"),
    (dict(measured_period=-1.0), ValueError, "measured_period"),
    (dict(measured_period=19.0, target_period=0.0), ValueError, "target_period"),
    (dict(measured_period=19.0, model="legacy", instrument=quelvint.Instrument()), ValueError, "physical"),
    (dict(measured_period=19.0, model="fast"), ValueError, "model"),
])
def test_tune_refusals(built, kw, error, named):
    with pytest.raises(error, match=named):
        quelvint.tune(built, **{**LEGACY, **kw})


def test_optimize_keeps_every_constraint_it_reports_and_the_result_re_evaluates(vertical):
    seen = []
    o = quelvint.optimize(vertical, mass_kp=1.0, period_s=20.0, min_strain_margin=1.0, min_clearance=0.2,
                          bounds={"wi": (1.0, 20.0), "fl": (9.8, 12.0)}, max_candidates=40,
                          progress=lambda p: seen.append((p.candidates, p.screened)), **LEGACY)
    assert o.outcome == "optimised" and o.evaluations > 0 and [c for c, _ in seen] == list(range(1, o.candidates + 1))
    # The start is overstrained: the global phase screened candidates first.
    assert seen[-1][1] == o.screened > 0
    assert {s.name for s in o.slacks} >= {"strain_margin", "clearance", "wi", "fl"}
    assert all(s.holds for s in o.slacks)
    e = quelvint.evaluate(o.suspension)
    assert e.period == pytest.approx(20.0, rel=1e-3) and e.mass == pytest.approx(1.0, rel=1e-5)
    # The margin held is the least over the travel band, the centre's no less.
    band = quelvint.band_margins(o.suspension, e, **LEGACY)
    assert o.slack("strain_margin").value == pytest.approx(band.least, rel=1e-6)
    assert band.least <= e.strain_margin == pytest.approx(band.centre, rel=1e-12)
    assert o.slack("clearance").value == pytest.approx(float(quelvint.hinge_clearance(o.suspension, e, **LEGACY)))
    assert 1.0 <= o.suspension.wi <= 20.0 and 9.8 <= o.suspension.fl <= 12.0
    assert o.moved["wi"][0] == vertical.wi and o.moved["wi"][1] == o.suspension.wi


def test_optimize_stops_when_progress_says_so_and_raises_what_progress_raises(vertical):
    kw = dict(mass_kp=1.0, period_s=20.0, bounds={"fl": (9.8, 12.0)}, **LEGACY)
    assert quelvint.optimize(vertical, progress=lambda p: False, **kw).candidates == 1

    def boom(p):
        raise KeyError("from the callback")
    with pytest.raises(KeyError, match="from the callback"):
        quelvint.optimize(vertical, progress=boom, **kw)


def test_an_unreachable_clearance_is_infeasible_and_says_which_constraint_and_by_how_much(vertical):
    o = quelvint.optimize(vertical, mass_kp=1.0, period_s=20.0, min_clearance=50.0, bounds={"wi": (1.0, 20.0)},
                          max_candidates=8, **LEGACY)
    assert o.outcome == "infeasible" and not o.succeeded
    c = o.slack("clearance")
    assert not c.holds and c.bound == 50.0 and c.slack == pytest.approx(c.value - 50.0)
    assert re.search(r"clearance \([\d.]+ against 50, short by [\d.]+\)", o.message)


@pytest.mark.parametrize("kw, error, named", [
    (dict(bounds={"colour": (0, 1)}), ValueError, "colour"),
    (dict(bounds={"fl": (12.0, 9.8)}), ValueError, "fl"),
    (dict(bounds={"fl": 3}), TypeError, "fl"),
    (dict(mass_kp=0.0), ValueError, "mass_kp"),
    (dict(min_strain_margin=-1.0), ValueError, "min_strain_margin"),
    (dict(objective="beauty"), ValueError, "objective"),
    (dict(progress=3), TypeError, "progress"),
])
def test_optimize_refusals(vertical, kw, error, named):
    with pytest.raises(error, match=named):
        quelvint.optimize(vertical, **{**dict(mass_kp=1.0, period_s=20.0, **LEGACY), **kw})


def test_the_hinge_clearance_is_the_least_distance_of_the_bending_lines_from_the_hinge(built):
    e = quelvint.evaluate(built)
    c = quelvint.hinge_clearance(built, e, **LEGACY)
    # Independently: the least distance from the origin to the segments of
    # the evaluation's lines at +0.02, 0 and -0.02 rad.
    least = math.inf
    for i in (0, 2, 4):
        line = quelvint.bending_line(built, e, i)
        p = np.stack([line.x, line.y], axis=1)
        a, b = p[:-1], p[1:]
        t = np.clip(-(a * (b - a)).sum(1) / ((b - a) ** 2).sum(1), 0.0, 1.0)
        least = min(least, float(np.hypot(*(a + t[:, None] * (b - a)).T).min()))
    assert c.found and float(c) == pytest.approx(least, rel=1e-12)
    assert math.hypot(*c.nearest) == pytest.approx(least, rel=1e-12)


def test_the_build_sheet_is_an_a4_svg_page_of_the_design(built):
    svg = quelvint.build_sheet(built, title="20 s vertical", **LEGACY)
    assert svg.startswith("<?xml") and 'width="210mm" height="297mm"' in svg and "20 s vertical" in svg
    with pytest.raises(ValueError, match="does not evaluate"):
        quelvint.build_sheet(quelvint.Suspension(**UNREACHABLE), **LEGACY)
    with pytest.raises(ValueError, match="screw_pitch_mm"):
        quelvint.build_sheet(built, screw_pitch_mm=0.0, **LEGACY)


def test_the_walk_through_of_the_python_document_prints_what_it_says(tmp_path, monkeypatch, capsys):
    text = (SOURCE / "docs" / "python.md").read_text()
    block = re.search(r"<!-- walk-through -->\s*```python\n(.*?)```", text, re.S).group(1)
    said = re.search(r"<!-- walk-through output -->\s*```\n(.*?)```", text, re.S).group(1)
    monkeypatch.chdir(tmp_path)
    exec(compile(block, "docs/python.md", "exec"), {})
    assert capsys.readouterr().out == said
    assert (tmp_path / "sheet.svg").read_text().rstrip().endswith("</svg>")


FLEXURE = dict(material="beryllium_copper", width=1.0, length=0.4, thickness=0.002)


@pytest.fixture(scope="module")
def physical_design(vertical):
    instrument = quelvint.Instrument(flexure=quelvint.CrossedFlexure(**FLEXURE))
    return instrument, quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0, unknown="section",
                                              instrument=instrument)


def test_the_workshop_names_default_to_the_physical_model_with_the_instrument_in_it(vertical, physical_design):
    instrument, d = physical_design
    assert d.outcome == "converged" and d.evaluation.model == "physical"
    e = quelvint.evaluate(d.suspension, model="physical", instrument=instrument)
    # The flexure is in the design: its stiffness is part of the period held.
    assert e.physical.hinge_stiffness == pytest.approx(quelvint.CrossedFlexure(**FLEXURE).stiffness(), rel=1e-12)
    assert e.period == pytest.approx(20.0, rel=1e-3) and e.mass == pytest.approx(1.0, rel=1e-9)
    assert e.strain_margin >= 1.0 - 1e-9
    legacy = quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0, unknown="section", **LEGACY)
    assert legacy.suspension != d.suspension
    assert float(quelvint.hinge_clearance(d.suspension, e, instrument=instrument)) > 0.0


def test_tune_on_the_physical_model_re_evaluated_reads_the_target(vertical, physical_design):
    # The turned boom of the physical model holds the hinge's torque: the
    # design on the flexure tunes, and so does the spring alone.
    instrument, d = physical_design
    h = quelvint.tune(d.suspension, measured_period=19.0, target_period=20.0, knob="ax", instrument=instrument)
    assert h.outcome == "tuned"
    assert (quelvint.evaluate(h.suspension, model="physical", instrument=instrument).period
            == pytest.approx(20.0, rel=1e-4))
    built = quelvint.strain_design(vertical, 1.0, 20.0, min_strain_margin=1.0, unknown="section").suspension
    t = quelvint.tune(built, measured_period=19.0, target_period=20.0, knob="ax")
    assert t.outcome == "tuned"
    assert quelvint.evaluate(t.as_built, model="physical").period == pytest.approx(19.0, rel=1e-4)
    assert quelvint.evaluate(t.suspension, model="physical").period == pytest.approx(20.0, rel=1e-4)


def test_the_readouts_are_the_sensitivities_and_the_drift_in_workshop_units(built):
    r = quelvint.readouts(built, model="legacy")
    sens = quelvint.sensitivities(built)
    e = quelvint.evaluate(built)
    assert r.evaluation.fr2 == e.fr2
    factor = {"um": 1e4, "mdeg": 1e3}
    for p in sens.parameters:
        t = r.tolerance(p.name)
        if p.resolved and t.unit in factor:
            assert t.value == pytest.approx(p.tolerance * factor[t.unit], rel=1e-12)
    assert r.drift_mm_per_K == pytest.approx(e.drift_per_kelvin(quelvint.steel_alpha) * 10.0, rel=1e-12)
    assert r.travel_low_mm <= 0.0 <= r.travel_high_mm and r.travel_mm == r.travel_high_mm - r.travel_low_mm
    assert float(r.clearance) == float(quelvint.hinge_clearance(built, e))
    with pytest.raises(KeyError):
        r.tolerance("nonsense")


def test_a_material_sets_the_strain_limit_the_coefficient_and_the_spring(built):
    becu = quelvint.material("beryllium_copper")
    r = quelvint.readouts(built, material="beryllium_copper")
    e = r.evaluation
    # The spring is made of it (its modulus), and the margin is against its strain limit.
    assert e.mass == pytest.approx(quelvint.evaluate(built.replace(em=becu.modulus), model="physical").mass, rel=1e-12)
    assert r.strain_margin == pytest.approx(e.rmin / (built.th / (2.0 * becu.strain_limit)), rel=1e-12)
    assert r.drift_mm_per_K == pytest.approx(e.drift_per_kelvin(becu.modulus_tc) * 10.0, rel=1e-12)
    with pytest.raises(ValueError, match="frame material"):
        quelvint.readouts(built, material="aluminium")
    with pytest.raises(ValueError, match="spring_steel"):
        quelvint.readouts(built, material="unobtainium")
    # The strain design's settings without its margin are refused, not ignored.
    for setting in (dict(material="spring_steel"), dict(unknown="width")):
        with pytest.raises(ValueError, match="min_strain_margin"):
            quelvint.design(built, 1.0, 20.0, **setting)


@pytest.mark.parametrize("model", ["legacy", "physical"])
def test_an_evaluation_of_evaluate_knows_its_hinge_clearance(built, model):
    e = quelvint.evaluate(built, model=model)
    assert e.hinge_clearance == float(quelvint.hinge_clearance(built, e)) > 0.0
    # A failed evaluation has no line, so no clearance; a pickle keeps the
    # figure.
    if model == "legacy":  # the physical solve does not start from the load estimate
        assert quelvint.evaluate(built.replace(di=1e9), model=model).hinge_clearance is None
    fresh = quelvint.evaluate(built, model=model)
    assert pickle.loads(pickle.dumps(fresh)).hinge_clearance == e.hinge_clearance == copy.copy(e).hinge_clearance
    # One made again from its figures alone does not know its suspension, and says where to look.
    bare = quelvint.Evaluation._from_state(fresh.__reduce__()[1][1])
    with pytest.raises(AttributeError, match=r"quelvint.hinge_clearance\(s, evaluation\)"):
        bare.hinge_clearance


def held(call, s, kw):
    """What `call` returns, the evaluation it holds and the suspension that evaluation is of."""
    search = dict(mass_kp=1.0, period_s=20.0, bounds={"fl": (9.8, 12.0)})
    if call == "evaluate_all":
        r = quelvint.evaluate_all([s], **kw)
        return r, s, r[0]
    if call == "period_search":
        r = quelvint.period_search(s, 20.0, **kw)
        return r, r.end, r.final
    if call == "thickness_search":
        r = quelvint.thickness_search(s, 1.0, **kw)
        return r, r.s, r.evaluation
    if call == "design":
        r = quelvint.design(s, 1.0, 20.0, **kw)
        return r, r.design, r.evaluation
    if call == "strain design":
        r = quelvint.strain_design(s, 1.0, 20.0, min_strain_margin=0.5, **kw)
        return r, r.suspension, r.evaluation
    if call == "readouts":
        r = quelvint.readouts(s, **kw)
        return r, s, r.evaluation
    if call == "optimize best":
        r = quelvint.optimize(s, **search, max_candidates=3, **kw)
        return r, r.best.suspension, r.best.evaluation
    assert call == "optimize start"
    r = quelvint.optimize(s, **search, max_candidates=1, **kw)
    return r, r.start.suspension, r.start.evaluation


HELD = ["evaluate_all", "period_search", "thickness_search", "design", "strain design", "readouts",
        "optimize best", "optimize start"]


@pytest.mark.parametrize("call", HELD)
@pytest.mark.parametrize("model", ["legacy", "physical"])
def test_every_evaluation_a_result_holds_knows_its_hinge_clearance_on_the_calls_model(built, call, model):
    # On the physical model the spring's own weight bends its lines, so a
    # clearance found without the call's instrument would differ.
    kw = dict(model=model)
    if model == "physical":
        kw["instrument"] = quelvint.Instrument(spring_density=7.85)
    result, s, e = held(call, built, kw)
    assert e.model == model
    expected = float(quelvint.hinge_clearance(s, e, **kw))
    assert e.hinge_clearance == expected > 0.0
    if model == "physical":
        assert expected != float(quelvint.hinge_clearance(s, e, model="physical"))
    # The result's pickles and copies keep it too, the workshop's among them.
    if call != "evaluate_all":
        again = pickle.loads(pickle.dumps(result))
        member = {"period_search": "final", "optimize best": "best", "optimize start": "start"}.get(call, "evaluation")

        def held_of(r):
            m = getattr(r, member)
            return m.evaluation if call.startswith("optimize") else m
        assert held_of(again).hinge_clearance == expected == held_of(copy.copy(result)).hinge_clearance


def test_the_as_built_errors_each_read_the_measured_period_again(vertical, physical_design):
    instrument, d = physical_design
    built = d.suspension
    errors = quelvint.as_built_errors(built, measured_period=19.0, instrument=instrument)
    assert [e.knob for e in errors] == ["ax", "xu", "yu", "xo", "yo", "mass_arm", "trim"]
    for e in errors:
        if not e.found:
            assert e.message, e.knob
            continue
        # Read afresh with that knob alone off by the error: the measured period.
        r = quelvint.reading(built, e.knob, e.error, instrument=instrument)
        assert r.found and r.period == pytest.approx(19.0, rel=1e-6), e.knob
    # The tilt's is the error tune() explains the measurement with.
    t = quelvint.tune(built, measured_period=19.0, target_period=20.0, knob="ax", instrument=instrument)
    assert errors[0].error == pytest.approx(t.error, rel=1e-9)
    with pytest.raises(ValueError, match="measured_period"):
        quelvint.as_built_errors(built, measured_period=-1.0)
    with pytest.raises(ValueError, match="knob"):
        quelvint.reading(built, "screw", 0.001)


def test_the_workshops_results_as_dicts_are_the_librarys_json_of_them(built):
    # The keys the records and the explorer's replies give (docs/records.md),
    # each at the attribute's value.
    r = quelvint.readouts(built, model="legacy").as_dict()
    assert [t["name"] for t in r["tolerances"]] == [t.name for t in quelvint.readouts(built, model="legacy").tolerances]
    assert r["evaluation"] == quelvint.evaluate(built).as_dict()
    assert r["clearance"]["found"] and r["travel"]["width_mm"] == r["travel"]["high_mm"] - r["travel"]["low_mm"]
    t = quelvint.tune(built, measured_period=19.0, target_period=20.0, knob="ax", **LEGACY)
    d = t.as_dict()
    assert (d["outcome"], d["knob"], d["unit"]) == ("tuned", "ax", "mdeg") and d["succeeded"]
    # The attributes are the library's enums, each equal to its name.
    assert t.outcome is quelvint.TuneOutcome.tuned and t.knob is quelvint.Knob.ax
    assert [k.value for k in quelvint.Knob] == ["ax", "xu", "yu", "xo", "yo", "mass_arm", "trim"]
    assert d["correction"] == t.correction and d["correction_workshop"] == pytest.approx(t.correction * 1e3)
    assert d["check"]["weight_kp"] == t.check.weight_kp and d["message"] is None
