"""dbserver --trace and krs-sim --trace of one short run: every packet the
simulator received falls in a traced driver call of the servo it was for,
and every read the trace says was answered put a packet for its servo on
the line."""
import os
import re
import signal
import sys
import time

import pytest

import dbserver
from simulated_robot import SERVOS, Robot, program_bin

CALL = re.compile(r"^(\d+) (\S+) (\w+)\((.*)\) = (-?\d+)(?: \[0x([0-9A-F]{4})\])? (\d+)us(?: <- (.*))?$")
PACKET = re.compile(r"^(\d+) (rx|tx)((?: [0-9A-F]{2})+)$")


def ids_of(call, arguments):
    """The servo IDs a call addresses."""
    words = arguments.split(", ")
    if call in ("ReadBlockData", "WriteBlockData", "ReadByteData", "WriteByteData", "ReadWordData",
                "WriteWordData", "Ping"):
        return {int(words[1])}
    if call == "WriteSyncData":
        data = [int(b, 16) for b in arguments[arguments.index("[") + 1:arguments.index("]")].split()]
        size = data[1]
        return {data[k] for k in range(2, len(data), size + 1)}
    return set()


@pytest.fixture
def traced_run():
    if not sys.platform.startswith("linux"):
        pytest.skip("the simulator runs on Linux")
    robot = Robot(program_bin(), sim_options=["--trace"])
    trace = os.path.join(robot.work, "trace.txt")
    robot.server_options = ["--trace", trace]
    try:
        robot.begin()
        with dbserver.Block(robot.block) as block:
            block.set_gain(0)
            for i in range(SERVOS):
                block.set_goal(i, 10.0 * i, rate=0)
                block.activate(i)
            time.sleep(1.0)
        robot.server.send_signal(signal.SIGTERM)
        robot.server.wait(30)
        with open(trace) as file:
            server_lines = file.read().splitlines()
        with open(os.path.join(robot.work, "sim.out")) as file:
            sim_lines = file.read().splitlines()
        yield robot, server_lines, sim_lines
    finally:
        robot.stop()


def test_the_trace_of_a_short_run_matches_what_the_simulator_saw(traced_run):
    robot, server_lines, sim_lines = traced_run
    assert server_lines[0].startswith("# dbserver driver trace")
    calls = []
    for line in server_lines[1:-1]:
        match = CALL.match(line)
        assert match, line
        time_us, thread, call, arguments, result, status, duration, _ = match.groups()
        calls.append((int(time_us), int(time_us) + int(duration), thread, call, arguments, int(result)))
    assert server_lines[-1] == f"# {len(calls)} lines written, 0 dropped"
    assert {thread for _, _, thread, _, _, _ in calls} >= {"main", "TMyThreadCyclic", "TMyThreadPoll"}
    opened = calls[0]
    assert opened[2:4] == ("main", "OpenPort") and opened[4].endswith(f'{robot.link}", 115200') and opened[5] != 0

    packets = []
    for line in sim_lines:
        match = PACKET.match(line)
        if match:
            packets.append((int(match.group(1)), match.group(2), [int(b, 16) for b in match.group(3).split()]))
    received = [(t, data[0] & 0x1F) for t, way, data in packets if way == "rx"]
    assert len(received) > 100 and any(way == "tx" for _, way, _ in packets)

    bus_calls = [(start, end, call, ids_of(call, arguments), result)
                 for start, end, _, call, arguments, result in calls if ids_of(call, arguments)]
    for at, servo in received:
        assert any(start <= at <= end and servo in ids for start, end, _, ids, _ in bus_calls), \
            f"packet for ID {servo} at {at} in no traced call"
    reads = [(start, end, ids) for start, end, call, ids, result in bus_calls if call == "ReadBlockData" and result]
    assert len(reads) > 20
    for start, end, ids in reads:
        assert any(start <= at <= end and servo in ids for at, servo in received), \
            f"answered read of ID {ids} at {start} with no packet on the line"
