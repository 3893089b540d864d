"""bending_line(s, evaluation) of an evaluation on the physical model: the
physical model's line with the evaluation's instrument, ending at the second
clamp, not the legacy spring under the zero loads the evaluation keeps."""

import pickle

import numpy as np
import pytest

import quelvint
from conftest import EXAMPLE


@pytest.mark.parametrize("angle_index", [0, 2, 4])
def test_the_line_of_a_physical_evaluation_is_the_physical_models(angle_index):
    s = quelvint.Suspension(**EXAMPLE)
    heavy = quelvint.Instrument(spring_density=7.85)
    e = quelvint.evaluate(s, model="physical", instrument=heavy)
    line = quelvint.bending_line(s, e, angle_index)
    assert len(line.x) == 65
    # Both clamps: the first where s puts it, the second where the
    # evaluation found it (the central one at index 2).
    assert (line.x[0], line.y[0]) == pytest.approx((s.xu, s.yu), abs=1e-9)
    if angle_index == 2:
        assert (line.x[-1], line.y[-1]) == pytest.approx((e.xo, e.yo), abs=1e-9)
    # The spring's own weight bends it: the instrument of the evaluation is the one drawn with.
    light = quelvint.bending_line(s, quelvint.evaluate(s, model="physical"), angle_index)
    assert np.max(np.hypot(line.x - light.x, line.y - light.y)) > 1e-6
    # A pickle keeps what the line needs.
    again = quelvint.bending_line(s, pickle.loads(pickle.dumps(e)), angle_index)
    assert np.array_equal(again.x, line.x) and np.array_equal(again.y, line.y)


def test_a_physical_evaluation_that_does_not_say_its_instrument_is_refused_with_the_remedy():
    s = quelvint.Suspension(**EXAMPLE)
    e = quelvint.evaluate(s, model="physical")
    bare = type(e)._from_state(e.__reduce__()[1][1])
    with pytest.raises(ValueError, match=r"instrument=\.\.\.\)\) draws it"):
        quelvint.bending_line(s, bare)
    with pytest.raises(TypeError, match="must be an Evaluation"):
        quelvint.bending_line(s, "line", 2)
