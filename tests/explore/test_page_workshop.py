"""The page's workshop panels on the legacy model: the tuning's target
period and the as-built error of every knob, and the optimiser's rounds, its
slacks and its Stop."""

import time

from chromium import By, Keys, Select, WebDriverWait, needs_chromium
from conftest import library_evaluation
from page_actions import (PERIOD_TOLERANCE, fields_of, library_fields, nothing_went_wrong, replace_text, set_fields,
                          settle)

pytestmark = needs_chromium


def tune(driver, measured, target):
    """Tunes by the tilt from `measured` to `target` ("": the fields' own); the result's text."""
    replace_text(driver.find_element(By.ID, "measured_period"), measured)
    replace_text(driver.find_element(By.ID, "tune_target"), target)
    if target == "":
        driver.find_element(By.ID, "tune_target").send_keys(Keys.BACKSPACE)
    Select(driver.find_element(By.ID, "knob")).select_by_value("ax")
    result = driver.find_element(By.ID, "tune_result")
    driver.execute_script("arguments[0].textContent = ''", result)
    driver.find_element(By.ID, "tune").click()
    WebDriverWait(driver, 60).until(lambda d: result.text not in ("", "tuning…"))
    return result.text


def test_the_tune_panels_target_period_is_sent_and_checked(page):
    settle(page)
    shown = float(page.find_element(By.ID, "period").get_attribute("data-value"))
    target_input = page.find_element(By.ID, "tune_target")
    # Left empty, the target is the fields' own period, which the field offers.
    assert abs(float(target_input.get_attribute("placeholder")) - shown) <= 5e-6 * shown
    text = tune(page, f"{shown * 0.97:.6f}", "")
    assert "the fields' own" in text, text
    check = float(text.split("reads ")[1].split(" s")[0])
    assert abs(check - shown) <= 1e-5 * shown, text
    # A target of its own: 2 % longer than the fields'.  The tuned instrument,
    # re-evaluated, reads it; and it is not the fields' period.
    target = round(shown * 1.02, 3)
    text = tune(page, f"{shown * 0.97:.6f}", f"{target}")
    assert float(text.split("target ")[1].split(" s")[0]) == target and "the fields' own" not in text, text
    check = float(text.split("reads ")[1].split(" s")[0])
    assert abs(check - target) <= 1e-5 * target, text
    assert abs(check - shown) > 0.01 * shown, text
    # A target that is no period is marked at its input and nothing is asked.
    text = tune(page, f"{shown * 0.97:.6f}", "-3")
    assert "mend" in text, text
    assert "invalid" in target_input.get_attribute("class")
    assert "above 0" in page.find_element(By.ID, "tune_target_msg").text
    replace_text(target_input, "")
    target_input.send_keys(Keys.BACKSPACE)
    assert "invalid" not in target_input.get_attribute("class")
    assert float(page.find_element(By.ID, "period").get_attribute("data-value")) == shown


def test_the_tuning_says_the_as_built_error_of_every_knob(page, explorer):
    settle(page)
    shown = float(page.find_element(By.ID, "period").get_attribute("data-value"))
    measured = f"{shown * 0.98:.6f}"
    text = tune(page, measured, "")
    status, reply = explorer.post("/api/tune", {"suspension": library_fields(page), "knob": "ax",
                                                "measured_period": float(measured)})
    assert status == 200, reply
    rows = page.find_elements(By.CSS_SELECTOR, "#tune_errors tr[data-knob]")
    # One row for each knob, in the server's order.
    assert [r.get_attribute("data-knob") for r in rows] == [a["knob"] for a in reply["as_built_errors"]]
    assert [r.get_attribute("data-knob") for r in rows] == ["ax", "xu", "yu", "xo", "yo", "mass_arm", "trim"]
    found = 0
    for row, a in zip(rows, reply["as_built_errors"]):
        cells = [c.text for c in row.find_elements(By.TAG_NAME, "td")]
        if not a["found"]:
            assert cells[1] == "–" and cells[3] == a["message"], cells
            continue
        found += 1
        # Each error, evaluated again, reads the period measured.
        assert abs(float(cells[2].split(" ")[0]) - float(measured)) <= 1e-3 * float(measured), cells
        assert abs(float(cells[1].split(" ")[0]) - a["error_workshop"]) <= 1e-3 * abs(a["error_workshop"]), cells
    assert found >= 5
    # The tilt's row is the tuning's own as-built error.
    ax = [c.text for c in rows[0].find_elements(By.TAG_NAME, "td")]
    assert f"ax as built is off by {ax[1]}" in text, (ax, text)
    # Read with the boom where the weight as built put it, not trimmed: the
    # page asks for that reading, and the tilt that explains it is another.
    box = page.find_element(By.ID, "tune_centred")
    assert box.is_selected()
    box.click()
    try:
        untrimmed = tune(page, measured, "")
    finally:
        box.click()
    status, loose = explorer.post("/api/tune", {"suspension": library_fields(page), "knob": "ax",
                                                "measured_period": float(measured), "centred": False})
    assert status == 200, loose
    assert "(boom not trimmed)" in untrimmed, untrimmed
    shown_error = float(untrimmed.split("ax as built is off by ")[1].split(" ")[0])
    assert abs(shown_error - loose["error_workshop"]) <= 1e-3 * abs(loose["error_workshop"]), untrimmed
    assert abs(loose["error_workshop"] - reply["error_workshop"]) > 1e-2 * abs(reply["error_workshop"])


def optimise_settings(driver, period, mass):
    replace_text(driver.find_element(By.ID, "opt_period"), period)
    replace_text(driver.find_element(By.ID, "opt_mass"), mass)
    for name in ("wu", "wo"):
        box = driver.find_element(By.ID, "opt_free_" + name)
        if not box.is_selected():
            box.click()
        replace_text(driver.find_element(By.ID, "opt_pm_" + name), "3")


def optimiser_ended(driver, timeout=120):
    WebDriverWait(driver, timeout).until(
        lambda d: d.find_element(By.ID, "optimize_stop").get_attribute("hidden") is not None
        and d.find_element(By.ID, "optimize_progress").get_attribute("data-ended"))


def test_the_optimiser_shows_its_rounds_and_ends_with_the_slacks(page):
    before = fields_of(page)
    set_fields(page, {"ax": "0"})  # the example spring stood upright
    optimise_settings(page, "20", "1")
    page.execute_script("document.getElementById('optimize_progress').removeAttribute('data-ended')")
    page.find_element(By.ID, "optimize").click()
    progress = page.find_element(By.ID, "optimize_progress")
    WebDriverWait(page, 60).until(lambda d: "candidates" in progress.text)
    optimiser_ended(page)
    # Each round went on from the best before it; it took more than one.
    rounds = int(progress.get_attribute("data-rounds"))
    assert rounds >= 2, progress.text
    assert progress.text.startswith(f"{rounds} rounds: ") and "evaluations" in progress.text, progress.text
    result = page.find_element(By.ID, "optimize_result")
    assert result.text.startswith("optimised; ended: "), result.text
    rows = page.find_elements(By.CSS_SELECTOR, "#optimize_slacks tr")[1:]
    names = {r.find_elements(By.TAG_NAME, "td")[0].text for r in rows}
    assert names == {"strain_margin", "clearance", "wu", "wo"}, names
    assert all("good" in r.get_attribute("class") for r in rows)
    moves = page.find_elements(By.CSS_SELECTOR, "#optimize_moves tr")[1:]
    moved = {r.find_elements(By.TAG_NAME, "td")[0].text for r in moves}
    assert {"wu", "wo", "xu", "yu", "th", "wi"} <= moved, moved
    # Its result into the fields: within the ranges, holding 20 s and 1 kp.
    swap = page.find_element(By.ID, "optimize_swap")
    assert swap.is_displayed() and not page.find_element(By.ID, "search_swap").is_displayed()
    swap.click()
    time.sleep(0.3)
    settle(page)
    values = fields_of(page)
    assert 27.0 <= float(values["wu"]) <= 33.0 and -33.0 <= float(values["wo"]) <= -27.0, values
    found = library_evaluation(values)
    assert abs(found["period"] - 20.0) <= 20.0 * PERIOD_TOLERANCE
    assert abs(found["mass"] - 1.0) <= 1e-6
    set_fields(page, before)


def test_stop_ends_the_optimiser_after_the_round_under_way(page):
    before = fields_of(page)
    set_fields(page, {"ax": "0"})
    optimise_settings(page, "20", "1")
    # A half-width that is no number is marked at its input, and nothing is
    # asked; the mark goes when it is mended.
    half = page.find_element(By.ID, "opt_pm_wu")
    replace_text(half, "wide")
    page.find_element(By.ID, "optimize").click()
    assert "invalid" in half.get_attribute("class")
    assert "mend" in page.find_element(By.ID, "optimize_result").text
    replace_text(half, "3")
    assert "invalid" not in half.get_attribute("class")
    page.execute_script("document.getElementById('optimize_progress').removeAttribute('data-ended');"
                        "document.getElementById('optimize').click();"
                        "document.getElementById('optimize_stop').click();")
    assert page.find_element(By.ID, "optimize_stop").text.startswith("stopping")
    optimiser_ended(page)
    # The run that went on for rounds above ends after its first.
    progress = page.find_element(By.ID, "optimize_progress")
    assert progress.get_attribute("data-ended") == "stopped"
    assert progress.get_attribute("data-rounds") == "1", progress.text
    assert page.find_element(By.ID, "optimize_result").text.endswith("ended: stopped")
    assert len(page.find_elements(By.CSS_SELECTOR, "#optimize_slacks tr")) == 5
    assert not page.find_element(By.ID, "optimize").get_attribute("disabled")
    set_fields(page, before)
    assert nothing_went_wrong(page) == []  # in the optimiser's script either
