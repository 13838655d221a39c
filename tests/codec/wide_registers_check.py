# SPDX-License-Identifier: MIT
"""Fails when code built for 64-byte registers keeps one of them on the stack.

    wide_registers_check.py OBJDUMP OBJECT...

Windows aligns the stack to 16 bytes only, and gcc cannot realign it for a 64-byte spill:
an aligned store of a spilled register there faults on some calls and not on others. The
wide index lookup is written to stay in registers; this holds the built objects to it.
"""
import re
import subprocess
import sys

# A zmm or ymm register moved to or from memory addressed through the stack or frame.
SPILL = re.compile(r"%[zy]mm\d+.*\(%r[sb]p\)|\(%r[sb]p\).*%[zy]mm\d+")


def spills(objdump, path):
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True,
                             capture_output=True, text=True).stdout
    return [line.strip() for line in listing.splitlines() if SPILL.search(line)]


def main(argv):
    objdump, objects = argv[1], [path for path in argv[2:] if "avx512" in path]
    if not objects:
        print("no object of the wide lookup among", argv[2:])
        return 1
    found = [(path, line) for path in objects for line in spills(objdump, path)]
    for path, line in found:
        print(f"{path}: {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
