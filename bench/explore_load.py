#!/usr/bin/env python3
"""Load test of quelvint-explore on loopback: how long an ordinary evaluation
takes while slow, idle and heavy clients use the server, and how soon the
server stops on SIGINT while a client is still sending.

    bench/explore_load.py build/release/explore/quelvint-explore

Standard library only; every scenario is bounded in clients and seconds
(the whole run takes under two minutes, even against a server that starves).
"""

import json
import re
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time

SUSPENSION = {"xu": -1.8, "yu": -0.6, "wu": 30, "xo": 7.625, "yo": -0.71, "wo": -30, "fl": 10, "ax": 45,
              "fk": 64, "wi": 2.5, "th": 0.05, "em": 2.1e6, "xki": -0.01, "yki": 0, "di": 11.84}
TIMEOUT = 20.0  # seconds an evaluation may take before it counts as lost


def request(path, body):
    data = json.dumps(body).encode()
    return (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(data)}\r\nConnection: close\r\n\r\n").encode() + data


EVALUATE = request("/api/evaluate", {"suspension": SUSPENSION, "svg": False})
SWEEP = request("/api/sweep", {"suspension": SUSPENSION, "field": "xu", "from": -1.9, "to": -1.7, "points": 2001})
SMALL_SWEEP = request("/api/sweep", {"suspension": SUSPENSION, "field": "xu", "from": -1.9, "to": -1.7, "points": 5})
# The long workshop requests: the physical model with a crossed flexure, a
# boom and the spring's own weight, each asking for seconds of work.
INSTRUMENT = {"flexure_material": "beryllium_copper", "flexure_width": 1.0, "flexure_length": 0.5,
              "flexure_thickness": 0.005, "flexure_strips": 2, "mass_shape": "cylinder", "mass_diameter": 5.0,
              "boom_mass": 200.0, "boom_cg_x": 3.0, "boom_cg_y": -0.2, "boom_inertia": 4.0, "spring_density": 7.85}
PHYSICAL = {"suspension": SUSPENSION, "model": "physical", "instrument": INSTRUMENT}
LONG = {
    "tune": request("/api/tune", {**PHYSICAL, "measured_period": 0.6, "knob": "yu", "centred": False,
                                  "every_knob": True}),
    "astatic": request("/api/astatic", {**PHYSICAL, "suspension": {**SUSPENSION, "fl": 100.0}, "budget": 200}),
    "optimize": request("/api/optimize", {**PHYSICAL, "mass_kp": 3.0, "period_s": 15.0,
                                          "bounds": {"wu": [27, 33], "wo": [-33, -27], "fl": [9, 11]},
                                          "max_candidates": 400, "max_seconds": 5}),
    "readouts": request("/api/readouts", PHYSICAL),
    "sheet": request("/api/sheet", PHYSICAL),
}


def exchange(port, data, timeout=TIMEOUT):
    """(status, seconds) of one request on a connection of its own; status 0 if none came."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.sendall(data)
            got = b""
            while b"\r\n" not in got:
                chunk = s.recv(65536)
                if not chunk:
                    break
                got += chunk
            while s.recv(65536):  # the whole reply, to its close
                pass
        match = re.match(rb"HTTP/1\.1 (\d+)", got)
        return (int(match.group(1)) if match else 0), time.monotonic() - start
    except OSError:
        return 0, time.monotonic() - start


def evaluations(port, n=5):
    results = [exchange(port, EVALUATE) for _ in range(n)]
    ok = [t for status, t in results if status == 200]
    worst = max(t for _, t in results)
    return f"{len(ok)}/{n} answered, median {1000 * statistics.median(t for _, t in results):.1f} ms, " \
           f"slowest {1000 * worst:.1f} ms"


class Explorer:
    def __init__(self, exe):
        self.proc = subprocess.Popen([exe, "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        self.port = int(re.search(r":(\d+)/", line).group(1))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def trickle(port, stop, interval):
    """A request one byte every `interval` seconds, until `stop`."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            for byte in EVALUATE:
                if stop.wait(interval):
                    return
                s.send(bytes([byte]))
    except OSError:
        pass


def scenario_trickling(exe, clients=40, interval=2.0):
    server = Explorer(exe)
    stop = threading.Event()
    threads = [threading.Thread(target=trickle, args=(server.port, stop, interval)) for _ in range(clients)]
    for t in threads:
        t.start()
    time.sleep(1.0)
    figures = evaluations(server.port)
    stop.set()
    for t in threads:
        t.join()
    server.stop()
    return f"{clients} clients sending a byte every {interval:g} s: evaluation {figures}"


def scenario_idle(exe, clients=300):
    server = Explorer(exe)
    idle = []
    for _ in range(clients):
        try:
            idle.append(socket.create_connection(("127.0.0.1", server.port), timeout=5))
        except OSError:
            break
    time.sleep(0.5)
    figures = evaluations(server.port)
    for s in idle:
        s.close()
    server.stop()
    return f"{len(idle)} idle connections: evaluation {figures}"


def scenario_sweeps(exe, clients=200):
    server = Explorer(exe)
    results = [None] * clients

    def one(i):
        results[i] = exchange(server.port, SWEEP, timeout=60)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(clients)]
    start = time.monotonic()
    for t in threads:
        t.start()
    time.sleep(0.3)
    figures = evaluations(server.port, 3)
    for t in threads:
        t.join()
    total = time.monotonic() - start
    server.stop()
    counts = {}
    for status, _ in results:
        counts[status] = counts.get(status, 0) + 1
    slowest = max(t for _, t in results)
    answered = ", ".join(f"{n} x {status or 'no reply'}" for status, n in sorted(counts.items()))
    return (f"{clients} concurrent sweeps of 2001 points: {answered}; slowest reply {slowest:.1f} s, all done in "
            f"{total:.1f} s; evaluation meanwhile {figures}")


def scenario_workshop(exe, each=2):
    """`each` of every long workshop request at once, a small sweep behind them."""
    server = Explorer(exe)
    jobs = [(name, data) for name, data in LONG.items() for _ in range(each)]
    results = [None] * len(jobs)

    def one(i):
        results[i] = exchange(server.port, jobs[i][1], timeout=60)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(jobs))]
    start = time.monotonic()
    for t in threads:
        t.start()
    time.sleep(0.3)
    sweep_status, sweep_time = exchange(server.port, SMALL_SWEEP, timeout=60)
    figures = evaluations(server.port, 3)
    for t in threads:
        t.join()
    total = time.monotonic() - start
    server.stop()
    by_name = {}
    for (name, _), (status, took) in zip(jobs, results):
        by_name.setdefault(name, []).append(f"{status or 'no reply'} in {took:.1f} s")
    listed = "; ".join(f"{name} {', '.join(r)}" for name, r in by_name.items())
    return (f"{len(jobs)} long workshop requests at once: {listed}; all done in {total:.1f} s; a 5-point sweep "
            f"behind them {sweep_status or 'no reply'} in {sweep_time:.1f} s; evaluation meanwhile {figures}")


def scenario_abandoned(exe, clients=3):
    """Optimisations whose clients close at once: how soon a sweep behind them is answered."""
    server = Explorer(exe)
    for _ in range(clients):
        with socket.create_connection(("127.0.0.1", server.port), timeout=5) as s:
            s.sendall(LONG["optimize"])
    time.sleep(0.2)
    status, took = exchange(server.port, SMALL_SWEEP, timeout=60)
    server.stop()
    return (f"{clients} optimisations abandoned by their clients: a 5-point sweep behind them "
            f"{status or 'no reply'} in {took:.2f} s")


def scenario_stop(exe):
    server = Explorer(exe)
    stop = threading.Event()
    sender = threading.Thread(target=trickle, args=(server.port, stop, 0.2))
    sender.start()
    time.sleep(0.5)
    start = time.monotonic()
    server.proc.send_signal(signal.SIGINT)
    try:
        server.proc.wait(timeout=15)
        took = f"{time.monotonic() - start:.2f} s"
    except subprocess.TimeoutExpired:
        took = "still running after 15 s"
    stop.set()
    sender.join()
    server.stop()
    return f"SIGINT beside a client sending a byte every 0.2 s: the process ended after {took}"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: explore_load.py PATH/TO/quelvint-explore")
    exe = sys.argv[1]
    server = Explorer(exe)
    print(f"quiet server: evaluation {evaluations(server.port, 20)}", flush=True)
    server.stop()
    for scenario in (scenario_trickling, scenario_idle, scenario_sweeps, scenario_workshop, scenario_abandoned,
                     scenario_stop):
        print(scenario(exe), flush=True)


if __name__ == "__main__":
    main()
