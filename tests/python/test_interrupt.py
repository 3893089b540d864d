"""Ctrl-C during the module's long calls: each stops within a second with
KeyboardInterrupt, checked on a process of its own that is sent SIGINT
while the call is under way."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

# The 20 s, 1 kp design of the example spring hung vertically on the
# physical model with a crossed flexure, the spring's weight and a boom.
SETUP = textwrap.dedent("""
    import sys, quelvint
    EXAMPLE = dict(xu=-1.8, yu=-0.6, wu=30.0, xo=7.625, yo=-0.71, wo=-30.0, fl=10.0, ax=0.0, fk=64.0,
                   wi=2.5, th=0.05, em=2.1e6, xki=-0.01, yki=0.0, di=11.84)
    flexure = quelvint.CrossedFlexure(modulus=2.1e6, width=1.0, length=0.5, thickness=0.005)
    ins = quelvint.Instrument(flexure=flexure, spring_density=7.85, boom_mass=200.0)
    d = quelvint.design(quelvint.Suspension(**EXAMPLE), 1.0, 20.0, min_strain_margin=1.0, unknown="section",
                        instrument=ins)
    built = d.suspension
    # A 1 m spring of 2 mm with its own weight, the rod's effects on: a
    # tuning uncentred of some seconds.
    rod = quelvint.Instrument(flexure=flexure, spring_density=7.85, boom_mass=200.0, rod_axial=True,
                              rod_shear=True, rod_curved=True)
    metre = quelvint.Suspension(xu=-18.0, yu=-6.0, wu=30.0, xo=76.25, yo=-7.1, wo=-30.0, fl=100.0, ax=0.0,
                                fk=64.0, wi=2.5, th=0.2, em=2.1e6, xki=-0.01, yki=0.0, di=11.84, mass_arm=50.0)
""")

# Each a call of some seconds or more.
CALLS = {
    # Without a progress callback: nothing of Python's runs between its candidates.
    "optimize": "quelvint.optimize(built, mass_kp=1.0, period_s=20.0, unknown='section', max_candidates=4000, "
                "max_seconds=100, instrument=ins, bounds=dict(wo=(-40, -20), wu=(20, 40), fl=(9, 12), "
                "fk=(40, 90), xo=(7, 8.5), yo=(-1.5, 0)))",
    "yield_study": "quelvint.yield_study(built, tolerances={'xu': 1e-3, 'fl': 2e-3}, builds=1000000, "
                   "instrument=ins)",
    "period_vs_amplitude": "quelvint.period_vs_amplitude(built, [0.001 * i for i in range(1, 20000)], "
                           "instrument=ins)",
    # Some 2 s and 7 s: the signal comes sooner (SOONER) than for the others.
    "tune": "quelvint.tune(metre, measured_period=5.0, knob='xu', centred=False, instrument=rod)",
    "as_built_errors": "quelvint.as_built_errors(metre, measured_period=5.0, centred=False, instrument=rod)",
    "calibrate": "quelvint.calibrate(built, readings=[(1e-4 * i, 20.0 + 1e-3 * i) for i in range(2000)], "
                 "unknowns=['offset', 'xu', 'yu', 'fl'], instrument=ins)",
}
# How long after its start each call is sent the signal, s (the others: 1 s).
SOONER = {"tune": 0.4}

# From the signal to the exception, s.
WITHIN = 1.0


@pytest.mark.parametrize("call", sorted(CALLS))
def test_ctrl_c_stops_a_long_call_within_a_second(call):
    script = SETUP + textwrap.dedent(f"""
        print("started", flush=True)
        try:
            {CALLS[call]}
        except KeyboardInterrupt:
            print("KeyboardInterrupt", flush=True)
            sys.exit(0)
        print("finished", flush=True)
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=os.environ.copy())
    try:
        assert child.stdout.readline() == "started\n", child.stderr.read()
        time.sleep(SOONER.get(call, 1.0))  # well into the call
        assert child.poll() is None, "the call ended before the signal: " + child.stdout.read()
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=30)
        took = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert out == "KeyboardInterrupt\n", (out, err)
    assert took < WITHIN, f"{call} stopped {took:.2f} s after Ctrl-C"
