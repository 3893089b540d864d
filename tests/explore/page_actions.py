"""What the page's tests do in the page (tests/explore/test_page_*.py):
wait for it to settle, read and type its fields, choose its model, and ask
the server as a script of the page would."""

import time
from decimal import ROUND_HALF_UP, Decimal

from chromium import By, Keys, Select, WebDriverWait

FIELDS = ["xu", "yu", "wu", "xo", "yo", "wo", "fl", "ax", "fk", "wi", "th", "em", "xki", "yki", "di", "mass_arm"]

# The period search stops when an evaluation at the clamp has fr2 within a
# relative period_tolerance = 1e-3 of 1/T^2 (the period within 0.05 %).
PERIOD_TOLERANCE = 1e-3


def choose_model(driver, model):
    before = driver.find_element(By.ID, "period").get_attribute("data-value")
    Select(driver.find_element(By.ID, "model")).select_by_value(model)
    WebDriverWait(driver, 20).until(lambda d: d.find_element(By.ID, "period").get_attribute("data-value") != before)
    settle(driver)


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


def paste_line(driver, line):
    replace_text(driver.find_element(By.ID, "leaf_line"), line)
    driver.find_element(By.ID, "import_line").click()


def set_fields(driver, values):
    """Types every field at once, as a paste into each would."""
    driver.execute_script("for (const [k, v] of Object.entries(arguments[0])) {"
                          " const e = document.getElementById(k); e.value = v;"
                          " e.dispatchEvent(new Event('input')); }", values)
    time.sleep(0.3)
    settle(driver)


def library_fields(driver):
    return {name: float(text) for name, text in fields_of(driver).items()}


def page_post(driver, path, extra):
    """An API request about the suspension the page holds, as a script sends it."""
    body = {"suspension": library_fields(driver), **extra}
    return driver.execute_async_script(
        "const done = arguments[2];"
        "fetch(arguments[0], {method: 'POST', headers: {'Content-Type': 'application/json'},"
        " body: JSON.stringify(arguments[1])}).then(async r => done([r.status, await r.json()]));",
        path, body)


def nothing_went_wrong(driver):
    """The severe messages of the page's console since the last look, but
    the failed loads of /api/ (the API's refusals of what the tests typed):
    a script error, a blocked load, a request for a file the page does not
    have is a fault."""
    return [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"
            and not ("/api/" in entry["message"] and "Failed to load resource" in entry["message"])]
