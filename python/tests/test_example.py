"""The example of examples/ moves servos of the real server."""
import os
import subprocess
import sys

import dbserver
from simulated_robot import SOURCE

EXAMPLE = os.path.join(SOURCE, "examples", "move_servos.py")


def run_example(*words):
    env = dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "python"))
    return subprocess.run([sys.executable, EXAMPLE, *words], capture_output=True, text=True, env=env)


def test_the_example_moves_servos_and_waits(robot):
    with dbserver.Block(robot.block) as block:
        block.set_gain(0)
    done = run_example("--block-name", robot.block, "--rate", "240", "0-1=-15", "2=25")
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("there after ")
    shown = dict(pair.split("=") for pair in done.stdout.split(":", 1)[1].strip().split(", "))
    assert sorted(shown) == ["0", "1", "2"]
    assert all(abs(float(shown[i]) - goal) <= 0.55 for i, goal in [("0", -15), ("1", -15), ("2", 25)])


def test_the_example_refuses_what_it_cannot_do(robot):
    assert "not a number" in run_example("--block-name", robot.block, "0=0x10").stderr
    missing = run_example("--block-name", robot.block + "-missing", "0=1")
    assert missing.returncode == 1 and "does not exist" in missing.stderr
