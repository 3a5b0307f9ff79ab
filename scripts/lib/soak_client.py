"""The soak's client: random goals, rates, gains and activation flags into
the block (not-a-number, infinities, huge values, negative zero and
subnormals among them) while it watches that the server keeps updating the
block and that the server's memory stays flat.

    client.py BLOCK_NAME SERVER_PID SECONDS REPORT_FILE
"""
import math
import mmap
import os
import random
import struct
import sys
import time

BLOCK_SIZE = 0x80000
ALARM, WANGLE, ANGACCEL, RANGLE = 0x0000, 0x0200, 0x0A00, 0x1200
TORQUEON, GAIN = 0x2370, 0x2470
SERVOS = 6
ODD = [math.nan, math.inf, -math.inf, 1e308, -1e308, -0.0, 5e-324, -5e-324, 1e20]


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def value(rng, usual):
    return rng.choice(ODD) if rng.random() < 0.1 else usual


def main():
    name, pid, seconds, report = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    fd = os.open("/dev/shm/" + name.lstrip("/"), os.O_RDWR)
    block = mmap.mmap(fd, BLOCK_SIZE, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)
    os.close(fd)
    rng = random.Random(int(os.environ.get("SOAK_SEED", "1")))

    start = time.monotonic()
    baseline = None
    last_change = start
    last_state = None
    minute = 0
    while True:
        now = time.monotonic()
        if now - start >= seconds:
            break
        # Servo 0 keeps sweeping, so a server that still works always moves
        # something; the others get whatever a careless client writes.
        block[TORQUEON] = 1
        struct.pack_into("<d", block, WANGLE, 60.0 * math.sin(now - start))
        struct.pack_into("<d", block, ANGACCEL, 0.0)
        for i in range(1, SERVOS):
            struct.pack_into("<d", block, WANGLE + 8 * i, value(rng, rng.uniform(-120.0, 120.0)))
            struct.pack_into("<d", block, ANGACCEL + 8 * i, value(rng, rng.choice([0.0, 30.0, 90.0, -90.0, 720.0, 5000.0])))
            if rng.random() < 0.05:
                block[TORQUEON + i] = rng.choice([0, 0, 1, 1, 255])
        if rng.random() < 0.05:
            struct.pack_into("<d", block, GAIN, value(rng, rng.choice([0.0, 0.01, 0.2, 1.0, 2.0])))

        state = bytes(block[RANGLE:RANGLE + 8 * SERVOS]) + bytes(block[ALARM:ALARM + 2 * SERVOS])
        if state != last_state:
            last_state, last_change = state, now
        if now - last_change > 10.0:
            sys.exit(f"soak: the server has not updated the block for {now - last_change:.1f} s")

        if baseline is None and now - start >= min(60.0, seconds / 2):
            baseline = rss_kib(pid)
        if now - start >= 60.0 * (minute + 1):
            minute += 1
            print(f"soak: minute {minute}, server RSS {rss_kib(pid)} KiB, block updating", flush=True)
        time.sleep(0.02)

    final = rss_kib(pid)
    with open(report, "w") as out:
        out.write(f"{baseline} {final}\n")


if __name__ == "__main__":
    main()
