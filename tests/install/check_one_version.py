# SPDX-License-Identifier: MIT
"""The project's version is written once, in the top-level CMakeLists.txt: no other
source, build or packaging file spells it, and no Python file of the package writes a
version of its own (setup.py reads CMake's, the build writes kobmp/_version.py).
The manuals show it in their examples' output and are not searched.

    check_one_version.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys

SEARCHED = (".c", ".h", ".cpp", ".hpp", ".in", ".cmake", ".txt", ".py", ".toml", ".cfg",
            ".sh", ".rc")
PLAIN = ("Makefile", ".ci/run", "debian/rules", "debian/control")
OWN_VERSION = re.compile(r"""(__version__|\bversion)\s*=\s*["'][0-9]""")


def tracked_files(root):
    listing = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True)
    if listing.returncode == 0 and listing.stdout:
        return listing.stdout.split()
    found = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders if s not in (".git", "build")]
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return found


def main(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as cmake:
        version = re.search(r"project\(kobmp VERSION ([0-9.]+)", cmake.read()).group(1)
    spelled = re.compile(r"(?<![0-9.])" + re.escape(version) + r"(?![0-9])")
    faults = []
    for name in tracked_files(root):
        if name == "CMakeLists.txt" or not (name.endswith(SEARCHED) or name in PLAIN):
            continue
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if spelled.search(text):
            faults.append(f"{name}: spells the version {version}")
        if name.startswith("python/") and name.endswith(".py") and OWN_VERSION.search(text):
            faults.append(f"{name}: writes a version of its own")
    # Debian's changelog must name the version; it names this one.
    changelog = os.path.join(root, "debian", "changelog")
    if os.path.isfile(changelog):
        with open(changelog, encoding="utf-8") as f:
            stated = re.match(r"\S+ \(([^)-]+)", f.readline())
        if not stated or stated.group(1) != version:
            faults.append(f"debian/changelog: its last entry is not version {version}")
    for fault in faults:
        print(fault)
    print(f"version {version}: {'written once' if not faults else 'written elsewhere too'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
