"""The page's chart axes follow the rule of the design tool's charts: the
same ranges, to the last bit, and the same tick labels, for values of every
kind.  The page's tick module (explore/page/ticks.js, beside app.js, the one
its charts import) runs in headless Chromium; the rule's own code runs in
drawing_ticks."""
import functools
import http.server
import os
import re
import subprocess
import threading

import pytest

from chromium import chromium, needs_chromium

pytestmark = needs_chromium

APP = os.environ.get("QUELVINT_APP_JS", "")
PAGE = os.path.dirname(APP)
TICKS = os.environ.get("QUELVINT_DRAWING_TICKS", "")
MIN_SPAN = 1e-5

# (least span, count, values), values as text: JSON carries no NaN.
CASES = [
    (MIN_SPAN, 5, ["15.00014995", "15.00015015"]),  # an em sweep's scatter about 15 s
    (MIN_SPAN, 5, ["10", "30.0011"]),
    (0, 6, ["-1.926", "-1.922"]),
    (0, 6, ["2000000", "2200000"]),
    (MIN_SPAN, 5, []),
    (MIN_SPAN, 5, ["NaN", "Infinity", "-Infinity"]),
    (0, 6, ["20", "20"]),
    (0, 6, ["0"]),
    (0, 6, ["-1e308", "1e308"]),
    (0, 6, ["1.7976931348623157e308"]),
    (MIN_SPAN, 5, ["5e-324", "1e-323"]),
    (0, 6, ["1e-310", "1e-300"]),
    (MIN_SPAN, 5, ["15000000000", "16000000000"]),
    (0, 6, ["1e-12", "3e-12"]),
    (MIN_SPAN, 5, ["0.5429", "0.5717", "1"]),
    (0, 6, ["-0.03", "0.031"]),
    (0, 6, ["1e15", "1000000000000001"]),
    (MIN_SPAN, 5, ["-5", "-5"]),
]


def page_file(name):
    with open(os.path.join(PAGE, name), encoding="utf-8") as f:
        return f.read()


@pytest.fixture(scope="module")
def browser():
    # The page's folder served as files, for the browser to import a module of it.
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=PAGE)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with chromium() as driver:
            driver.get(f"http://127.0.0.1:{server.server_address[1]}/ticks.js")
            yield driver
    finally:
        server.shutdown()


def test_the_charts_take_their_axes_from_the_tick_module():
    # The page has the rule once: the charts import it, and no other module
    # has a tick rule of its own.
    assert re.search(r'import \{[^}]*\bextent\b[^}]*\bniceTicks\b[^}]*\} from "\./ticks\.js"', page_file("chart.js"))
    others = [name for name in os.listdir(PAGE) if name.endswith(".js") and name != "ticks.js"
              and re.search(r"function (niceTicks|extent|spread)\b", page_file(name))]
    assert others == []


def test_the_page_draws_the_axes_of_the_design_charts(browser):
    # The module as the page loads it.
    page = browser.execute_async_script("""
        const [cases, done] = arguments;
        import("/ticks.js").then(({ extent, niceTicks }) => done(cases.map(([least, count, texts]) => {
          const [lo, hi] = extent(texts.map(Number), least);
          return [String(lo), String(hi), niceTicks(lo, hi, count).map((t) => t.label)];
        })), (e) => done(String(e)));""", [list(c) for c in CASES])
    assert isinstance(page, list), page
    lines = "".join(f"{least!r} {count} {' '.join(v)}\n" for least, count, v in CASES)
    lines = lines.replace("Infinity", "inf")
    ours = subprocess.run([TICKS], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
    assert len(ours) == len(CASES)
    for case, (lo, hi, labels), line in zip(CASES, page, ours):
        words = line.split()
        assert (float(lo), float(hi)) == (float(words[0]), float(words[1])), case
        assert labels == words[2:], case
        # Every axis has ticks, but one of subnormal values, whose step is lost.
        assert labels or abs(float(hi)) < 1e-300, case
