"""The example scripts of examples/python run as a user runs them and write
their pictures."""

import os
import re
import struct
import subprocess
import sys


import quelvint
from conftest import EXAMPLES


def run_script(name, folder, *args):
    # The module these tests import, wherever it was built.
    env = {**os.environ, "PYTHONPATH": os.path.dirname(quelvint.__file__), "MPLBACKEND": "Agg",
           "MPLCONFIGDIR": str(folder / "mpl")}
    return subprocess.run([sys.executable, str(EXAMPLES / "python" / name), *args], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=240)


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", path
    return struct.unpack(">II", data[16:24])


def test_period_vs_clamp_writes_its_figure_into_the_working_folder(tmp_path):
    done = run_script("period_vs_clamp.py", tmp_path)
    assert done.returncode == 0, done.stderr
    assert png_size(tmp_path / "period_vs_clamp.png") == (800, 450)
    # The astatic position lies inside the swept range: some points are
    # unstable, and the period grows far past the 15 s of a useful design.
    stable, total, longest = re.search(r"(\d+) stable points of (\d+), longest period ([\d.]+) s",
                                       done.stdout).groups()
    assert 0 < int(stable) < int(total) and float(longest) > 15.0
    named = run_script("period_vs_clamp.py", tmp_path, str(tmp_path / "named.png"))
    assert named.returncode == 0 and png_size(tmp_path / "named.png") == (800, 450)


def test_design_15s_finds_the_design_and_draws_it(tmp_path):
    done = run_script("design_15s.py", tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("converged")
    assert "period 15.0" in done.stdout and "mass 3.000" in done.stdout
    assert png_size(tmp_path / "design_15s.png") == (900, 300)
