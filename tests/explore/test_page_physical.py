"""The page on the physical model: a spring material, its drift in a frame,
a crossed flexure and the tuning."""

import time

from chromium import By, Select, WebDriverWait, needs_chromium
from conftest import library_evaluation
from page_actions import choose_model, fields_of, replace_text, settle

pytestmark = needs_chromium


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
    strip = page.find_element(By.ID, "in_flexure_thickness")
    WebDriverWait(page, 10).until(lambda d: "invalid" in strip.get_attribute("class"))
    replace_text(page.find_element(By.ID, "in_flexure_thickness"), "0.004")
    time.sleep(0.3)
    settle(page)
    # Tuning: the instrument measured 5 % faster than the fields; the tilt
    # corrects it, and the tuned value goes into ax: the fields' tilt turned
    # by the correction, as the builder sets it.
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
    correction_mdeg = float(result.text.split("correct it by ")[1].split(" mdeg")[0])
    assert abs((float(tuned) - float(ax_before)) * 1e3 - correction_mdeg) <= 1e-3 * abs(correction_mdeg), result.text
    check = float(result.text.split("reads ")[1].split(" s")[0])
    assert abs(check - shown) <= 1e-5 * shown
    time.sleep(0.3)
    settle(page)
