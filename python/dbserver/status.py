"""The server's status record beside the block: whether a live dbserver is
behind it, and which servos answer. Its layout is that of
include/dbserver/status.h; only the server writes it, clients read a copy."""
import errno
import os
import stat
import struct
import sys
import time
from typing import Optional

STATUS_SUFFIX = "_STATUS"
STATUS_MAGIC = 0x54534244
STATUS_VERSION = 1
STATUS_SIZE = 4608
STALE_US = 800000  # a heartbeat older than this is a dead server's

_HEADER = struct.Struct("<IIIiQIBB2xiIII64s32s256s")
_SERVO = struct.Struct("<iBxHQ")
_SERVOS_AT = 512


def _now_us() -> int:
    """The monotonic clock that the server's heartbeat is taken from."""
    if sys.platform == "win32":
        return time.perf_counter_ns() // 1000  # QueryPerformanceCounter
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def _process_exists(pid: int) -> bool:
    if sys.platform == "win32":
        return True  # the heartbeat alone tells
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass  # another user's process
    return True


def _copy(name: str, block_name: str) -> bytes:
    if sys.platform == "win32":
        from ._windows_mapping import read_mapping
        return read_mapping(name, STATUS_SIZE)
    from ._posix_mapping import shm_path
    fd = os.open(shm_path(name), os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode) or info.st_nlink != 1:
            raise OSError(errno.EPERM,
                          f"its status record {name} is not used: it is no regular file, or has hard links")
        # Only the block's owner may have made it; another user's could say anything.
        try:
            block_owner = os.lstat(shm_path(block_name)).st_uid
        except FileNotFoundError:
            block_owner = info.st_uid
        if block_owner != info.st_uid:
            raise OSError(errno.EPERM, f"status record {name} belongs to another user than the block")
        return os.pread(fd, STATUS_SIZE, 0)
    finally:
        os.close(fd)


def _text(raw: bytes) -> str:
    return raw.split(b"\0", 1)[0].decode("utf-8", "replace")


def read_status(block_name: str) -> dict:
    """What the status record of the block `block_name` says: `alive`,
    `problem` (why no live server is behind the block, else None), `pid`,
    `port_open`, `motion`, `series`, `driver`, `port`, `baud`, `cycle_ms`,
    `poll_ms` and `servos`, a list of dicts with `index`, `id`, `answering`,
    `status` and `last_exchange_ms` for each configured servo."""
    name = block_name + STATUS_SUFFIX
    result = {"alive": False, "problem": None, "pid": None, "port_open": False, "motion": False, "series": "",
              "driver": "", "port": "", "baud": 0, "cycle_ms": 0.0, "poll_ms": 0.0, "servos": []}
    try:
        # Copied while the server writes: taken again until two copies agree.
        for _ in range(20):
            first, second = _copy(name, block_name), _copy(name, block_name)
            if len(second) < STATUS_SIZE or (first[:_HEADER.size] == second[:_HEADER.size]
                                             and _HEADER.unpack_from(second)[11] % 2 == 0):
                break
    except FileNotFoundError:
        result["problem"] = f"there is no status record {name}: no dbserver runs on it"
        return result
    except OSError as error:
        result["problem"] = error.strerror if error.strerror else str(error)
        return result
    if len(second) < STATUS_SIZE:
        result["problem"] = f"its status record {name} is too short"
        return result
    (magic, version, size, pid, heartbeat, _tick, port_open, motion, baud, cycle, poll, _identity,
     series, driver, port) = _HEADER.unpack_from(second)
    if magic != STATUS_MAGIC or size != STATUS_SIZE:
        result["problem"] = "its status record holds no dbserver status"
        return result
    if version != STATUS_VERSION:
        result["problem"] = f"its status record is of version {version}, this client reads {STATUS_VERSION}"
        return result
    result["pid"] = pid
    server = f"dbserver (pid {pid})"
    if heartbeat == 0:
        result["problem"] = f"{server} has ended"
        return result
    now = _now_us()
    age = max(0, now - heartbeat)
    if not _process_exists(pid):
        result["problem"] = f"{server} is gone"
    elif age > STALE_US:
        result["problem"] = f"{server} has not been heard of for {age // 1000} ms"
    else:
        result["alive"] = True
    result.update(port_open=port_open != 0, motion=motion != 0, series=_text(series), driver=_text(driver),
                  port=_text(port), baud=baud, cycle_ms=cycle / 1000, poll_ms=poll / 1000)
    for index in range(256):
        servo_id, answering, status, last = _SERVO.unpack_from(second, _SERVOS_AT + index * _SERVO.size)
        if servo_id == -1:
            continue
        result["servos"].append({"index": index, "id": servo_id, "answering": last != 0 and answering != 0,
                                 "status": status,
                                 "last_exchange_ms": None if last == 0 else max(0, now - last) / 1000})
    return result


def status(block_name: Optional[str] = None) -> dict:
    """read_status of the block `block_name` (default: the server's)."""
    from .block import DEFAULT_NAME
    return read_status(DEFAULT_NAME if block_name is None else block_name)
