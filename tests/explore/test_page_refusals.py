"""The page's refusals and units: a refusal, the page's or the library's,
goes with the mending; the tolerances and the drift have their units."""

import time

import pytest

from chromium import By, WebDriverWait, needs_chromium
from page_actions import library_fields, replace_text, settle

pytestmark = needs_chromium


# The page refuses what is no value of its kind (a length of 0, a period of
# 0) itself; a value out of a request's range it sends, and says the
# library's refusal at the input (its ranges are the library's alone).  No
# button: the input asks as it is typed.
@pytest.mark.parametrize("input_id, wrong, button, refusal, by_the_library", [
    ("th", "0", "find_period", "search_result", False),
    ("target_period", "0", "find_period", "search_result", False),
    ("sweep_points", "0", "run_sweep", "sweep_note", True),
    ("budget", "100000000", "find_period", "search_result", True),
    ("travel_angle", "2", None, "travel_note", True),
    ("opt_clearance", "-1", "optimize", "optimize_result", True),
])
def test_a_refusal_goes_when_its_value_is_mended(page, input_id, wrong, button, refusal, by_the_library):
    entry = page.find_element(By.ID, input_id)
    right = entry.get_attribute("value")
    replace_text(entry, wrong)
    if button:
        page.find_element(By.ID, button).click()
    message = page.find_element(By.ID, input_id + "_msg")
    said = page.find_element(By.ID, refusal)
    WebDriverWait(page, 20).until(lambda d: message.text != "" and "bad" in said.get_attribute("class"))
    if by_the_library:
        assert said.text.endswith(message.text) and "must" in message.text, (said.text, message.text)
    else:
        assert said.text == "mend the marked fields first"
    replace_text(entry, right)  # no press of the button: the mark and the refusal go with the mending
    assert message.text == "" and entry.get_attribute("aria-invalid") is None
    if button:
        assert said.text == ""
    else:  # asked again as it is typed: the travel at the mended angle
        WebDriverWait(page, 20).until(lambda d: said.text.startswith("a period at each")
                                      and "bad" not in said.get_attribute("class"))
    time.sleep(0.3)
    settle(page)


def test_the_tolerances_have_units(page):
    # Read in one go: the table is drawn again after every evaluation.
    read = "return [...document.querySelectorAll('#tolerances tr')].map((r) => [...r.cells].map((c) => c.textContent))"
    rows = WebDriverWait(page, 20).until(lambda d: {r[0]: r for r in d.execute_script(read)[1:]} or None)
    assert rows["xu"][1].endswith(" cm") and rows["xu"][2].endswith(" s/cm") and rows["xu"][3].endswith(" cm")
    assert rows["wu"][1].endswith(" °") and rows["wu"][3].startswith("±")
    assert rows["em"][1].endswith(" kp/cm²")


def test_the_drift_is_shown_in_one_unit(page, explorer):
    # The evaluation's drift (the library's, in cm/K) and the workshop's
    # readout of the same drift, from the modulus alone: both in mm/K, the
    # same figure.
    alpha = float(page.find_element(By.ID, "alpha").get_attribute("value"))
    body = {"suspension": library_fields(page), "alpha": alpha}
    status, reply = explorer.post("/api/evaluate", body)
    assert status == 200, reply
    drift = page.find_element(By.ID, "drift").text
    assert drift.endswith(" g/K") and "µm" not in drift, drift
    shown = float(drift.split(" mm/K")[0])
    assert abs(shown - reply["evaluation"]["drift_per_kelvin"] * 10) <= 5e-4 * abs(shown), drift
    readouts = page.find_element(By.ID, "readouts")
    WebDriverWait(page, 20).until(lambda d: "drift " in readouts.text)
    workshop = float(readouts.text.split("drift ")[1].split(" mm/K")[0])
    assert abs(workshop - shown) <= 5e-3 * abs(shown), (drift, readouts.text)
