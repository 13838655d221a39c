#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Batch conversion, side by side: `kohost batch` on all cores against a Pillow process
pool doing the same conversion (each picture opened and saved as BMP) of the same files,
on each file system given.

  /usr/bin/python3 bench/batch_vs_pillow.py [--kohost build/release/bin/kohost]
      [--baseline OLD/kohost] [--files 300] [--rounds 7] [--cpus 0-13]
      [--inputs png,jpeg] [--where /work/tmp /dev/shm]

Makes a folder of mixed pictures (PNG and JPEG by default; photographs, drawings with
few colours, scans in two colours; 32 to 1024 pixels a side) on each file system, then
runs every side once a round, ROUNDS rounds, in an order that turns each round, each
into an empty output folder with the disk idle (the outputs of the run before are
removed and synced before the clock starts). The sides:

  kohost batch     every output survives a power cut: its contents are flushed before
                   it gets its name (on threads beside the converting ones), and each
                   folder once at the end
  kohost no-sync   `--no-sync`: atomic against a killed kohost, nothing flushed (only
                   when the kohost given has the option)
  baseline batch   with --baseline: another kohost (an earlier build) doing the same,
                   and "baseline no-sync" when it has the option
  Pillow pool      each picture saved plainly, as most tools do: nothing flushed
  Pillow fdatasync each picture saved, then fdatasync on its file
  warm pool        Pillow pool with the pool started and warmed before the clock, as
                   a server has it

It prints, per file system, each side's median wall-clock time with its range, and
kohost's time over each Pillow pool's, taken within each round (so that a slow moment
of a shared machine falls on both sides of a ratio) as the median and range over the
rounds. --cpus pins the benchmark, kohost and the pool to those cores (default: the
cores it may run on now), one thread or process per core. Pass --kohost-args to add
options to both kohost sides (for example --rle).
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


def make_pictures(folder, count, kinds, seed=7):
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
        extension = kinds[n % len(kinds)]
        name = os.path.join(folder, f"picture-{n:04d}.{extension}")
        if extension == "jpeg":
            picture.save(name, "JPEG", quality=90)
        else:
            picture.save(name)


def pillow_convert(job):
    source, target = job
    with Image.open(source) as picture:
        picture.save(target, "BMP")


def pillow_convert_synced(job):
    """As pillow_convert, the file's contents then flushed to the disk."""
    source, target = job
    with Image.open(source) as picture, open(target, "wb") as file:
        picture.save(file, "BMP")
        file.flush()
        os.fdatasync(file.fileno())


def pillow_jobs(inputs, folder):
    return [(os.path.join(inputs, name), os.path.join(folder, os.path.splitext(name)[0] + ".bmp"))
            for name in sorted(os.listdir(inputs))]


def run_pillow(inputs, folder, processes, convert=pillow_convert):
    """The pool started, the files converted, the pool ended: as a script does it."""
    start = time.perf_counter()
    with multiprocessing.Pool(processes) as pool:
        pool.map(convert, pillow_jobs(inputs, folder), chunksize=4)
    return time.perf_counter() - start


def run_pillow_warm(inputs, folder, processes):
    """The conversion alone, in a pool started and warmed beforehand, as a server has it."""
    jobs = pillow_jobs(inputs, folder)
    with multiprocessing.Pool(processes) as pool:
        pool.map(pillow_convert, jobs[:processes], chunksize=1)
        for _, target in jobs[:processes]:
            os.remove(target)
        os.sync()
        start = time.perf_counter()
        pool.map(pillow_convert, jobs, chunksize=4)
        return time.perf_counter() - start


def run_kohost(kohost, inputs, folder, threads, extra):
    start = time.perf_counter()
    subprocess.run([kohost, "--no-store", "batch", inputs, "--out", folder, "-j", str(threads)] + extra,
                   check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def has_no_sync(kohost):
    help_text = subprocess.run([kohost, "batch", "--help"], capture_output=True).stdout.decode()
    return "--no-sync" in help_text


def cpu_list(text):
    """"0-3,8" as taskset takes it: {0, 1, 2, 3, 8}."""
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def file_system(folder):
    with open("/proc/mounts") as mounts:
        best = ("", "?")
        for line in mounts:
            _, point, kind = line.split()[:3]
            if (folder == point or folder.startswith(point.rstrip("/") + "/")) and len(point) > len(best[0]):
                best = (point, kind)
    return best[1]


def measure(where, options, sides):
    """Each side's times over the rounds on the file system of WHERE."""
    work = tempfile.mkdtemp(prefix="kohost-bench-", dir=where)
    try:
        inputs = os.path.join(work, "in")
        shutil.copytree(options.pictures, inputs)
        folder = os.path.join(work, "out")
        times = {name: [] for name in sides}
        names = list(sides)
        for round_number in range(options.rounds):
            turn = round_number % len(names)
            for name in names[turn:] + names[:turn]:
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                os.sync()  # the disk idle: no writeback of the run before under the clock
                times[name].append(sides[name](inputs, folder))
        return times
    finally:
        shutil.rmtree(work, ignore_errors=True)


def report(where, kind, times):
    print(f"\n{where} ({kind}): wall-clock seconds over {len(next(iter(times.values())))} rounds")
    print(f"  {'':18} {'median':>7}  {'range':>15}")
    for name, values in times.items():
        print(f"  {name:18} {statistics.median(values):7.3f}  {min(values):7.3f}-{max(values):.3f}")
    pairs = [("kohost batch", "baseline batch"), ("kohost no-sync", "baseline no-sync"),
             ("kohost no-sync", "kohost batch")]
    for mine in ("kohost batch", "kohost no-sync", "baseline batch", "baseline no-sync"):
        for theirs in ("Pillow pool", "Pillow fdatasync"):
            pairs.append((mine, theirs))
    for mine, theirs in pairs:
        if mine in times and theirs in times:
            ratios = [a / b for a, b in zip(times[mine], times[theirs])]
            print(f"  {mine} / {theirs}: {statistics.median(ratios):.2f} "
                  f"({min(ratios):.2f}-{max(ratios):.2f})")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kohost", default=os.path.join(here, "..", "build", "linux", "bin", "kohost"))
    parser.add_argument("--baseline", help="another kohost to measure beside it, such as an earlier build")
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cpus", type=cpu_list, help="the cores to run on, as taskset takes them")
    parser.add_argument("--inputs", default="png,jpeg",
                        help="the input types, in turn: png, jpeg, bmp (default png,jpeg)")
    parser.add_argument("--where", nargs="+", default=[tempfile.gettempdir(), "/dev/shm"],
                        help="folders on the file systems to measure (default: the temporary "
                             "folder and /dev/shm)")
    parser.add_argument("--kohost-args", default="", help="more options for kohost batch")
    options = parser.parse_args()
    if options.cpus:
        os.sched_setaffinity(0, options.cpus)
    jobs = len(os.sched_getaffinity(0))
    extra = options.kohost_args.split()

    sides = {}
    for name, kohost in (("kohost", options.kohost), ("baseline", options.baseline)):
        if kohost is None:
            continue
        sides[f"{name} batch"] = lambda i, o, k=kohost: run_kohost(k, i, o, jobs, extra)
        if has_no_sync(kohost):
            sides[f"{name} no-sync"] = lambda i, o, k=kohost: run_kohost(k, i, o, jobs,
                                                                       extra + ["--no-sync"])
    sides["Pillow pool"] = lambda i, o: run_pillow(i, o, jobs)
    sides["Pillow fdatasync"] = lambda i, o: run_pillow(i, o, jobs, pillow_convert_synced)
    sides["warm pool"] = lambda i, o: run_pillow_warm(i, o, jobs)

    with tempfile.TemporaryDirectory(prefix="kohost-pictures-") as pictures:
        options.pictures = pictures
        make_pictures(pictures, options.files, options.inputs.split(","))
        size = sum(os.path.getsize(os.path.join(pictures, n)) for n in os.listdir(pictures))
        print(f"{options.files} pictures ({options.inputs}), {size / 1e6:.1f} MB, "
              f"on {jobs} cores {sorted(os.sched_getaffinity(0))}; kohost {options.kohost}"
              + (f", baseline {options.baseline}" if options.baseline else ""))
        for where in options.where:
            report(where, file_system(os.path.realpath(where)), measure(where, options, sides))


if __name__ == "__main__":
    sys.exit(main())
