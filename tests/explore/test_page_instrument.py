"""The page's instrument on the physical model: its form is the server's
table, a search waits for a wrong part of it, and the screenshot, saved once
the page has been used."""

import os
import tempfile
import time

from chromium import By, Select, WebDriverWait, needs_chromium
from page_actions import choose_model, fields_of, replace_text, settle

pytestmark = needs_chromium


def test_the_instrument_form_is_the_served_table(page):
    choose_model(page, "physical")
    Select(page.find_element(By.ID, "hinge")).select_by_value("flexure")  # the picture shows its strips
    time.sleep(0.3)
    settle(page)
    table = page.execute_async_script(
        "const done = arguments[0];"
        "fetch('/api/instrument', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'})"
        ".then(async r => done(await r.json()));")
    # One row for each member the server reads, named as the requests name it.
    for f in table["fields"]:
        entry = page.find_element(By.ID, "in_" + f["name"])
        row = entry.find_element(By.XPATH, "./ancestor::tr")
        assert row.find_element(By.CSS_SELECTOR, "td.name").get_attribute("textContent") == f["name"]
        assert (len(row.find_elements(By.CSS_SELECTOR, "span.unit")) == 1) == (f["unit"] not in ("", "1")), f
    # The strips' material fills in their modulus and Poisson ratio.
    bronze = next(m for m in table["materials"] if m["name"] == "phosphor_bronze")
    modulus = page.find_element(By.ID, "in_flexure_modulus")
    Select(page.find_element(By.ID, "in_flexure_material")).select_by_value("phosphor_bronze")
    assert float(modulus.get_attribute("value")) == bronze["modulus"]
    assert float(page.find_element(By.ID, "in_flexure_poisson").get_attribute("value")) == bronze["poisson"]
    # A Poisson ratio at the end of its range is marked with the served range.
    poisson = page.find_element(By.ID, "in_poisson")
    kept = poisson.get_attribute("value")
    replace_text(poisson, "0.5")
    WebDriverWait(page, 10).until(lambda d: "invalid" in poisson.get_attribute("class"))
    assert page.find_element(By.ID, "in_poisson_msg").text == "must be 0 or more, below 0.5"
    replace_text(poisson, kept)
    Select(page.find_element(By.ID, "in_flexure_material")).select_by_value("beryllium_copper")
    WebDriverWait(page, 10).until(lambda d: "invalid" not in poisson.get_attribute("class"))
    time.sleep(0.3)
    settle(page)


def test_a_search_waits_for_a_wrong_part_of_the_instrument(page):
    # On the physical model, the search asks for the instrument too: with one
    # of its members not right, it is not run on another model instead.
    assert page.find_element(By.ID, "model").get_attribute("value") == "physical"
    before = fields_of(page)
    poisson = page.find_element(By.ID, "in_poisson")
    kept = poisson.get_attribute("value")
    replace_text(poisson, "x")
    WebDriverWait(page, 10).until(lambda d: "invalid" in poisson.get_attribute("class"))
    for button, refusal in (("find_period", "search_result"), ("run_sweep", "sweep_note")):
        page.find_element(By.ID, button).click()
        time.sleep(0.5)  # a request sent would be back by now
        assert page.find_element(By.ID, refusal).text == "mend the marked fields first", button
    assert fields_of(page) == before
    replace_text(poisson, kept)
    WebDriverWait(page, 10).until(lambda d: "invalid" not in poisson.get_attribute("class"))
    time.sleep(0.3)
    settle(page)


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
