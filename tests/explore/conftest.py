"""Shared pieces of the explorer's Python tests: the running server, the
library's own figures (from explore_evaluate), the page in headless
Chromium (a browser and the page open in it, one of each for a test module;
page_actions.py holds what the tests do in it), and the exit code 77 that
tells ctest a run skipped everything."""

import json
import os
import re
import signal
import subprocess
import urllib.error
import urllib.request

import pytest

from chromium import By, chromium, pytest_runtest_logreport, pytest_sessionfinish  # noqa: F401 (the hooks)
from page_actions import choose_model, fields_of, nothing_went_wrong, settle

EXPLORE = os.environ.get("QUELVINT_EXPLORE", "")
EVALUATE = os.environ.get("QUELVINT_EVALUATE", "")


class Explorer:
    """One quelvint-explore process on a free loopback port."""

    def __init__(self, *args):
        if not os.access(EXPLORE, os.X_OK):
            raise RuntimeError(f"QUELVINT_EXPLORE={EXPLORE!r} is not an executable")
        self.proc = subprocess.Popen([EXPLORE, "--port", "0", *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.first_line = self.proc.stdout.readline()
        match = re.search(r"http://[^ ]+/", self.first_line)
        if not match:
            self.proc.kill()
            raise RuntimeError(f"no address in {self.first_line!r}: {self.proc.stderr.read()}")
        self.url = match.group(0)

    def post(self, path, body):
        """(status, reply) of one API request."""
        request = urllib.request.Request(self.url + path.lstrip("/"), data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                return reply.status, json.loads(reply.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())

    def stop(self):
        """SIGTERM, as a desktop's session end would send; returns (code, stdout, stderr)."""
        self.proc.send_signal(signal.SIGTERM)
        out, err = self.proc.communicate(timeout=20)
        return self.proc.returncode, out, err


@pytest.fixture(scope="module")
def explorer():
    server = Explorer()
    yield server
    if server.proc.poll() is None:
        server.stop()


def library_evaluation(values, physical=False):
    """The library's evaluation of {field: text} (texts as the page holds them);
    with physical, the physical model's without an instrument."""
    args = (["--physical"] if physical else []) + [f"{name}={text}" for name, text in values.items()]
    out = subprocess.run([EVALUATE, *args], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


@pytest.fixture(scope="module")
def browser():
    with chromium("--window-size=1720,1330", "--force-device-scale-factor=1", downloads=True, log=True) as driver:
        yield driver


@pytest.fixture(scope="module")
def page(browser, explorer):
    """The page, open; nothing may have gone wrong in it when its module's
    tests are done."""
    browser.get(explorer.url)
    settle(browser)
    # The page opens on the physical model, its figures those of the library's
    # physical evaluation; the tests of the legacy figures then switch to it.
    assert browser.find_element(By.ID, "model").get_attribute("value") == "physical"
    expected = library_evaluation(fields_of(browser), physical=True)
    assert float(browser.find_element(By.ID, "period").get_attribute("data-value")) == expected["period"]
    choose_model(browser, "legacy")
    yield browser
    assert nothing_went_wrong(browser) == []
