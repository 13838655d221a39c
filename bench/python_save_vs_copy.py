#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""kobmp.save of a 4096 x 4096 picture beside a numpy copy of the same pixels.

  /usr/bin/python3 bench/python_save_vs_copy.py [--runs 15] [--mode RGB]

The picture is the photo of the C benchmarks' 24-bit save (thousands of colours, so the
save writes a 24-bit file), in the host's RGB order or in the file's BGR order
(--mode BGR), or with alpha (RGBA, BGRA). Each round times the save and arr.copy() in
turn; the script prints the median of each over RUNS rounds and their ratio. It uses
the package in python/ as `make python` builds it; pin it to one core on a shared
machine (taskset -c N).
"""
import argparse
import os
import statistics
import sys
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "python"))

import kobmp  # noqa: E402

SIDE = 4096


def photo(channels):
    """Smooth gradients with noise, as bench/bench_pictures.h paints the photo."""
    rng = np.random.default_rng(12345)
    y, x = np.mgrid[0:SIDE, 0:SIDE]
    picture = np.empty((SIDE, SIDE, channels), np.uint8)
    picture[..., 0] = (x >> 4) + rng.integers(0, 8, (SIDE, SIDE))
    picture[..., 1] = (y >> 4) + rng.integers(0, 8, (SIDE, SIDE))
    picture[..., 2] = ((x + y) >> 5) + rng.integers(0, 8, (SIDE, SIDE))
    if channels == 4:
        picture[..., 3] = 255 - (y >> 6)
    return picture


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--mode", default="RGB", choices=["RGB", "BGR", "RGBA", "BGRA"])
    options = parser.parse_args()
    pixels = photo(len(options.mode))
    saves, copies = [], []
    for _ in range(options.runs):
        saves.append(timed(lambda: kobmp.save(pixels, mode=options.mode)))
        copies.append(timed(pixels.copy))
    save, copy = statistics.median(saves), statistics.median(copies)
    print(f"{options.mode} {SIDE} x {SIDE}: kobmp.save {save * 1e3:.1f} ms, "
          f"arr.copy() {copy * 1e3:.1f} ms, save / copy {save / copy:.2f} "
          f"(medians of {options.runs} rounds)")


if __name__ == "__main__":
    main()
