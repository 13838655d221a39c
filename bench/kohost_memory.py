#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kohost's peak memory and time, measured with /usr/bin/time -v.

  /usr/bin/python3 bench/kohost_memory.py [KOHOST] [--wine] [--attacks] [--big-mb N]
                                          [--work DIR] [--timeout S] [--cap-mb N]

Measures
  - hostile files: a 60-byte RLE8 file claiming 18900 x 18900 pixels (info, load, and a
    batch of six) and a 65-byte PNG claiming 30000 x 30000 (convert), with kohost's
    default image limit and, where kohost has --max-pixels, with no limit at all;
  - the red team's files (issue 19, points 1 to 5), built by the recipes of
    tests/tools/kohost_hostile_test.py: a TIFF whose one tile is 65520 x 65520 pixels,
    JPEG files of 10,000 scans (empty, and valid), a JPEG cut short, JPEG and TIFF files
    whose size a header scan misses (six of 8000 x 8000 in a batch under a budget), a
    FIFO with no writer and /dev/zero;
  - the peak memory of a BMP-to-BMP convert of a large 24-bit picture beside its file
    size (the goal is at most 2.2 times the file).
--wine runs KOHOST, a kohost.exe, under scripts/wine-run.sh; --attacks measures the red
team's files alone. A run past --timeout seconds is ended and shown as such; a native
run's address space is capped at --cap-mb, so that a file that asks for all the
machine's memory cannot take it from the other work on the machine.
Nothing here is a test: the figures depend on the machine and are for reading.
"""
import argparse
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
from kohost_pictures_test import png_bomb, rle8_bomb  # noqa: E402  the same hostile files
from kohost_hostile_test import (gray_tiff, jpeg_of_empty_scans, jpeg_of_scans,  # noqa: E402
                                 noisy, stray_byte_jpeg, tiff_tile_bomb)

WINE_RUN = os.path.join(HERE, "..", "scripts", "wine-run.sh")


def measure(command, timeout=None, cap_mb=None):
    """Runs COMMAND under /usr/bin/time -v; returns (status, peak MB, seconds), status
    "killed" when it ran past `timeout` seconds."""
    def limit():
        if cap_mb:
            resource.setrlimit(resource.RLIMIT_AS, (cap_mb << 20, cap_mb << 20))
    # The report goes through a file, not a pipe: the helper processes that wine starts
    # beside a program inherit its handles and live on after it.
    with tempfile.TemporaryFile(mode="w+") as report:
        process = subprocess.Popen(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                                   stderr=report, start_new_session=True, preexec_fn=limit)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return "killed", float("nan"), float(timeout)
        report.seek(0)
        err = report.read()
    peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", err).group(1))
    clock = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", err)
    hours, minutes, seconds = clock.group(1) or 0, clock.group(2), clock.group(3)
    elapsed = int(hours) * 3600 + int(minutes) * 60 + float(seconds)
    status = re.search(r"Exit status: (\d+)", err)
    return int(status.group(1)) if status else -1, peak_kb / 1024, elapsed


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def attack_runs(work, host, on_windows):
    """(label, kohost words) for the red team's files, built in WORK."""
    out = os.path.join(work, "attack-out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    tile = write(os.path.join(work, "tile-bomb.tif"), tiff_tile_bomb())
    three = os.path.join(work, "three-tiles")
    os.makedirs(three, exist_ok=True)
    for i in range(3):
        write(os.path.join(three, f"bomb{i}.tif"), tiff_tile_bomb())
    empty = write(os.path.join(work, "empty-scans.jpg"), jpeg_of_empty_scans(10000, 4096))
    valid = write(os.path.join(work, "valid-scans.jpg"), jpeg_of_scans(10000, 4096))
    whole = noisy("JPEG")
    cut = write(os.path.join(work, "cut.jpg"), whole[:len(whole) // 3])
    stray, repeated = os.path.join(work, "stray"), os.path.join(work, "repeated")
    os.makedirs(stray, exist_ok=True)
    os.makedirs(repeated, exist_ok=True)
    jpeg, tiff = stray_byte_jpeg(8000, 8000), gray_tiff(8000, 8000, repeat_size=True, fill=90)
    for i in range(6):
        write(os.path.join(stray, f"s{i}.jpg"), jpeg)
        write(os.path.join(repeated, f"r{i}.tif"), tiff)
    fifo = os.path.join(work, "pipe.png")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    o = lambda name: host(os.path.join(out, name))  # noqa: E731
    runs = [
        (f"1 TIFF tile bomb ({len(tiff_tile_bomb())} B): convert", ["convert", host(tile), o("t.bmp")]),
        ("1 the same, --max-pixels 100", ["--max-pixels", "100", "convert", host(tile), o("t2.bmp")]),
        ("1 three of them: batch -j 3, --memory-budget 100",
         ["batch", host(three), "--out", o("three"), "-j", "3", "--memory-budget", "100"]),
        (f"2 JPEG of 10,000 empty scans, 4096 x 4096 ({os.path.getsize(empty) // 1000} KB)",
         ["convert", host(empty), o("e.bmp")]),
        (f"2 JPEG of 10,000 valid scans, 4096 x 4096 ({os.path.getsize(valid) // 1000} KB)",
         ["convert", host(valid), o("v.bmp")]),
        (f"3 JPEG cut to {os.path.getsize(cut) // 1000} KB of {len(whole) // 1000}",
         ["convert", host(cut), o("c.bmp")]),
        ("4 six 8000 x 8000 JPEGs, a stray byte: batch, budget 300",
         ["batch", host(stray), "--out", o("stray"), "-j", "6", "--memory-budget", "300"]),
        ("4 six 8000 x 8000 TIFFs, size tags twice: batch, budget 300",
         ["batch", host(repeated), "--out", o("repeated"), "-j", "6", "--memory-budget", "300"]),
        ("5 a FIFO with no writer: convert", ["convert", host(fifo), o("f.bmp")]),
    ]
    if not on_windows:
        runs.append(("5 /dev/zero: convert", ["convert", "/dev/zero", o("z.bmp")]))
    return runs


def stated_size(kohost, name):
    """What 'info' says of a file's size."""
    with tempfile.TemporaryFile() as out:
        subprocess.run(kohost + ["info", name], stdout=out, stderr=subprocess.DEVNULL)
        out.seek(0)
        found = re.search(rb"(\d+ x \d+) pixels", out.read())
    return found.group(1).decode() if found else "no size"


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
    parser.add_argument("--wine", action="store_true", help="KOHOST is kohost.exe: run it under wine")
    parser.add_argument("--attacks", action="store_true", help="the red team's files alone")
    parser.add_argument("--big-mb", type=float, default=201)
    parser.add_argument("--work", default=None)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--cap-mb", type=int, default=10000)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="kohost-memory-")
    os.makedirs(work, exist_ok=True)
    program = os.path.abspath(args.kohost)
    kohost = ([WINE_RUN] if args.wine else []) + [program, "--no-store"]
    host = (lambda p: "Z:" + os.path.abspath(p).replace("/", "\\")) if args.wine else (lambda p: p)
    cap = None if args.wine else args.cap_mb  # wine reserves much address space at its start

    print(f"kohost: {program}{' (under wine)' if args.wine else ''}")
    print(f"{'run (issue 19 point, file, command)':58} {'status':>6} {'peak MB':>9} {'seconds':>8}")
    for label, command in attack_runs(work, host, args.wine):
        status, peak, seconds = measure(kohost + command, args.timeout, cap)
        print(f"{label:58} {status:>6} {peak:>9.1f} {seconds:>8.2f}", flush=True)
    for folder, name in (("stray", "s0.jpg"), ("repeated", "r0.tif")):
        print(f"info on {name}: {stated_size(kohost, host(os.path.join(work, folder, name)))}")
    if args.attacks:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
        return
    with tempfile.TemporaryFile(mode="w+") as out:
        subprocess.run(kohost[:-1] + ["--help"], stdout=out)
        out.seek(0)
        has_limit = "--max-pixels" in out.read()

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
            ("info, RLE8 bomb (60 bytes)", limit_words + ["info", host(bomb)]),
            ("load, RLE8 bomb", limit_words + ["load", host(bomb), host(os.path.join(out, "b.png"))]),
            ("batch of six RLE8 bombs", limit_words + ["batch", host(six), "--out",
                                                       host(os.path.join(out, "six")), "-j", "6"]),
            ("convert, PNG bomb (65 bytes)", limit_words + ["convert", host(png),
                                                            host(os.path.join(out, "p.bmp"))]),
        ]

    print(f"\n{'run':44} {'limit':>10} {'status':>6} {'peak MB':>9} {'seconds':>8}")
    settings = [("default", [])] + ([("none", ["--max-pixels", "0"])] if has_limit else [])
    for name, words in settings:
        for label, command in runs(words):
            status, peak, seconds = measure(kohost + command, args.timeout, cap)
            print(f"{label:44} {name:>10} {status:>6} {peak:>9.1f} {seconds:>8.2f}")
    if has_limit:
        # Six bombs allowed through, with a budget that holds one picture at a time.
        status, peak, seconds = measure(kohost + ["--max-pixels", "0", "batch", host(six), "--out",
                                                  host(os.path.join(work, "out", "budget")), "-j",
                                                  "6", "--memory-budget", "2500"], args.timeout, cap)
        print(f"{'batch of six, --memory-budget 2500':44} {'none':>10} {status:>6} {peak:>9.1f} "
              f"{seconds:>8.2f}")

    picture = os.path.join(work, "big.bmp")
    size = big_bmp(picture, args.big_mb)
    output = os.path.join(work, "big-out.bmp")
    if os.path.exists(output):
        os.remove(output)
    status, peak, seconds = measure(kohost + ["convert", host(picture), host(output)], args.timeout,
                                    cap)
    print(f"\nconvert of a {size / 1e6:.1f} MB 24-bit BMP to BMP: status {status}, "
          f"peak {peak:.1f} MB = {peak * 1024 * 1024 / size:.2f} x the file, {seconds:.2f} s")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
