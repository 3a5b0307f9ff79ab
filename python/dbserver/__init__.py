"""Client programs of dbserver: read and write its shared memory block.

    import dbserver
    with dbserver.Block() as block:
        block.set_goal(0, 30, rate=90)
        block.activate(0)
        block.wait_until_reached([0])
        print(block.present(0))
"""
from .block import DEFAULT_NAME, Block, NotReachedError
from .layout import AREA, AREAS, BLOCK_SIZE, SERVOS
from .numbers import parse_indices, parse_number
from .status import read_status, status

__version__ = "0.1.0"
__all__ = ["AREA", "AREAS", "BLOCK_SIZE", "Block", "DEFAULT_NAME", "NotReachedError", "SERVOS",
           "parse_indices", "parse_number", "read_status", "status"]
