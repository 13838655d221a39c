# SPDX-License-Identifier: MIT
"""Checks which part of the tree may include which, from every #include in the sources.

    check_includes.py ROOT      exits 1 and names each include that breaks a rule

The module is the host link, the codec, the platform layer and the module frame; what
it may use runs one way (module -> codec -> host -> platform). The host checker is a
module beside it, on the same host link and platform layer. The reference host and
kohost are hosts like any other: they see the public header and the file utilities,
never the module's code. kohost's own code is in rooms, each a folder, which include
one way too (entry -> commands -> conversion -> session -> formats -> limits -> base);
the conversion engine builds on the conversion and the rooms below it.
Tests, benchmarks and fuzz targets look inside on purpose and may include anything.
"""
import pathlib
import re
import sys

# kohost's rooms, top to bottom: each may include itself and the rooms below it, never
# one above, so that no two rooms include each other.
KOHOST_ROOMS = ["entry", "commands", "conversion", "session", "formats", "limits", "base"]
# What every room may use beside the rooms: kohost is a host over the public header and
# the file utilities; it takes what it decides by from the module's inspect, and reads
# through the declared layout target only what info lists of the stored header fields
# and standard input's bound where inspect refuses the headers.
KOHOST_USES = {"fileutil", "public", "codec/bmp_layout.h"}


def room_part(room):
    return "kohost-" + room


def rooms_from(room):
    """The parts of `room` and the rooms below it."""
    return {room_part(below) for below in KOHOST_ROOMS[KOHOST_ROOMS.index(room):]}


# Each part: the folder it lives in, and the parts (or single headers) it may include.
# "public" is include/kobmp/, the installed header folder.
PARTS = {
    **{room_part(room): "tools/kohost/" + room for room in KOHOST_ROOMS},
    "public": "include/kobmp",
    "platform": "platform",
    "host": "host",
    "codec": "codec",
    "module": "module",
    "hostcheck": "hostcheck",
    "fileutil": "fileutil",
    "kit": "kit",
    "refhost": "refhost",
    "desktop-bench": "desktop/bench",  # before "desktop", which holds it
    "desktop": "desktop",
    "kohost": "tools",
    "engine": "engine",
    "python": "python",
}
ALLOWED = {
    "public": {"public"},
    "platform": {"platform", "public"},
    "host": {"host", "platform", "public"},
    # Of the platform layer, the codec uses the heap alone.
    "codec": {"codec", "host", "platform/heap.h", "public"},
    "module": {"module", "codec", "host", "platform", "public"},
    # The checker exports the module's record, so it takes the record's declaration (and
    # the version it includes) from the module frame, and nothing else of it or the codec.
    "hostcheck": {"hostcheck", "host", "platform", "fileutil", "public", "module/module_info.h"},
    # File and text utilities, shared by the hosts; they know nothing of the interface.
    "fileutil": {"fileutil"},
    # The kit's loader of private module instances: the system and the public header.
    "kit": {"kit", "public"},
    # The reference host checks a save's output against the BMP file header's layout.
    "refhost": {"refhost", "fileutil", "public", "codec/bmp_layout.h"},
    # The desktop's loader and plug-in are hosts of their own over the public header.
    "desktop": {"desktop", "public"},
    # The desktop's speed table builds its files with the tests' BMP builder.
    "desktop-bench": {"desktop", "public", "tests/support/bmp_builder.h"},
    **{room_part(room): rooms_from(room) | KOHOST_USES for room in KOHOST_ROOMS},
    # Any other code under tools/ is a host as kohost is, outside its rooms.
    "kohost": {"kohost", *KOHOST_USES},
    # The conversion engine is kohost's conversion behind a C interface of its own.
    "engine": {"engine", *rooms_from("conversion"), "fileutil", "public"},
    # The Python package's extension is a host in C over the public header alone.
    "python": {"python", "public"},
}
# Parts that are the module itself: the standard library and compiler intrinsics only;
# operating-system headers belong to the platform layer.
CORE = {"host", "codec", "module", "hostcheck"}
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def part_of(relative):
    for name, folder in PARTS.items():
        if relative == folder or relative.startswith(folder + "/"):
            return name
    return None


def target_part(header):
    """The part a quoted or <kobmp/...> include names, or None outside the parts."""
    if header.startswith("kobmp/"):
        return "public"
    return part_of(header)


def allowed(source_part, header):
    rules = ALLOWED[source_part]
    target = target_part(header)
    return target in rules or header in rules


def standard_header(header):
    return "." not in header or re.fullmatch(r"[a-z0-9]*intrin\.h", header) is not None


def main(root):
    root = pathlib.Path(root)
    problems = []
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root).as_posix()
        if relative.startswith(("build/", ".git/")) or not SOURCE.search(relative):
            continue
        source_part = part_of(relative)
        if source_part is None:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match is None:
                continue
            quoted, header = match.group(1) == '"', match.group(2)
            where = f"{relative}:{number}: {source_part} includes {header}"
            if quoted and "/" not in header:
                continue  # beside the including file, in its own part
            if quoted or header.startswith("kobmp/"):
                if not allowed(source_part, header):
                    problems.append(f"{where}, which it may not use")
            elif source_part in CORE and not standard_header(header):
                problems.append(f"{where}: only the platform layer includes system headers")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
