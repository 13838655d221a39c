#!/usr/bin/python3
"""Batch conversion, side by side: `kohost batch` on all cores against a Pillow process
pool doing the same conversion (each picture opened and saved as BMP) of the same files.

  /usr/bin/python3 bench/batch_vs_pillow.py [--kohost build/linux/bin/kohost] [--files 299] [--runs 5]

Makes a folder of mixed pictures (PNG and 24-bit BMP; photographs, drawings with few
colours, scans in two colours; 32 to 1024 pixels a side), then times each side RUNS
times into an empty output folder and prints the best and the median wall-clock time.
kohost writes every file so that it survives a power cut (the contents are flushed
before the file gets its name, on threads beside the converting ones, and each folder
once at the end); the Pillow pool writes plainly, as most tools do, so the comparison
is not in kohost's favour. Pass --kohost-args to add
options (for example --rle).
"""
import argparse
import multiprocessing
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image


def make_pictures(folder, count, seed=7):
    rng = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        side = rng.choice((32, 64, 128, 256, 512, 1024))
        width, height = side, max(16, side * rng.choice((2, 3, 4)) // 4)
        kind = n % 3
        if kind == 0:  # a photograph: smooth colour and noise, thousands of colours
            noise = Image.effect_noise((width, height), 40).convert("L")
            picture = Image.merge("RGB", (Image.linear_gradient("L").resize((width, height)),
                                          noise, Image.radial_gradient("L").resize((width, height))))
        elif kind == 1:  # a drawing: a handful of flat colours
            picture = Image.new("RGB", (width, height), (250, 250, 250))
            for _ in range(12):
                x0, y0 = rng.randrange(width), rng.randrange(height)
                x1, y1 = min(width, x0 + rng.randrange(1, width)), min(height, y0 + rng.randrange(1, height))
                picture.paste(tuple(rng.randrange(256) for _ in range(3)), (x0, y0, x1, y1))
        else:  # a scan: black and white
            picture = Image.effect_noise((width, height), 90).point(lambda v: 255 if v > 128 else 0)
            picture = picture.convert("RGB")
        extension = ".png" if n % 2 == 0 else ".bmp"
        picture.save(os.path.join(folder, f"picture-{n:04d}{extension}"))


def pillow_convert(job):
    source, target = job
    with Image.open(source) as picture:
        picture.save(target, "BMP")


def pillow_jobs(inputs, folder):
    return [(os.path.join(inputs, name), os.path.join(folder, os.path.splitext(name)[0] + ".bmp"))
            for name in sorted(os.listdir(inputs))]


def run_pillow(inputs, folder, processes):
    """The pool started, the files converted, the pool ended: as a script does it."""
    start = time.perf_counter()
    with multiprocessing.Pool(processes) as pool:
        pool.map(pillow_convert, pillow_jobs(inputs, folder), chunksize=4)
    return time.perf_counter() - start


def run_pillow_warm(inputs, folder, processes):
    """The conversion alone, in a pool started and warmed beforehand, as a server has it."""
    jobs = pillow_jobs(inputs, folder)
    with multiprocessing.Pool(processes) as pool:
        pool.map(pillow_convert, jobs[:processes], chunksize=1)
        for _, target in jobs[:processes]:
            os.remove(target)
        start = time.perf_counter()
        pool.map(pillow_convert, jobs, chunksize=4)
        return time.perf_counter() - start


def run_kohost(kohost, inputs, folder, threads, extra):
    start = time.perf_counter()
    subprocess.run([kohost, "--no-store", "batch", inputs, "--out", folder, "-j", str(threads)] + extra,
                   check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kohost", default=os.path.join(here, "..", "build", "linux", "bin", "kohost"))
    parser.add_argument("--files", type=int, default=299)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--kohost-args", default="", help="more options for kohost batch")
    parser.add_argument("--work", help="a folder for the pictures (default: a temporary one)")
    options = parser.parse_args()

    work = options.work or tempfile.mkdtemp(prefix="kohost-bench-")
    inputs = os.path.join(work, "in")
    if not os.path.isdir(inputs) or len(os.listdir(inputs)) != options.files:
        shutil.rmtree(inputs, ignore_errors=True)
        make_pictures(inputs, options.files)
    size = sum(os.path.getsize(os.path.join(inputs, n)) for n in os.listdir(inputs))
    print(f"{options.files} pictures, {size / 1e6:.1f} MB, on {options.jobs} cores; "
          f"{options.runs} runs each (wall-clock, seconds)")

    times = {"kohost batch": [], "Pillow pool": [], "warm pool": []}
    for _ in range(options.runs):
        for name in times:
            folder = os.path.join(work, "out")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            if name == "kohost batch":
                seconds = run_kohost(options.kohost, inputs, folder, options.jobs,
                                     options.kohost_args.split())
            elif name == "Pillow pool":
                seconds = run_pillow(inputs, folder, options.jobs)
            else:
                seconds = run_pillow_warm(inputs, folder, options.jobs)
            times[name].append(seconds)
    print(f"{'':14} {'best':>7} {'median':>7}   (warm pool: started and warmed before the clock)")
    for name, values in times.items():
        print(f"{name:14} {min(values):7.3f} {statistics.median(values):7.3f}")
    if not options.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
