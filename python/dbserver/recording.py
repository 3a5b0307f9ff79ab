"""Recordings of `dbclient record`: NDJSON, a header line naming the robot,
the rate and the servos' indices, then one line per sample with the time
and each servo's goal, present angle and alarm word."""
import json
import math
from typing import Dict, List, NamedTuple, Optional


class Recording(NamedTuple):
    target: dict  # {"file": "arm_kondo.xml", "series": "KONDO KRS Series"}
    rate_hz: float
    indices: List[int]
    t: List[float]
    goal: Dict[int, List[float]]  # per index; NaN where the block held none
    present: Dict[int, List[float]]
    alarm: Dict[int, List[int]]


def _angle(value) -> float:
    return math.nan if value is None else float(value)


def read_recording(path: str) -> Recording:
    """The whole recording; ValueError naming the line of the first fault."""
    header: Optional[dict] = None
    t, goal, present, alarm = [], {}, {}, {}
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            if not line.strip():
                continue
            try:
                value = json.loads(line)
                if header is None:
                    header = value
                    indices = [int(i) for i in value["indices"]]
                    goal, present, alarm = ({i: [] for i in indices} for _ in range(3))
                    continue
                if len(value["goal"]) != len(indices) or len(value["present"]) != len(indices):
                    raise ValueError(f"not {len(indices)} servos")
                t.append(float(value["t"]))
                for k, i in enumerate(indices):
                    goal[i].append(_angle(value["goal"][k]))
                    present[i].append(_angle(value["present"][k]))
                    alarm[i].append(int(value["alarm"][k]))
            except (ValueError, KeyError, TypeError, IndexError) as error:
                raise ValueError(f"{path}, line {number}: no line of a recording ({error})") from None
    if header is None:
        raise ValueError(f"{path} is empty")
    return Recording(header.get("target", {}), float(header.get("rate_hz", 0)), indices, t, goal, present, alarm)
