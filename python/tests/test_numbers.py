import pytest

from dbserver import parse_indices, parse_number


@pytest.mark.parametrize("text, value", [
    ("30", 30.0), ("-0.5", -0.5), ("+2", 2.0), (".5", 0.5), ("5.", 5.0), ("1e3", 1000.0), ("0", 0.0),
    ("-0", 0.0), ("0.000e-999", 0.0), ("1e-300", 1e-300),
])
def test_numbers(text, value):
    assert parse_number(text) == value


@pytest.mark.parametrize("text", [
    "", " 30", "30 ", "\t30", "0x1e", "1_000", "nan", "inf", "-inf", "1e999", "1e-400", "30deg", "3,5", "e5",
    ".", "--1", "٣",
])
def test_not_numbers(text):
    with pytest.raises(ValueError):
        parse_number(text)


@pytest.mark.parametrize("text, indices", [
    ("0", [0]), ("0-5,7", [0, 1, 2, 3, 4, 5, 7]), ("255", [255]), ("3-3", [3]),
])
def test_index_lists(text, indices):
    assert parse_indices(text) == indices


@pytest.mark.parametrize("text", ["", "256", "5-3", "0-", "-1", "1,,2", "1,", " 1", "a", "0-256", "²"])
def test_not_index_lists(text):
    with pytest.raises(ValueError):
        parse_indices(text)
