#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A zip of a folder whose bytes depend on the files alone: entries in sorted order, each
dated SOURCE_DATE_EPOCH (else the last commit's time), with fixed permissions.

    deterministic_zip.py ZIP FOLDER    the zip holds FOLDER's last name and all below it
"""
import os
import subprocess
import sys
import time
import zipfile


def timestamp():
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    commit = subprocess.run(["git", "log", "-1", "--format=%ct"], capture_output=True, text=True)
    return int(commit.stdout.strip() or 0) if commit.returncode == 0 else 0


def main(zip_path, folder):
    # A zip's dates start in 1980 and carry no time zone.
    date = time.gmtime(max(timestamp(), 315532800))[:6]
    parent = os.path.dirname(os.path.abspath(folder))
    names = []
    for here, subfolders, files in os.walk(folder):
        subfolders.sort()
        names += [os.path.join(here, f) for f in sorted(files)]
    with zipfile.ZipFile(zip_path, "w") as archive:
        for path in sorted(names):
            entry = zipfile.ZipInfo(os.path.relpath(path, parent).replace(os.sep, "/"), date)
            entry.create_system = 3
            entry.external_attr = (0o100755 if os.access(path, os.X_OK) else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(entry, f.read(), compresslevel=9)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
