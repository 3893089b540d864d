"""The sweep's speed: points per second on one thread and on every hardware
thread, for a one-axis sweep of the example spring's first clamp.

    PYTHONPATH=build/python/python /usr/bin/python3 python/sweep_speed.py [POINTS]
"""

import os
import sys
import time

import numpy as np

import quelvint

points = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
base = quelvint.Suspension(xu=-1.8, yu=-0.6, wu=30.0, xo=7.625, yo=-0.71, wo=-30.0, fl=10.0, ax=45.0,
                           fk=64.0, wi=2.5, th=0.05, em=2.1e6, xki=-0.01, yki=0.0, di=11.84)
xu = np.linspace(-1.95, -1.80, points)
results = {}
for jobs in (1, 0):
    begin = time.perf_counter()
    results[jobs] = quelvint.sweep(base, xu=xu, jobs=jobs)
    took = time.perf_counter() - begin
    print(f"jobs={jobs or os.cpu_count()}: {points / took:9.0f} points/s ({took:.2f} s)")
same = all(np.array_equal(results[1][k], results[0][k], equal_nan=results[1][k].dtype.kind == "f")
           for k in results[1])
print("identical on one thread and on all:", same)
