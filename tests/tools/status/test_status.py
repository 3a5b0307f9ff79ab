"""dbclient status on the real server and simulator: a servo that is in the
target file but not on the bus, and a server killed with SIGKILL."""
import json
import os
import signal
import subprocess
import sys
import time

import pytest

import dbserver
from simulated_robot import SERVOS, Robot, command, program_bin

SILENT = SERVOS - 1  # the target file's last servo; the simulator has no such ID


@pytest.fixture
def robot():
    if not sys.platform.startswith("linux"):
        pytest.skip("the simulator runs on Linux")
    robot = Robot(program_bin(), sim_ids=f"0-{SILENT - 1}")
    try:
        robot.begin()
        yield robot
    finally:
        robot.stop()


def status(robot, *words):
    return subprocess.run(command(os.path.join(robot.bin, "dbclient"), "--block-name", robot.block, *words, "status"),
                          capture_output=True, text=True)


def settled(robot, deadline_s=30):
    """The --json status once every servo was exchanged with and both
    periods were measured."""
    end = time.monotonic() + deadline_s
    while True:
        done = status(robot, "--json")
        shown = json.loads(done.stdout)
        exchanged = all(s["last_exchange_ms"] is not None for s in shown["servos"])
        if done.returncode == 0 and exchanged and shown["cycle_ms"] > 0 and shown["poll_ms"] > 0:
            return shown
        assert time.monotonic() < end, done.stdout + done.stderr
        time.sleep(0.05)


def test_status_shows_the_servo_that_does_not_answer(robot):
    shown = settled(robot)
    assert shown["alive"] and shown["port_open"] and shown["motion"]
    assert shown["pid"] == robot.server.pid
    assert shown["series"] == "KONDO KRS Series" and shown["driver"] == "osprey" and shown["baud"] == 115200
    assert [(s["index"], s["id"]) for s in shown["servos"]] == [(i, i) for i in range(SERVOS)]
    assert [s["answering"] for s in shown["servos"]] == [True] * SILENT + [False]
    assert shown["servos"][SILENT]["alarm"] == "no reply"

    person = status(robot)
    assert person.returncode == 0, person.stderr
    assert f"servos: {SILENT} of {SERVOS} answer" in person.stdout
    silent_row = [line for line in person.stdout.splitlines() if line.split()[:3] == [str(SILENT), str(SILENT), "no"]]
    assert len(silent_row) == 1 and silent_row[0].endswith("0x0100 no reply"), person.stdout

    # The Python package reads the same record.
    with dbserver.Block(robot.block) as block:
        read = block.status()
    assert read["alive"] and read["pid"] == robot.server.pid and read["port"] == shown["port"]
    assert (read["series"], read["driver"], read["baud"]) == ("KONDO KRS Series", "osprey", 115200)
    assert [(s["index"], s["id"], s["answering"]) for s in read["servos"]] == \
        [(s["index"], s["id"], s["answering"]) for s in shown["servos"]]
    assert read["servos"][SILENT]["status"] == 0x0100

    # Said once in the log, not once per exchange.
    time.sleep(0.3)
    said = robot.server_log().count(f">TMyThreadPoll ID {SILENT} (index {SILENT}) does not answer [0x0100]")
    assert said == 1, robot.server_log()

    # show and watch read on, and say nothing while the server lives.
    shown = subprocess.run(command(os.path.join(robot.bin, "dbclient"), "--block-name", robot.block, "show"),
                           capture_output=True, text=True)
    assert shown.returncode == 0 and shown.stderr == ""


def test_a_server_killed_with_sigkill_is_dead_within_a_second(robot):
    settled(robot)
    robot.server.send_signal(signal.SIGKILL)
    killed = time.monotonic()
    robot.server.wait()
    while True:
        done = status(robot, "--json")
        if done.returncode != 0:
            break
        assert time.monotonic() - killed < 1.0, done.stdout
        time.sleep(0.02)
    assert time.monotonic() - killed < 1.0
    assert done.returncode == 1
    shown = json.loads(done.stdout)
    assert shown["alive"] is False
    assert shown["problem"] == f"dbserver (pid {robot.server.pid}) is gone"

    person = status(robot)
    assert person.returncode == 1
    assert person.stdout.startswith(f"no live dbserver behind block {robot.block}: dbserver (pid ")

    # The block is still there; show says once that its values are old.
    run = [os.path.join(robot.bin, "dbclient"), "--block-name", robot.block, "show"]
    stale = subprocess.run(command(*run), capture_output=True, text=True)
    assert stale.returncode == 1 and stale.stdout != ""
    assert stale.stderr.count("no live dbserver") == 1
    assert subprocess.run(command(*run, "--stale-ok"), capture_output=True, text=True).returncode == 0


def test_a_server_that_ends_leaves_a_record_that_says_so(robot):
    settled(robot)
    robot.server.send_signal(signal.SIGTERM)
    robot.server.wait(30)
    done = status(robot, "--json")
    assert done.returncode == 1
    shown = json.loads(done.stdout)
    assert shown["problem"] == f"dbserver (pid {robot.server.pid}) has ended"
    assert shown["servos"] == [] and not shown["port_open"]
    with dbserver.Block(robot.block) as block:
        assert block.status()["alive"] is False
