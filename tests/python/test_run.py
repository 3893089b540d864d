"""quelvint.run: the legacy program on a leaf.in text, byte for byte the
reference runs, with records whose figures are the ones the report prints."""

import json

import pytest

import quelvint
from conftest import (EXAMPLES, FINAL_KEYS, blf_totals, final_blocks, printed_as, reference_runs,
                      search_blocks)


@pytest.mark.parametrize("folder", reference_runs(), ids=lambda p: p.name)
def test_every_reference_run_prints_and_writes_the_reference_texts(folder):
    out = quelvint.run((folder / "leaf.in").read_bytes())
    assert out.console == (folder / "stdout.txt").read_text()
    assert out.leaf_out == (folder / "leaf.out").read_text()
    console, leaf_out, records = out
    assert (console, leaf_out, records) == (out.console, out.leaf_out, out.records)


@pytest.mark.parametrize("folder", reference_runs(), ids=lambda p: p.name)
def test_the_records_hold_the_figures_each_report_prints(folder):
    text = (folder / "stdout.txt").read_text()
    records = quelvint.run((folder / "leaf.in").read_bytes()).records
    blocks = final_blocks(text)
    assert len(records) == len(blocks)
    for record, block in zip(records, blocks):
        for key in FINAL_KEYS:
            value = record["final"][key] if key in ("xu", "yu", "wu", "xo", "yo", "wo") else record[key]
            assert printed_as(value, block[key], 3), (folder.name, key, value, block[key])
    assert [r["blf_total"] for r in records] == blf_totals(text)
    searches = [r["search"] for r in records if r["search"] is not None]
    assert len(searches) == len(search_blocks(text))
    for search, passes in zip(searches, search_blocks(text)):
        assert len(search["passes"]) == len(passes)
        for p, (xu, yu, fr2, nlin) in zip(search["passes"], passes):
            assert printed_as(p["xu"], xu, 3) and printed_as(p["yu"], yu, 3)
            assert printed_as(p["fr2"], fr2, 6) and printed_as(p["nlin"], nlin, 6)
    # The running total is the prefix sum of the lines' own counts.
    running = 0
    for r in records:
        running += r["blf_calls"]
        assert r["blf_total"] == running


def test_a_record_keeps_the_values_read_apart_from_the_final_geometry():
    # Option 3 replaces the second clamp by the arc's and the search moves the
    # first: the record shows both what was read and where the line ended.
    line = "3 -2.50-0.9030.0011.000.500-30.010.0045.0064.002.5000.0502.1E60.500-1.253.200\n0\n"
    (r,) = quelvint.run(line).records
    assert (r["iopt"], r["line"], r["index"]) == (3, 1, 1)
    assert (r["xu"], r["yu"], r["xo"], r["yo"], r["th"], r["em"]) == (-2.5, -0.9, 11.0, 0.5, 0.05, 2.1e6)
    assert r["final"]["xo"] != 11.0 and r["final"]["yo"] == r["final"]["yu"]
    assert r["search"]["stop"] == "converged" and r["status"] == "converged"
    assert r["period"] is None or r["period"] == 1 / r["fr2"] ** 0.5
    json.dumps(r)  # plain values throughout


def test_a_line_that_cannot_be_read_ends_the_run_with_its_hint_not_an_exception():
    out = quelvint.run("1 -1.80-0.603O.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84\n")
    assert out.records == [] and out.lines_processed == 0
    assert " Input error." in out.console
    assert out.diagnostics == 'quelvint: leaf.in line 1, columns 13-17 (wu): "3O.00" is not a number\n'


def test_the_example_input_as_text_and_as_bytes():
    text = (EXAMPLES / "leaf.in").read_text()
    a, b = quelvint.run(text), quelvint.run(text.encode())
    assert (a.console, a.leaf_out) == (b.console, b.leaf_out)
    (record,) = a.records
    e = quelvint.evaluate(quelvint.Suspension(**{k: record[k] for k in quelvint.field_names}))
    assert {k: record[k] for k in ("fr2", "nlin1", "mass", "rmin")} == \
           {k: getattr(e, k) for k in ("fr2", "nlin1", "mass", "rmin")}
