"""The page's chart axes follow the rule of the design tool's charts: the
same ranges, to the last bit, and the same tick labels, for values of every
kind.  The page's tick code (explore/page/app.js, from its "Axis ranges and
ticks" comment to the charts' plan) runs in headless Chromium; the rule's
own code runs in drawing_ticks."""
import json
import os
import re
import shutil
import subprocess
import tempfile

import pytest

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHROMEDRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    SELENIUM = True
except ImportError:
    SELENIUM = False

missing = [name for name, there in (("chromium", CHROMIUM), ("chromedriver", CHROMEDRIVER),
                                    ("python3-selenium", SELENIUM)) if not there]
pytestmark = pytest.mark.skipif(bool(missing), reason="not installed: " + ", ".join(missing))

APP = os.environ.get("QUELVINT_APP_JS", "")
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


def page_tick_code():
    with open(APP, encoding="utf-8") as f:
        app = f.read()
    match = re.search(r"// Axis ranges and ticks, by the rule.*?(?=// plan: \{)", app, re.S)
    assert match, "the tick code of app.js is not where this test looks for it"
    return match.group(0)


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    profile = tempfile.mkdtemp(prefix="quelvint-ticks-chromium-")
    for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def test_the_page_draws_the_axes_of_the_design_charts(browser):
    script = page_tick_code() + """
        return arguments[0].map(([least, count, texts]) => {
          const [lo, hi] = extent(texts.map(Number), least);
          return [String(lo), String(hi), niceTicks(lo, hi, count).map((t) => t.label)];
        });"""
    page = browser.execute_script(script, [list(c) for c in CASES])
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
