#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The licence line, `SPDX-License-Identifier: MIT`, in the first comment of every source
file of the tree (the files git tracks, or every file when the tree is no repository).

    spdx.py --check [ROOT]   lists the files whose first comment lacks it; fails if any
    spdx.py --fix [ROOT]     adds it, as a comment line of the file's own style, first in
                             the file (after a #! line)
"""
import argparse
import os
import subprocess
import sys

LICENCE = "MIT"
TAG = "SPDX-License-Identifier:"
LINE = f"{TAG} {LICENCE}"

# Comment style by file name: (line prefix, line suffix).
HASH = ("# ", "")
SLASHES = ("// ", "")
BLOCK = ("/* ", " */")
BY_SUFFIX = {
    ".cpp": SLASHES, ".hpp": SLASHES, ".h": SLASHES, ".h.in": SLASHES, ".rc.in": SLASHES,
    ".c": BLOCK, ".map": BLOCK,
    ".py": HASH, ".sh": HASH, ".cmake": HASH, ".cmake.in": HASH, ".pc.in": HASH,
    ".toml": HASH, "CMakeLists.txt": HASH, "MANIFEST.in": HASH,
}
BY_NAME = {"Makefile": HASH, ".ci/run": HASH, "debian/rules": HASH}
# Files whose bytes are data, not source, wherever they lie.
SKIPPED_FOLDERS = ("fuzz/corpus/", "build/")


def style_of(name):
    if name in BY_NAME:
        return BY_NAME[name]
    if name.startswith(SKIPPED_FOLDERS):
        return None
    for suffix in sorted(BY_SUFFIX, key=len, reverse=True):
        if name.endswith(suffix):
            return BY_SUFFIX[suffix]
    return None


def files_of(root):
    listing = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True)
    if listing.returncode == 0 and listing.stdout:
        return [n for n in listing.stdout.splitlines() if os.path.isfile(os.path.join(root, n))]
    found = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders if s not in (".git", "build")]
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def first_comment(lines, style):
    """The lines of the file's first comment: after a #! line, the run of comment lines
    (a /* */ block to its end), or nothing when the file starts with code."""
    at = 1 if lines and lines[0].startswith("#!") else 0
    prefix = style[0].strip()
    comment = []
    if style is BLOCK:
        if at < len(lines) and lines[at].lstrip().startswith("/*"):
            for line in lines[at:]:
                comment.append(line)
                if "*/" in line:
                    break
        return comment
    for line in lines[at:]:
        if not line.lstrip().startswith(prefix):
            break
        comment.append(line)
    return comment


def has_line(text, style):
    return any(TAG in line for line in first_comment(text.splitlines(), style))


def with_line(text, style):
    line = style[0] + LINE + style[1] + "\n"
    if text.startswith("#!"):
        end = text.find("\n") + 1 or len(text)
        return text[:end] + line + text[end:]
    return line + text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--check", action="store_true")
    action.add_argument("--fix", action="store_true")
    parser.add_argument("root", nargs="?", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    arguments = parser.parse_args()
    lacking = []
    for name in files_of(arguments.root):
        style = style_of(name)
        if style is None:
            continue
        path = os.path.join(arguments.root, name)
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        if has_line(text, style):
            continue
        lacking.append(name)
        if arguments.fix:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(with_line(text, style))
    for name in lacking:
        print(("added the licence line: " if arguments.fix else "no licence line: ") + name)
    return 1 if lacking and arguments.check else 0


if __name__ == "__main__":
    sys.exit(main())
