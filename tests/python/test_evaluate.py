"""The evaluation, the astatic search and the bending line through the
module, against the reference reports and the geometry of the spring."""

import math
import os
import signal
import threading
import time

import numpy as np
import pytest

import quelvint
from conftest import REFERENCE, final_blocks, printed_as, search_blocks, blf_totals

# Decimals of each figure in the final block.
DECIMALS = 3


def reference(name):
    return (REFERENCE / name / "stdout.txt").read_text()


def assert_final_block_shows(block, suspension, e):
    """The final block is the suspension's clamps and the evaluation's
    figures, each rounded to the report's decimals."""
    shown = {**{k: getattr(suspension, k) for k in ("xu", "yu", "wu")}, **e.as_dict()}
    for key, printed in block.items():
        assert printed_as(shown[key], printed, DECIMALS), (key, shown[key], printed)


def test_the_example_spring_searched_to_astatic_is_the_reference_report(example):
    text = reference("astatic_opt2")
    r = quelvint.astatic_search(example)
    assert r.stop == "converged" and r.stop is quelvint.SearchStop.converged and r.succeeded
    (passes,) = search_blocks(text)
    assert len(r.passes) == len(passes) == 5
    for p, (xu, yu, fr2, nlin) in zip(r.passes, passes):
        assert printed_as(p.xu, xu, 3) and printed_as(p.yu, yu, 3)
        assert printed_as(p.fr2, fr2, 6) and printed_as(p.nlin, nlin, 6)
    (block,) = final_blocks(text)
    assert_final_block_shows(block, r.end, r.final)
    assert blf_totals(text) == [r.blf_calls] == [1553]
    assert r.budget_left == quelvint.search_budget - 5
    # The search leaves the final clamp load as the next estimate.
    assert (r.end.xki, r.end.yki, r.end.di) == (r.final.xfrc, r.final.yfrc, r.final.torq)


def test_the_first_pass_is_the_mean_of_four_cold_evaluations_about_the_clamp(example):
    # The search's pass 1 averages the corners of a 0.01 cm square about the
    # clamp; four evaluations there, made here one by one, give the means the
    # reference prints.
    (passes,) = search_blocks(reference("astatic_opt2"))
    corners = [quelvint.evaluate(example.replace(xu=example.xu + dx, yu=example.yu + dy))
               for dx in (-0.005, 0.005) for dy in (-0.005, 0.005)]
    assert printed_as(sum(e.fr2 for e in corners) / 4, passes[0][2], 6)
    assert printed_as(sum(e.nlin1 for e in corners) / 4, passes[0][3], 6)


def test_a_circular_arc_search_is_the_reference_report():
    s = quelvint.Suspension(xu=-2.5, yu=-0.9, wu=30.0, xo=11.0, yo=0.5, wo=-30.0, fl=10.0, ax=45.0, fk=64.0,
                            wi=2.5, th=0.05, em=2.1e6, xki=0.5, yki=-1.25, di=3.2)
    text = reference("astatic_opt3")
    r = quelvint.astatic_search(s, shape="circular_arc")
    assert r.stop == "converged"
    (passes,) = search_blocks(text)
    assert [(round(p.xu, 3), round(p.yu, 3)) for p in r.passes] == [(float(a), float(b)) for a, b, _, _ in passes]
    (block,) = final_blocks(text)
    assert_final_block_shows(block, r.end, r.final)
    # The arc's second clamp lies at the chord from the first, level with it.
    assert r.end.yo == r.end.yu
    half = math.radians(30.0)
    assert r.end.xo - r.end.xu == pytest.approx(10.0 * math.sin(half) / half, abs=1e-12)


def test_a_spring_that_cannot_reach_its_second_clamp_is_a_status_not_an_exception(unreachable):
    e = quelvint.evaluate(unreachable)
    assert e.status == "solve_failed" and not e.converged
    assert (e.failed_index, e.failed_angle) == (0, quelvint.boom_angles[0])
    assert e.period is None
    (block,) = final_blocks(reference("ex_opt1"))
    assert_final_block_shows(block, unreachable, e)
    assert e.rlim == 7.0 and e.fr2 == 0.0 and e.mass == 0.0
    assert blf_totals(reference("ex_opt1")) == [e.blf_calls] == [333]
    line = quelvint.bending_line(unreachable, e)
    assert line.x.shape == line.y.shape == (0,)


def test_the_derived_figures_follow_from_the_evaluated_ones(example):
    e = quelvint.evaluate(example)
    assert e.period == 1.0 / math.sqrt(e.fr2)
    # At 0.5 mm the example spring bends tighter than 1/280 permits.
    assert e.strain_margin == e.rmin / e.rlim < 1 and e.overstrained
    assert e.rlim == example.th * quelvint.strain_reciprocal / 2
    # A modulus change alpha*dT acts as a change of the weight's pull along
    # the mass's path, g*cos(ax), taken up by a restoring force (2 pi)^2 fr2
    # per unit mass and cm.
    assert e.ax == example.ax
    for alpha in (quelvint.steel_alpha, quelvint.constant_modulus_alpha):
        expected = alpha * 981.0 * math.cos(math.radians(example.ax)) / ((2 * math.pi) ** 2 * e.fr2)
        assert e.drift_per_kelvin(alpha) == pytest.approx(expected, rel=1e-14)
        assert e.mass_trim_per_kelvin(alpha) == pytest.approx(e.mass * alpha, rel=1e-15)
    assert e.drift_per_kelvin() == e.drift_per_kelvin(quelvint.steel_alpha)
    # Without a restoring force there is no drift, as there is no period.
    unstable = quelvint.evaluate(example.replace(xu=-2.0))
    assert unstable.fr2 < 0 and unstable.period is None and unstable.drift_per_kelvin() is None
    assert unstable.as_dict()["drift_per_kelvin"] is None
    # The weight from the clamp load and from the spring energy agree.
    assert e.mass == pytest.approx(e.mass_energy, rel=1e-3)


def test_as_dict_holds_the_attributes_under_their_names(example):
    e = quelvint.evaluate(example)
    d = e.as_dict()
    for key in ("fr2", "nlin1", "nlin2", "xo", "yo", "wo", "xfrc", "yfrc", "torq", "rmax", "rmin", "rlim",
                "mass", "mass_energy", "masslim", "blf_calls", "failed_index", "failed_angle", "period",
                "strain_margin"):
        assert d[key] == getattr(e, key), key
    assert d["status"] == "converged" and type(d["status"]) is str
    assert [(ld["xk"], ld["yk"], ld["d"]) for ld in d["loads"]] == [(ld.xk, ld.yk, ld.d) for ld in e.loads]
    # The rest of the report's figures, against their independent meaning.
    assert (d["xo"], d["yo"], d["wo"]) == (example.xo, example.yo, example.wo)
    assert d["rmax"] >= d["rmin"] > 0


def test_the_bending_line_runs_from_the_first_clamp_to_the_second(example):
    e = quelvint.evaluate(example)
    x, y = quelvint.bending_line(example, e)
    assert isinstance(x, np.ndarray) and x.shape == y.shape == (66,)  # clamp, 64 midpoints, end
    assert (x[0], y[0]) == (example.xu, example.yu)
    assert (x[-1], y[-1]) == pytest.approx((example.xo, example.yo), abs=1e-9)
    # Along the line the segments are fl/64 long (half that at either end).
    steps = np.hypot(np.diff(x), np.diff(y))
    assert steps[1:-1] == pytest.approx(np.full(63, example.fl / 64), rel=1e-12)
    # At boom angle +0.02 rad the line ends in the second clamp turned about the hinge.
    up = quelvint.bending_line(example, e, angle_index=0)
    r, a = math.hypot(example.xo, example.yo), math.atan2(example.yo, example.xo) + 0.02
    assert (up.x[-1], up.y[-1]) == pytest.approx((r * math.cos(a), r * math.sin(a)), abs=1e-9)
    # Solving afresh at the central angle finds the same line.
    fresh = quelvint.bending_line(example)
    assert fresh.x == pytest.approx(x, abs=1e-8) and fresh.y == pytest.approx(y, abs=1e-8)


def test_evaluate_all_is_evaluate_one_by_one(example, unreachable):
    batch = [example, unreachable, example.replace(xu=-1.9), example.replace(th=0.06)]
    for jobs in (1, 3):
        got = quelvint.evaluate_all(batch, jobs=jobs)
        assert [e.as_dict() for e in got] == [quelvint.evaluate(s).as_dict() for s in batch]


def test_an_evaluation_releases_the_interpreter(example):
    # While another thread is inside one long call, this one keeps running
    # Python: no gap between its ticks comes near the length of the call.
    ticks = []
    worker = threading.Thread(target=lambda: quelvint.evaluate_all([example] * 400, jobs=1))
    begin = time.perf_counter()
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    took = time.perf_counter() - begin
    gaps = np.diff([begin] + ticks)
    assert took > 0.02 and gaps.max() < took / 2, (took, gaps.max())


def test_ctrl_c_stops_a_long_evaluate_all(example):
    # SIGINT arrives while the library works with the interpreter released;
    # the batch stops at the end of the chunk of 256 points it is in, not
    # after the whole list.
    begin = time.perf_counter()
    quelvint.evaluate_all([example] * 256, jobs=1)
    chunk = time.perf_counter() - begin
    timer = threading.Timer(0.1, lambda: os.kill(os.getpid(), signal.SIGINT))
    begin = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quelvint.evaluate_all([example] * (256 * 80), jobs=1)
    finally:
        timer.cancel()
    assert time.perf_counter() - begin < 0.5 + 20 * chunk


def test_ctrl_c_stops_a_long_travel(example):
    # A million boom positions ran some 150 s and could not be stopped; now
    # the travel looks for the signal every few points.
    timer = threading.Timer(0.2, lambda: os.kill(os.getpid(), signal.SIGINT))
    begin = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quelvint.travel(example, 0.01, 10**6)
    finally:
        timer.cancel()
    assert time.perf_counter() - begin < 5.0
    # A travel left alone is whole.
    assert len(quelvint.travel(example, 0.01, 33)) == 33


JOBS = r"the count of threads must be at least 0 and at most 4096 threads \(0: every hardware thread\)$"


@pytest.mark.parametrize("call, message", [
    (lambda s, e: quelvint.bending_line(s, e, angle_index=5), "angle_index must be 0 to 4"),
    (lambda s, e: quelvint.bending_line(s, math.nan), "boom_angle must be a finite number"),
    (lambda s, e: quelvint.astatic_search(s, budget=-1), "^budget = -1: the search budget must be at least 1"),
    (lambda s, e: quelvint.astatic_search(s, shape="arc"), "shape must be 'given' or 'circular_arc'"),
    (lambda s, e: e.drift_per_kelvin(math.inf), "alpha must be a finite number"),
    (lambda s, e: quelvint.evaluate_all([s], jobs=-2), "^jobs = -2: " + JOBS),
    (lambda s, e: quelvint.evaluate_all([s], jobs=10**12), "^jobs = 1000000000000: " + JOBS),
    (lambda s, e: quelvint.evaluate_all([s], jobs=10**400), "^jobs = inf: " + JOBS),
])
def test_arguments_out_of_range_are_value_errors_naming_them(example, call, message):
    with pytest.raises(ValueError, match=message):
        call(example, quelvint.evaluate(example))


def test_arguments_of_the_wrong_kind_are_type_errors(example):
    with pytest.raises(TypeError):
        quelvint.evaluate({"xu": -1.8})
    with pytest.raises(TypeError, match=r"suspensions\[1\] must be a quelvint.Suspension, not str"):
        quelvint.evaluate_all([example, "line"])
    with pytest.raises(TypeError, match="sequence of quelvint.Suspension, not str"):
        quelvint.evaluate_all("line")
    with pytest.raises(TypeError, match="jobs must be a whole number of threads .* not float"):
        quelvint.evaluate_all([example], jobs=2.0)
