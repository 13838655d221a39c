#!/usr/bin/env python3
"""kohost's peak memory and time, measured with /usr/bin/time -v.

  python3 bench/kohost_memory.py [KOHOST] [--big-mb N] [--work DIR]

Measures
  - hostile files: a 60-byte RLE8 file claiming 18900 x 18900 pixels (info, load, and a
    batch of six) and a 65-byte PNG claiming 30000 x 30000 (convert), with kohost's
    default image limit and, where kohost has --max-pixels, with no limit at all;
  - the peak memory of a BMP-to-BMP convert of a large 24-bit picture beside its file
    size (the goal is at most 2.2 times the file).
Nothing here is a test: the figures depend on the machine and are for reading.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
from kohost_pictures_test import png_bomb, rle8_bomb  # noqa: E402  the same hostile files


def measure(command):
    """Runs COMMAND under /usr/bin/time -v; returns (status, peak MB, seconds)."""
    result = subprocess.run(["/usr/bin/time", "-v"] + command, capture_output=True, text=True)
    peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))
    clock = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", result.stderr)
    hours, minutes, seconds = clock.group(1) or 0, clock.group(2), clock.group(3)
    elapsed = int(hours) * 3600 + int(minutes) * 60 + float(seconds)
    status = re.search(r"Exit status: (\d+)", result.stderr)
    return int(status.group(1)) if status else -1, peak_kb / 1024, elapsed


def big_bmp(path, megabytes):
    """A 24-bit picture of about MEGABYTES, with more than 256 colours so it stays 24-bit."""
    side = int((megabytes * 1e6 / 3) ** 0.5) // 4 * 4
    stride = side * 3
    with open(path, "wb") as f:
        header = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, stride * side, 2835, 2835,
                             0, 0)
        f.write(struct.pack("<2sIHHI", b"BM", 54 + stride * side, 0, 0, 54) + header)
        row = bytes((x * 7) % 256 for x in range(stride))
        for y in range(side):
            f.write(row[y % 256:] + row[:y % 256])
    return os.path.getsize(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kohost", nargs="?", default=os.path.join(HERE, "..", "build", "linux",
                                                                   "bin", "kohost"))
    parser.add_argument("--big-mb", type=float, default=201)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="kohost-memory-")
    os.makedirs(work, exist_ok=True)
    kohost = [os.path.abspath(args.kohost), "--no-store"]
    has_limit = "--max-pixels" in subprocess.run(kohost[:1] + ["--help"], capture_output=True,
                                                 text=True).stdout

    bomb = os.path.join(work, "bomb.bmp")
    with open(bomb, "wb") as f:
        f.write(rle8_bomb())
    png = os.path.join(work, "bomb.png")
    with open(png, "wb") as f:
        f.write(png_bomb())
    six = os.path.join(work, "six")
    os.makedirs(six, exist_ok=True)
    for i in range(6):
        shutil.copy(bomb, os.path.join(six, f"bomb{i}.bmp"))

    def runs(limit_words):
        out = os.path.join(work, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        return [
            ("info, RLE8 bomb (60 bytes)", limit_words + ["info", bomb]),
            ("load, RLE8 bomb", limit_words + ["load", bomb, os.path.join(out, "b.png")]),
            ("batch of six RLE8 bombs", limit_words + ["batch", six, "--out",
                                                       os.path.join(out, "six"), "-j", "6"]),
            ("convert, PNG bomb (65 bytes)", limit_words + ["convert", png,
                                                            os.path.join(out, "p.bmp")]),
        ]

    print(f"kohost: {kohost[0]}")
    print(f"{'run':44} {'limit':>10} {'status':>6} {'peak MB':>9} {'seconds':>8}")
    settings = [("default", [])] + ([("none", ["--max-pixels", "0"])] if has_limit else [])
    for name, words in settings:
        for label, command in runs(words):
            status, peak, seconds = measure(kohost + command)
            print(f"{label:44} {name:>10} {status:>6} {peak:>9.1f} {seconds:>8.2f}")
    if has_limit:
        # Six bombs allowed through, with a budget that holds one picture at a time.
        status, peak, seconds = measure(kohost + ["--max-pixels", "0", "batch", six, "--out",
                                                  os.path.join(work, "out", "budget"), "-j", "6",
                                                  "--memory-budget", "2500"])
        print(f"{'batch of six, --memory-budget 2500':44} {'none':>10} {status:>6} {peak:>9.1f} "
              f"{seconds:>8.2f}")

    picture = os.path.join(work, "big.bmp")
    size = big_bmp(picture, args.big_mb)
    output = os.path.join(work, "big-out.bmp")
    if os.path.exists(output):
        os.remove(output)
    status, peak, seconds = measure(kohost + ["convert", picture, output])
    print(f"\nconvert of a {size / 1e6:.1f} MB 24-bit BMP to BMP: status {status}, "
          f"peak {peak:.1f} MB = {peak * 1024 * 1024 / size:.2f} x the file, {seconds:.2f} s")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
