"""The layout of dbserver's shared memory block, in one table.

Every offset and width here is that of include/dbserver/memmap.h; the tests
compare the two, so they cannot drift apart. The block is little-endian with
IEEE 754 doubles and the same layout for 32-bit and 64-bit programs.
"""
from typing import NamedTuple

BLOCK_SIZE = 0x80000
SERVOS = 256
DEFAULT_NAME_POSIX = "/SH_MEMORY_MAP"
DEFAULT_NAME_WINDOWS = "Global\\SH_MEMORY_MAP"


class Area(NamedTuple):
    name: str
    offset: int
    size: int  # bytes
    item: str  # memoryview format of one entry; "" for bytes the server leaves alone
    writer: str  # "client", "server" or "" (nobody)


# In block order. The per-servo areas hold SERVOS entries of `item`.
AREAS = (
    Area("alarm", 0x0000, 512, "H", "server"),
    Area("wangle", 0x0200, 2048, "d", "client"),
    Area("angaccel", 0x0A00, 2048, "d", "client"),
    Area("rangle", 0x1200, 2048, "d", "server"),
    Area("rtorque", 0x1A00, 2048, "d", "server"),
    Area("reserved0", 0x2200, 8, "", ""),
    Area("elapsedtime", 0x2208, 8, "", "client"),
    Area("interlock", 0x2210, 256, "", "client"),
    Area("cal", 0x2310, 96, "", "server"),
    Area("torqueon", 0x2370, 256, "B", "client"),
    Area("gain", 0x2470, 8, "d", "client"),
    Area("reserved1", 0x2478, BLOCK_SIZE - 0x2478, "", ""),
)

AREA = {area.name: area for area in AREAS}
