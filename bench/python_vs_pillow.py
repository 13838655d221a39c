#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python package's speed, beside the C host and Pillow.

  /usr/bin/python3 bench/python_vs_pillow.py [--runs 7] [--threads 8] [--batch-files 299]
                                             [--batch-inputs png,bmp] [--batch-rounds 9]
                                             [--skip loads,plugin,threads,batch] [--work DIR]

1. Loads: kobmp.load of each 4096 x 4096 case of the C benchmarks (the same files, made
   here in numpy as bench/bench_pictures.h and bench_cases.cpp make them) into a new
   array, beside timing_bench's load into a fresh picture (the C host, the build make
   bench measures, run in the same script) and numpy.asarray(Image.open(...)) through
   Pillow's own BMP plug-in. The median of RUNS runs, in millions of pixels a second.
2. The Pillow plug-in: Image.open(path).size and .load() through kobmp.pillow and through
   Pillow's own BMP reader, in turn within each of RUNS rounds, on 24-, 32-, 8-, 4- and
   1-bit files, the RLE8 photo and an RLE4 screenshot.
3. Threads: THREADS threads each loading its own files, against one thread, RUNS runs of
   each in turn, beside the same pixels copied into new arrays: the bound that memory
   sets. On a machine that other work shares, pin it to THREADS + 1 cores
   (taskset -c 0-8 for 8 threads).
4. Batch: kobmp.batch.convert on a local process pool, with and without its flushes,
   beside the sides of bench/batch_vs_pillow.py (the Pillow process pool, the same with
   fdatasync after each file, kohost batch with and without --no-sync), on the same
   pictures into the same outputs, measured as that benchmark measures them, BATCH_ROUNDS
   rounds (wall-clock: best, median, highest, and the batch over each other side within
   each round).

The package uses the module of the build make bench measures (build/bench,
RelWithDebInfo as make install ships it), built here when missing, as timing_bench is.
"""
import argparse
import io
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, HERE)

SIDE = 4096
PIXELS = SIDE * SIDE


# ---- The C benchmarks' files, made the same way ----

def lcg(count, seed):
    """Successive states of seed * 1664525 + 1013904223 (mod 2^32), from the first step."""
    a, c, block = 1664525, 1013904223, 1 << 16
    first = np.empty(min(block, count), np.uint64)
    state = seed
    for i in range(len(first)):
        state = (state * a + c) & 0xFFFFFFFF
        first[i] = state
    # B steps at once: x[i + B] = A x[i] + C
    big_a, big_c = 1, 0
    for _ in range(block):
        big_a, big_c = (big_a * a) & 0xFFFFFFFF, (big_c * a + c) & 0xFFFFFFFF
    out = np.empty(count, np.uint64)
    out[: len(first)] = first
    done = len(first)
    while done < count:
        take = min(block, count - done)
        out[done:done + take] = (out[done - block:done - block + take] * big_a + big_c) & 0xFFFFFFFF
        done += take
    return out


def noise_bytes(count, seed):
    return (lcg(count, seed) >> 24).astype(np.uint8)


def row_size(depth, width):
    return (width * depth + 31) // 32 * 4


def bmp_file(depth, compression, palette, pixels):
    import struct

    offset = 54 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, depth, compression, len(pixels), 0, 0,
                          len(palette) // 4, 0)
    return header + bytes(palette) + bytes(pixels)


def color_palette(entries):
    palette = noise_bytes(entries * 4, 7)
    palette[1::4] = palette[0::4] ^ 0x55
    palette[3::4] = 255
    return palette


def uncompressed_file(depth):
    palette = color_palette(1 << depth) if depth <= 8 else np.zeros(0, np.uint8)
    return bmp_file(depth, 0, palette, noise_bytes(row_size(depth, SIDE) * SIDE, depth))


def runs_stream(rows):
    """Encoded runs only, each as long as the row allows up to 255, as bench_cases.cpp."""
    stream = bytearray()
    for row in rows:
        starts = np.flatnonzero(np.diff(row, prepend=np.int16(-1)) != 0)
        ends = np.append(starts[1:], len(row))
        for start, end in zip(starts.tolist(), ends.tolist()):
            value = int(row[start])
            while end - start > 0:
                run = min(255, end - start)
                stream += bytes((run, value))
                start += run
        stream += b"\0\0"
    return bytes(stream + b"\0\1")


def photo_rle8_file():
    """A gradient with noise where a pixel repeats its left neighbour with a chance of
    0.41: the one case whose noise is drawn pixel by pixel, so it takes a while."""
    state = 99
    rows = np.empty((SIDE, SIDE), np.int16)
    for y in range(SIDE):
        row = [0] * SIDE
        left = 0
        for x in range(SIDE):
            if x > 0:
                state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
                if (state >> 16) % 100 < 41:
                    row[x] = left
                    continue
            state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
            value = (((x + y) >> 5) + ((state >> 16) & 15)) & 0xFF
            if x > 0 and value == left:
                value = (value + 1) & 0xFF
            row[x] = left = value
        rows[y] = row
    return bmp_file(8, 1, color_palette(256), runs_stream(rows))


def long_runs_rle8_file():
    x = np.arange(SIDE)
    rows = [((x // 255 + y * 17) * 37) & 0xFF for y in range(SIDE)]
    return bmp_file(8, 1, color_palette(256), runs_stream(np.array(rows, np.int16)))


def screenshot_rle8_file(kobmp):
    """The desktop screenshot of 40 colours, saved by the module with run-length coding."""
    colors = 40
    draws = (lcg(colors * 3, 12345) >> 16).astype(np.uint8)
    palette = draws.reshape(colors, 3)
    y, x = np.mgrid[0:SIDE, 0:SIDE]
    cell_x, cell_y = x & 511, y & 511
    window = (((x >> 9) + (y >> 9) * 8) % (colors - 2)) + 2
    title = np.where(window == colors - 1, 2, window + 1)
    line, word = (cell_y - 64) % 20, (cell_x - 48) % 72
    in_text = (cell_y >= 64) & (cell_y < 300) & (line < 10) & (cell_x >= 48) & (word < 56)
    stroke = (word % 7 < 2) | (line == 0) | (line == 9)
    index = np.where(in_text & stroke, 0, window)
    index = np.where(cell_y < 56, title, index)
    index = np.where((cell_x < 32) | (cell_y < 32), 1, index)
    return kobmp.save(palette[index], rle=True, mode="BGR")


def screenshot_rle4_file(kobmp):
    """A picture of 16 colours in blocks and stripes, which the module writes as RLE4."""
    y, x = np.mgrid[0:SIDE, 0:SIDE]
    index = ((x // 24 + y // 40) % 13 + np.where((x // 3) % 7 == 0, 3, 0)) % 16
    palette = np.stack([np.arange(16) * 16, 255 - np.arange(16) * 9, np.arange(16) * 5 + 40],
                       axis=1).astype(np.uint8)
    file = kobmp.save(palette[index.astype(np.uint8)], rle=True)
    assert file[28] == 4 and file[30] == 2, "the picture is no longer RLE4"
    return file


def load_files(kobmp, work):
    """The files of the load cases, kept in WORK between runs."""
    makers = {
        "depth1": lambda: uncompressed_file(1), "depth4": lambda: uncompressed_file(4),
        "depth8": lambda: uncompressed_file(8), "depth16": lambda: uncompressed_file(16),
        "depth24": lambda: uncompressed_file(24), "depth32": lambda: uncompressed_file(32),
        "rlePhoto": photo_rle8_file, "rleScreen": lambda: screenshot_rle8_file(kobmp),
        "rleLong": long_runs_rle8_file, "rle4Screen": lambda: screenshot_rle4_file(kobmp),
    }
    files = {}
    for name, make in makers.items():
        path = os.path.join(work, f"{name}.bmp")
        if not os.path.exists(path):
            print(f"  making {name} ...", file=sys.stderr, flush=True)
            with open(path, "wb") as file:
                file.write(make())
        with open(path, "rb") as file:
            files[name] = file.read()
    return files


# The C benchmarks' load cases: name, file, the package's mode.
LOAD_CASES = [
    ("24bit_to_BGR24", "depth24", "BGR"), ("24bit_to_RGB24", "depth24", "RGB"),
    ("32bit_to_BGRA32", "depth32", "BGRA"), ("24bit_to_RGBA32", "depth24", "RGBA"),
    ("16bit_to_BGR24", "depth16", "BGR"), ("8bit_to_BGR24", "depth8", "BGR"),
    ("4bit_to_BGR24", "depth4", "BGR"), ("1bit_to_BGR24", "depth1", "BGR"),
    ("8bit_to_GRAY8", "depth8", "L"), ("rle8_photo_to_BGR24", "rlePhoto", "BGR"),
    ("rle8_screenshot_to_BGR24", "rleScreen", "BGR"),
    ("rle8_long_runs_to_BGR24", "rleLong", "BGR"),
]


def median_seconds(once, runs):
    once()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        once()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def median_rate(once, runs):
    return PIXELS / median_seconds(once, runs) / 1e6


def bench_build(jobs):
    """build/bench: timing_bench and the module, RelWithDebInfo as make bench builds them."""
    build = os.path.join(ROOT, "build", "bench")
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DKOBMP_BUILD_BENCHMARKS=ON",
                        "-DKOBMP_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(jobs), "--target", "timing_bench",
                    "kobmp"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "bin")


def c_rates(bin_dir, runs):
    """timing_bench's loads into a fresh and into a kept picture, by case and target."""
    output = subprocess.run([os.path.join(bin_dir, "timing_bench"), str(runs), "_to_"],
                            check=True, capture_output=True, text=True).stdout
    rates = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[2] == "MPix/s" and "/" in parts[0]:
            rates[tuple(parts[0].split("/"))] = float(parts[1])
    return rates


def pillow_rate(file, runs, convert):
    from PIL import BmpImagePlugin

    def once():
        image = BmpImagePlugin.BmpImageFile(io.BytesIO(file))
        if convert and image.mode == "P":
            image = image.convert("RGB")
        np.asarray(image)

    return median_rate(once, runs)


def bench_loads(kobmp, files, bin_dir, runs):
    """Each rate is the better of two medians, the C host's measured before and after the
    package's, so that a burst of other work on the machine does not decide a row."""
    print(f"\n## Loads of 4096 x 4096 files into a new array (MPix/s, the better of two "
          f"medians of {runs})\n")
    before = c_rates(bin_dir, runs)
    ours, pillow, palette = {}, {}, {}
    for _ in range(2):
        for name, source, mode in LOAD_CASES:
            file = files[source]
            rate = median_rate(lambda: kobmp.load(file, mode), runs)
            ours[name] = max(ours.get(name, 0), rate)
            pillow[name] = max(pillow.get(name, 0), pillow_rate(file, runs, False))
            palette[name] = max(palette.get(name, 0), pillow_rate(file, runs, True))
    after = c_rates(bin_dir, runs)
    print("| case | C host, fresh picture | C host, kept picture | kobmp.load | kobmp / C fresh | "
          "numpy.asarray(Image.open()) | kobmp / Pillow | Pillow, palette as RGB | "
          "kobmp / Pillow RGB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, _, _ in LOAD_CASES:
        fresh, kept = (max(before.get((name, target), 0), after.get((name, target), 0))
                       for target in ("fresh", "kept"))
        print(f"| {name} | {fresh:.0f} | {kept:.0f} | {ours[name]:.0f} | "
              f"{ours[name] / fresh:.2f} | {pillow[name]:.0f} | {ours[name] / pillow[name]:.1f}x | "
              f"{palette[name]:.0f} | {ours[name] / palette[name]:.1f}x |", flush=True)


# The plug-in's cases: name and file.
PLUGIN_CASES = [("24-bit", "depth24"), ("32-bit", "depth32"), ("8-bit", "depth8"),
                ("4-bit", "depth4"), ("1-bit", "depth1"), ("RLE8 photo", "rlePhoto"),
                ("RLE4 screenshot", "rle4Screen")]


def bench_plugin(work, runs):
    """Image.open(path).size and Image.open(path).load() through the plug-in and through
    Pillow's own BMP reader, the two in turn within each round, on the files of the load
    cases on disk (in the page cache)."""
    import kobmp.pillow
    from PIL import Image

    print(f"\n## The Pillow plug-in beside Pillow's own BMP reader (4096 x 4096 files; "
          f"median of {runs} rounds)\n")
    print("| case | .size, plug-in (ms) | .size, Pillow (ms) | load(), plug-in (MPix/s) | "
          "load(), Pillow (MPix/s) | plug-in / Pillow |")
    print("|---|---:|---:|---:|---:|---:|")

    def size(path):
        with Image.open(path) as image:
            return image.size

    def load(path):
        with Image.open(path) as image:
            image.load()

    for name, source in PLUGIN_CASES:
        path = os.path.join(work, f"{source}.bmp")
        opened, loaded = {}, {}
        for _ in range(runs):
            for side in ("plug-in", "Pillow"):
                (kobmp.pillow.register if side == "plug-in" else kobmp.pillow.unregister)()
                opened.setdefault(side, []).append(median_seconds(lambda: size(path), 20))
                loaded.setdefault(side, []).append(median_seconds(lambda: load(path), 1))
        kobmp.pillow.unregister()
        ms = {side: statistics.median(t) * 1e3 for side, t in opened.items()}
        rate = {side: PIXELS / statistics.median(t) / 1e6 for side, t in loaded.items()}
        print(f"| {name} | {ms['plug-in']:.3f} | {ms['Pillow']:.3f} | {rate['plug-in']:.0f} | "
              f"{rate['Pillow']:.0f} | {rate['plug-in'] / rate['Pillow']:.2f}x |", flush=True)


def thread_throughput(once, count, repeats, pixels):
    """Millions of pixels a second of COUNT threads, each calling once(n) REPEATS times."""
    barrier = threading.Barrier(count + 1)

    def work(n):
        barrier.wait()
        for _ in range(repeats):
            once(n)

    workers = [threading.Thread(target=work, args=(n,)) for n in range(count)]
    for worker in workers:
        worker.start()
    barrier.wait()
    start = time.perf_counter()
    for worker in workers:
        worker.join()
    return count * repeats * pixels / (time.perf_counter() - start) / 1e6


def bench_threads(kobmp, files, threads, runs):
    """Each case RUNS times, one thread and THREADS threads in turn, so that both meet the
    machine in the same state; the speed-up is that of the medians, with the range of
    each run's own. The copies are the bound that memory sets: the same pixels copied
    into a new array (numpy.copyto, which runs without the interpreter's lock), the
    traffic of a load into a new array without its decoding."""
    print(f"\n## {threads} threads, each loading its own files, against one thread ({runs} runs "
          f"of each, in turn)\n")
    print(f"| files | 1 thread, median (MPix/s) | {threads} threads, median (MPix/s) | "
          f"speed-up of the medians | speed-up, each run (lowest - highest) |")
    print("|---|---:|---:|---:|---:|")
    small = np.asarray(bytearray(noise_bytes(1024 * 1024 * 3, 5))).reshape(1024, 1024, 3)
    small_files = [kobmp.save(np.ascontiguousarray(np.roll(small, n, 0)), force24=True)
                   for n in range(threads)]
    cases = [("24-bit 4096 x 4096 to RGB", "depth24", SIDE),
             ("8-bit 4096 x 4096 to RGB", "depth8", SIDE),
             ("4-bit 4096 x 4096 to RGB", "depth4", SIDE),
             ("RLE8 photo 4096 x 4096 to RGB", "rlePhoto", SIDE),
             ("24-bit 1024 x 1024 to RGB", small_files, 1024),
             ("copy of 4096 x 4096 RGB into a new array", "depth24", SIDE),
             ("copy of 1024 x 1024 RGB into a new array", small_files, 1024)]
    for label, source, side in cases:
        if isinstance(source, list):
            originals = source
        else:
            # Each thread its own copy of the file: no two threads read the same bytes.
            originals = [bytes(bytearray(files[source])) for _ in range(threads)]
        if label.startswith("copy"):
            pixels = [kobmp.load(file) for file in originals]

            def once(n):
                np.copyto(np.empty_like(pixels[n]), pixels[n])
        else:
            def once(n):
                kobmp.load(originals[n], "RGB")
        # A tenth of a second or more of one thread's work in each run, so that each run
        # spans many of the machine's moments.
        repeats = 16 if side == SIDE else 1024
        thread_throughput(once, 1, repeats, side * side)
        one, many = [], []
        for _ in range(runs):
            one.append(thread_throughput(once, 1, repeats, side * side))
            many.append(thread_throughput(once, threads, repeats, side * side))
        gains = sorted(m / o for o, m in zip(one, many))
        print(f"| {label} | {statistics.median(one):.0f} | {statistics.median(many):.0f} | "
              f"{statistics.median(many) / statistics.median(one):.1f}x | "
              f"{gains[0]:.1f}x - {gains[-1]:.1f}x |", flush=True)
        pixels = originals = None


def bench_batch(kobmp, work, files, kinds, rounds, jobs):
    """The sides of bench/batch_vs_pillow.py and the batch, each into an empty folder with
    the disk idle (its measure()), once a round in an order that turns each round; each
    side must leave one output for every picture. The times of each side (best, median,
    highest), and the batch's over each Pillow pool's within each round, so that a slow
    moment of a shared machine falls on both sides of a ratio. The Pillow pool flushes
    nothing, so the batch is measured without its flushes too, and beside a Pillow pool
    that flushes each file."""
    import types

    import batch_vs_pillow
    import kobmp.batch

    pictures = os.path.join(work, f"batch-{files}-{'-'.join(kinds)}")
    if not os.path.isdir(pictures) or len(os.listdir(pictures)) != files:
        shutil.rmtree(pictures, ignore_errors=True)
        batch_vs_pillow.make_pictures(pictures, files, kinds)

    def checked(run):
        def side(inputs, out):
            seconds = run(inputs, out)
            assert len(os.listdir(out)) == files, (len(os.listdir(out)), files)
            return seconds
        return side

    def batch(**options):
        def run(inputs, out):
            start = time.perf_counter()
            summary = kobmp.batch.convert(inputs, out, workers=jobs, **options)
            seconds = time.perf_counter() - start
            assert summary.ok, summary.failed[:3]
            return seconds
        return run

    kohost = os.path.join(ROOT, "build", "linux", "bin", "kohost")
    sides = {"kobmp.batch": batch(), "kobmp.batch, sync=False": batch(sync=False),
             "Pillow pool": lambda i, o: batch_vs_pillow.run_pillow(i, o, jobs),
             "Pillow fdatasync": lambda i, o: batch_vs_pillow.run_pillow(
                 i, o, jobs, batch_vs_pillow.pillow_convert_synced)}
    if os.access(kohost, os.X_OK):
        sides["kohost batch"] = lambda i, o: batch_vs_pillow.run_kohost(kohost, i, o, jobs, [])
        if batch_vs_pillow.has_no_sync(kohost):
            sides["kohost no-sync"] = lambda i, o: batch_vs_pillow.run_kohost(
                kohost, i, o, jobs, ["--no-sync"])
    sides = {name: checked(run) for name, run in sides.items()}
    times = batch_vs_pillow.measure(work, types.SimpleNamespace(pictures=pictures, rounds=rounds),
                                    sides)
    size = sum(os.path.getsize(os.path.join(pictures, n)) for n in os.listdir(pictures))
    print(f"\n## Batch: {files} pictures ({', '.join(kinds)}; {size / 1e6:.1f} MB), {jobs} "
          f"processes, {rounds} rounds (wall-clock seconds)\n")
    print("| | best | median | highest |")
    print("|---|---:|---:|---:|")
    for name, values in times.items():
        print(f"| {name} | {min(values):.3f} | {statistics.median(values):.3f} | "
              f"{max(values):.3f} |")
    print("\n| within each round | median | range |")
    print("|---|---:|---:|")
    for mine in ("kobmp.batch", "kobmp.batch, sync=False"):
        for theirs in ("Pillow pool", "Pillow fdatasync", "kohost batch", "kohost no-sync"):
            if theirs in times:
                ratios = [a / b for a, b in zip(times[mine], times[theirs])]
                print(f"| {mine} / {theirs} | {statistics.median(ratios):.2f} | "
                      f"{min(ratios):.2f} - {max(ratios):.2f} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--batch-files", type=int, default=299)
    parser.add_argument("--batch-inputs", default="png,bmp",
                        help="the batch's input types, in turn, as bench/batch_vs_pillow.py "
                             "takes them (default png,bmp)")
    parser.add_argument("--batch-rounds", type=int, default=9)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--skip", default="", help="comma-separated: loads, plugin, threads, batch")
    parser.add_argument("--work", help="a folder for the pictures, kept between runs")
    options = parser.parse_args()
    skip = set(filter(None, options.skip.split(",")))

    bin_dir = bench_build(min(6, options.jobs))
    import kobmp

    kobmp.use_module(os.path.join(bin_dir, "kobmp.so"))
    work = options.work or tempfile.mkdtemp(prefix="kobmp-bench-")
    os.makedirs(work, exist_ok=True)
    print(f"kobmp {kobmp.module_info().version} from {kobmp.module_info().path}; "
          f"numpy {np.__version__}; {os.cpu_count()} cores")
    files = load_files(kobmp, work) if not {"loads", "plugin", "threads"} <= skip else {}
    if "loads" not in skip:
        bench_loads(kobmp, files, bin_dir, options.runs)
    if "plugin" not in skip:
        bench_plugin(work, options.runs)
    if "threads" not in skip:
        bench_threads(kobmp, files, options.threads, options.runs)
    files.clear()  # the pool forks this process: the less it holds, the cheaper
    if "batch" not in skip:
        bench_batch(kobmp, work, options.batch_files, options.batch_inputs.split(","),
                    options.batch_rounds, options.jobs)
    if not options.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
