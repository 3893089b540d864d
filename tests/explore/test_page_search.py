"""The page's searches and its sweep: the period search fills in a
suspension of the target period, a failed search keeps the fields and offers
its end, and the sweep's chart scales to what it shows and says when it is
of another suspension."""

import time

from chromium import By, Keys, Select, WebDriverWait, needs_chromium
from conftest import library_evaluation
from page_actions import (PERIOD_TOLERANCE, fields_of, four_digits, library_fields, page_post, replace_text, set_fields,
                          settle)

pytestmark = needs_chromium


def test_period_search_fills_in_a_15_s_suspension(page, explorer):
    status, reply = explorer.post("/api/period", {"suspension": library_fields(page), "period": 15.0})
    assert status == 200, reply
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
    # A field the search left as it was keeps its text, and so its arrow step.
    assert values["em"] == "2.1e6"


def test_a_failed_search_keeps_the_fields_and_offers_its_end(page, explorer):
    before = fields_of(page)
    status, reply = explorer.post("/api/period", {"suspension": library_fields(page), "period": 0.01})
    assert status == 200 and not reply["succeeded"]  # no spring of this geometry swings that fast
    target = page.find_element(By.ID, "target_period")
    replace_text(target, "0.01")
    page.find_element(By.ID, "find_period").click()
    result = page.find_element(By.ID, "search_result")
    WebDriverWait(page, 60).until(lambda d: result.text.startswith("search for 0.01 s"))
    assert result.text.endswith("the fields keep the suspension they had")
    time.sleep(0.3)
    settle(page)
    assert fields_of(page) == before
    swap = page.find_element(By.ID, "search_swap")
    swap.click()  # where it ended, at full precision
    time.sleep(0.3)
    assert float(fields_of(page)["xu"]) == reply["end"]["xu"]
    swap.click()  # and back, as typed
    time.sleep(0.3)
    settle(page)
    assert fields_of(page) == before
    replace_text(target, "15")


def sweep(driver, field, low, high, points):
    Select(driver.find_element(By.ID, "sweep_field")).select_by_value(field)
    for name, value in (("sweep_from", low), ("sweep_to", high), ("sweep_points", points)):
        replace_text(driver.find_element(By.ID, name), str(value))
    note = driver.find_element(By.ID, "sweep_note")
    driver.find_element(By.ID, "sweep_points").send_keys(Keys.ENTER)  # Enter runs the sweep
    WebDriverWait(driver, 30).until(lambda d: "suspension" in note.text)
    return note.text


def chart_xs_ys(driver, selector):
    points = driver.find_element(By.CSS_SELECTOR, selector).get_attribute("points").split()
    return [float(p.split(",")[0]) for p in points], [float(p.split(",")[1]) for p in points]


def test_sweep_chart_scales_to_what_it_shows(page):
    # The period does not depend on the modulus: the line must be flat, not
    # the solves' scatter of 10^-10 blown up to the chart's height.
    assert sweep(page, "em", 2.0e6, 2.2e6, 21).startswith("21 suspensions; 0 failed solves")
    _, ys = chart_xs_ys(page, "#sweep_chart polyline.period")
    assert max(ys) - min(ys) < 1.0
    # Its ticks are then a few 10^-6 apart: each reads differently, and the
    # labels stay clear of the axis titles and inside the chart.
    labels = page.execute_script("""
        return [...document.querySelectorAll('#sweep_chart text:not([transform])')].map((t) => {
          const b = t.getBBox(); return [t.getAttribute('text-anchor'), t.textContent, b.x, b.x + b.width]; });""")
    for anchor in ("end", "start"):  # the period's axis, the strain margin's
        ticks = [text for a, text, _, _ in labels if a == anchor]
        assert len(set(ticks)) == len(ticks) > 1, ticks
    assert all(18 <= left and right <= 402 for _, _, left, right in labels), labels
    # One point is drawn as a dot, and counted in the singular.
    assert sweep(page, "em", 2.1e6, 2.1e6, 1).startswith("1 suspension; 0 failed solves")
    assert len(page.find_elements(By.CSS_SELECTOR, "#sweep_chart circle.dot.period")) == 1
    # Far from the example the solves fail at both ends: the axis holds every
    # point swept, the failed ones marked on it beyond the period's line.
    status, reply = page_post(page, "/api/sweep", {"field": "xu", "from": -3, "to": 0, "points": 21})
    failed = [p["value"] for p in reply["points"] if p["status"] != "converged"]
    assert status == 200 and failed and min(failed) < -2 and max(failed) > -1.4
    sweep(page, "xu", -3, 0, 21)
    marks = page.find_elements(By.CSS_SELECTOR, "#sweep_chart path.gap.failed")
    assert len(marks) == len(failed)
    xs, _ = chart_xs_ys(page, "#sweep_chart polyline.period")
    mark_xs = [float(m.get_attribute("d")[1:].split(",")[0]) + 3 for m in marks]
    assert min(mark_xs) < min(xs) and max(mark_xs) > max(xs)


def test_a_sweep_says_when_it_is_of_another_suspension(page):
    before = fields_of(page)
    xu = float(before["xu"])
    sweep(page, "xu", xu - 0.02, xu + 0.02, 5)

    def here(d):
        return float(d.find_element(By.CSS_SELECTOR, "#sweep_chart line.here").get_attribute("x1"))

    stale = page.find_element(By.ID, "sweep_stale")
    at = here(page)
    set_fields(page, {"xu": repr(xu + 0.01)})  # the swept field: the sweep holds, its line follows
    assert stale.text == "" and here(page) > at
    set_fields(page, {"yu": repr(float(before["yu"]) + 0.01)})  # another: the sweep is of another suspension
    assert "yu has changed" in stale.text and "stale" in page.find_element(By.ID, "sweep_chart").get_attribute("class")
    set_fields(page, before)
    assert stale.text == ""
