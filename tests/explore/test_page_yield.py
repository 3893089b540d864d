"""The page's Yield panel on the legacy model: the study's figures and
histograms are the server's reply to the same members, Stop drops the study
on the server, and a refusal is the library's message."""

import time

from chromium import By, WebDriverWait, needs_chromium
from page_actions import choose_model, page_post, replace_text, settle

pytestmark = needs_chromium


def ask(driver, tolerances, builds, lo="-0.05", hi="0.05"):
    for name, value in (("yield_tolerances", tolerances), ("yield_builds", builds), ("yield_lo", lo),
                        ("yield_hi", hi)):
        replace_text(driver.find_element(By.ID, name), value)
    result = driver.find_element(By.ID, "yield_result")
    driver.execute_script("arguments[0].textContent = ''", result)
    driver.find_element(By.ID, "yield_run").click()
    return result


def test_the_study_and_its_histograms_are_the_servers(page):
    settle(page)
    result = ask(page, "xu 0.00002\nwo normal 0.005", "300")
    WebDriverWait(page, 60).until(lambda d: result.text != "")
    status, reply = page_post(page, "/api/yield", {"tolerances": {"xu": 2e-5, "wo": ["normal", 0.005]},
                                                   "builds": 300, "seed": 1, "knob": "ax",
                                                   "knob_range": [-0.05, 0.05]})
    assert status == 200, reply
    tunable = f"{100 * reply['fraction_tunable']:.3g} % brought to"
    assert tunable in result.text, (result.text, reply["fraction_tunable"])
    rows = page.find_elements(By.CSS_SELECTOR, "#yield_shares tr")
    assert [r.find_elements(By.TAG_NAME, "td")[0].text for r in rows[1:]] == [s["field"] for s in reply["shares"]]
    for chart, histogram in (("yield_periods", "period_histogram"), ("yield_settings", "setting_histogram")):
        bars = page.find_elements(By.CSS_SELECTOR, f"#{chart} rect.bar")
        assert len(bars) == sum(1 for k in reply[histogram]["counts"] if k > 0), chart


def test_stop_drops_the_study_and_a_refusal_is_the_librarys(page):
    settle(page)
    # The most builds one request may ask, on the physical model: some seconds of work.
    choose_model(page, "physical")
    ask(page, "xu 0.00002", "100000")
    time.sleep(1.0)
    assert not page.find_element(By.ID, "yield_stop").get_attribute("hidden")
    page.find_element(By.ID, "yield_stop").click()
    progress = page.find_element(By.ID, "yield_progress")
    WebDriverWait(page, 30).until(lambda d: "stopped" in progress.text)
    assert page.find_element(By.ID, "yield_stop").get_attribute("hidden")
    result = ask(page, "xx 0.001", "10")
    WebDriverWait(page, 30).until(lambda d: result.text != "")
    assert "no built field is named 'xx'" in result.text, result.text
    choose_model(page, "legacy")
