"""`pip install ./python` downloads nothing: the package installs from its
folder alone, into a fresh virtual environment."""
import os
import re
import shutil
import subprocess
import sys
import venv

import pytest

from simulated_robot import SOURCE

PACKAGE_FOLDER = os.path.join(SOURCE, "python")


def test_pip_installs_the_package_without_an_index(tmp_path):
    if shutil.which("pip", path=os.path.dirname(sys.executable)) is None and not _has_ensurepip():
        pytest.skip("this Python has no pip for its virtual environments")
    env_dir = tmp_path / "env"
    venv.EnvBuilder(with_pip=True).create(env_dir)
    python = str(env_dir / ("Scripts" if os.name == "nt" else "bin") / "python")
    # A copy: whatever a build leaves behind stays out of the source tree.
    source = tmp_path / "python"
    shutil.copytree(PACKAGE_FOLDER, source, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir", "--quiet", str(source)],
                   check=True, env=dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1"))
    shown = subprocess.run([python, "-c", "import dbserver, os; print(os.path.dirname(dbserver.__file__)); "
                            "print(sorted(n for n in os.listdir(os.path.dirname(dbserver.__file__)) "
                            "if n.endswith('.py'))); print(dbserver.BLOCK_SIZE, dbserver.__version__)"],
                           cwd=tmp_path, capture_output=True, text=True, check=True).stdout.splitlines()
    assert shown[0].startswith(str(env_dir))
    assert shown[1] == str(sorted(n for n in os.listdir(os.path.join(PACKAGE_FOLDER, "dbserver")) if n.endswith(".py")))
    assert shown[2] == f"524288 {project_version()}"


def _has_ensurepip():
    try:
        import ensurepip  # noqa: F401
        return True
    except ImportError:
        return False


def project_version():
    """The version of the whole project, which the package carries too."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as file:
        return re.search(r"project\(dbserver VERSION (\S+)", file.read()).group(1)


def test_the_package_has_the_projects_version():
    import dbserver
    with open(os.path.join(PACKAGE_FOLDER, "pyproject.toml")) as file:
        assert f'version = "{project_version()}"' in file.read()
    assert dbserver.__version__ == project_version()
