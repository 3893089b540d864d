"""quelvint.yield_study: numpy arrays of every build that agree with the
fractions, the same figures on any count of threads, the tolerances' forms
and the library's refusals, and the yield as the optimiser's objective."""

import pickle

import numpy as np
import pytest

import quelvint

EXAMPLE = dict(xu=-1.8, yu=-0.6, wu=30.0, xo=7.625, yo=-0.71, wo=-30.0, fl=10.0, ax=0.0, fk=64.0,
               wi=2.5, th=0.05, em=2.1e6, xki=-0.01, yki=0.0, di=11.84)


@pytest.fixture(scope="module")
def design():
    return quelvint.design(quelvint.Suspension(**EXAMPLE), 1.0, 20.0).design


TOLERANCES = {"xu": 5e-5, "fl": ("normal", 1e-4), "wo": ("uniform", 2e-3)}


def test_every_build_as_numpy_arrays_that_make_the_fractions(design):
    y = quelvint.yield_study(design, tolerances=TOLERANCES, builds=300, seed=5, knob_range=(-0.03, 0.03),
                             model="legacy")
    assert y.builds == 300 and y.periods.shape == (300,) and y.deviations.shape == (300, 3)
    assert y.fields == ["xu", "wo", "fl"]  # in the order of the parameter table
    tunable = np.isfinite(y.settings)
    assert y.fraction_tunable == tunable.mean() and 0 < y.fraction_tunable < 1
    unstable = np.isfinite(y.fr2) & ~(y.fr2 > 0)
    assert y.fraction_unstable == unstable.mean() and y.fraction_unstable > 0
    assert np.all(np.isnan(y.periods[unstable]))
    assert np.all(np.abs(y.settings[tunable]) <= 0.03)
    assert abs(sum(y.shares.values()) - 1) < 1e-12
    assert list(y.shares) == [s.field for s in y.ranked]
    d = y.as_dict()
    assert d["fraction_tunable"] == y.fraction_tunable and len(d["settings"]) == 300
    assert sum(d["setting_histogram"]["counts"]) == tunable.sum()
    again = quelvint.yield_study(design, tolerances=TOLERANCES, builds=300, seed=5, knob_range=(-0.03, 0.03),
                                 model="legacy", jobs=1)
    kept = pickle.loads(pickle.dumps(y))
    for name in ("periods", "settings", "retrims_g", "fr2", "deviations"):
        assert np.array_equal(getattr(y, name), getattr(again, name), equal_nan=True), name
        assert np.array_equal(getattr(y, name), getattr(kept, name), equal_nan=True), name
    assert kept.shares == y.shares and kept.fraction_tunable == y.fraction_tunable


@pytest.mark.parametrize("tolerances, error, says", [
    ({"xx": 1e-3}, ValueError, "no built field is named 'xx'"),
    ({"xu": ("gauss", 1e-3)}, ValueError, "the scatter must be"),
    ({"xu": ("normal", -1.0)}, ValueError, "sigma of the tolerance of xu must be finite and above 0"),
    ({"xu": "wide"}, TypeError, "tolerances['xu']"),
    ({"th": 1.0}, ValueError, "lies outside what the field may be"),
    ({"flexure.thickness": 1e-4}, ValueError, "the legacy model has none of"),
])
def test_refusals_are_the_librarys(design, tolerances, error, says):
    with pytest.raises(error) as e:
        quelvint.yield_study(design, tolerances=tolerances, builds=10, model="legacy")
    assert says in str(e.value)


def test_the_yield_as_the_optimisers_objective(design):
    study = dict(tolerances={"xu": 5e-5}, builds=200, knob_range=(-0.02, 0.02))
    run = dict(mass_kp=1.0, period_s=20.0, bounds={"wo": (-31.0, -29.0)}, objective="yield",
               min_strain_margin=0.1, max_candidates=6, model="legacy")
    o = quelvint.optimize(design, yield_study=study, **run)
    assert o.succeeded
    # Every candidate drew the same builds: the best one's study made again gives its objective.
    again = quelvint.yield_study(o.best.suspension, model="legacy", **study)
    assert o.best.objective == again.fraction_tunable
    with pytest.raises(ValueError, match="the yield objective needs a yield study's tolerances"):
        quelvint.optimize(design, **run)
