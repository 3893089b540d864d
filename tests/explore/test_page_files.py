"""The page's import and export: a pasted line (a failed solve, a line cut
short), the export's warnings, design files opened again and written back,
and the build sheet."""

import time

from chromium import By, Select, WebDriverWait, needs_chromium
from conftest import library_evaluation
from page_actions import fields_of, library_fields, paste_line, replace_text, set_fields, settle

pytestmark = needs_chromium


# Clamps between which the solves cannot fit the spring (the report of such a line is zeros).
UNFIT_LINE = "1  1.50-2.0030.0011.000.500-30.010.000.00064.002.5000.0502.1E60.500-1.253.200"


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


EXAMPLE_LINE = "1 -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84"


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
