"""The package's layout table is the C header's."""
import os
import re

from simulated_robot import SOURCE
from dbserver import layout

HEADER = os.path.join(SOURCE, "include", "dbserver", "memmap.h")


def header_defines():
    with open(HEADER) as file:
        return dict(re.findall(r"^#define (DBS_\w+) +(\S+)", file.read(), re.M))


def test_every_area_has_the_headers_offset():
    defines = header_defines()
    offsets = {name[len("DBS_OFFSET_"):].lower(): int(value, 16)
               for name, value in defines.items() if name.startswith("DBS_OFFSET_")}
    assert offsets == {area.name: area.offset for area in layout.AREAS}
    assert int(defines["DBS_MEMMAP_SIZE"], 16) == layout.BLOCK_SIZE
    assert int(defines["DBS_MEMMAP_SERVOS"]) == layout.SERVOS


def test_areas_fill_the_block_in_order_with_whole_entries():
    end = 0
    for area in layout.AREAS:
        assert area.offset == end, area.name
        end = area.offset + area.size
        if area.item in ("H", "d", "B") and area.name != "gain":
            assert area.size == layout.SERVOS * {"H": 2, "d": 8, "B": 1}[area.item], area.name
        if area.item == "d":
            assert area.offset % 8 == 0, area.name  # one aligned store per double
    assert end == layout.BLOCK_SIZE
    assert layout.AREA["gain"].size == 8


def test_default_names_are_the_headers():
    with open(HEADER) as file:
        text = file.read()
    windows, posix = re.search(r'#ifdef _WIN32\s+#define DBS_MEMMAP_NAME "([^"]+)"\s+#else\s+'
                               r'#define DBS_MEMMAP_NAME "([^"]+)"', text).groups()
    assert windows.replace("\\\\", "\\") == layout.DEFAULT_NAME_WINDOWS
    assert posix == layout.DEFAULT_NAME_POSIX
