"""What the tests of the Python module share: the two example suspensions,
the reference runs, and a reader of the figures the report prints."""

import re
from pathlib import Path

import pytest

import quelvint

SOURCE = Path(__file__).resolve().parents[2]
REFERENCE = SOURCE / "tests" / "data" / "reference"
EXAMPLES = SOURCE / "examples"

# The example spring of examples/leaf.in: 10 cm, 64 degrees of unloaded
# turning, 2.5 cm by 0.5 mm of steel; its solves converge and its astatic
# search settles in five passes.
EXAMPLE = dict(xu=-1.8, yu=-0.6, wu=30.0, xo=7.625, yo=-0.71, wo=-30.0, fl=10.0, ax=45.0, fk=64.0,
               wi=2.5, th=0.05, em=2.1e6, xki=-0.01, yki=0.0, di=11.84)

# The design's example line: the spring cannot reach its second clamp, so
# every solve fails (the report shows zeros).
UNREACHABLE = dict(xu=1.5, yu=-2.0, wu=30.0, xo=11.0, yo=0.5, wo=-30.0, fl=10.0, ax=0.0, fk=64.0,
                   wi=2.5, th=0.05, em=2.1e6, xki=0.5, yki=-1.25, di=3.2)


@pytest.fixture
def example():
    return quelvint.Suspension(**EXAMPLE)


@pytest.fixture
def unreachable():
    return quelvint.Suspension(**UNREACHABLE)


@pytest.fixture(scope="session")
def design15():
    """The example taken to 15 s and 3 kp on the legacy model: the suspension
    the design finds (made once: several files start from it)."""
    return quelvint.design(quelvint.Suspension(**EXAMPLE), 3.0, 15.0).design


def reference_runs():
    return sorted(p for p in REFERENCE.iterdir() if p.is_dir())


# The names of the final block's figures in the order the report prints
# them; the two weights are both labelled "mass".
FINAL_KEYS = ["xu", "yu", "wu", "xo", "yo", "wo", "fr2", "nlin1", "nlin2", "rmax", "rmin", "rlim",
              "mass", "mass_energy", "masslim", "xfrc", "yfrc", "torq"]
_FIGURE = re.compile(r"([a-z][a-z0-9^]*)=\s*(-?[0-9.]+|\*+)")


def final_blocks(text):
    """The figures of each final block of a report, as the printed strings."""
    blocks = []
    for part in text.split(" Final spring geometry.")[1:]:
        lines = part.split("\n")[2:8]
        values = [v for _, v in _FIGURE.findall("\n".join(lines))]
        assert len(values) == len(FINAL_KEYS), lines
        blocks.append(dict(zip(FINAL_KEYS, values)))
    return blocks


def search_blocks(text):
    """The passes of each search the report prints: (xu, yu, fr2, nlin) strings."""
    blocks = []
    for part in text.split(" Iterative search:\n")[1:]:
        passes = []
        for line in part.split("\n"):
            if not line.startswith(" xu="):
                break
            passes.append(tuple(v for _, v in _FIGURE.findall(line)))
        blocks.append(passes)
    return blocks


def blf_totals(text):
    return [int(n) for n in re.findall(r"Routine BLF was called\s+(\d+) times", text)]


def printed_as(value, printed, decimals):
    """Whether the report's field `printed` is `value` rounded to `decimals`:
    within half a unit of the last digit (a field of asterisks holds a value
    that is not finite or too wide for it; a record holds None for a value
    that is not finite)."""
    if value is None:
        return printed.startswith("*")
    if printed.startswith("*"):
        return not abs(value) < 99.0
    return abs(value - float(printed)) <= 0.5 * 10.0 ** -decimals * (1 + 1e-9)
