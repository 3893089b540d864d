"""quelvint.Suspension: given by keywords, checked on the way in, immutable,
and convertible to and from a leaf.in line."""

import math
import pickle
import warnings

import numpy as np
import pytest

import quelvint
from conftest import EXAMPLE

FIELDS = list(quelvint.field_names)


def test_fields_arrive_under_their_names_and_mass_arm_defaults_to_five_cm():
    s = quelvint.Suspension(**EXAMPLE)
    assert [getattr(s, name) for name in FIELDS] == [EXAMPLE[name] for name in FIELDS]
    assert s.mass_arm == 5.0
    assert list(s.as_dict()) == FIELDS + ["mass_arm"]
    assert quelvint.Suspension(**EXAMPLE, mass_arm=7.5).mass_arm == 7.5
    # Numbers of any kind Python or numpy has.
    t = quelvint.Suspension(**{**EXAMPLE, "fl": 10, "th": np.float32(0.05), "wi": np.int64(2)})
    assert (t.fl, t.th, t.wi) == (10.0, float(np.float32(0.05)), 2.0)


@pytest.mark.parametrize("name", FIELDS)
def test_a_missing_field_is_a_type_error_naming_it(name):
    values = {k: v for k, v in EXAMPLE.items() if k != name}
    with pytest.raises(TypeError, match=f"missing 1 required keyword-only argument: '{name}'"):
        quelvint.Suspension(**values)


@pytest.mark.parametrize("call, message", [
    (lambda: quelvint.Suspension(), "missing 15 required"),
    (lambda: quelvint.Suspension(-1.8, -0.6), "keyword arguments only"),
    (lambda: quelvint.Suspension(**EXAMPLE, tk=0.05), "unexpected keyword argument 'tk'"),
    (lambda: quelvint.Suspension(**{**EXAMPLE, "xu": "-1.8"}), "xu must be a number, not str"),
    (lambda: quelvint.Suspension(**{**EXAMPLE, "th": None}), "th must be a number, not NoneType"),
    (lambda: quelvint.Suspension(**{**EXAMPLE, "ax": True}), "ax must be a number, not bool"),
    # numpy's own would convert: to 1.0, to the real part, to the one element.
    (lambda: quelvint.Suspension(**{**EXAMPLE, "ax": np.bool_(True)}), "ax must be a number, not bool"),
    (lambda: quelvint.Suspension(**{**EXAMPLE, "th": np.complex128(0.05 + 1j)}), "th must be a number, not complex128"),
    (lambda: quelvint.Suspension(**{**EXAMPLE, "th": 0.05 + 0j}), "th must be a number, not complex"),
    (lambda: quelvint.Suspension(**{**EXAMPLE, "th": np.array([0.05])}),
     "th must be a number, not an array of shape \\(1,\\)"),
    (lambda: quelvint.Suspension(**{**EXAMPLE, "th": np.array(0.05)}), "th must be a number, not a 0-d array"),
    (lambda: quelvint.Suspension(**EXAMPLE).replace(xx=1.0), "replace\\(\\) got an unexpected keyword argument 'xx'"),
])
def test_wrong_keywords_and_values_that_are_not_numbers_are_type_errors(call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_a_misspelt_keyword_names_the_field_it_was_meant_to_be():
    with pytest.raises(TypeError, match="did you mean 'mass_arm'"):
        quelvint.Suspension(**EXAMPLE, mass_ram=5.0)
    with pytest.raises(TypeError, match="did you mean 'xki'"):
        quelvint.Suspension(**EXAMPLE).replace(xkj=0.0)
    # The same choice as a design file makes: tk is as near to fk as to th,
    # and begins like th.
    with pytest.raises(TypeError, match="did you mean 'th'"):
        quelvint.Suspension(**EXAMPLE).replace(tk=0.05)


@pytest.mark.parametrize("name", FIELDS + ["mass_arm"])
@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
def test_a_value_that_is_not_finite_is_a_value_error_naming_the_field(name, bad):
    with pytest.raises(ValueError, match=f"^{name} must be a finite number"):
        quelvint.Suspension(**{**EXAMPLE, name: bad})
    with pytest.raises(ValueError, match=f"^{name} must be a finite number"):
        quelvint.Suspension(**EXAMPLE).replace(**{name: bad})


def test_an_integer_beyond_the_range_of_a_double_is_a_value_error_naming_the_field():
    with pytest.raises(ValueError, match="^xu must be a finite number, got int beyond the range of a double"):
        quelvint.Suspension(**{**EXAMPLE, "xu": -10**400})
    with pytest.raises(ValueError, match="^di must be a finite number"):
        quelvint.Suspension(**EXAMPLE).replace(di=10**309)


@pytest.mark.parametrize("name, meaning", [
    ("fl", "length"), ("wi", "width"), ("th", "thickness"), ("em", "modulus"), ("mass_arm", "hinge")])
@pytest.mark.parametrize("bad", [0.0, -0.05])
def test_a_size_of_zero_or_below_is_a_value_error_naming_the_field(name, meaning, bad):
    with pytest.raises(ValueError, match=f"^{name} must be above zero .*{meaning}"):
        quelvint.Suspension(**{**EXAMPLE, name: bad})


def test_angles_coordinates_and_loads_may_have_any_sign():
    s = quelvint.Suspension(**{**EXAMPLE, "wu": -30.0, "ax": -45.0, "fk": -64.0, "xki": -3.0, "di": -1.0})
    assert (s.wu, s.ax, s.fk) == (-30.0, -45.0, -64.0)


def test_replace_changes_only_the_named_fields_and_leaves_the_original():
    s = quelvint.Suspension(**EXAMPLE)
    t = s.replace(xu=-1.9, mass_arm=6.0)
    assert (t.xu, t.mass_arm) == (-1.9, 6.0)
    assert {k: v for k, v in t.as_dict().items() if k not in ("xu", "mass_arm")} == \
           {k: v for k, v in s.as_dict().items() if k not in ("xu", "mass_arm")}
    assert s.xu == -1.8
    with pytest.raises(AttributeError):
        s.xu = -1.9


def test_repr_reads_back_as_the_same_suspension_to_the_last_bit():
    # Values that need all seventeen digits survive the round trip.
    s = quelvint.Suspension(**{**EXAMPLE, "xu": -1.924268339416283, "yu": 0.1 + 0.2}, mass_arm=5.000000000000001)
    text = repr(s)
    assert text.startswith("Suspension(xu=-1.924268339416283, yu=0.30000000000000004, wu=30.0,")
    t = eval(text, {"Suspension": quelvint.Suspension})
    assert t == s and t.as_dict() == s.as_dict()


def test_equal_suspensions_hash_alike_and_survive_pickling():
    s = quelvint.Suspension(**EXAMPLE)
    same = quelvint.Suspension(**EXAMPLE)
    other = s.replace(th=0.06)
    assert s == same and hash(s) == hash(same)
    assert s != other
    assert s != "Suspension"
    assert len({s, same, other}) == 2
    assert pickle.loads(pickle.dumps(s)) == s


def test_a_suspension_that_fits_five_columns_comes_back_from_its_leaf_line():
    s = quelvint.Suspension(**EXAMPLE)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no field may need rounding
        line = s.to_leaf_line()
    assert line.startswith("1 ") and len(line) == 2 + 15 * 5
    assert quelvint.Suspension.from_leaf_line(line) == s
    assert quelvint.Suspension.from_leaf_line(line + "\r\n") == s
    assert s.to_leaf_line(iopt=2)[0] == "2"


def test_a_value_that_five_columns_cannot_hold_warns_and_is_written_as_close_as_they_allow():
    s = quelvint.Suspension(**{**EXAMPLE, "xu": -1.924268339416283})
    with pytest.warns(quelvint.RoundingWarning, match="xu=-1.924268339416283"):
        line = s.to_leaf_line()
    back = quelvint.Suspension.from_leaf_line(line)
    assert abs(back.xu - s.xu) <= 0.0005
    assert back.replace(xu=s.xu) == s


@pytest.mark.parametrize("line, message", [
    ("1 -1.80-0.603O.007.625-0.71-30.010.0045.0064.002.5000.0502.1E6-0.010.00011.84", "columns 13-17 \\(wu\\)"),
    # A line of the legacy format that describes no spring: zero thickness.
    ("1 -1.80-0.6030.007.625-0.71-30.010.0045.0064.002.500    02.1E6-0.010.00011.84", "th must be above zero"),
    ("1 -1.80\n1 -1.80", "one line"),
    # Cut short before the length: the blanks read as 0, and the message says why.
    ("1 -1.80-0.60", "fl must be above zero .*the line has 12 characters, a full one 77"),
])
def test_a_leaf_line_that_holds_no_valid_suspension_is_a_value_error_naming_the_field(line, message):
    with pytest.raises(ValueError, match=message):
        quelvint.Suspension.from_leaf_line(line)
