"""The package on the real server's block, and on blocks made to trap it."""
import math
import os
import json
import subprocess

import pytest

import dbserver
from simulated_robot import command

TOLERANCE = 0.5


@pytest.fixture
def block(robot):
    with dbserver.Block(robot.block) as block:
        block.set_gain(0)  # no smoothing: each move follows the rate limit alone
        yield block


def test_a_goal_is_reached_and_read_back(block):
    for i, goal in enumerate([30, -20, 0, 12.5]):
        block.set_goal(i, goal, rate=180)
        block.activate(i)
    block.wait_until_reached(range(4), tolerance=TOLERANCE, timeout=20)
    assert abs(block.present(0) - 30) <= TOLERANCE
    assert abs(block.present(1) + 20) <= TOLERANCE
    assert block.goal(3) == 12.5 and block.rate(3) == 180 and block.active(3)
    assert block.alarm(0) == 0 and math.isfinite(block.load(0))
    # A goal without a rate keeps the rate.
    block.set_goal(3, 5)
    assert block.rate(3) == 180


def test_a_servo_that_does_not_get_there_is_named(block):
    block.release(5)
    block.set_goal(5, 60, rate=0)
    block.set_goal(4, block.present(4), rate=0)
    block.activate(4)
    with pytest.raises(dbserver.NotReachedError) as raised:
        block.wait_until_reached([4, 5], timeout=0.3)
    assert raised.value.indices == [5]
    assert isinstance(raised.value, TimeoutError)
    assert "servo 5 (at " in str(raised.value) and "goal 60.00" in str(raised.value)


def test_dbclient_sees_what_the_package_wrote(robot, block):
    block.set_goal(2, -7.25, rate=45)
    shown = subprocess.run(command(os.path.join(robot.bin, "dbclient"), "--block-name", robot.block, "--json",
                                   "show", "--indices", "2"), capture_output=True, text=True, check=True)
    servo = json.loads(shown.stdout)["servos"][0]
    assert (servo["goal"], servo["rate"]) == (-7.25, 45)
    assert json.loads(shown.stdout)["gain"] == 0


@pytest.mark.parametrize("write, error", [
    (lambda b: b.set_goal(256, 0), IndexError),
    (lambda b: b.set_goal(-1, 0), IndexError),
    (lambda b: b.activate(300), IndexError),
    (lambda b: b.set_goal("3", 0), TypeError),
    (lambda b: b.set_goal(True, 0), TypeError),
    (lambda b: b.set_goal(1.0, 0), TypeError),
    (lambda b: b.set_goal(0, float("nan")), ValueError),
    (lambda b: b.set_goal(0, float("inf")), ValueError),
    (lambda b: b.set_goal(0, "30"), TypeError),
    (lambda b: b.set_goal(0, 10, rate=float("nan")), ValueError),
    (lambda b: b.set_gain(float("-inf")), ValueError),
    (lambda b: b.write("rangle", 0, 1.0), ValueError),
    (lambda b: b.write("rtorque", 0, 1.0), ValueError),
    (lambda b: b.write("alarm", 0, 1), ValueError),
    (lambda b: b.write("cal", 0, 1), ValueError),
    (lambda b: b.write("torqueon", 0, 2), ValueError),
    (lambda b: b.read("wangle", 256), IndexError),
])
def test_a_refused_write_leaves_the_block_as_it_was(block, write, error):
    block.set_goal(0, 11, rate=22)
    before = bytes(block._memory)
    with pytest.raises(error):
        write(block)
    # The server may have moved meanwhile: compare what clients own.
    after = bytes(block._memory)
    for area in dbserver.AREAS:
        if area.writer == "client":
            assert after[area.offset:area.offset + area.size] == before[area.offset:area.offset + area.size]


@pytest.mark.parametrize("use_numpy", [False, True])
def test_every_index_at_once(robot, use_numpy):
    if use_numpy:
        pytest.importorskip("numpy")
    with dbserver.Block(robot.block, use_numpy=use_numpy) as block:
        block.set_goal(255, 1.5)
        goals, presents, alarms, active = block.goal_all(), block.present_all(), block.alarm_all(), block.active_all()
        assert len(goals) == len(presents) == len(alarms) == len(active) == dbserver.SERVOS
        assert goals[255] == 1.5
        assert [bool(a) for a in active] == [block.active(i) for i in range(dbserver.SERVOS)]
        assert all(int(a) == block.alarm(i) for i, a in enumerate(alarms))
        assert type(goals).__module__ == ("numpy" if use_numpy else "builtins")


def make_block(name, size=dbserver.BLOCK_SIZE):
    path = "/dev/shm/" + name.lstrip("/")
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    os.ftruncate(fd, size)
    os.close(fd)
    return path


def test_a_missing_block_or_a_bad_name_is_refused(shm_name):
    with pytest.raises(FileNotFoundError, match="does not exist"):
        dbserver.Block(shm_name)
    for name in ["", "/", "/a/b", "/.."]:
        with pytest.raises(ValueError, match="no name"):
            dbserver.Block(name)


def test_a_block_that_is_not_one_made_for_the_purpose_is_refused(shm_name):
    path = make_block(shm_name)
    os.link(path, path + "-link")
    with pytest.raises(OSError, match="hard links"):
        dbserver.Block(shm_name)
    os.unlink(path)
    os.symlink(path + "-link", path)  # a symbolic link is not followed
    with pytest.raises(OSError, match="cannot open"):
        dbserver.Block(shm_name)
    os.unlink(path)
    os.unlink(path + "-link")
    os.mkdir(path)
    try:
        with pytest.raises(OSError):
            dbserver.Block(shm_name)
    finally:
        os.rmdir(path)
    make_block(shm_name, 4096)
    with pytest.raises(OSError, match="smaller than 524288 bytes"):
        dbserver.Block(shm_name)


def test_a_block_shrunk_under_the_client_gets_its_size_back(shm_name):
    path = make_block(shm_name)
    with dbserver.Block(shm_name) as block:
        block.set_goal(7, 3.0)
        os.truncate(path, 0)  # another process; an access now would be a bus error
        assert block.goal(7) == 0.0  # the pages came back as zeros
        assert os.path.getsize(path) == dbserver.BLOCK_SIZE
        block.set_goal(7, 4.0)
    with dbserver.Block(shm_name) as again:
        assert again.goal(7) == 4.0


def test_a_closed_block_says_so(shm_name):
    make_block(shm_name)
    block = dbserver.Block(shm_name)
    with block:
        pass
    assert block.closed
    with pytest.raises(ValueError, match="closed"):
        block.present(0)
    block.close()  # twice is fine
