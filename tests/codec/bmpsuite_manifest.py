#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes tests/data/bmpsuite/manifest.tsv again from what the module answers now.

    bmpsuite_manifest.py BUILD_BIN_FOLDER

runs codec_tests' bmpsuite test in its dump mode, compares each RGBA load with Pillow's
and ImageMagick's pixels of the same file, and writes the table: file, request, format,
result (what the CI test compares), then the peers' verdicts and, where the pixels
differ from a peer's, the reason in one line (REASONS below). Tooling only: Pillow
(python3-pil) and ImageMagick are needed here, not in CI. Rows that differ from a peer
without a reason are listed on standard error and make the script fail.
"""
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
SUITE = ROOT / "tests" / "data" / "bmpsuite"

# Why the module's pixels differ from a peer's, in one line: (request, files, reason),
# the first whose request and file fit; files are names or name prefixes ("q/rgba").
RLE_FILES = ["g/pal4rle", "g/pal8rle", "q/pal4rle", "q/pal8rle", "b/badrle"]
SKIPPED = ("the pixels the stream skips are transparent black here, palette entry 0 in the "
           "peers")
CLASSIC_PALETTE = "the classic load takes alpha from the palette's fourth bytes, 0 in this file"
REASONS = [
    ("classic", ["g/rgb16", "q/rgb16faketrns", "q/rgba16-5551"],
     "5-bit channels times 8 in the classic load (31 gives 248)"),
    ("classic", RLE_FILES, CLASSIC_PALETTE + "; " + SKIPPED.replace("transparent black here",
                                                                    "palette entry 0 here too")),
    ("classic", ["g/pal", "q/pal", "b/bad", "b/pal8badindex"], CLASSIC_PALETTE),
    ("any", ["q/rgb32fakealpha"], "the fourth bytes of a 32-bit file without masks are alpha, "
     "as the module's saves write it; Pillow takes such files as opaque"),
    ("classic", ["q/rgb32fakealpha"], "the fourth bytes of a 32-bit file are alpha, as the "
     "module's saves write it; Pillow takes such files as opaque"),
    ("classic", ["g/rgb32.bmp"], "the classic load takes the fourth bytes as alpha, 0 in "
     "this file"),
    ("any", ["g/pal4rle"], "Pillow 9.4 misreads odd RLE4 runs"),
    ("any", ["b/badrle"], SKIPPED + "; after the damage each reader goes its own way"),
    ("any", ["q/pal4rletrns", "q/pal8rletrns"], SKIPPED + "; Pillow 9.4 differs beyond those "
     "(not analysed)"),
    ("any", RLE_FILES, SKIPPED),
    ("any", ["q/pal8os2v2.bmp"], "ImageMagick 6.9 takes this 64-byte OS/2 2.x header's "
     "palette from elsewhere (Pillow agrees with the module)"),
    ("any", ["b/pal8badindex"], "indices past the palette are opaque black here; Pillow "
     "gives them colours of its own"),
    ("any", ["g/rgb16", "q/rgb16faketrns"], "5- and 6-bit channels are replicated here; "
     "Pillow 9.4 scales them by 255/31 and 255/63 rounded down, 1 less for some values"),
    ("any", ["q/rgb16-", "q/rgba16-", "q/rgb32-", "q/rgba32-"], "ImageMagick 6.9 shifts "
     "channels that are not 8 bits wide (2-bit 3 gives 192, 10-bit 1023 gives 254); here "
     "narrower ones are replicated, wider ones rounded"),
]


def reason_for(file, request):
    for rule_request, files, reason in REASONS:
        if rule_request == request and any(file.startswith(f) for f in files):
            return reason
    return ""


def pillow_pixels(path):
    from PIL import Image

    try:
        with Image.open(path) as image:
            image.load()
            return image.size, image.convert("RGBA").tobytes()
    except Exception:
        return None


def magick_pixels(path):
    try:
        size = subprocess.run(["identify", "-format", "%w %h\n", str(path)], capture_output=True,
                              text=True, check=True).stdout.split("\n")[0].split()
        pixels = subprocess.run(["convert", str(path) + "[0]", "-depth", "8", "rgba:-"],
                                capture_output=True, check=True).stdout
        return (int(size[0]), int(size[1])), pixels
    except (subprocess.CalledProcessError, IndexError, ValueError):
        return None


def verdict(ours, peer, size):
    if peer is None:
        return "refuses"
    if ours is None:
        return "reads"
    peer_size, pixels = peer
    if tuple(peer_size) != tuple(size) or len(pixels) != len(ours):
        return "other size"
    differing = 0
    largest = 0
    for i in range(0, len(ours), 4):
        a, b = ours[i:i + 4], pixels[i:i + 4]
        if a != b:
            differing += 1
            largest = max(largest, max(abs(x - y) for x, y in zip(a, b)))
    if differing == 0:
        return "same"
    return f"differs ({differing} of {len(ours) // 4} pixels, by up to {largest})"


def main(bin_folder):
    with tempfile.TemporaryDirectory() as dump:
        subprocess.run([str(pathlib.Path(bin_folder) / "codec_tests"),
                        "--gtest_filter=BmpSuiteTest.*"],
                       env=dict(os.environ, KOBMP_MANIFEST_DUMP=dump), check=True,
                       stdout=subprocess.DEVNULL)
        rows = [line.rstrip("\n").split("\t")
                for line in open(os.path.join(dump, "results.tsv"), encoding="utf-8")]
        peers = {}
        missing = []
        lines = ["# file\trequest\tformat\tresult\tPillow\tImageMagick\twhy the pixels differ"]
        for file, request, fmt, result in rows:
            extra = ""
            if fmt == "8" and request in ("classic", "any"):
                if file not in peers:
                    peers[file] = (pillow_pixels(SUITE / file), magick_pixels(SUITE / file))
                ours = None
                size = None
                if result.startswith("pixels"):
                    ours = open(os.path.join(dump, request, file), "rb").read()
                    size = tuple(int(n) for n in result.split()[2].split("x"))
                verdicts = [verdict(ours, peer, size) for peer in peers[file]]
                differs = any(v.startswith("differs") or v == "other size" for v in verdicts)
                reason = reason_for(file, request) if differs else ""
                if differs and not reason:
                    missing.append(f"{file} {request}: {verdicts}")
                extra = "\t" + "\t".join(verdicts) + "\t" + reason
            lines.append("\t".join([file, request, fmt, result]) + extra)
    (SUITE / "manifest.tsv").write_text("\n".join(lines) + "\n", encoding="utf-8")
    for line in missing:
        print("no reason:", line, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "linux" / "bin"))
