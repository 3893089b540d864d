"""The explorer's page in a real browser (headless Chromium through
Selenium): typing re-evaluates with the library's numbers, the period search
fills in a suspension of the target period, a field that is not a number is
marked and changes nothing else.  The last test saves the screenshot."""

import os
import shutil
import tempfile
import time
from decimal import ROUND_HALF_UP, Decimal

import pytest

from conftest import FIELDS, library_evaluation

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHROMEDRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait

    SELENIUM = True
except ImportError:
    SELENIUM = False

missing = [name for name, there in (("chromium", CHROMIUM), ("chromedriver", CHROMEDRIVER),
                                    ("python3-selenium", SELENIUM)) if not there]
pytestmark = pytest.mark.skipif(bool(missing), reason="not installed: " + ", ".join(missing)
                                + " (Debian packages chromium, chromium-driver, python3-selenium)")

# The period search stops when an evaluation at the clamp has fr2 within a
# relative period_tolerance = 1e-3 of 1/T^2 (the period within 0.05 %).
PERIOD_TOLERANCE = 1e-3


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    profile = tempfile.mkdtemp(prefix="quelvint-explore-chromium-")
    for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                "--window-size=1720,1330", "--force-device-scale-factor=1"):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The page's exports are downloads: into the throwaway profile, not a home folder.
    options.add_experimental_option("prefs", {"download.default_directory": profile,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


@pytest.fixture(scope="module")
def page(browser, explorer):
    browser.get(explorer.url)
    settle(browser)
    return browser


def settle(driver, timeout=30):
    """Waits until the page has asked for everything it wanted and shows it."""
    WebDriverWait(driver, timeout).until(
        lambda d: d.find_element(By.ID, "busy").get_attribute("hidden") is not None
        and d.find_element(By.ID, "period").text not in ("", "–")
        and "stale" not in d.find_element(By.ID, "period").get_attribute("class"))


def fields_of(driver):
    return {name: driver.find_element(By.ID, name).get_attribute("value") for name in FIELDS}


def four_digits(value):
    """The period as the page shows it: four significant digits, halves up."""
    d = Decimal(value)
    exponent = d.adjusted() - 3
    text = str(d.quantize(Decimal(1).scaleb(exponent), rounding=ROUND_HALF_UP))
    return text


def replace_text(element, text):
    element.send_keys(Keys.CONTROL, "a")
    element.send_keys(text)


def test_typing_xu_shows_the_librarys_period(page):
    before = page.find_element(By.ID, "period").text
    replace_text(page.find_element(By.ID, "xu"), "-1.9")
    WebDriverWait(page, 20).until(lambda d: d.find_element(By.ID, "period").text != before)
    settle(page)
    expected = library_evaluation(fields_of(page))
    assert fields_of(page)["xu"] == "-1.9"
    assert expected["period"] is not None
    shown = page.find_element(By.ID, "period")
    assert shown.text == four_digits(expected["period"])
    # The page keeps the full value it was sent: the same double.
    assert float(shown.get_attribute("data-value")) == expected["period"]
    assert page.find_element(By.ID, "status").text.startswith("converged")


def test_arrow_key_steps_the_last_digit(page):
    xu = page.find_element(By.ID, "xu")
    replace_text(xu, "-1.90")
    xu.send_keys(Keys.ARROW_UP)
    assert xu.get_attribute("value") == "-1.89"
    xu.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN)
    assert xu.get_attribute("value") == "-1.91"
    replace_text(xu, "-1.9")
    time.sleep(0.3)
    settle(page)


def test_period_search_fills_in_a_15_s_suspension(page, explorer):
    status, reply = explorer.post("/api/period", {"suspension": library_fields(page), "period": 15.0})
    if status == 501:
        pytest.skip(reply["error"])
    replace_text(page.find_element(By.ID, "target_period"), "15")
    page.find_element(By.ID, "find_period").click()
    WebDriverWait(page, 60).until(lambda d: d.find_element(By.ID, "search_result").text.startswith("search for"))
    time.sleep(0.3)
    settle(page)
    values = fields_of(page)
    found = library_evaluation(values)
    assert found["converged"]
    assert abs(found["fr2"] * 15.0 ** 2 - 1.0) <= PERIOD_TOLERANCE, values
    assert abs(found["period"] - 15.0) <= 15.0 * PERIOD_TOLERANCE / 2
    assert page.find_element(By.ID, "period").text == four_digits(found["period"])
    # The fields hold the search's end at full precision, not rounded text.
    assert float(values["xu"]) == reply["end"]["xu"]
    assert float(values["yu"]) == reply["end"]["yu"]


def test_a_field_that_is_not_a_number_is_marked_and_changes_nothing(page):
    period_before = page.find_element(By.ID, "period").text
    wu = page.find_element(By.ID, "wu")
    old = wu.get_attribute("value")
    replace_text(wu, "3O.0")
    message = page.find_element(By.ID, "wu_msg")
    WebDriverWait(page, 5).until(lambda d: message.text != "")
    assert message.text == '"3O.0" is not a number'
    assert "invalid" in wu.get_attribute("class")
    time.sleep(0.8)  # well past the debounce: had anything been sent, it would be back
    assert page.find_element(By.ID, "period").text == period_before
    assert page.find_element(By.ID, "busy").get_attribute("hidden") is not None
    # Mended, it is evaluated again and the mark goes.
    replace_text(wu, old)
    time.sleep(0.3)
    settle(page)
    assert message.text == ""
    assert page.find_element(By.ID, "period").text == period_before


def test_nothing_went_wrong_in_the_page(page):
    # Failed loads are the API's refusals (a function this build lacks);
    # anything else severe (a script error, a blocked load) is a fault.
    severe = [entry["message"] for entry in page.get_log("browser")
              if entry["level"] == "SEVERE" and "Failed to load resource" not in entry["message"]]
    assert severe == []


def test_export_warns_of_values_five_columns_cannot_hold(page, explorer):
    status, reply = explorer.post("/api/leaf/write", {"suspension": library_fields(page)})
    if status == 501:
        pytest.skip(reply["error"])
    page.find_element(By.ID, "export_line").click()
    out = page.find_element(By.ID, "export_out")
    WebDriverWait(page, 20).until(lambda d: out.text != "")
    lines = out.text.split("\n")
    assert lines[0] == reply["line"]
    warned = {line.split()[1] for line in lines[1:] if line.startswith("warning:")}
    assert warned == {r["field"] for r in reply["roundings"]}


def test_screenshot(page):
    # A sweep of xu about the suspension shown, for the picture.
    xu = float(page.find_element(By.ID, "xu").get_attribute("value"))
    replace_text(page.find_element(By.ID, "sweep_from"), f"{xu - 0.08:.3f}")
    replace_text(page.find_element(By.ID, "sweep_to"), f"{xu + 0.02:.3f}")
    page.find_element(By.ID, "run_sweep").click()
    WebDriverWait(page, 30).until(lambda d: "suspensions" in d.find_element(By.ID, "sweep_note").text)
    time.sleep(0.5)
    settle(page)
    # The window as tall as the page, so that the picture holds all of it.
    height = page.execute_script("return document.documentElement.scrollHeight")
    chrome = page.execute_script("return window.outerHeight - window.innerHeight")
    page.set_window_size(1720, height + chrome)
    time.sleep(0.3)
    path = os.environ.get("QUELVINT_SCREENSHOT") or os.path.join(tempfile.gettempdir(), "explore.png")
    assert page.save_screenshot(path)
    assert os.path.getsize(path) > 10000


def library_fields(driver):
    return {name: float(text) for name, text in fields_of(driver).items()}
