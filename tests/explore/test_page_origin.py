"""A page of another origin cannot make the browser run work on the
server."""

import os
import shutil
import tempfile
import time

from chromium import WebDriverWait, needs_chromium

pytestmark = needs_chromium


EXAMPLE_SUSPENSION = {"xu": -1.8, "yu": -0.6, "wu": 30.0, "xo": 7.625, "yo": -0.71, "wo": -30.0, "fl": 10.0,
                      "ax": 45.0, "fk": 64.0, "wi": 2.5, "th": 0.05, "em": 2.1e6, "xki": -0.01, "yki": 0.0,
                      "di": 11.84}


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def test_a_page_of_another_origin_cannot_slip_a_request_past_a_refusal(browser, explorer):
    # What a page anywhere may send without a preflight: text/plain, no-cors.
    # The server refuses it for its Origin; its body holds a second request,
    # which must never be read as one (it would run a sweep of 2001 points).
    import functools
    import http.server
    import json
    import threading

    sweep = json.dumps({"suspension": EXAMPLE_SUSPENSION,
                        "field": "xu", "from": -1.9, "to": -1.7, "points": 2001})
    inner = (f"POST /api/sweep HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             f"Content-Length: {len(sweep)}\r\n\r\n{sweep}")
    target = explorer.url + "api/evaluate"
    script = (f"const body = {json.dumps(' ' * 4000 + inner)};\n"
              f"Promise.all(Array.from({{length: 20}}, () => fetch({json.dumps(target)}, "
              "{method: 'POST', mode: 'no-cors', body}).catch(() => null)))"
              ".then(() => { document.title = 'sent'; });\n")
    folder = tempfile.mkdtemp(prefix="quelvint-explore-elsewhere-")
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write("<!doctype html><title>elsewhere</title><script src='send.js'></script>")
    with open(os.path.join(folder, "send.js"), "w") as f:
        f.write(script)
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    elsewhere = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=elsewhere.serve_forever, daemon=True).start()
    try:
        before = cpu_seconds(explorer.proc.pid)
        browser.get(f"http://127.0.0.1:{elsewhere.server_address[1]}/")
        WebDriverWait(browser, 30).until(lambda d: d.title == "sent")
        time.sleep(2.0)  # time for sweeps to run, were any slipped through
        used = cpu_seconds(explorer.proc.pid) - before
    finally:
        elsewhere.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    # Twenty refusals cost milliseconds; twenty sweeps of 2001 points, seconds.
    assert used < 0.5, f"the server worked {used:.2f} s for a page of another origin"
