#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes doc/performance.md and its charts from the measures of peers_bench.

    peers_report.py MEASURES.tsv DOC_DIR --cores LIST --rounds N [--own FILE]

One table and one chart per kind of work (loads, saves): each case's median rate for
the module and for each library, beside the unit of the same rounds. The charts put the
module's bars in one strong colour and every other library's in muted ones, on a
logarithmic scale, so that where the module stands shows without reading a number.
"""
import argparse
import csv
import os
import platform
import subprocess
from collections import OrderedDict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

TITLES = {"load": "Loads", "save": "Saves"}
PEER_COLORS = ["#8c8c8c", "#b3a36b", "#6b8fb3", "#a36bb3", "#6bb38c", "#b36b6b"]
MODULE_COLORS = ["#d62728", "#ff7f0e", "#ffbb78"]


def read(path):
    tables = OrderedDict()
    with open(path, newline="") as handle:
        for row in csv.DictReader(handle, delimiter="\t"):
            cases = tables.setdefault(row["table"], OrderedDict())
            cases.setdefault(row["case"], OrderedDict())[row["library"]] = row
    return tables


def libraries_of(cases):
    names = []
    for rows in cases.values():
        for name in rows:
            if name not in names:
                names.append(name)
    return names


def failed(row):
    return row is None or row["failed"] == "1"


def chart(kind, cases, path):
    names = libraries_of(cases)
    module = [n for n in names if n.startswith("kobmp")]
    peers = [n for n in names if not n.startswith("kobmp")]
    colors = dict(zip(module, MODULE_COLORS))
    colors.update(zip(peers, PEER_COLORS))
    height = 0.8 / len(names)
    figure, axes = plt.subplots(figsize=(9, 0.8 + 0.2 * len(names) * len(cases)))
    cannot = []
    for c, (case, rows) in enumerate(cases.items()):
        for k, name in enumerate(names):
            row = rows.get(name)
            y = c + k * height
            if failed(row):
                cannot.append((y, name))
                continue
            axes.barh(y, float(row["mpix_per_s"]), height=height, color=colors[name],
                      label=name if c == 0 else None)
    axes.set_xscale("log")
    for y, name in cannot:
        axes.text(axes.get_xlim()[0] * 1.1, y, f"{name}: cannot {kind}", va="center", fontsize=7,
                  color="#555")
    axes.set_yticks([c + 0.4 - height / 2 for c in range(len(cases))])
    axes.set_yticklabels(list(cases))
    axes.invert_yaxis()
    axes.set_xlabel("million pixels per second (logarithmic; longer is faster)")
    axes.set_title(f"{TITLES.get(kind, kind)} of 4096 x 4096 BMP pictures")
    axes.legend(fontsize=7, loc="lower right")
    axes.grid(axis="x", which="both", alpha=0.3)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def table(kind, cases):
    names = libraries_of(cases)
    lines = ["| case | " + " | ".join(names) + " |",
             "|---|" + "---:|" * len(names)]
    for case, rows in cases.items():
        best_peer = max((float(r["mpix_per_s"]) for n, r in rows.items()
                         if not n.startswith("kobmp") and not failed(r)), default=0)
        cells = []
        for name in names:
            row = rows.get(name)
            if failed(row):
                cells.append("cannot")
                continue
            rate = float(row["mpix_per_s"])
            cell = f"{rate:,.0f} ({float(row['fraction']):.2f})"
            if name.startswith("kobmp") and best_peer > 0:
                cell += f" **{rate / best_peer:.1f}x**"
            cells.append(cell)
        lines.append(f"| {case} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


VARIANTS = [("kept", "kept picture"), ("fresh", "new picture"), ("fresh_4k", "new picture, 4 KB pages"),
            ("new_block", "new block"), ("caller_buffer", "caller's buffer"),
            ("new_block_4k", "new block, 4 KB pages")]


def read_own(path):
    """timing_bench --write: one line per case and variant, its rate and fraction."""
    cases = OrderedDict()
    with open(path) as handle:
        for line in handle:
            name, rate, fraction = line.split()
            case, variant = name.split("/", 1)
            cases.setdefault(case, {})[variant] = (float(rate), float(fraction))
    return cases


def own_chart(cases, path, title):
    variants = [(v, label) for v, label in VARIANTS
                if any(v in rows for rows in cases.values())]
    height = 0.8 / len(variants)
    colors = MODULE_COLORS + ["#d62728", "#ff7f0e", "#ffbb78"]
    figure, axes = plt.subplots(figsize=(9, 0.8 + 0.16 * len(variants) * len(cases)))
    for c, (case, rows) in enumerate(cases.items()):
        for k, (variant, label) in enumerate(variants):
            if variant in rows:
                axes.barh(c + k * height, rows[variant][1], height=height,
                          color=colors[k % len(colors)], label=label if c == 0 else None)
    axes.axvline(1.0, color="#333", linestyle="--", linewidth=1)
    axes.text(1.0, -0.6, " the unit", fontsize=7)
    axes.set_yticks([c + 0.4 - height / 2 for c in range(len(cases))])
    axes.set_yticklabels(list(cases), fontsize=8)
    axes.invert_yaxis()
    axes.set_xlabel("fraction of the unit (1 = as fast as the best copy of the same bytes)")
    axes.set_title(f"The module's own cases: {title.lower()}, 4096 x 4096")
    axes.legend(fontsize=7, loc="lower right")
    axes.grid(axis="x", alpha=0.3)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def own_table(cases):
    variants = [(v, label) for v, label in VARIANTS
                if any(v in rows for rows in cases.values())]
    lines = ["| case | " + " | ".join(label for _, label in variants) + " |",
             "|---|" + "---:|" * len(variants)]
    for case, rows in cases.items():
        cells = [f"{rows[v][0]:,.0f} ({rows[v][1]:.2f})" if v in rows else ""
                 for v, _ in variants]
        lines.append(f"| {case} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def summary(kind, cases):
    """Where the module stands, in words: its best row, and its row on the peers' pages."""
    names = libraries_of(cases)
    module = [n for n in names if n.startswith("kobmp")]
    ordinary = next((n for n in module if "4 KB" in n), None)
    best_wins, ordinary_behind = 0, []
    for case, rows in cases.items():
        peers = [(float(r["mpix_per_s"]), n) for n, r in rows.items()
                 if not n.startswith("kobmp") and not failed(r)]
        if not peers:
            continue
        best_peer, peer = max(peers)
        mine = [float(rows[n]["mpix_per_s"]) for n in module if not failed(rows.get(n))]
        if mine and max(mine) > best_peer:
            best_wins += 1
        # Within 5 per cent is within what a shared machine moves between rounds.
        if ordinary and not failed(rows.get(ordinary)) and \
                float(rows[ordinary]["mpix_per_s"]) < 0.95 * best_peer:
            ordinary_behind.append(f"{case} ({peer})")
    text = f"The module's fastest row leads in {best_wins} of {len(cases)} cases."
    if ordinary:
        text += (f" On new 4 KB pages, as the other libraries' pictures are, it is more than "
                 f"5% behind the fastest other library in {len(ordinary_behind)}"
                 + (f": {', '.join(ordinary_behind)}." if ordinary_behind else "."))
    return text


def command(*args):
    try:
        return subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def machine():
    model = "unknown"
    for line in command("lscpu").splitlines():
        if line.startswith("Model name:"):
            model = line.split(":", 1)[1].strip()
    memory = "unknown"
    with open("/proc/meminfo") as handle:
        for line in handle:
            if line.startswith("MemTotal:"):
                memory = f"{int(line.split()[1]) / 2**20:.0f} GiB"
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as handle:
            huge = handle.read().strip()
    except OSError:
        huge = "not offered"
    versions = ", ".join(
        f"{name} {command('pkg-config', '--modversion', package)}"
        for name, package in [("SDL2", "sdl2"), ("OpenCV", "opencv4"),
                              ("GDK-Pixbuf", "gdk-pixbuf-2.0"), ("MagickWand", "MagickWand")])
    try:
        import PIL
        pillow = PIL.__version__
    except ImportError:
        pillow = "unknown"
    stb = command("dpkg-query", "-W", "-f=${Version}", "libstb-dev")
    return (f"{model}, {os.cpu_count()} logical cores, {memory}; Linux {platform.release()}; "
            f"transparent huge pages: {huge}. Libraries as Debian packages them: stb_image {stb}, "
            f"{versions}, Pillow {pillow} (Python {platform.python_version()}).")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("measures")
    parser.add_argument("doc")
    parser.add_argument("--cores", default="")
    parser.add_argument("--rounds", default="")
    parser.add_argument("--build", default="")
    parser.add_argument("--own", default="", help="timing_bench's measures of the same build")
    options = parser.parse_args()
    tables = read(options.measures)
    pinned = f"pinned to core(s) {options.cores} with `taskset -c`" if options.cores \
        else "not pinned"
    out = [
        "# Performance beside other imaging libraries",
        "",
        "Written by `make bench-peers` (`bench/peers_bench.cpp`, then `bench/peers_report.py`);",
        "run it again to measure your own machine. Each cell: the median rate in million",
        "pixels per second, the fraction of the unit in brackets and, for the module's rows,",
        "its rate over the fastest other library's in bold.",
        "",
        "## Method",
        "",
        "- The same files for everyone: 4096 x 4096 BMP files made by the benchmark itself",
        "  (`bench/bench_cases.cpp`), held in memory; every library decodes from memory into",
        "  8-bit RGB (the module into BGR24), the way its users take the pixels, and frees the",
        "  picture again. Saves write a 4096 x 4096 photo as a 24-bit and a 32-bit BMP file into",
        "  memory. A library that cannot read a file shows \"cannot\".",
        f"- Rounds: {options.rounds or 'several'} timed rounds after one warm-up; each round",
        "  runs every library once on the case in turn and then times the unit, so that all",
        "  meet the machine in the same state; the medians count. The process is",
        f"  {pinned}; other work on the machine still moves the figures by some per cent.",
        "- The unit: the faster of memcpy and a copy with cache-bypassing SSE2 stores of the",
        "  output pixels, between blocks on the same kind of pages as the picture, timed in",
        "  the same round. The other libraries' pictures come from the C heap, on ordinary",
        "  4 KB pages, new for every picture: set them beside the module's \"new picture",
        "  (4 KB pages)\" row. The reference host puts large pictures on 2 MB pages; a host that",
        "  keeps its picture from one load to the next pays for no new pages at all (\"kept\").",
        "- Saves go into memory the way each library's interface offers: SDL2 into one",
        "  buffer kept across saves (a caller's buffer), the others into memory of their",
        "  own, new for every file; the module into a new block of the host. Whether a new",
        "  block's pages come back from the C heap warm or new from the system changes a",
        "  save's figure from run to run far more than a load's.",
        "- The module runs through the reference host of this tree, as a host built on it",
        f"  does{(', built ' + options.build) if options.build else ''}.",
        "- Pillow decodes run-length files in Python; its pixels for the RLE4 file differ",
        "  from those of the stream as written (the module's match them).",
        "",
        "## Machine",
        "",
        machine(),
        "",
    ]
    for kind, cases in tables.items():
        name = f"performance-{kind}s.png"
        chart(kind, cases, os.path.join(options.doc, name))
        out += [f"## {TITLES.get(kind, kind)}", "", summary(kind, cases), "",
                f"![{TITLES.get(kind, kind)}]({name})", "", table(kind, cases), ""]
    if options.own:
        own = read_own(options.own)
        out += ["## The module's own cases", "",
                "`timing_bench` of the same build, in the same run: every case of `make bench`, its",
                "median rate in million pixels per second and its fraction of the unit in brackets,",
                "loads into a kept and a new picture (2 MB pages, and 4 KB pages), saves into a new",
                "block (2 MB pages, and 4 KB pages) and a caller's buffer.", ""]
        for kind, title in (("load", "Loads"), ("save", "Saves")):
            cases = OrderedDict((case, rows) for case, rows in own.items()
                                if ("kept" in rows) == (kind == "load"))
            name = f"performance-own-{kind}s.png"
            own_chart(cases, os.path.join(options.doc, name), title)
            out += [f"### {title}", "", f"![The module's own {kind}s]({name})", "",
                    own_table(cases), ""]
    with open(os.path.join(options.doc, "performance.md"), "w") as handle:
        handle.write("\n".join(out))


if __name__ == "__main__":
    main()
