"""dbclient's motions on the real server and simulator: move and wait,
poses, record and play, and the picture of a recording."""
import json
import os
import pty
import signal
import subprocess
import sys
import time

import pytest

import dbserver
from simulated_robot import SERVOS, SOURCE, command


@pytest.fixture
def dbclient(robot):
    with dbserver.Block(robot.block) as block:
        block.set_gain(0)  # no smoothing: the moves follow their rates alone

    def run(*words, target=True, **kwargs):
        words = list(words)
        if target:
            words += ["--target", robot.target_file]
        return subprocess.run(command(os.path.join(robot.bin, "dbclient"), "--block-name", robot.block, *words),
                              capture_output=True, text=True, **kwargs)
    run.start = lambda *words: subprocess.Popen(
        command(os.path.join(robot.bin, "dbclient"), "--block-name", robot.block, *words),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return run


def presents(robot, indices):
    with dbserver.Block(robot.block) as block:
        return [block.present(i) for i in indices]


def test_move_waits_until_every_servo_is_there(robot, dbclient):
    done = dbclient("move", "0=30", "1=-20", "2-3=10", "--rate", "240", "--wait", "--timeout", "20", target=False)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""  # a pipe gets no progress
    seconds, servos = done.stdout.strip().split(" s: ")
    assert float(seconds) >= 0
    shown = dict(pair.split("=") for pair in servos.split())
    assert list(shown) == ["0", "1", "2", "3"]
    for i, goal in [(0, 30), (1, -20), (2, 10), (3, 10)]:
        assert abs(float(shown[str(i)]) - goal) <= 0.55
    with dbserver.Block(robot.block) as block:
        assert block.active(0) and block.rate(0) == 240

    as_json = json.loads(dbclient("--json", "move", "0=5", "--wait", target=False).stdout)
    assert as_json["reached"] is True and as_json["servos"][0]["goal"] == 5


def test_move_names_the_servos_that_did_not_get_there(dbclient):
    # 170 degrees is past the servo's range: the server holds it at 135.
    done = dbclient("move", "4=170", "5=0", "--rate", "0", "--wait", "--timeout", "0.5", target=False)
    assert done.returncode == 1
    assert done.stdout == ""
    assert "servo 4 (at " in done.stderr and "goal 170.00) not within 0.5 degrees" in done.stderr
    assert "servo 5" not in done.stderr
    dbclient("move", "4=0", "--wait", target=False)


@pytest.mark.parametrize("words, message", [
    (["0=0x10"], "finite number"), (["0= 30"], "finite number"), (["0=1e-400"], "finite number"),
    (["0=nan"], "finite number"), (["256=1"], "no INDEX=ANGLE"), (["0"], "no INDEX=ANGLE"),
    (["0=1", "0-1=2"], "servo 0 is given two goals"),
])
def test_move_refuses_goals_it_cannot_give(robot, dbclient, words, message):
    before = bytes(dbserver.Block(robot.block)._memory[0x200:0x1200])
    done = dbclient("move", *words, target=False)
    assert done.returncode == 1 and message in done.stderr
    assert bytes(dbserver.Block(robot.block)._memory[0x200:0x1200]) == before


def test_progress_shows_on_a_terminal(robot, dbclient):
    main, terminal = pty.openpty()
    try:
        done = subprocess.run(command(os.path.join(robot.bin, "dbclient"), "--block-name", robot.block, "move",
                                      "0=-40", "--rate", "100", "--wait"), stdout=subprocess.PIPE,
                              stderr=terminal, text=True, timeout=30)
        os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:  # the terminal's other end closed
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(main)
    assert done.returncode == 0
    assert b" s moving: servo 0 is " in shown and b"degrees away" in shown
    assert shown.endswith(b"\r\x1b[K")  # the line is gone before the result
    assert done.stdout.count("\n") == 1


def test_a_pose_is_saved_and_restored(robot, dbclient, tmp_path):
    pose = tmp_path / "pose.json"
    assert dbclient("move", "0=25", "1=-15", "2=5", "3=0", "4=0", "5=-35", "--rate", "0", "--wait",
                    target=False).returncode == 0
    saved = dbclient("pose", "save", str(pose))
    assert saved.returncode == 0, saved.stderr
    assert saved.stdout == f"{SERVOS} servos saved to {pose}\n"
    content = json.loads(pose.read_text())
    assert content["target"] == {"file": "arm_kondo.xml", "series": "KONDO KRS Series"}
    assert [s["index"] for s in content["servos"]] == list(range(SERVOS))

    dbclient("move", "0-5=10", "--wait", target=False)
    back = dbclient("pose", "go", str(pose), "--rate", "180", "--wait")
    assert back.returncode == 0, back.stderr
    for present, goal in zip(presents(robot, range(SERVOS)), [25, -15, 5, 0, 0, -35]):
        assert abs(present - goal) <= 1.0


def test_a_pose_for_another_robot_is_refused(robot, dbclient, tmp_path):
    pose = tmp_path / "pose.json"
    assert dbclient("pose", "save", str(pose), "--indices", "0-1").returncode == 0
    content = json.loads(pose.read_text())
    other = dict(content, target={"file": "arm_robotis.xml", "series": "ROBOTIS Dynamixel Series"})
    pose.write_text(json.dumps(other))
    refused = dbclient("pose", "go", str(pose))
    assert refused.returncode == 1 and "arm_robotis.xml (ROBOTIS Dynamixel Series)" in refused.stderr
    beyond = dict(content, servos=[{"index": SERVOS, "angle": 0}])
    pose.write_text(json.dumps(beyond))
    refused = dbclient("pose", "go", str(pose))
    assert refused.returncode == 1 and f"lists {SERVOS} servos" in refused.stderr
    pose.write_text('{"target": {"file": "arm_kondo.xml", "series": "KONDO KRS Series"}, "servos": [{"index": 0}]}')
    assert "no {\"index\"" in dbclient("pose", "go", str(pose)).stderr
    # Without a target file the robot is unknown, and so is whose pose it is.
    pose.write_text(json.dumps(content))
    unknown = dbclient("pose", "go", str(pose), "--data-dir", str(tmp_path), target=False)
    assert unknown.returncode == 1 and "no target file in" in unknown.stderr


def read_ndjson(path):
    with open(path) as file:
        lines = [json.loads(line) for line in file]
    return lines[0], lines[1:]


def worst_following(samples, k, lag_s):
    """The largest distance of servo k's present angle from the goals it had
    in the `lag_s` seconds before (the way from block to servo and back)."""
    worst = 0.0
    for sample in samples:
        goals = [s["goal"][k] for s in samples if sample["t"] - lag_s <= s["t"] <= sample["t"]]
        present = sample["present"][k]
        worst = max(worst, min(goals) - present, present - max(goals))
    return worst


def test_a_recording_of_another_clients_motion_plays_back(robot, dbclient, tmp_path):
    recording = tmp_path / "taught.ndjson"
    dbclient("move", "0-2=0", "--rate", "0", "--wait", target=False)
    recorder = dbclient.start("record", str(recording), "--indices", "0-2", "--rate", "50",
                              "--target", robot.target_file)
    time.sleep(0.3)
    with dbserver.Block(robot.block) as block:  # another client makes the motion
        for goals in [(30, -30, 15), (-20, 20, -10), (0, 0, 0)]:
            for i, goal in enumerate(goals):
                block.set_goal(i, goal, rate=60)
                block.activate(i)
            block.wait_until_reached(range(3), timeout=15)
            # Held a moment, so that the recording has each pose however
            # slowly its samples come (a recorder under an emulator).
            time.sleep(0.2)
    time.sleep(0.3)  # the recording ends at rest
    recorder.send_signal(signal.SIGINT)
    out, err = recorder.communicate(timeout=10)
    assert recorder.returncode == 0, err
    header, samples = read_ndjson(recording)
    assert header["indices"] == [0, 1, 2] and header["rate_hz"] == 50
    assert header["target"]["file"] == "arm_kondo.xml"
    assert f"{len(samples)} samples of 3 servos" in out
    assert max(s["present"][0] for s in samples) > 29 and min(s["present"][0] for s in samples) < -19
    period = (samples[-1]["t"] - samples[0]["t"]) / (len(samples) - 1)
    assert 0.015 < period < 0.03

    # From elsewhere, play first moves the servos to the first pose at its
    # approach rate; from there, the recorded angles are goals at their times.
    dbclient("move", "0-2=-45", "--rate", "0", "--wait", target=False)
    assert dbclient("play", str(recording), "--approach-rate", "240").returncode == 0
    playback = tmp_path / "played.ndjson"
    recorder = dbclient.start("record", str(playback), "--indices", "0-2", "--target", robot.target_file)
    played = dbclient("play", str(recording))
    recorder.send_signal(signal.SIGINT)
    recorder.communicate(timeout=10)
    assert played.returncode == 0, played.stderr
    assert played.stdout.startswith(f"played {len(samples)} samples over ")
    # The playback's goals are the recorded angles; its present angles follow them.
    _, replay = read_ndjson(playback)
    assert max(s["goal"][0] for s in replay) > 29 and min(s["goal"][0] for s in replay) < -19
    # Programs under an emulator (qemu) take longer from block to servo and back.
    lag_s = 1.0 if os.environ.get("DBSERVER_TEST_EMULATOR") else 0.25
    for k in range(3):
        assert worst_following(replay, k, lag_s) <= 3.0, k
    # The last pose is held.
    with dbserver.Block(robot.block) as block:
        assert [block.goal(i) for i in range(3)] == samples[-1]["present"]
        block.wait_until_reached(range(3), tolerance=1.0, timeout=10)

    # The picture of it.
    pytest.importorskip("matplotlib")
    picture = tmp_path / "taught.png"
    drawn = subprocess.run([sys.executable, "-m", "dbserver.plot", str(recording), "-o", str(picture)],
                           env=dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "python")),
                           capture_output=True, text=True)
    assert drawn.returncode == 0, drawn.stderr
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_record_release_lets_the_robot_be_moved_by_hand(robot, dbclient, tmp_path):
    dbclient("move", "3=0", "--wait", target=False)
    recorder = dbclient.start("record", str(tmp_path / "hand.ndjson"), "--release", "--indices", "3",
                              "--target", robot.target_file)
    time.sleep(0.3)
    with dbserver.Block(robot.block) as block:
        assert not block.active(3)
    recorder.send_signal(signal.SIGTERM)
    recorder.communicate(timeout=10)
    assert recorder.returncode == 0


def test_play_stops_where_the_servos_are_when_interrupted(robot, dbclient, tmp_path):
    long_one = tmp_path / "slow.ndjson"
    lines = [{"recording": 1, "target": {"file": "arm_kondo.xml", "series": "KONDO KRS Series"},
              "rate_hz": 10, "indices": [0]}]
    lines += [{"t": n / 10, "goal": [0], "present": [n * 0.5], "alarm": [0]} for n in range(100)]
    long_one.write_text("".join(json.dumps(line) + "\n" for line in lines))
    dbclient("move", "0=0", "--wait", target=False)
    player = dbclient.start("play", str(long_one), "--target", robot.target_file)
    time.sleep(2)
    player.send_signal(signal.SIGINT)
    _, err = player.communicate(timeout=10)
    assert player.returncode == 130 and "interrupted" in err
    with dbserver.Block(robot.block) as block:
        assert 2 < block.goal(0) < 40 and abs(block.goal(0) - block.present(0)) <= 1.0


@pytest.mark.parametrize("content, message", [
    ("", "is empty"),
    ('{"recording":1}\n', "line 1: no recording"),
    ('{"recording":1,"target":{"file":"arm_kondo.xml","series":"KONDO KRS Series"},"rate_hz":50,"indices":[0]}\n'
     '{"t":0,"goal":[0],"present":[0,1],"alarm":[0]}\n', "line 2: \"present\" is no array of 1 angles"),
    ('{"recording":1,"target":{"file":"arm_kondo.xml","series":"KONDO KRS Series"},"rate_hz":50,"indices":[0]}\n'
     '{"t":1,"goal":[0],"present":[0],"alarm":[0]}\n{"t":0.5,"goal":[0],"present":[0],"alarm":[0]}\n',
     "line 3: time goes back"),
    ('{"recording":1,"target":{"file":"arm_futaba.xml","series":"FUTABA RS Series"},"rate_hz":50,"indices":[0]}\n'
     '{"t":0,"goal":[0],"present":[0],"alarm":[0]}\n', "arm_futaba.xml (FUTABA RS Series)"),
    ('{"recording":1,"target":{"file":"arm_kondo.xml","series":"KONDO KRS Series"},"rate_hz":50,"indices":[0]}\n'
     '{"t":0,"goal":[0],"present":[0],"alarm":[0]', "line 2:"),
])
def test_play_refuses_a_file_it_cannot_play(robot, dbclient, tmp_path, content, message):
    path = tmp_path / "bad.ndjson"
    path.write_text(content)
    refused = dbclient("play", str(path))
    assert refused.returncode == 1 and message in refused.stderr, refused.stderr
