#!/usr/bin/env python3
"""Reads and writes the dbserver shared memory block with the standard library only.

    block_client.py [--block-name NAME] show [INDEX ...]
    block_client.py [--block-name NAME] set INDEX ANGLE [RATE]
    block_client.py [--block-name NAME] on INDEX | off INDEX

The offsets are those of include/dbserver/memmap.h; the block is
little-endian with IEEE doubles.
"""
import argparse
import mmap
import os
import struct
import sys

BLOCK_SIZE = 0x80000
ALARM, WANGLE, ANGACCEL, RANGLE, RTORQUE = 0x0000, 0x0200, 0x0A00, 0x1200, 0x1A00
TORQUEON, GAIN = 0x2370, 0x2470


def open_block(name):
    path = "/dev/shm/" + name.lstrip("/")
    fd = os.open(path, os.O_RDWR)
    try:
        if os.fstat(fd).st_size < BLOCK_SIZE:
            raise OSError(f"{path} is smaller than {BLOCK_SIZE} bytes")
        return mmap.mmap(fd, BLOCK_SIZE, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)
    finally:
        os.close(fd)


def double(block, area, i):
    return struct.unpack_from("<d", block, area + 8 * i)[0]


def servo(block, i):
    return {
        "index": i,
        "goal": double(block, WANGLE, i),
        "present": double(block, RANGLE, i),
        "load": double(block, RTORQUE, i),
        "alarm": struct.unpack_from("<H", block, ALARM + 2 * i)[0],
        "active": block[TORQUEON + i] != 0,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--block-name", default="/SH_MEMORY_MAP")
    parser.add_argument("command", choices=["show", "set", "on", "off"])
    parser.add_argument("args", nargs="*")
    options = parser.parse_args()
    try:
        block = open_block(options.block_name)
    except OSError as error:
        sys.exit(f"block_client: cannot open the block: {error}")

    if options.command == "show":
        indices = [int(a) for a in options.args] or range(256)
        print("gain", struct.unpack_from("<d", block, GAIN)[0])
        for i in indices:
            s = servo(block, i)
            if options.args or any((s["goal"], s["present"], s["load"], s["alarm"], s["active"])):
                print(s)
    elif options.command == "set":
        index, angle = int(options.args[0]), float(options.args[1])
        if len(options.args) > 2:
            struct.pack_into("<d", block, ANGACCEL + 8 * index, float(options.args[2]))
        # One 8-byte store of an aligned double: a reader never sees half of it.
        struct.pack_into("<d", block, WANGLE + 8 * index, angle)
    else:
        block[TORQUEON + int(options.args[0])] = 1 if options.command == "on" else 0


if __name__ == "__main__":
    main()
