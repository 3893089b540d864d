"""The Tuning panel's calibration on the legacy model: a table of readings
typed in (one of no period), the server's fit passed through to the result,
each reading against the fit, the chart of 1/T² with the readings as dots
and the fitted curve, the setting put into the fields; a reading that is no
number marked; and the tolerances' tunable column."""

from chromium import By, WebDriverWait, needs_chromium
from page_actions import library_fields, nothing_went_wrong, page_post, replace_text, settle

pytestmark = needs_chromium

OFFSET = 0.05  # degrees: the hidden instrument's tilt is the setting plus this


def hidden_period(driver, setting):
    """The period the hidden instrument (the fields' suspension with its tilt
    scale off by OFFSET) reads at a setting, as the server evaluates it."""
    s = library_fields(driver)
    s["ax"] = setting + OFFSET
    status, reply = driver.execute_async_script(
        "const done = arguments[1];"
        "fetch('/api/evaluate', {method: 'POST', headers: {'Content-Type': 'application/json'},"
        " body: JSON.stringify({suspension: arguments[0], model: 'legacy'})})"
        ".then(async r => done([r.status, await r.json()]));", s)
    assert status == 200, reply
    return reply["evaluation"]["period"]


def type_readings(driver, readings):
    """Fills the readings table with [(setting text, period text)], adding rows as needed."""
    while len(driver.find_elements(By.CSS_SELECTOR, "#cal_readings tr.reading")) < len(readings):
        driver.find_element(By.ID, "cal_add").click()
    rows = driver.find_elements(By.CSS_SELECTOR, "#cal_readings tr.reading")
    for row in rows[len(readings):]:
        row.find_element(By.TAG_NAME, "button").click()
    for row, (setting, period) in zip(driver.find_elements(By.CSS_SELECTOR, "#cal_readings tr.reading"), readings):
        replace_text(row.find_element(By.CLASS_NAME, "cal_setting"), setting)
        replace_text(row.find_element(By.CLASS_NAME, "cal_period"), period)
        if period == "":
            row.find_element(By.CLASS_NAME, "cal_period").clear()


def calibrate(driver):
    out = driver.find_element(By.ID, "cal_result")
    driver.execute_script("arguments[0].textContent = ''", out)
    driver.find_element(By.ID, "calibrate").click()
    WebDriverWait(driver, 60).until(lambda d: out.text not in ("", "calibrating…"))
    return out.text


def test_the_readings_typed_are_the_servers_calibration_drawn_beside_its_curve(page):
    settle(page)
    ax = library_fields(page)["ax"]
    settings = [ax - 0.2, ax - 0.1, ax + 0.1]
    periods = [hidden_period(page, s) for s in settings]
    assert all(p is not None for p in periods)
    readings = [(repr(s), repr(p)) for s, p in zip(settings, periods)]
    # One more far on the side where it has none.
    far = ax + 40.0
    assert hidden_period(page, far) is None
    readings.append((repr(far), ""))
    type_readings(page, readings)
    replace_text(page.find_element(By.ID, "tune_target"), "")
    page.find_element(By.ID, "tune_target").clear()
    text = calibrate(page)
    status, reply = page_post(page, "/api/calibrate", {
        "readings": [{"setting": s, "period": p} for s, p in zip(settings, periods)]
        + [{"setting": far, "period": None}], "knob": "ax", "unknowns": ["offset"], "model": "legacy"})
    assert status == 200, reply
    assert reply["outcome"] == "calibrated", reply["message"]
    # The setting is the server's, and the hidden instrument there reads the fields' own period.
    shown_setting = float(text.split("set ax to ")[1].split(" ")[0])
    assert abs(shown_setting - reply["setting"]) <= 1e-7 * abs(reply["setting"]), (text, reply["setting"])
    assert abs(reply["unknowns"][0]["value"] - OFFSET) < 1e-6, reply["unknowns"]
    shown = float(page.find_element(By.ID, "period").get_attribute("data-value"))
    assert abs(hidden_period(page, reply["setting"]) - shown) <= 1e-3 * shown
    # Each reading against the fit, in order; the one of no period said so.
    rows = page.find_elements(By.CSS_SELECTOR, "#cal_residuals tr")[1:]
    assert len(rows) == 4
    assert rows[3].find_elements(By.TAG_NAME, "td")[1].text == "no period"
    # The chart: a dot for each reading with a period, the curve of the fit,
    # the reading of none marked on the axis, the setting found.
    chart = page.find_element(By.ID, "cal_chart")
    assert len(chart.find_elements(By.CSS_SELECTOR, "circle.readings")) == 3
    curve = chart.find_element(By.CSS_SELECTOR, "polyline.fit").get_attribute("points").split()
    assert len(curve) == len([p for p in reply["curve"] if p["fr2"] is not None]) > 10
    assert len(chart.find_elements(By.CSS_SELECTOR, "path.gap.noperiod")) == 1
    assert len(chart.find_elements(By.CSS_SELECTOR, "line.here")) == 1
    # Into the fields.
    button = page.find_element(By.ID, "cal_apply")
    assert button.is_displayed() and "put ax = " in button.text
    button.click()
    settle(page)
    assert abs(float(page.find_element(By.ID, "ax").get_attribute("value")) - reply["setting"]) < 1e-9
    assert nothing_went_wrong(page) == []


def test_a_reading_that_is_no_number_is_marked_and_nothing_is_asked(page):
    settle(page)
    type_readings(page, [("1.0", "0.7"), ("x", "0.8")])
    text = calibrate(page)
    assert "mend" in text, text
    bad = page.find_elements(By.CSS_SELECTOR, "#cal_readings input.invalid")
    assert len(bad) == 1 and bad[0].get_attribute("value") == "x"
    assert "a setting must be a number" in page.find_element(By.ID, "cal_readings_msg").text
    # Too few readings for two unknowns: the library's refusal, word for word.
    type_readings(page, [("45.0", "0.7")])
    replace_text(page.find_element(By.ID, "cal_unknowns"), "offset xu")
    text = calibrate(page)
    assert "2 unknowns need at least 2 readings of a period or a re-trim; 1 given" in text, text
    replace_text(page.find_element(By.ID, "cal_unknowns"), "offset")


def test_the_tolerances_say_what_the_tilt_brings_back(page):
    settle(page)
    WebDriverWait(page, 30).until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#tolerances tr")) > 5)
    head = [c.text for c in page.find_elements(By.CSS_SELECTOR, "#tolerances tr th")]
    assert head[-1] == "ax -200 … +200 mdeg brings back", head
    status, reply = page_post(page, "/api/readouts", {"model": "legacy"})
    assert status == 200
    xu = next(t for t in reply["tolerances"] if t["name"] == "xu")
    row = next(r for r in page.find_elements(By.CSS_SELECTOR, "#tolerances tr")
               if r.find_elements(By.TAG_NAME, "td") and r.find_elements(By.TAG_NAME, "td")[0].text == "xu")
    cell = row.find_elements(By.TAG_NAME, "td")[5]
    assert cell.text.startswith("±") and cell.text.endswith("µm")
    assert abs(float(cell.text[1:].split(" ")[0]) / xu["tunable"] - 1) < 5e-3, (cell.text, xu)
    assert "mdeg of ax per µm" in cell.get_attribute("title")
