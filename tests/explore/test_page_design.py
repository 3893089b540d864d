"""The page's design as it leaves it: the design file it exports carries the
design the fields hold (its period and the weight it holds, not the Design
panel's untouched inputs), the Tuning panel's button offers the knob as the
builder sets it after the turn, the Design panel's strain design solves the
width within a strain margin as the library does, and the readouts list the
library's warnings."""

import re

from chromium import By, Select, WebDriverWait, needs_chromium
from page_actions import library_fields, page_post, replace_text, set_fields, settle
from test_page_workshop import tune

pytestmark = needs_chromium


def test_the_exported_design_file_carries_the_design_the_fields_hold(page):
    settle(page)
    # The Design panel's mass is left at what the page starts with; the
    # fields hold some other weight.
    assert page.find_element(By.ID, "target_mass").get_attribute("value") == "3"
    status, reply = page_post(page, "/api/evaluate", {})
    assert status == 200, reply
    held = reply["evaluation"]
    assert abs(held["mass"] - 3.0) > 1e-3, held
    out = page.find_element(By.ID, "export_out")
    page.execute_script("arguments[0].textContent = ''", out)
    page.find_element(By.ID, "export_toml").click()
    WebDriverWait(page, 20).until(lambda d: "[[design]]" in out.text)
    written = dict(re.findall(r"^(mass|period) = (\S+)$", out.text, re.M))
    assert float(written["mass"]) == held["mass"], out.text
    assert float(written["period"]) == held["period"], out.text


def test_the_tuning_button_offers_the_knob_as_set_after_the_turn(page):
    settle(page)
    before = library_fields(page)
    shown = float(page.find_element(By.ID, "period").get_attribute("data-value"))
    tune(page, f"{shown * 0.97:.6f}", "")
    status, t = page_post(page, "/api/tune", {"measured_period": float(f"{shown * 0.97:.6f}"), "knob": "ax"})
    assert status == 200 and t["outcome"] == "tuned", t
    button = page.find_element(By.ID, "tune_apply")
    assert not button.get_attribute("hidden"), button.text
    offered = float(re.search(r"ax = (\S+) into", button.text).group(1))
    # The fields' tilt turned by the correction, not the fields' own again
    # (the tuned instrument's, whose as-built error the correction undoes).
    assert offered == before["ax"] + t["correction"], (button.text, t["correction"])
    assert abs(offered - before["ax"]) > 0.5 * abs(t["correction"]), button.text
    button.click()
    settle(page)
    assert float(page.find_element(By.ID, "ax").get_attribute("value")) == offered
    set_fields(page, {k: repr(v) for k, v in before.items()})


def test_the_design_panel_solves_the_width_within_a_strain_margin(page):
    settle(page)
    before = library_fields(page)
    replace_text(page.find_element(By.ID, "target_period"), "15")
    replace_text(page.find_element(By.ID, "target_mass"), "3")
    replace_text(page.find_element(By.ID, "design_margin"), "0.5")
    Select(page.find_element(By.ID, "strain_unknown")).select_by_value("width")
    result = page.find_element(By.ID, "search_result")
    page.execute_script("arguments[0].textContent = ''", result)
    page.find_element(By.ID, "find_strain").click()
    WebDriverWait(page, 60).until(lambda d: result.text.startswith("strain design:"))
    assert "converged" in result.text, result.text
    settle(page)
    status, d = page_post(page, "/api/strain_design", {"mass": 3, "period": 15, "min_strain_margin": 0.5,
                                                       "unknown": "width", "suspension": before})
    assert status == 200 and d["succeeded"], d
    got = library_fields(page)
    assert got["wi"] == d["suspension"]["wi"] and got["th"] == before["th"], (got, d["suspension"])
    assert d["strain_margin"] >= 0.5
    # The margin is the library's to refuse.
    replace_text(page.find_element(By.ID, "design_margin"), "0")
    page.execute_script("arguments[0].textContent = ''", result)
    page.find_element(By.ID, "find_strain").click()
    WebDriverWait(page, 60).until(lambda d: result.text != "" and not result.text.endswith("…"))
    assert "bad" in result.get_attribute("class") and "margin" in result.text, result.text
    replace_text(page.find_element(By.ID, "design_margin"), "1")
    set_fields(page, {k: repr(v) for k, v in before.items()})


def test_the_readouts_list_the_librarys_warnings(page):
    settle(page)
    before = library_fields(page)
    set_fields(page, {"wi": repr(1.5 * before["fl"])})
    readouts = page.find_element(By.ID, "readouts")
    WebDriverWait(page, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#readout_warnings li"))
    said = [li.text for li in page.find_elements(By.CSS_SELECTOR, "#readout_warnings li")]
    assert any(w.startswith(f"width {1.5 * before['fl']:.4g} cm is more than") for w in said), said
    assert "warn" in readouts.get_attribute("class")
    set_fields(page, {k: repr(v) for k, v in before.items()})
