"""Tests against the real thing: krs-sim with six servos on a virtual
port, and dbserver --headless driving them through osprey, in a private
folder. DBSERVER_BIN names the build's program folder (CTest sets it); the
programs of a cross build run through DBSERVER_TEST_EMULATOR."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SERVOS = 6
DEADLINE_S = 30  # generous: a loaded machine is slow, a broken one never comes up


def program_bin():
    folder = os.environ.get("DBSERVER_BIN")
    if not folder:
        pytest.skip("DBSERVER_BIN (the build's program folder) is not set")
    return folder


def command(*words):
    emulator = os.environ.get("DBSERVER_TEST_EMULATOR")
    return ([emulator] if emulator else []) + list(words)


def wait_for(check, process, what):
    end = time.monotonic() + DEADLINE_S
    while not check():
        if process.poll() is not None or time.monotonic() > end:
            raise RuntimeError(f"{what} did not come up")
        time.sleep(0.05)


class Robot:
    """Simulator and server; `block` is the name of the server's block.
    `sim_ids`: the IDs the simulator answers for (default: every servo of
    the target file); `sim_options`, `server_options`: more for the
    simulator's and the server's command lines."""

    def __init__(self, bin_folder, sim_ids=f"0-{SERVOS - 1}", sim_options=(), server_options=()):
        self.bin = bin_folder
        self.sim_ids = sim_ids
        self.sim_options = list(sim_options)
        self.server_options = list(server_options)
        self.work = tempfile.mkdtemp(prefix="dbserver-pytest.")
        self.block = f"/dbserver-pytest-{os.getpid()}-{id(self)}"
        self.link = "krs-pytest"
        run = os.path.join(self.work, "run")
        os.mkdir(run, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=run)
        self.processes = []
        # The server keeps its target file and settings beside itself: a copy.
        server_bin = os.path.join(self.work, "bin")
        os.mkdir(server_bin)
        drivers = glob.glob(os.path.join(bin_folder, "osprey_x[0-9][0-9].so"))
        assert len(drivers) == 1, f"not one osprey driver in {bin_folder}"
        for path in [os.path.join(bin_folder, "dbserver")] + drivers:
            shutil.copy2(path, server_bin)
        with open(os.path.join(server_bin, "arm_kondo.xml"), "w") as target:
            subprocess.run([os.path.join(SOURCE, "scripts/lib/krs_target_file"), self.link, str(SERVOS)],
                           stdout=target, check=True)
        self.target_file = os.path.join(server_bin, "arm_kondo.xml")
        self.log = os.path.join(self.work, "server.out")

    def begin(self):
        server_bin = os.path.dirname(self.target_file)
        run = self.env["XDG_RUNTIME_DIR"]
        bin_folder = self.bin
        sim = self.start("sim", os.path.join(bin_folder, "krs-sim"), "--ids", self.sim_ids, "--link", self.link,
                         *self.sim_options)
        link = os.path.join(run, "dbserver-ports", self.link)
        wait_for(lambda: os.path.islink(link), sim, "krs-sim")
        server = self.start("server", os.path.join(server_bin, "dbserver"), "--headless", "--block-name", self.block,
                            "--target", "KONDO KRS Series", "--port", self.link, "--baud", "115200", "--start",
                            *self.server_options)
        self.server = server
        wait_for(lambda: ">TMyThreadPoll ......executed" in self.server_log(), server, "dbserver")

    def start(self, label, *words):
        out = open(os.path.join(self.work, f"{label}.out"), "w")
        process = subprocess.Popen(command(*words), stdout=out, stderr=subprocess.STDOUT, env=self.env)
        out.close()
        self.processes.append(process)
        return process

    def server_log(self):
        with open(self.log, errors="replace") as file:
            return file.read().replace("\r", "")

    def stop(self):
        # The server first: it stops motion and closes the port the simulator holds.
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for name in (self.block, self.block + "_STATUS"):
            try:
                os.unlink("/dev/shm/" + name.lstrip("/"))
            except FileNotFoundError:
                pass
        shutil.rmtree(self.work, ignore_errors=True)


@pytest.fixture(scope="session")
def robot():
    if not sys.platform.startswith("linux"):
        pytest.skip("the simulator runs on Linux")
    robot = Robot(program_bin())
    try:
        robot.begin()
        yield robot
    finally:
        robot.stop()


@pytest.fixture
def shm_name():
    """A name for a block of a test's own, removed afterwards."""
    name = f"/dbserver-pytest-own-{os.getpid()}-{time.monotonic_ns()}"
    yield name
    for suffix in ("", "-link"):
        try:
            os.unlink("/dev/shm/" + name.lstrip("/") + suffix)
        except FileNotFoundError:
            pass
