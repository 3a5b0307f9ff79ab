"""A client's view of dbserver's shared memory block."""
import math
import numbers
import operator
import os
import sys
import time
from typing import Iterable, List, Optional

from .layout import AREA, AREAS, DEFAULT_NAME_POSIX, DEFAULT_NAME_WINDOWS, SERVOS
from .status import read_status

try:
    import numpy
except ImportError:  # optional: lists instead of arrays
    numpy = None

if sys.byteorder != "little":
    raise ImportError("the dbserver block is little-endian; this machine is not")

DEFAULT_NAME = DEFAULT_NAME_WINDOWS if os.name == "nt" else DEFAULT_NAME_POSIX


def _mapping_class():
    if os.name == "nt":
        from ._windows_mapping import WindowsMapping
        return WindowsMapping
    from ._posix_mapping import PosixMapping
    return PosixMapping


def _index(index) -> int:
    """A servo index, 0 to 255."""
    if isinstance(index, bool):
        raise TypeError("a servo index is a whole number 0 to 255, not a bool")
    try:
        value = operator.index(index)
    except TypeError:
        raise TypeError(f"a servo index is a whole number 0 to 255, not {type(index).__name__}") from None
    if not 0 <= value < SERVOS:
        raise IndexError(f"servo index {value} is outside 0 to {SERVOS - 1}")
    return value


def _finite(value, what: str) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    number = float(value)
    if not math.isfinite(number):
        raise ValueError(f"{what} must be a finite number, not {number}")
    return number


class NotReachedError(TimeoutError):
    """Servos that were not at their goals in time; `indices` names them."""

    def __init__(self, message: str, indices: List[int]):
        super().__init__(message)
        self.indices = indices


class Block:
    """dbserver's shared memory block, opened by name (default: the server's).

    Reads return what the server and clients wrote last; writes go into the
    areas that clients own, each double in one 8-byte store. Use it as a
    context manager, or call close().

    Arrays of every index at once are numpy arrays when numpy is installed
    (and `use_numpy` is not False), lists otherwise.
    """

    def __init__(self, name: Optional[str] = None, *, use_numpy: Optional[bool] = None):
        self.name = DEFAULT_NAME if name is None else name
        if use_numpy and numpy is None:
            raise ImportError("use_numpy=True, but numpy is not installed")
        self._numpy = numpy if use_numpy is not False else None
        self._mapping = _mapping_class()(self.name)
        self._memory = memoryview(self._mapping.memory)
        # One typed view per area: an element is read or written with one
        # load or store of its width (a double in one 8-byte copy).
        self._views = {area.name: self._memory[area.offset:area.offset + area.size].cast(area.item)
                       for area in AREAS if area.item}

    # -- lifetime

    def close(self) -> None:
        if self._views is None:
            return
        for view in self._views.values():
            view.release()
        self._views = None
        self._memory.release()
        self._mapping.close()

    def __enter__(self) -> "Block":
        return self

    def __exit__(self, *exception) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"Block({self.name!r}{'' if self._views is not None else ', closed'})"

    @property
    def closed(self) -> bool:
        return self._views is None

    def status(self) -> dict:
        """What the server's status record beside this block says: whether a
        live server is behind it (`alive`, else `problem`), its port and
        motion, and which servos answer (dbserver.status.read_status)."""
        return read_status(self.name)

    # -- any area by its name

    def _view(self, area: str):
        if self._views is None:
            raise ValueError(f"the block {self.name} is closed")
        if area not in self._views:
            known = ", ".join(self._views)
            raise ValueError(f'"{area}" is no value area of the block ({known})')
        self._mapping.keep_whole()
        return self._views[area]

    def read(self, area: str, index=None):
        """Entry `index` of `area` ("wangle", "rangle", ...), or every entry
        as an array when `index` is None."""
        view = self._view(area)
        if area == "gain":
            return view[0]
        if index is not None:
            return view[_index(index)]
        if self._numpy is not None:
            return self._numpy.frombuffer(view, dtype=view.format).copy()
        return view.tolist()

    def write(self, area: str, index, value) -> None:
        """Writes entry `index` of a client's area; the server's areas are refused."""
        view = self._view(area)
        owner = AREA[area].writer
        if owner != "client":
            raise ValueError(f'"{area}" is written by the server; a client may only read it')
        if area == "gain":
            view[0] = _finite(value, "the gain")
            return
        index = _index(index)
        if area == "torqueon":
            if value not in (0, 1) or not isinstance(value, (bool, int)):
                raise ValueError(f"torqueon takes 1 (active) or 0 (released), not {value!r}")
            view[index] = int(value)
            return
        what = "a goal angle" if area == "wangle" else "a rate"
        view[index] = _finite(value, what)

    # -- per servo

    def present(self, index) -> float:
        """Present angle of servo `index`, degrees."""
        return self.read("rangle", index)

    def load(self, index) -> float:
        """Present load of servo `index`, scaled per series."""
        return self.read("rtorque", index)

    def alarm(self, index) -> int:
        """The driver's status word of the last read of servo `index`; 0 = no error."""
        return self.read("alarm", index)

    def goal(self, index) -> float:
        """Goal angle of servo `index`, degrees."""
        return self.read("wangle", index)

    def rate(self, index) -> float:
        """Rate limit toward the goal, degrees per second; 0 = none."""
        return self.read("angaccel", index)

    def active(self, index) -> bool:
        """Whether servo `index` is active (torque on, following its goal)."""
        return self.read("torqueon", index) != 0

    # -- every index at once

    def present_all(self):
        return self.read("rangle")

    def load_all(self):
        return self.read("rtorque")

    def alarm_all(self):
        return self.read("alarm")

    def goal_all(self):
        return self.read("wangle")

    def rate_all(self):
        return self.read("angaccel")

    def active_all(self):
        values = self.read("torqueon")
        return values != 0 if self._numpy is not None else [value != 0 for value in values]

    @property
    def gain(self) -> float:
        """Smoothing factor of the commanded angles, used when 0 < gain < 1."""
        return self.read("gain")

    # -- writes

    def set_goal(self, index, degrees, rate=None) -> None:
        """Goal angle of servo `index`; with `rate`, at most that many degrees
        per second toward it (0: at once)."""
        index = _index(index)
        degrees = _finite(degrees, "a goal angle")
        if rate is not None:
            # The rate first, so the server never ramps toward the new goal
            # at the old rate.
            self.write("angaccel", index, _finite(rate, "a rate"))
        self.write("wangle", index, degrees)

    def activate(self, index) -> None:
        """Servo `index` active: torque on, it follows its goal."""
        self.write("torqueon", index, 1)

    def release(self, index) -> None:
        """Servo `index` released: torque off."""
        self.write("torqueon", index, 0)

    def set_gain(self, gain) -> None:
        self.write("gain", None, gain)

    # -- waiting

    def wait_until_reached(self, indices: Iterable, tolerance: float = 0.5, timeout: float = 5.0,
                           interval: float = 0.01) -> float:
        """Returns, with the seconds it took, once the present angle of every
        servo in `indices` is within `tolerance` degrees of its goal; raises
        NotReachedError (a TimeoutError) naming those that were not when
        `timeout` seconds have passed."""
        indices = [_index(index) for index in indices]
        tolerance = _finite(tolerance, "the tolerance")
        timeout = _finite(timeout, "the time-out")
        interval = _finite(interval, "the interval")
        if tolerance < 0 or timeout < 0 or interval <= 0:
            raise ValueError("tolerance and time-out must not be negative, the interval must be positive")
        start = time.monotonic()
        while True:
            away = [(i, self.present(i), self.goal(i)) for i in indices]
            # A NaN is never within the tolerance.
            away = [(i, present, goal) for i, present, goal in away if not abs(present - goal) <= tolerance]
            elapsed = time.monotonic() - start
            if not away:
                return elapsed
            if elapsed >= timeout:
                listed = ", ".join(f"{i} (at {present:.2f}, goal {goal:.2f})" for i, present, goal in away)
                noun = "servo" if len(away) == 1 else "servos"
                raise NotReachedError(f"{noun} {listed} not within {tolerance:g} degrees of the goal "
                                      f"after {timeout:g} s", [i for i, _, _ in away])
            time.sleep(min(interval, timeout - elapsed))
