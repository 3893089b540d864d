"""The explorer's page in a real browser (headless Chromium through
Selenium): typing re-evaluates with the library's numbers, the period search
fills in a suspension of the target period, a field that is not a number is
marked and changes nothing else, and a page of another origin cannot make
the browser run work on the server.  The screenshot is saved once the page
has been used."""

import os
import shutil
import tempfile
import time
from decimal import ROUND_HALF_UP, Decimal

import pytest

from conftest import FIELDS, library_evaluation

from chromium import By, Keys, Select, WebDriverWait, chromium, needs_chromium

pytestmark = needs_chromium

# The period search stops when an evaluation at the clamp has fr2 within a
# relative period_tolerance = 1e-3 of 1/T^2 (the period within 0.05 %).
PERIOD_TOLERANCE = 1e-3


@pytest.fixture(scope="module")
def browser():
    with chromium("--window-size=1720,1330", "--force-device-scale-factor=1", downloads=True, log=True) as driver:
        yield driver


@pytest.fixture(scope="module")
def page(browser, explorer):
    browser.get(explorer.url)
    settle(browser)
    # The page opens on the physical model, its figures those of the library's
    # physical evaluation; the tests of the legacy figures then switch to it.
    assert browser.find_element(By.ID, "model").get_attribute("value") == "physical"
    expected = library_evaluation(fields_of(browser), physical=True)
    assert float(browser.find_element(By.ID, "period").get_attribute("data-value")) == expected["period"]
    choose_model(browser, "legacy")
    return browser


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
    # The travel's angle steps too, and the chart follows it.
    angle = page.find_element(By.ID, "travel_angle")
    ticks = "return [...document.querySelectorAll('#travel_chart text')].map((t) => t.textContent)"
    before = page.execute_script(ticks)
    angle.send_keys(Keys.ARROW_UP)
    assert angle.get_attribute("value") == "0.03"
    WebDriverWait(page, 10).until(lambda d: d.execute_script(ticks) != before)
    angle.send_keys(Keys.ARROW_DOWN)
    WebDriverWait(page, 10).until(lambda d: d.execute_script(ticks) == before)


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


def test_a_field_that_is_not_a_number_is_marked_and_changes_nothing(page):
    period_before = page.find_element(By.ID, "period").text
    wu = page.find_element(By.ID, "wu")
    old = wu.get_attribute("value")
    replace_text(wu, "3O.0")
    message = page.find_element(By.ID, "wu_msg")
    WebDriverWait(page, 5).until(lambda d: message.text != "")
    assert message.text == '"3O.0" is not a number'
    assert "invalid" in wu.get_attribute("class")
    assert wu.get_attribute("aria-invalid") == "true"
    assert wu.get_attribute("aria-describedby") == "wu_msg"
    time.sleep(0.8)  # well past the debounce: had anything been sent, it would be back
    assert page.find_element(By.ID, "period").text == period_before
    assert page.find_element(By.ID, "busy").get_attribute("hidden") is not None
    # The figures left are the last valid suspension's: dimmed, said so, and
    # their drawing cannot be exported as if it were this one's.
    for figure in ("period", "fr2", "status", "drawing", "tolerances", "travel_chart"):
        assert "stale" in page.find_element(By.ID, figure).get_attribute("class"), figure
    assert "last valid suspension" in page.find_element(By.ID, "stale_note").text
    assert not page.find_element(By.ID, "export_svg").is_enabled()
    # Mended, it is evaluated again and the marks go.
    replace_text(wu, old)
    time.sleep(0.3)
    settle(page)
    assert message.text == ""
    assert wu.get_attribute("aria-invalid") is None
    assert page.find_element(By.ID, "period").text == period_before
    assert "stale" not in page.find_element(By.ID, "drawing").get_attribute("class")
    assert page.find_element(By.ID, "stale_note").text == ""
    assert page.find_element(By.ID, "export_svg").is_enabled()
    for drawn in ("tolerances", "travel_chart"):  # once their own replies are back
        WebDriverWait(page, 10).until(lambda d: "stale" not in d.find_element(By.ID, drawn).get_attribute("class"))


EXAMPLE_LINE = "1 -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84"
# Clamps between which the solves cannot fit the spring (the report of such a line is zeros).
UNFIT_LINE = "1  1.50-2.0030.0011.000.500-30.010.000.00064.002.5000.0502.1E60.500-1.253.200"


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


def test_a_failed_solve_shows_no_figures_and_says_why(page):
    before = fields_of(page)
    paste_line(page, UNFIT_LINE)
    status = page.find_element(By.ID, "status")
    WebDriverWait(page, 20).until(lambda d: status.text.startswith("solve failed"))
    assert library_evaluation(fields_of(page))["converged"] is False
    # The library leaves zeros in a failed evaluation: none of them is a figure.
    for figure in ("period", "fr2", "nlin1", "strain_margin", "mass", "clamp", "drift"):
        assert page.find_element(By.ID, figure).text == "–", figure
    assert "cannot reach its second clamp" in status.text and "no figures" in status.text
    # A dash in the tolerances is then no period at all, not one that does not
    # depend on the parameter; and a position is counted once, as failed.
    WebDriverWait(page, 20).until(lambda d: d.find_element(By.ID, "tolerance_note").text
                                  == "the solve fails for the suspension shown: no tolerances")
    WebDriverWait(page, 20).until(lambda d: d.find_element(By.ID, "travel_note").text
                                  == "21 positions where the solve failed (red ×)")
    set_fields(page, before)
    assert page.find_element(By.ID, "status").text.startswith("converged")


def test_a_short_pasted_line_is_refused_at_the_paste_field(page):
    before = fields_of(page)
    paste_line(page, EXAMPLE_LINE[:52])  # cut off after wi
    line = page.find_element(By.ID, "leaf_line")
    message = page.find_element(By.ID, "leaf_line_msg")
    assert message.text.startswith("the line ends at column 52")
    assert "th, em, xki, yki, di are cut off" in message.text
    assert line.get_attribute("aria-invalid") == "true"
    time.sleep(0.5)
    assert fields_of(page) == before
    replace_text(line, EXAMPLE_LINE)  # mended, the mark goes
    assert message.text == "" and line.get_attribute("aria-invalid") is None


@pytest.mark.parametrize("input_id, wrong, button, refusal", [
    ("th", "0", "find_period", "search_result"),
    ("target_period", "0", "find_period", "search_result"),
    ("sweep_points", "0", "run_sweep", "sweep_note"),
])
def test_a_refusal_goes_when_its_value_is_mended(page, input_id, wrong, button, refusal):
    entry = page.find_element(By.ID, input_id)
    right = entry.get_attribute("value")
    replace_text(entry, wrong)
    page.find_element(By.ID, button).click()
    message = page.find_element(By.ID, input_id + "_msg")
    assert message.text != "" and page.find_element(By.ID, refusal).text == "mend the marked fields first"
    replace_text(entry, right)  # no press of the button: the mark and the refusal go with the mending
    assert message.text == "" and entry.get_attribute("aria-invalid") is None
    assert page.find_element(By.ID, refusal).text == ""
    time.sleep(0.3)
    settle(page)


def test_enter_solves_for_the_mass_and_the_focus_and_step_stay(page, explorer):
    th = page.find_element(By.ID, "th")
    replace_text(th, "0.0500")  # the step of th: 0.0001 cm
    time.sleep(0.3)
    settle(page)
    status, reply = explorer.post("/api/mass", {"suspension": library_fields(page), "mass": 3.0})
    assert status == 200, reply
    target = page.find_element(By.ID, "target_mass")
    replace_text(target, "3")
    target.send_keys(Keys.ENTER)
    # "thickness ... holds": its end, not "thickness for the mass…" under way.
    WebDriverWait(page, 30).until(lambda d: " holds " in d.find_element(By.ID, "search_result").text)
    assert page.switch_to.active_element == target
    assert float(th.get_attribute("value")) == reply["suspension"]["th"]  # all its digits
    settle(page)
    # A step of 10^-17 cm would change nothing: the field keeps the step it had.
    th.send_keys(Keys.ARROW_UP)
    expected = Decimal(reply["suspension"]["th"]).quantize(Decimal("0.0001"), rounding=ROUND_HALF_UP) + Decimal("0.0001")
    assert th.get_attribute("value") == str(expected)
    replace_text(th, str(reply["suspension"]["th"]))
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
    body = {"suspension": library_fields(page), "alpha": float(page.find_element(By.ID, "alpha").get_attribute("value"))}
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
    here = lambda d: float(d.find_element(By.CSS_SELECTOR, "#sweep_chart line.here").get_attribute("x1"))
    stale = page.find_element(By.ID, "sweep_stale")
    at = here(page)
    set_fields(page, {"xu": repr(xu + 0.01)})  # the swept field: the sweep holds, its line follows
    assert stale.text == "" and here(page) > at
    set_fields(page, {"yu": repr(float(before["yu"]) + 0.01)})  # another: the sweep is of another suspension
    assert "yu has changed" in stale.text and "stale" in page.find_element(By.ID, "sweep_chart").get_attribute("class")
    set_fields(page, before)
    assert stale.text == ""


def page_post(driver, path, extra):
    """An API request about the suspension the page holds, as a script sends it."""
    body = {"suspension": library_fields(driver), **extra}
    return driver.execute_async_script(
        "const done = arguments[2];"
        "fetch(arguments[0], {method: 'POST', headers: {'Content-Type': 'application/json'},"
        " body: JSON.stringify(arguments[1])}).then(async r => done([r.status, await r.json()]));",
        path, body)


def test_the_page_fits_800_px_with_readable_text(page):
    size = page.get_window_size()
    page.set_window_size(800, size["height"])
    try:
        time.sleep(0.3)
        overflow = page.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
        assert overflow <= 0
        # Text outside the drawings (whose SVG scales with the panel).
        smallest = page.execute_script("""
            let least = 99;
            for (const e of document.querySelectorAll('body *')) {
              if (e.closest('svg') || !e.offsetParent) continue;
              if (![...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
              least = Math.min(least, parseFloat(getComputedStyle(e).fontSize));
            }
            return least;""")
        assert smallest >= 12
        for panel in page.find_elements(By.CSS_SELECTOR, "main > section"):
            assert panel.rect["x"] >= 0 and panel.rect["x"] + panel.rect["width"] <= 800
    finally:
        page.set_window_size(size["width"], size["height"])
        time.sleep(0.3)


def test_nothing_went_wrong_in_the_page(page):
    # Failed loads of /api/ are the API's refusals of what the tests typed;
    # anything else severe (a script error, a blocked load, a request for a
    # file the page does not have) is a fault.
    severe = [entry["message"] for entry in page.get_log("browser") if entry["level"] == "SEVERE"
              and not ("/api/" in entry["message"] and "Failed to load resource" in entry["message"])]
    assert severe == []


def test_export_warns_of_values_five_columns_cannot_hold(page, explorer):
    status, reply = explorer.post("/api/leaf/write", {"suspension": library_fields(page)})
    assert status == 200, reply
    page.find_element(By.ID, "export_line").click()
    out = page.find_element(By.ID, "export_out")
    WebDriverWait(page, 20).until(lambda d: out.text != "")
    lines = out.text.split("\n")
    assert lines[0] == reply["line"]
    warned = {line.split()[1] for line in lines[1:] if line.startswith("warning:")}
    assert warned == {r["field"] for r in reply["roundings"]}
    page.find_element(By.ID, "export_svg").click()
    WebDriverWait(page, 5).until(lambda d: out.text == "")  # the line shown is not the SVG's text


def test_a_design_file_opens_again_after_an_edit(page, tmp_path):
    before = fields_of(page)
    model = page.find_element(By.ID, "model").get_attribute("value")
    design = tmp_path / "design.toml"
    opened = page.find_element(By.ID, "import_file")
    for xu in ("-1.85", "-1.86"):  # the same file, edited between the two openings
        values = {**library_fields(page), "xu": float(xu)}
        design.write_text("[[design]]\n" + "".join(f"{k} = {v!r}\n" for k, v in values.items()))
        opened.send_keys(str(design))
        WebDriverWait(page, 10).until(lambda d: d.find_element(By.ID, "xu").get_attribute("value") == xu)
    Select(page.find_element(By.ID, "model")).select_by_value(model)  # the file's is the physical model
    set_fields(page, before)


def test_a_physical_design_file_sets_the_model_and_the_instrument_and_is_written_back(page, tmp_path):
    before = fields_of(page)
    model = page.find_element(By.ID, "model").get_attribute("value")
    design = tmp_path / "physical.toml"
    design.write_text(
        "[[design]]\nmodel = \"physical\"\n" + "".join(f"{k} = {v!r}\n" for k, v in library_fields(page).items())
        + "[design.instrument]\nmass_shape = \"cylinder\"\nmass_diameter = 6.0\n"
        + "[design.instrument.flexure]\nmaterial = \"spring_steel\"\nwidth = 1.0\nlength = 0.5\nthickness = 0.005\n")
    page.find_element(By.ID, "import_file").send_keys(str(design))
    WebDriverWait(page, 10).until(lambda d: d.find_element(By.ID, "model").get_attribute("value") == "physical")
    assert page.find_element(By.ID, "hinge").get_attribute("value") == "flexure"
    assert page.find_element(By.ID, "in_mass_shape").get_attribute("value") == "cylinder"
    assert float(page.find_element(By.ID, "in_flexure_thickness").get_attribute("value")) == 0.005
    assert float(page.find_element(By.ID, "in_mass_diameter").get_attribute("value")) == 6.0
    # Written back as the page now holds it: the model and its parts, not the legacy model.
    out = page.find_element(By.ID, "export_out")
    page.execute_script("arguments[0].textContent = ''", out)
    page.find_element(By.ID, "export_toml").click()
    WebDriverWait(page, 20).until(lambda d: "[[design]]" in out.text)
    text = out.text
    assert 'model = "physical"' in text and "[design.instrument.flexure]" in text, text
    assert "thickness = 0.005" in text and 'mass_shape = "cylinder"' in text, text
    # The page as it was: no hinge, a point mass, the model before.
    Select(page.find_element(By.ID, "hinge")).select_by_value("none")
    Select(page.find_element(By.ID, "in_mass_shape")).select_by_value("point")
    Select(page.find_element(By.ID, "model")).select_by_value(model)
    set_fields(page, before)


def test_the_build_sheet_button_draws_the_sheet_of_the_fields(page):
    settle(page)
    note = page.find_element(By.ID, "io_note")
    page.execute_script("arguments[0].textContent = ''", note)
    page.find_element(By.ID, "export_sheet").click()
    WebDriverWait(page, 30).until(lambda d: "build_sheet.svg" in note.text or "bad" in note.get_attribute("class"))
    assert "build_sheet.svg: the legacy model's, drawn at 1:1" in note.text, note.text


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
    moved = {r.find_elements(By.TAG_NAME, "td")[0].text for r in page.find_elements(By.CSS_SELECTOR, "#optimize_moves tr")[1:]}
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
    test_nothing_went_wrong_in_the_page(page)  # in the optimiser's script either


def test_the_physical_model_with_a_material_a_flexure_and_tuning(page):
    period = page.find_element(By.ID, "period")
    choose_model(page, "physical")
    # Without an instrument the page shows the library's physical figures,
    # the legacy period beside them.
    assert float(period.get_attribute("data-value")) == library_evaluation(fields_of(page), physical=True)["period"]
    legacy = library_evaluation(fields_of(page))["period"]
    other = float(page.find_element(By.ID, "other_period").text.split()[0])  # six digits
    assert abs(other - legacy) <= 5e-6 * legacy
    assert page.find_element(By.ID, "period_error").text.startswith("±")
    # A spring material sets the modulus; its drift in a frame of invar.
    before = period.get_attribute("data-value")
    Select(page.find_element(By.ID, "spring_material")).select_by_value("beryllium_copper")
    WebDriverWait(page, 20).until(lambda d: period.get_attribute("data-value") != before)
    settle(page)
    em = page.find_element(By.ID, "em").get_attribute("value")
    assert em != "2.1e6" and float(em) > 1e6
    Select(page.find_element(By.ID, "frame_material")).select_by_value("invar")
    WebDriverWait(page, 20).until(lambda d: "in invar" in d.find_element(By.ID, "drift").text)
    assert "mm/K" in page.find_element(By.ID, "drift").text
    # A crossed flexure stiffens the hinge: the period changes and the
    # picture draws its strips.
    before = period.get_attribute("data-value")
    Select(page.find_element(By.ID, "hinge")).select_by_value("flexure")
    WebDriverWait(page, 20).until(lambda d: period.get_attribute("data-value") != before)
    settle(page)
    assert "crossed flexure" in page.find_element(By.ID, "drawing").get_attribute("innerHTML")
    # A wrong strip is refused at its input, and mended.
    replace_text(page.find_element(By.ID, "in_flexure_thickness"), "thin")
    WebDriverWait(page, 10).until(lambda d: "invalid" in d.find_element(By.ID, "in_flexure_thickness").get_attribute("class"))
    replace_text(page.find_element(By.ID, "in_flexure_thickness"), "0.004")
    time.sleep(0.3)
    settle(page)
    # Tuning: the instrument measured 5 % faster than the fields; the tilt
    # corrects it, and the tuned value goes into ax.  One knob both explains
    # the measurement and corrects it: the tuned tilt is the fields' again.
    # The turned boom of the physical model holds no hinge torque: the hinge
    # goes for the tuning, and comes back for the picture.
    before = period.get_attribute("data-value")
    Select(page.find_element(By.ID, "hinge")).select_by_value("none")
    WebDriverWait(page, 20).until(lambda d: period.get_attribute("data-value") != before)
    settle(page)
    shown = float(period.get_attribute("data-value"))
    replace_text(page.find_element(By.ID, "measured_period"), f"{shown * 0.95:.6f}")
    Select(page.find_element(By.ID, "knob")).select_by_value("ax")
    page.find_element(By.ID, "tune").click()
    result = page.find_element(By.ID, "tune_result")
    WebDriverWait(page, 60).until(lambda d: result.text not in ("", "tuning…"))
    assert "check" in result.text and "mdeg" in result.text, result.text
    apply = page.find_element(By.ID, "tune_apply")
    assert apply.is_displayed()
    tuned = apply.text.split("= ")[1].split(" ")[0]
    ax_before = page.find_element(By.ID, "ax").get_attribute("value")
    apply.click()
    WebDriverWait(page, 10).until(lambda d: d.find_element(By.ID, "ax").get_attribute("value") == tuned)
    assert abs(float(tuned) - float(ax_before)) < 1e-6
    check = float(result.text.split("reads ")[1].split(" s")[0])
    assert abs(check - shown) <= 1e-5 * shown
    time.sleep(0.3)
    settle(page)
    Select(page.find_element(By.ID, "hinge")).select_by_value("flexure")  # the picture below shows it
    time.sleep(0.3)
    settle(page)


def test_the_instrument_form_is_the_served_table(page):
    # Left by the test above on the physical model with a crossed flexure.
    assert page.find_element(By.ID, "model").get_attribute("value") == "physical"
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


EXAMPLE_SUSPENSION = {"xu": -1.8, "yu": -0.6, "wu": 30.0, "xo": 7.625, "yo": -0.71, "wo": -30.0, "fl": 10.0,
                      "ax": 45.0, "fk": 64.0, "wi": 2.5, "th": 0.05, "em": 2.1e6, "xki": -0.01, "yki": 0.0,
                      "di": 11.84}


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def test_a_page_of_another_origin_cannot_slip_a_request_past_a_refusal(browser, explorer):
    # What a page anywhere may send without a preflight: text/plain, no-cors.
    # The server refuses it for its Origin; its body holds a second request,
    # which must never be read as one (it would run a sweep of 2001 points).
    import functools
    import http.server
    import json
    import threading

    sweep = json.dumps({"suspension": EXAMPLE_SUSPENSION,
                        "field": "xu", "from": -1.9, "to": -1.7, "points": 2001})
    inner = (f"POST /api/sweep HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             f"Content-Length: {len(sweep)}\r\n\r\n{sweep}")
    target = explorer.url + "api/evaluate"
    script = (f"const body = {json.dumps(' ' * 4000 + inner)};\n"
              f"Promise.all(Array.from({{length: 20}}, () => fetch({json.dumps(target)}, "
              "{method: 'POST', mode: 'no-cors', body}).catch(() => null)))"
              ".then(() => { document.title = 'sent'; });\n")
    folder = tempfile.mkdtemp(prefix="quelvint-explore-elsewhere-")
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write("<!doctype html><title>elsewhere</title><script src='send.js'></script>")
    with open(os.path.join(folder, "send.js"), "w") as f:
        f.write(script)
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    elsewhere = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=elsewhere.serve_forever, daemon=True).start()
    try:
        before = cpu_seconds(explorer.proc.pid)
        browser.get(f"http://127.0.0.1:{elsewhere.server_address[1]}/")
        WebDriverWait(browser, 30).until(lambda d: d.title == "sent")
        time.sleep(2.0)  # time for sweeps to run, were any slipped through
        used = cpu_seconds(explorer.proc.pid) - before
    finally:
        elsewhere.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    # Twenty refusals cost milliseconds; twenty sweeps of 2001 points, seconds.
    assert used < 0.5, f"the server worked {used:.2f} s for a page of another origin"
