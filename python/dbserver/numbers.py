"""Numbers and index lists from text, read as strictly as dbclient reads them."""
import math
import re
from typing import List

from .layout import SERVOS

# Decimal only: no blanks around it, no hexadecimal, no digit separators.
_DECIMAL = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_ZERO = re.compile(r"[+-]?[0.]*(?:[eE].*)?")


def parse_number(text: str) -> float:
    """The finite number that `text` spells; ValueError for anything else.

    "30", "-0.5", "1e3" are numbers; " 30", "30 ", "0x1e", "1_000", "nan",
    "inf", a number too large for a double and one too small to be told from
    0 (1e-400) are not.
    """
    if not isinstance(text, str) or not _DECIMAL.fullmatch(text):
        raise ValueError(f'"{text}" is not a number')
    value = float(text)
    if not math.isfinite(value):
        raise ValueError(f'"{text}" is too large for a number')
    if value == 0.0 and not _ZERO.fullmatch(text):
        raise ValueError(f'"{text}" is too small to be told from 0')
    return value


def parse_indices(text: str) -> List[int]:
    """ "0-5,7" -> [0, 1, 2, 3, 4, 5, 7]; ValueError for anything else."""
    wanted = f'a list like 0-5,7 of indices 0 to {SERVOS - 1}, not "{text}"'
    indices = []
    for part in text.split(","):
        first, dash, last = part.partition("-")
        if not (first.isdigit() and first.isascii()) or (dash and not (last.isdigit() and last.isascii())):
            raise ValueError(wanted)
        low, high = int(first), int(last) if dash else int(first)
        if high < low or high >= SERVOS:
            raise ValueError(wanted)
        indices.extend(range(low, high + 1))
    return indices
