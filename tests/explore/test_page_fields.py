"""The explorer's page in a real browser: typing re-evaluates with the
library's numbers, the arrow keys step the last digit typed, a field that is
not a number is marked and changes nothing else, Enter presses its panel's
button, and the page fits a narrow window."""

import time
from decimal import ROUND_HALF_UP, Decimal

from chromium import By, Keys, WebDriverWait, needs_chromium
from conftest import library_evaluation
from page_actions import fields_of, four_digits, library_fields, replace_text, settle

pytestmark = needs_chromium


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
    step = Decimal("0.0001")
    expected = Decimal(reply["suspension"]["th"]).quantize(step, rounding=ROUND_HALF_UP) + step
    assert th.get_attribute("value") == str(expected)
    replace_text(th, str(reply["suspension"]["th"]))
    time.sleep(0.3)
    settle(page)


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
