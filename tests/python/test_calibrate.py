"""The calibration from several bench readings and the tunable tolerances,
from Python: on a hidden as-built instrument made here (the README's 20 s
seismometer built with its clamps and spring off and a flexure 5 % stiffer,
its tilt scale off by 20 mdeg), the setting found brings the hidden
instrument, re-evaluated, to the target within 0.1 % of the period."""

import copy
import math
import pickle

import pytest

import quelvint

# The README's 20 s, 1 kp vertical seismometer (examples/design/seismometer_20s.toml).
DESIGN = dict(xu=-2.100676123657892, yu=-0.4190188219273406, wu=30.0, xo=7.625, yo=-0.71, wo=-30.0, fl=10.0,
              ax=0.0, fk=64.0, wi=16.52197499174889, th=0.018657341184228238, em=2100615.3987345323,
              xki=-4.16355184354423, yki=0.21257426205154192, di=7.19115626531113)


def instrument(stiffer=1.0):
    steel = quelvint.material("spring_steel")
    flexure = quelvint.CrossedFlexure(modulus=steel.modulus * stiffer, poisson=steel.poisson, width=1.0, length=0.5,
                                      thickness=0.005)
    return quelvint.Instrument(flexure=flexure, poisson=steel.poisson, strain_limit=steel.strain_limit)


@pytest.fixture(scope="module")
def design():
    return quelvint.Suspension(**DESIGN)


class Hidden:
    """The instrument as built, which the calibration does not see."""

    offset = 0.02  # degrees: the true tilt is the scale's reading plus this

    def __init__(self, design):
        self.built = design.replace(xu=design.xu + 2e-4, yu=design.yu - 2e-4, fl=design.fl + 5e-4)
        self.instrument = instrument(1.05)

    def period(self, setting):
        return quelvint.evaluate(self.built.replace(ax=setting + self.offset), model="physical",
                                 instrument=self.instrument).period

    def setting_for(self, target):
        at = -self.offset
        t = quelvint.tune(self.built.replace(ax=at + self.offset), measured_period=self.period(at),
                          target_period=target, instrument=self.instrument)
        assert t.succeeded, t.message
        return at + t.correction


@pytest.fixture(scope="module")
def hidden(design):
    return Hidden(design)


def test_three_readings_bring_the_hidden_instrument_to_its_period(design, hidden):
    at20 = hidden.setting_for(20.0)
    settings = [at20 - 0.008, at20 + 0.005, at20 + 0.04]  # the last beyond the long-period side
    readings = [(s, hidden.period(s)) for s in settings]
    assert readings[2][1] is None
    c = quelvint.calibrate(design, readings=readings, target_period=20.0, instrument=instrument())
    assert c.outcome == "calibrated" and c.succeeded, c.message
    assert c.knob == "ax"
    assert hidden.period(c.setting) == pytest.approx(20.0, rel=1e-3)
    assert c.check.period == pytest.approx(20.0, rel=5e-4)
    assert c.suspension.ax == pytest.approx(c.setting + c.unknowns[0].value, abs=1e-12)
    assert abs(c.setting - at20) < 5 * c.setting_uncertainty + 1e-5
    assert [r.setting for r in c.residuals] == settings
    assert c.residuals[2].measured is None and c.residuals[2].fitted is None
    for r, (s, T) in zip(c.residuals[:2], readings[:2]):
        assert r.residual == pytest.approx(r.fitted - T, abs=1e-12)
    # Its figures as the library's JSON, and back through pickle to the bit.
    d = c.as_dict()
    assert d["setting"] == c.setting and d["outcome"] == "calibrated" and d["unknowns"][0]["name"] == "offset"
    for back in (pickle.loads(pickle.dumps(c)), copy.deepcopy(c)):
        assert back.as_dict() == d


def test_iterating_is_one_call_with_more_readings(design, hidden):
    at20 = hidden.setting_for(20.0)
    first = [(s, hidden.period(s)) for s in (at20 - 0.008, at20 + 0.005)]
    more = first + [(s, hidden.period(s)) for s in (at20 - 0.002, at20 + 0.001, at20 + 0.003)]
    c2 = quelvint.calibrate(design, readings=first, target_period=20.0, instrument=instrument())
    c5 = quelvint.calibrate(design, readings=more, target_period=20.0, unknowns=["offset", "mass_arm"],
                            instrument=instrument())
    assert c2.succeeded and c5.succeeded, (c2.message, c5.message)
    assert [u.name for u in c5.unknowns] == ["offset", "mass_arm"]
    assert hidden.period(c5.setting) == pytest.approx(20.0, rel=1e-3)


@pytest.mark.parametrize("kw, error, says", [
    (dict(readings=[(0.0, 19.0)], unknowns=["offset", "xu"]), ValueError, "2 unknowns need at least 2 readings"),
    (dict(readings=[(0.0, 19.0), (0.01, None)], unknowns=["offset", "xu"]), ValueError,
     "a reading of no period only bounds the fit"),
    (dict(readings=[(0.0, 19.0)], knob="trim"), ValueError, "the knob must be a field"),
    (dict(readings=[(0.0, 19.0)], knob="tilt"), ValueError, "knob must be"),
    (dict(readings=[(0.0, 19.0)], unknowns=["wi"]), ValueError, 'not "wi"'),
    (dict(readings=[(0.0, -19.0)]), ValueError, "reading 1: period = -19: the period must be above 0"),
    (dict(readings=[(0.0,)]), ValueError, "readings[0] must hold 2 or 3 values"),
    (dict(readings=["0.0, 19"]), TypeError, "readings[0] must be a tuple"),
    (dict(readings=[("0", 19.0)]), TypeError, "readings[0] setting"),
])
def test_refusals_say_why(design, kw, error, says):
    with pytest.raises(error) as e:
        quelvint.calibrate(design, instrument=instrument(), **kw)
    assert says in str(e.value)


def test_readings_no_instrument_near_the_design_explains_say_so_and_by_how_much(design, hidden):
    at20 = hidden.setting_for(20.0)
    readings = [(s, hidden.period(s)) for s in (at20 - 0.008, at20, at20 + 0.005)]
    readings[1] = (readings[1][0], readings[1][1] * 0.97)
    c = quelvint.calibrate(design, readings=readings, target_period=20.0, instrument=instrument())
    assert c.outcome == "unexplained" and not c.succeeded
    worst = max(abs(r.sigmas) for r in c.residuals)
    assert worst > 10
    assert "no instrument near the design explains the readings" in c.message
    assert "% of its period" in c.message and f"{worst:.3g} times its precision" in c.message


def test_the_tunable_tolerances_beside_the_tolerances(design):
    r = quelvint.readouts(design, instrument=instrument(), material="spring_steel")
    assert r.tuning == ("ax", -0.2, 0.2)
    xu = r.tolerance("xu")
    # The tilt's range brings back some 40 of the +-10 % tolerances.
    assert 10 * xu.value < xu.tunable < math.inf
    assert r.tolerance("ax").tunable == pytest.approx(200.0) and r.tolerance("ax").knob_per_unit == -1.0
    # The tilt turned by knob_per_unit times an error of xu brings the period back.
    e = 1.0  # um
    tilted = design.replace(xu=design.xu + e * 1e-4, ax=design.ax + xu.knob_per_unit * e / 1000.0)
    T = quelvint.evaluate(tilted, model="physical", instrument=instrument()).period
    assert T == pytest.approx(r.evaluation.period, rel=2e-3)
    assert r.as_dict()["tolerances"][0]["tunable"] == r.tolerances[0].tunable
    narrow = quelvint.readouts(design, instrument=instrument(), material="spring_steel", knob_range=(-0.1, 0.05))
    assert narrow.tolerance("ax").tunable == pytest.approx(50.0)
    with pytest.raises(ValueError, match="low <= 0 <= high"):
        quelvint.readouts(design, instrument=instrument(), knob_range=(0.1, 0.2))
