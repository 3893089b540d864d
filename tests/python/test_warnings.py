"""The readouts' warnings and the clearance to the flexure's strips from
Python: the library's texts and figures, the same as its records give."""

import pickle

import pytest

import quelvint

FLEXURE = dict(modulus=2.1e6, width=1.0, length=0.5, thickness=0.005)


def test_the_flexures_load_and_clearance_are_said(design15):
    ins = quelvint.Instrument(flexure=quelvint.CrossedFlexure(**FLEXURE))
    r = quelvint.readouts(design15, model="physical", instrument=ins)
    load = r.evaluation.physical.flexure_load
    assert load == quelvint.evaluate(design15, model="physical", instrument=ins).physical.flexure_load > 1.0
    said = [w for w in r.warnings if w.startswith("flexure_load")]
    assert len(said) == 1 and f"{load:.3g}" in said[0]
    # The clearance to the strips, cm, beside the hinge's; the record's in mm.
    assert r.flexure_clearance is not None and r.flexure_clearance < float(r.clearance)
    d = r.as_dict()
    assert d["flexure_clearance"]["distance_mm"] == pytest.approx(r.flexure_clearance * 10.0, rel=1e-15)
    assert d["warnings"] == r.warnings
    back = pickle.loads(pickle.dumps(r))
    assert (back.flexure_clearance, back.warnings) == (r.flexure_clearance, r.warnings)
    # Without a flexure there is no clearance to one, nor its load.
    plain = quelvint.readouts(design15, model="legacy")
    assert plain.flexure_clearance is None
    assert not [w for w in plain.warnings if w.startswith("flexure")]


def test_a_spring_wider_than_it_is_long_is_said(design15):
    wide = design15.replace(wi=1.5 * design15.fl)
    r = quelvint.readouts(wide, model="legacy")
    assert [w for w in r.warnings if w.startswith(f"width {wide.wi:.4g} cm is more than")]
    assert not [w for w in quelvint.readouts(design15, model="legacy").warnings if w.startswith("width")]


def test_the_build_sheet_says_the_blank_and_the_warnings(design15):
    svg = quelvint.build_sheet(design15, model="legacy", clamp_grip_mm=15.0)
    assert f"cut the blank {design15.fl + 3.0:.3f} cm long" in svg
    assert "@page { size: 210mm 297mm; margin: 0; }" in svg
    for w in quelvint.readouts(design15, model="legacy").warnings:
        assert " ".join(w.split()[:2]) in svg  # its start (the text is wrapped to the page)
    with pytest.raises(ValueError, match="clamp_grip_mm"):
        quelvint.build_sheet(design15, model="legacy", clamp_grip_mm=0.0)
