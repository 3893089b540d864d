"""Headless Chromium through Selenium, for the tests of the page (here and
in tests/drawing/): what is missing for it, the mark that skips a test
module then, and the browser itself, in a throwaway profile."""

import contextlib
import os
import shutil
import tempfile

import pytest

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHROMEDRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait

    SELENIUM = True
except ImportError:  # the tests that use them are skipped
    webdriver = Service = By = Keys = Select = WebDriverWait = None
    SELENIUM = False

__all__ = ["By", "Keys", "Select", "WebDriverWait", "chromium", "needs_chromium"]

MISSING = [name for name, there in (("chromium", CHROMIUM), ("chromedriver", CHROMEDRIVER),
                                    ("python3-selenium", SELENIUM)) if not there]
# pytestmark of a module of browser tests: skipped, saying what is missing,
# where Chromium, its driver or Selenium is not installed.
needs_chromium = pytest.mark.skipif(bool(MISSING), reason="not installed: " + ", ".join(MISSING)
                                    + " (Debian packages chromium, chromium-driver, python3-selenium)")


@contextlib.contextmanager
def chromium(*arguments, downloads=False, log=False):
    """A headless Chromium with the command-line arguments given; its
    downloads (when asked for) go into its profile, and with log its
    console's messages are kept for get_log("browser")."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    profile = tempfile.mkdtemp(prefix="quelvint-chromium-")
    for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}", *arguments):
        options.add_argument(arg)
    if log:
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    if downloads:
        # The page's exports are downloads: into the throwaway profile, not a home folder.
        options.add_experimental_option("prefs", {"download.default_directory": profile,
                                                  "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


# The hooks of a conftest of browser tests: a run that skipped everything
# (no browser on this machine) ends with code 77, so that ctest shows it as
# skipped, not as passed.
_outcomes = {"passed": 0, "failed": 0, "skipped": 0}


def pytest_runtest_logreport(report):
    if report.when == "call" or report.outcome != "passed":
        _outcomes[report.outcome] = _outcomes.get(report.outcome, 0) + 1


def pytest_sessionfinish(session, exitstatus):
    if exitstatus == 0 and _outcomes["skipped"] and not _outcomes["passed"] and not _outcomes["failed"]:
        session.exitstatus = 77
