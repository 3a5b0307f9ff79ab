"""A build backend for the dbserver package that needs nothing but Python.

pip builds the package in a fresh environment; with no backend to download
there, `pip install ./python` works offline. It makes a pure-Python wheel of
the files in dbserver/ (PEP 517), an editable one (PEP 660) and a source
archive.
"""
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "dbserver"
# Zip entries carry no build time, so a rebuild gives the same bytes.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def _project():
    """The plain `key = "text"` entries of pyproject.toml's [project] table."""
    with open(os.path.join(HERE, "pyproject.toml"), encoding="utf-8") as file:
        text = file.read()
    table = re.search(r"^\[project\]\n(.*?)(?=^\[|\Z)", text, re.S | re.M).group(1)
    return dict(re.findall(r'^([a-z-]+) = "([^"]*)"$', table, re.M))


def _metadata():
    project = _project()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
        f"Requires-Python: {project['requires-python']}",
        "Provides-Extra: arrays",
        "Requires-Dist: numpy; extra == \"arrays\"",
        "Provides-Extra: plot",
        "Requires-Dist: matplotlib; extra == \"plot\"",
    ]
    return project, "\n".join(lines) + "\n"


def _package_files():
    folder = os.path.join(HERE, PACKAGE)
    return sorted(name for name in os.listdir(folder) if name.endswith(".py"))


def _digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def _write_wheel(wheel_directory, entries):
    """entries: (path in the wheel, bytes); adds the dist-info files."""
    project, metadata = _metadata()
    name, version = project["name"], project["version"]
    info = f"{name}-{version}.dist-info"
    wheel = "Wheel-Version: 1.0\nGenerator: dbserver_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    entries = list(entries) + [(f"{info}/METADATA", metadata.encode()), (f"{info}/WHEEL", wheel.encode())]
    record = "".join(f"{path},{_digest(data)},{len(data)}\n" for path, data in entries) + f"{info}/RECORD,,\n"
    entries.append((f"{info}/RECORD", record.encode()))
    filename = f"{name}-{version}-py3-none-any.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w", zipfile.ZIP_DEFLATED) as archive:
        for path, data in entries:
            entry = zipfile.ZipInfo(path, FIXED_TIME)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    return filename


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    entries = []
    for name in _package_files():
        with open(os.path.join(HERE, PACKAGE, name), "rb") as file:
            entries.append((f"{PACKAGE}/{name}", file.read()))
    return _write_wheel(wheel_directory, entries)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A path file puts the source folder on sys.path.
    return _write_wheel(wheel_directory, [(f"{PACKAGE}.pth", (HERE + "\n").encode())])


def build_sdist(sdist_directory, config_settings=None):
    project, metadata = _metadata()
    base = f"{project['name']}-{project['version']}"
    filename = f"{base}.tar.gz"
    paths = ["pyproject.toml", "build_backend/dbserver_build.py"] + [f"{PACKAGE}/{n}" for n in _package_files()]

    def add(archive, path, data):
        entry = tarfile.TarInfo(f"{base}/{path}")
        entry.size, entry.mode, entry.mtime = len(data), 0o644, 0
        archive.addfile(entry, io.BytesIO(data))

    with tarfile.open(os.path.join(sdist_directory, filename), "w:gz", format=tarfile.PAX_FORMAT) as archive:
        for path in paths:
            with open(os.path.join(HERE, path), "rb") as file:
                add(archive, path, file.read())
        add(archive, "PKG-INFO", metadata.encode())
    return filename
