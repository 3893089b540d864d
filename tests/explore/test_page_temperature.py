"""The temperature panel: the drift in the frame chosen, both views and the
compensation, the figures the API gives for the same design, and the hold
of the spring's modulus coefficient for a window."""

from chromium import By, Select, WebDriverWait, needs_chromium
from page_actions import choose_model, library_fields, replace_text, settle

pytestmark = needs_chromium


def figures(page):
    rows = page.find_element(By.ID, "temperature_figures").find_elements(By.TAG_NAME, "tr")
    return {r.find_elements(By.TAG_NAME, "td")[0].text: r.find_elements(By.TAG_NAME, "td")[1].text for r in rows}


def test_the_panel_shows_the_apis_figures_and_holds_a_window(page, explorer):
    choose_model(page, "physical")
    note = page.find_element(By.ID, "temperature_note")
    WebDriverWait(page, 20).until(lambda d: "spring's material" in note.text)
    Select(page.find_element(By.ID, "spring_material")).select_by_value("beryllium_copper")
    Select(page.find_element(By.ID, "frame_material")).select_by_value("aluminium")
    settle(page)
    WebDriverWait(page, 20).until(lambda d: "in aluminium" in note.text and "boom re-centred" in figures(d))
    alpha = float(page.find_element(By.ID, "alpha").get_attribute("value"))
    body = {"suspension": library_fields(page), "model": "physical", "spring_material": "beryllium_copper",
            "frame_material": "aluminium", "modulus_tc": alpha}
    status, reply = explorer.post("/api/temperature", body)
    assert status == 200
    shown = figures(page)
    # Four digits of the null, as the page writes them.
    assert f"{reply['compensating_modulus_tc']:.3e}".split("e")[0] in shown["spring's dE/E/dT that holds the boom"]
    assert "s/K" in shown["boom re-centred"] and "g/K" in shown["boom re-centred"]
    # The builder's own coefficient is the α: typed, the figures follow.
    replace_text(page.find_element(By.ID, "alpha"), "-1e-4")
    settle(page)
    WebDriverWait(page, 20).until(lambda d: "dE/E/dT -0.000100 " in note.text)
    # The hold of a window: the bracket about the null, as the API gives it.
    replace_text(page.find_element(By.ID, "temperature_window"), "0.3")
    page.find_element(By.ID, "temperature_hold").click()
    result = page.find_element(By.ID, "temperature_hold_result")
    WebDriverWait(page, 60).until(lambda d: "/K" in result.text and "holding" not in result.text)
    status, reply = explorer.post("/api/temperature", {**body, "modulus_tc": -1e-4, "window_kelvin": 0.3})
    assert status == 200 and reply["hold"]["found"]
    assert result.text.startswith("±0.300 K within ±10 %: dE/E/dT ")
    assert f"{reply['hold']['high']:.4g}" in result.text
    # A window past the library's reach is its refusal, at the input.
    replace_text(page.find_element(By.ID, "temperature_window"), "50")
    page.find_element(By.ID, "temperature_hold").click()
    WebDriverWait(page, 20).until(lambda d: "window" in result.text and "bad" in result.get_attribute("class"))
    replace_text(page.find_element(By.ID, "alpha"), "-2.4e-4")
    choose_model(page, "legacy")
    settle(page)
