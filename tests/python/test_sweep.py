"""quelvint.sweep: a grid about a base suspension, the same numbers as a loop
of evaluate(), whatever the number of threads."""

import fractions
import math
import os
import signal
import threading
import time

import numpy as np
import pytest

import quelvint

FIGURES = ["fr2", "nlin1", "nlin2", "rmax", "rmin", "rlim", "mass", "mass_energy", "masslim",
           "xfrc", "yfrc", "torq", "failed_angle", "failed_index", "blf_calls", "strain_margin"]


def assert_point_is_evaluate(res, index, e):
    for key in FIGURES:
        assert res[key][index] == getattr(e, key), (key, index)
    assert res["status"][index] == e.status
    assert res["converged"][index] == e.converged
    if e.drift_per_kelvin() is None:
        assert np.isnan(res["drift_per_kelvin"][index]) and not e.fr2 > 0
    else:
        assert res["drift_per_kelvin"][index] == e.drift_per_kelvin()
    if e.period is None:
        assert np.isnan(res["period"][index])
    else:
        assert res["period"][index] == e.period


def test_a_sweep_is_a_loop_of_evaluate_failed_solves_included(example):
    # Across this range of the second clamp the spring reaches it only in
    # the middle: converged and failed points side by side.
    xo = np.linspace(7.0, 9.5, 11)
    res = quelvint.sweep(example, xo=xo)
    assert set(res["status"]) == {"converged", "solve_failed"}
    assert res["xo"].tolist() == xo.tolist()
    for i, v in enumerate(xo):
        assert_point_is_evaluate(res, i, quelvint.evaluate(example.replace(xo=v)))


def test_a_grid_is_every_combination_with_the_last_axis_fastest(example):
    xu = [-1.9, -1.85, -1.8]
    th = np.array([0.04, 0.05])
    arm = (5.0, 6.0, 7.0, 8.0)
    res = quelvint.sweep(example, xu=xu, th=th, mass_arm=arm)
    assert res["fr2"].shape == res["status"].shape == (3, 2, 4)
    for (i, j, k), _ in np.ndenumerate(res["fr2"]):
        assert (res["xu"][i, j, k], res["th"][i, j, k], res["mass_arm"][i, j, k]) == (xu[i], th[j], arm[k])
        assert_point_is_evaluate(res, (i, j, k),
                                 quelvint.evaluate(example.replace(xu=xu[i], th=th[j], mass_arm=arm[k])))


def test_many_threads_give_what_one_gives(example):
    # Enough points that seven threads work through several chunks.
    xu = np.linspace(-1.95, -1.75, 40)
    wu = np.linspace(29.0, 31.0, 100)
    one = quelvint.sweep(example, xu=xu, wu=wu, jobs=1)
    many = quelvint.sweep(example, xu=xu, wu=wu, jobs=7)
    every = quelvint.sweep(example, xu=xu, wu=wu)
    assert one.keys() == many.keys() == every.keys()
    for key in one:
        assert np.array_equal(one[key], many[key], equal_nan=one[key].dtype.kind == "f"), key
        assert np.array_equal(one[key], every[key], equal_nan=one[key].dtype.kind == "f"), key
    assert one["converged"].any()


def test_no_axis_is_the_base_alone_and_an_empty_axis_an_empty_grid(example):
    res = quelvint.sweep(example)
    assert res["fr2"].shape == ()
    assert res["fr2"] == quelvint.evaluate(example).fr2
    empty = quelvint.sweep(example, xu=[], th=[0.05, 0.06])
    assert empty["fr2"].shape == empty["status"].shape == (0, 2)


def test_progress_is_reported_up_to_the_whole_grid(example):
    seen = []
    quelvint.sweep(example, xu=np.linspace(-1.9, -1.8, 600), jobs=1,
                   progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (600, 600)
    assert len(seen) >= 2 and [d for d, _ in seen] == sorted(d for d, _ in seen)
    # An exception in the callback stops the sweep and reaches the caller.

    def stop(done, total):
        raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        quelvint.sweep(example, xu=np.linspace(-1.9, -1.8, 600), jobs=1, progress=stop)


def test_ctrl_c_stops_a_long_sweep_between_chunks(example):
    # SIGINT arrives while the library works with the interpreter released;
    # the sweep notices it at the next chunk and raises KeyboardInterrupt.
    seen = []
    timer = threading.Timer(0.1, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quelvint.sweep(example, xu=np.linspace(-1.9, -1.8, 256 * 40), jobs=1,
                           progress=lambda done, total: seen.append(done))
    finally:
        timer.cancel()
    assert not seen or seen[-1] < 256 * 40


def test_a_sweep_releases_the_interpreter(example):
    # One chunk of several hundred points on one thread is one long stretch
    # inside the library; this thread keeps running meanwhile.
    ticks = []
    worker = threading.Thread(target=lambda: quelvint.sweep(example, xu=np.linspace(-1.9, -1.8, 250), jobs=1))
    begin = time.perf_counter()
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    took = time.perf_counter() - begin
    gaps = np.diff([begin] + ticks)
    assert took > 0.02 and gaps.max() < took / 2, (took, gaps.max())


@pytest.mark.parametrize("axes, error, message", [
    (dict(tk=[0.05]), TypeError, "sweep\\(\\) got an unexpected keyword argument 'tk'"),
    (dict(xu=[[-1.9, -1.8]]), ValueError, "sweep axis xu must be a 1-D sequence"),
    (dict(xu=-1.8), ValueError, "sweep axis xu must be a 1-D sequence"),
    (dict(xu=["-1.9", "-1.8"]), TypeError, "sweep axis xu must hold real numbers"),
    (dict(xu=[-1.9, math.nan]), ValueError, "^xu\\[1\\] must be a finite number"),
    (dict(th=[0.05, 0.04, -0.05]), ValueError, "^th\\[2\\] must be above zero"),
    (dict(xu=[[-1.9, -1.8], [-1.7]]), ValueError, "sweep axis xu must be a 1-D sequence"),
    (dict(xu=(v for v in [-1.9, -1.8])), TypeError, "sweep axis xu must be a sequence of values .* not generator"),
    (dict(xu=None), TypeError, "sweep axis xu must be a sequence of values .* not NoneType"),
    (dict(xu="-1.9"), TypeError, "sweep axis xu must be a sequence of numbers, not str"),
    (dict(xu=[True, False]), TypeError, "sweep axis xu must hold real numbers, not bool"),
    (dict(th=np.array([0.05 + 0j])), TypeError, "sweep axis th must hold real numbers, not complex128"),
    # A list numpy keeps as objects: each value is read as Suspension() reads it.
    (dict(th=[0.05, None]), TypeError, "^th\\[1\\] must be a number, not NoneType"),
    (dict(xu=[-1.9, 10**400]), ValueError, "^xu\\[1\\] must be a finite number, got int beyond the range"),
    (dict(xu=[-1.9], jobs=-1), ValueError, "^jobs = -1: the count of threads must be at least 0 and at most 4096"),
    (dict(xu=[-1.9], jobs=10**6), ValueError, "^jobs = 1000000: the count of threads must be at least 0 and at most"),
    (dict(xu=[-1.9], jobs=1.5), TypeError, "jobs must be a whole number of threads .* not float"),
    (dict(xu=[-1.9], jobs=True), TypeError, "jobs must be a whole number of threads .* not bool"),
    (dict(xu=[-1.9], progress=3), TypeError, "progress must be a callable"),
])
def test_bad_axes_are_errors_naming_the_field_and_value(example, axes, error, message):
    with pytest.raises(error, match=message):
        quelvint.sweep(example, **axes)


def test_numbers_of_mixed_kinds_on_one_axis_are_taken_at_their_values(example):
    values = [-2, np.float32(-1.875), fractions.Fraction(-15, 8), np.int64(-1), -1.8]
    res = quelvint.sweep(example, xu=values, jobs=np.int8(2))
    assert res["xu"].tolist() == [float(v) for v in values]
    assert res["fr2"][4] == quelvint.evaluate(example).fr2


@pytest.mark.parametrize("axes, points", [
    (dict(xu=np.zeros(100000), yu=np.zeros(100000)), "10000000000 points \\(100000 x 100000\\)"),
    # More points than a size_t counts.
    ({name: np.zeros(10000) for name in ["xu", "yu", "wu", "xo", "yo", "wo"]},
     "1e\\+24 points \\(10000 x 10000 x 10000 x 10000 x 10000 x 10000\\)"),
])
def test_a_grid_whose_results_exceed_the_memory_is_refused_before_it_starts(example, axes, points):
    seen = []
    with pytest.raises(ValueError, match=f"^sweep\\(\\) of {points} would need .* GB for its results, more than "
                                         "half of this machine's memory .*: sweep at most [0-9]+ points in one call"):
        quelvint.sweep(example, progress=lambda done, total: seen.append(done), **axes)
    assert seen == []
    # Without points it needs nothing, however long the other axes.
    assert quelvint.sweep(example, xu=[], yu=np.zeros(100000), wu=np.zeros(100000))["fr2"].shape == (0, 100000, 100000)
