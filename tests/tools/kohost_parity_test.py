# SPDX-License-Identifier: MIT
"""kohost.exe writes what kohost writes, byte for byte. One set of pictures, made here, of
every type, depth and layout that the format tests read goes through both builds into
every output (BMP plain, run-length and 24-bit, PNG, TIFF, JPEG at three qualities, with
orientation and values kept), a few files through `load` in other pixel formats and
`convert --frame`; any output that differs, or that one build writes and the other does
not, fails the test. Damaged files of each type must fail on both with the same message.

It runs in the Windows test run (KOHOST is kohost.exe, KOHOST_WINE the wine runner)
against the Linux kohost named by KOHOST_LINUX, which `make test` builds first, and is
skipped (status 77) when either is missing.

A new case is one line: a picture in INPUTS (its file name says its type, since a batch
picks pictures by name), a way of writing in OUTPUTS (every input goes through it), a
command on one file in SINGLES, or a damaged file in DAMAGED.
"""
import os
import random
import shutil
import struct
import subprocess
import sys

from PIL import Image, PngImagePlugin

import icc_profiles
from kohost_formats_test import adam7, gif_image_descriptor, pattern, png_from_samples
from kohost_harness import ON_WINDOWS, SAMPLES, KohostTest, host_path, kohost, main

LINUX_KOHOST = os.environ.get("KOHOST_LINUX", "")
SKIPPED = 77  # the test's SKIP_RETURN_CODE


# --- Pictures made here ---------------------------------------------------------------

def pillow(make, **options):
    """A maker that saves Pillow's picture make() with OPTIONS."""
    return lambda path: make().save(path, **options)


def data(make):
    """A maker that writes the bytes make() returns."""
    def write(path):
        with open(path, "wb") as f:
            f.write(make())
    return write


def sample(name):
    """A maker that copies the repository's sample picture NAME."""
    return lambda path: shutil.copyfile(os.path.join(SAMPLES, name), path)


def gray():
    return Image.linear_gradient("L").resize(pattern().size)


def rgba_picture():
    picture = pattern().convert("RGBA")
    picture.putalpha(gray())
    return picture


def with_transparency(image, transparency):
    image.info["transparency"] = transparency
    return image


def noise(width=64, height=48):
    """A noisy photo-like picture: where JPEG decoders differ most."""
    rng = random.Random(17)
    image = Image.new("RGB", (width, height))
    image.putdata([tuple(min(255, max(0, (x * 4 + y * 3) % 256 + rng.randint(-60, 60)))
                         for _ in range(3)) for y in range(height) for x in range(width)])
    return image


def gray_low(depth):
    """A PNG of every grey level of DEPTH bits (2 or 4), which Pillow cannot write."""
    levels = 1 << depth
    bits = "".join(format(v, f"0{depth}b") for v in range(levels))
    return png_from_samples(levels, 1, depth, 0, [int(bits, 2).to_bytes(len(bits) // 8, "big")])


def sixteen(colour_type, channels, width=3, height=2):
    samples = [0, 255, 256, 3998, 32767, 32768, 40000, 65280, 65535]
    row = b"".join(struct.pack(">H", samples[(x + c) % len(samples)])
                   for x in range(width) for c in range(channels))
    return png_from_samples(width, height, 16, colour_type, [row] * height)


def gray16():
    image = Image.new("I;16", (9, 2))
    image.putdata([0, 1, 128, 129, 3998, 32767, 32768, 65534, 65535] * 2)
    return image


def png_chunk(name, payload):
    info = PngImagePlugin.PngInfo()
    info.add(name, payload)
    return {"pnginfo": info}


def interlaced_png():
    width, height = 11, 9
    rows = [bytes((x * 23 + y * 7 + c * 50) % 256 for x in range(width) for c in range(3))
            for y in range(height)]
    return adam7(width, height, 2, 3, rows)


def gif_frames(path):
    """Two frames, the first with a transparent pixel."""
    frames = [Image.new("P", (6, 5), 1), Image.new("P", (6, 5), 2)]
    for frame in frames:
        frame.putpalette([0, 0, 0, 200, 30, 40, 10, 220, 30] + [0] * (256 * 3 - 9))
    frames[0].putpixel((2, 3), 0)
    frames[0].save(path, save_all=True, append_images=frames[1:], transparency=0, duration=50)


def gif_on_a_larger_screen(path):
    """A first frame of 6 x 5 at (2, 1) on a logical screen of 10 x 8."""
    gif_frames(path)
    with open(path, "rb") as f:
        gif = bytearray(f.read())
    struct.pack_into("<HH", gif, 6, 10, 8)
    struct.pack_into("<HH", gif, gif_image_descriptor(gif) + 1, 2, 1)
    with open(path, "wb") as f:
        f.write(gif)


def tiff_tool(source_maker, *command):
    """A TIFF made by SOURCE_MAKER, then changed by a libtiff tool: COMMAND with the
    source and target paths after it (tiffcp), or with the file alone (tiffset)."""
    def make(path):
        source = path + ".source.tif"
        source_maker(source)
        arguments = [source, path] if command[0] == "tiffcp" else [source]
        subprocess.run(list(command) + arguments, check=True)
        if command[0] == "tiffcp":
            os.remove(source)
        else:
            os.replace(source, path)
    return make


def exif_with(orientation):
    exif = Image.Exif()
    exif[0x0112] = orientation
    return exif.tobytes()


def ink():
    image = Image.new("CMYK", (24, 16))
    image.putdata([(x * 10, y * 15, (x + y) * 6, (x * y) % 200) for y in range(16) for x in range(24)])
    return image


def pages(path):
    """A TIFF of three pages of different sizes."""
    pictures = [Image.new("RGB", (8 + i, 5), (40 * i, 100, 200 - 40 * i)) for i in range(3)]
    pictures[0].save(path, save_all=True, append_images=pictures[1:])


def animation(path):
    """Frames smaller than the screen, at offsets, each disposed its own way."""
    screen = [Image.new("P", (12, 9), 1)] + [Image.new("P", (12, 9), 1) for _ in range(2)]
    for n, frame in enumerate(screen):
        frame.putpalette([0, 0, 0, 255, 255, 255, 220, 20, 30, 20, 40, 230] + [0] * (256 * 3 - 12))
        for x in range(2 + n, 7 + n):
            for y in range(1 + n, 5 + n):
                frame.putpixel((x, y), 2 + n % 2)
    screen[0].save(path, save_all=True, append_images=screen[1:], transparency=1, duration=40,
                   disposal=[1, 2, 1])


ADOBE = icc_profiles.rgb_profile("Adobe RGB (1998)", icc_profiles.ADOBE_RGB, gamma=563 / 256)
P3 = icc_profiles.rgb_profile("Display P3", icc_profiles.DISPLAY_P3, intent=1)
GRAY = icc_profiles.gray_profile("Gamma 1.8 grey", 1.8)
CMYK = icc_profiles.cmyk_profile("kohost test CMYK")


def bmp(depth, width, height, pixels, palette=(), compression=0, resolution=(2835, 2835)):
    """A BMP file: PIXELS are its stored bytes (rows bottom-up and padded, or the
    run-length stream), PALETTE its (r, g, b) entries."""
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, compression, len(pixels),
                         *resolution, len(palette), 0)
    offset = 14 + len(header) + len(table)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + header + table + pixels


PALETTE16 = [(i * 17, 255 - i * 13, (i * 71) % 256) for i in range(16)]
BMP_WIDTH, BMP_HEIGHT = 13, 7


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def bmp4():
    rows = b""
    for y in range(BMP_HEIGHT):
        indices = [(x + y) % 16 for x in range(BMP_WIDTH)] + [0]
        rows += padded(bytes(indices[i] << 4 | indices[i + 1] for i in range(0, BMP_WIDTH, 2)))
    return bmp(4, BMP_WIDTH, BMP_HEIGHT, rows, PALETTE16)


def bmp16():
    rows = b"".join(padded(b"".join(struct.pack("<H", (x * 2) << 10 | (y * 4) << 5 | (x + y))
                                    for x in range(BMP_WIDTH))) for y in range(BMP_HEIGHT))
    return bmp(16, BMP_WIDTH, BMP_HEIGHT, rows)


def bmp_rle(depth):
    """RLE8 or RLE4: each row a run, a few pixels in absolute mode and a second run."""
    stream = b""
    for y in range(BMP_HEIGHT):
        if depth == 8:
            stream += bytes((5, y, 0, 4, 1, 2, 3, 4, BMP_WIDTH - 9, 200 + y))
        else:
            stream += bytes((5, y << 4 | 15, 0, 4, 0x12, 0x34, BMP_WIDTH - 9, 0x5A))
        stream += b"\0\0"  # end of the row
    stream += b"\0\1"  # end of the picture
    palette = PALETTE16 + [(i, i, 255 - i) for i in range(16, 256)] if depth == 8 else PALETTE16
    return bmp(depth, BMP_WIDTH, BMP_HEIGHT, stream, palette, compression=1 if depth == 8 else 2)


def bmp32(alpha):
    """32 bits of the pattern with alpha(x, y)."""
    rows = bytes(sample for y in range(BMP_HEIGHT) for x in range(BMP_WIDTH)
                 for sample in (x * 19 % 256, y * 37 % 256, (x + y) * 9 % 256, alpha(x, y)))
    return bmp(32, BMP_WIDTH, BMP_HEIGHT, rows)


def bmp24_with_resolution():
    rows = b"".join(padded(b"".join(bytes((x * 19 % 256, y * 37 % 256, 90)) for x in range(BMP_WIDTH)))
                    for y in range(BMP_HEIGHT))
    return bmp(24, BMP_WIDTH, BMP_HEIGHT, rows, resolution=(11811, 5906))


# Every picture that both builds read: (file name, maker(path)).
INPUTS = [
    # PNG: every colour type and depth, transparency, interlacing, resolution, chunks
    ("png-grey1.png", pillow(lambda: gray().convert("1"))),
    ("png-grey2.png", data(lambda: gray_low(2))),
    ("png-grey4.png", data(lambda: gray_low(4))),
    ("png-grey8.png", pillow(gray)),
    ("png-grey16.png", pillow(gray16)),
    ("png-grey-alpha.png", pillow(lambda: Image.merge("LA", (gray(), gray().rotate(180))))),
    ("png-grey-alpha16.png", data(lambda: sixteen(4, 2))),
    ("png-rgb8.png", pillow(pattern)),
    ("png-rgb16.png", data(lambda: sixteen(2, 3))),
    ("png-rgba8.png", pillow(rgba_picture)),
    ("png-rgba16.png", data(lambda: sixteen(6, 4))),
    ("png-palette8.png", pillow(lambda: pattern().quantize(200))),
    ("png-palette2.png", pillow(lambda: pattern().quantize(4), bits=2)),
    ("png-palette-trns.png", pillow(lambda: with_transparency(
        pattern().quantize(200), bytes([0, 128, 255] + [255] * 197)))),
    ("png-grey-trns.png", pillow(gray, transparency=128)),
    ("png-rgb-trns.png", pillow(pattern, transparency=pattern().getpixel((3, 4)))),
    ("png-interlaced.png", data(interlaced_png)),
    ("png-resolution.png", pillow(pattern, dpi=(300, 150))),
    ("png-gamma.png", pillow(pattern, **png_chunk(b"gAMA", struct.pack(">I", 45455)))),
    # JPEG: baseline, progressive, grey, 4:4:4, resolution, a noisy 4:2:0 photo
    ("jpeg-baseline.jpg", pillow(pattern, quality=92)),
    ("jpeg-progressive.jpg", pillow(pattern, quality=92, progressive=True)),
    ("jpeg-grey.jpg", pillow(lambda: pattern().convert("L"), quality=92)),
    ("jpeg-444.jpg", pillow(pattern, quality=92, subsampling=0)),
    ("jpeg-resolution.jpg", pillow(pattern, dpi=(300, 150))),
    ("jpeg-noise.jpg", pillow(noise, quality=85)),
    # GIF: the first frame with transparency, interlaced, on a larger logical screen
    ("gif-frames.gif", gif_frames),
    ("gif-interlaced.gif", pillow(lambda: pattern().quantize(64), interlace=True)),
    ("gif-screen.gif", gif_on_a_larger_screen),
    # TIFF: each compression, depth and layout, resolution, JPEG inside, tiles, palette
    ("tiff-grey-deflate.tif", pillow(gray, compression="tiff_deflate")),
    ("tiff-rgb-packbits.tif", pillow(pattern, compression="packbits")),
    ("tiff-rgb-raw.tif", pillow(pattern, compression="raw")),
    ("tiff-rgba-lzw.tif", pillow(rgba_picture, compression="tiff_lzw")),
    ("tiff-bilevel-group4.tif", pillow(lambda: pattern().convert("1"), compression="group4")),
    ("tiff-grey16-raw.tif", pillow(gray16, compression="raw")),
    ("tiff-grey16-lzw.tif", pillow(gray16, compression="tiff_lzw")),
    ("tiff-jpeg.tif", pillow(pattern, compression="jpeg")),
    ("tiff-resolution.tif", pillow(pattern, dpi=(300, 150), compression="tiff_lzw")),
    ("tiff-palette.tif", pillow(lambda: pattern().quantize(50))),
    ("tiff-tiled.tif", tiff_tool(pillow(rgba_picture), "tiffcp", "-t", "-w", "16", "-l", "16",
                                 "-c", "lzw")),
    ("tiff-associated-alpha.tif", tiff_tool(pillow(rgba_picture), "tiffset", "-s", "338", "1", "1")),
    # TIFF's codecs of other libraries: ZSTD, LZMA, WebP (lossy and lossless), LERC (alone,
    # with ZSTD and with Deflate); not JBIG, which kohost.exe's libtiff is built without
    ("tiff-rgb-zstd.tif", tiff_tool(pillow(pattern), "tiffcp", "-c", "zstd:2")),
    ("tiff-rgba-lzma.tif", tiff_tool(pillow(rgba_picture), "tiffcp", "-c", "lzma")),
    ("tiff-rgb-webp.tif", tiff_tool(pillow(noise), "tiffcp", "-c", "webp")),
    ("tiff-rgba-webp-lossless.tif", tiff_tool(pillow(rgba_picture), "tiffcp", "-c", "webp:p100")),
    ("tiff-grey16-lerc.tif", tiff_tool(pillow(gray16), "tiffcp", "-c", "lerc")),
    ("tiff-rgb-lerc-zstd.tif", tiff_tool(pillow(pattern), "tiffcp", "-c", "lerc:s2")),
    ("tiff-rgb-lerc-deflate.tif", tiff_tool(pillow(pattern), "tiffcp", "-c", "lerc:s1")),
    # The repository's sample pictures: a photo, a chart, a screenshot and a scan
    ("sample-landscape.png", sample("landscape.png")),
    ("sample-chart.png", sample("chart.png")),
    ("sample-screenshot.png", sample("screenshot.png")),
    ("sample-scan.png", sample("scan.png")),
    # What pictures carry: orientation, colour profiles, ink, frames and pages
    ("jpeg-orientation6.jpg", pillow(pattern, quality=95, exif=exif_with(6))),
    ("png-orientation8.png", pillow(pattern, exif=exif_with(8))),
    ("tiff-orientation5.tif", tiff_tool(pillow(pattern, compression="tiff_lzw"), "tiffset", "-s",
                                        "274", "5")),
    ("tiff-planar-orientation7.tif", tiff_tool(tiff_tool(pillow(pattern), "tiffcp", "-p", "separate"),
                                               "tiffset", "-s", "274", "7")),
    ("png-adobe-rgb.png", pillow(pattern, icc_profile=ADOBE)),
    ("jpeg-display-p3.jpg", pillow(pattern, quality=95, icc_profile=P3)),
    ("tiff-adobe-rgb-alpha.tif", pillow(rgba_picture, icc_profile=ADOBE, compression="tiff_lzw")),
    ("png-grey-profile.png", pillow(gray, icc_profile=GRAY)),
    ("jpeg-cmyk.jpg", pillow(ink, quality=95)),
    ("jpeg-cmyk-profile.jpg", pillow(ink, quality=95, icc_profile=CMYK)),
    ("tiff-cmyk.tif", pillow(ink)),
    ("tiff-cmyk-profile.tif", pillow(ink, icc_profile=CMYK)),
    ("gif-animation.gif", animation),
    ("tiff-pages.tif", pages),
    # BMP through the module: every depth it reads, run-length, alpha, resolution
    ("bmp-1bit.bmp", pillow(lambda: gray().convert("1"))),
    ("bmp-4bit.bmp", data(bmp4)),
    ("bmp-8bit.bmp", pillow(lambda: pattern().quantize(100))),
    ("bmp-rle4.bmp", data(lambda: bmp_rle(4))),
    ("bmp-rle8.bmp", data(lambda: bmp_rle(8))),
    ("bmp-16bit.bmp", data(bmp16)),
    ("bmp-24bit.bmp", pillow(pattern)),
    ("bmp-resolution.bmp", data(bmp24_with_resolution)),
    ("bmp-32bit-alpha.bmp", data(lambda: bmp32(lambda x, y: (x * 20 + y * 30) % 256))),
    ("bmp-32bit-unused-alpha.bmp", data(lambda: bmp32(lambda x, y: 0))),
]

# Every way of writing them: (name, batch options).
OUTPUTS = [
    ("bmp", ["--to", "bmp"]),
    ("bmp-rle", ["--to", "bmp", "--rle"]),
    ("bmp-force24", ["--to", "bmp", "--force24"]),
    ("bmp-palette-alpha", ["--to", "bmp", "--palette-alpha"]),
    ("png", ["--to", "png"]),
    ("tiff", ["--to", "tiff"]),
    ("jpeg-q20", ["--to", "jpeg", "-q", "20"]),
    ("jpeg-default", ["--to", "jpeg"]),
    ("jpeg-q100", ["--to", "jpeg", "-q", "100"]),
    ("bmp-keep-values", ["--to", "bmp", "--keep-values"]),
    ("bmp-keep-orientation", ["--to", "bmp", "--keep-orientation"]),
    ("tiff-keep-orientation", ["--to", "tiff", "--keep-orientation"]),
]

# What batch does not take, one file at a time: BMP files through the module in other
# pixel formats (load), and later frames and pages (convert --frame):
# (command, input, options, output type).
SINGLES = [
    ("load", "bmp-32bit-alpha.bmp", ["--format", "rgba32"], "png"),
    ("load", "bmp-8bit.bmp", ["--format", "gray8"], "tiff"),
    ("load", "bmp-24bit.bmp", ["--format", "gray16"], "png"),
    ("load", "bmp-rle4.bmp", ["--format", "rgb565"], "png"),
    ("load", "bmp-16bit.bmp", [], "jpeg"),
    ("convert", "gif-animation.gif", ["--frame", "3"], "png"),
    ("convert", "gif-animation.gif", ["--frame", "2"], "bmp"),
    ("convert", "tiff-pages.tif", ["--frame", "3"], "tiff"),
]


def damaged(make, change):
    """A maker of the file MAKE writes, with CHANGE(bytes) giving its damaged bytes."""
    def write(path):
        make(path)
        with open(path, "rb") as f:
            changed = change(bytearray(f.read()))
        with open(path, "wb") as f:
            f.write(changed)
    return write


def flipped(at):
    """A change that inverts the byte at(data) gives."""
    def change(data):
        data[at(data)] ^= 0xFF
        return data
    return change


# Damaged files, which both builds refuse with the same words. The PNG and JPEG
# libraries report errors by a long jump out of their code, which mingw makes through
# Windows' unwinding: these cases take it.
DAMAGED = [
    # A byte of the compressed rows changed, found while the rows are read
    ("damaged-png-rows.png", damaged(pillow(pattern), flipped(lambda d: d.index(b"IDAT") + 20))),
    ("damaged-png-cut.png", damaged(pillow(pattern), lambda d: d[:len(d) // 2])),
    # A component that no frame has in the second scan, read while decoding starts
    ("damaged-jpeg-scan.jpg", damaged(pillow(pattern, progressive=True),
                                      flipped(lambda d: d.index(b"\xff\xda", d.index(b"\xff\xda") + 2) + 5))),
    ("damaged-jpeg-huffman.jpg", damaged(pillow(pattern), flipped(lambda d: d.index(b"\xff\xc4") + 5))),
    ("damaged-gif-cut.gif", damaged(pillow(lambda: pattern().quantize(64)), lambda d: d[:40])),
    ("damaged-tiff-cut.tif", damaged(pillow(pattern, compression="tiff_lzw"), lambda d: d[:len(d) - 30])),
]

# --- The two builds -------------------------------------------------------------------

def linux(*args):
    return subprocess.run([LINUX_KOHOST] + [str(a) for a in args], capture_output=True, timeout=300)


windows = kohost  # the harness runs kohost.exe under wine, with Z: paths (host_path)
# Each build: how it runs, how it spells a path, and its name.
BUILDS = [(linux, str, "linux"), (windows, host_path, "windows")]


def difference(linux_file, windows_file):
    """How the two builds' outputs differ, or None when they are the same bytes."""
    present = [os.path.exists(f) for f in (linux_file, windows_file)]
    if present != [True, True]:
        return "written by kohost alone" if present[0] else \
            "written by kohost.exe alone" if present[1] else "written by neither build"
    with open(linux_file, "rb") as f:
        expected = f.read()
    with open(windows_file, "rb") as f:
        actual = f.read()
    if actual == expected:
        return None
    at = next((i for i, (x, y) in enumerate(zip(actual, expected)) if x != y),
              min(len(actual), len(expected)))
    return f"{len(actual)} bytes from kohost.exe, {len(expected)} from kohost, first different at byte {at}"


class Parity(KohostTest):
    @classmethod
    def setUpClass(cls):
        missing = ("kohost.exe (KOHOST, run under KOHOST_WINE)" if not ON_WINDOWS else
                   f"the Linux kohost (KOHOST_LINUX: '{LINUX_KOHOST}'; make test builds it "
                   "before the Windows build)" if not os.path.isfile(LINUX_KOHOST) else "")
        if missing:
            print(f"kohost_parity: skipped: {missing} is missing", file=sys.stderr)
            sys.exit(SKIPPED)

    def setUp(self):
        super().setUp()
        os.makedirs(self.file("in"))
        for name, make in INPUTS:
            make(self.file("in", name))

    def batch(self, run, path, folder, options):
        """The batch's complaint, if it failed; its outputs are compared either way."""
        result = run("--no-store", "--quiet", "batch", path(self.file("in")), "--out",
                     path(self.file(folder)), "-j", "2", *options)
        text = (result.stdout + result.stderr).decode(errors="replace").strip()
        return [] if result.returncode == 0 else [f"{folder} gave {result.returncode}: {text}"]

    def test_every_input_through_every_output(self):
        stems = [os.path.splitext(name)[0] for name, _ in INPUTS]
        self.assertEqual(len(set(stems)), len(stems), "each input needs a name of its own")
        for name, options in OUTPUTS:
            with self.subTest(name):
                problems = []
                for run, path, side in BUILDS:
                    problems += self.batch(run, path, f"{side}-{name}", options)
                extension = "." + options[options.index("--to") + 1]
                for stem in stems:
                    found = difference(self.file("linux-" + name, stem + extension),
                                       self.file("windows-" + name, stem + extension))
                    if found:
                        problems.append(f"{stem}{extension}: {found}")
                self.assertNoProblems(problems, name)

    def test_single_files(self):
        problems = []
        for number, (command, source, options, to) in enumerate(SINGLES):
            target = f"{number}-{source}.{to}"
            for run, path, side in BUILDS:
                result = run("--no-store", command, path(self.file("in", source)),
                             path(self.file(side + "-" + target)), "--to", to, *options)
                if result.returncode != 0:
                    problems.append(f"{side} {command} {source} {' '.join(options)}: "
                                    f"{result.stderr.decode(errors='replace').strip()}")
            found = difference(self.file("linux-" + target), self.file("windows-" + target))
            if found:
                problems.append(f"{command} {source} {' '.join(options)}: {found}")
        self.assertNoProblems(problems, "single files")

    def test_damaged_files_fail_alike(self):
        os.makedirs(self.file("damaged"))
        for name, make in DAMAGED:
            make(self.file("damaged", name))
        failures = {}
        for run, path, side in BUILDS:
            folder = path(self.file("damaged"))
            result = run("--no-store", "--quiet", "batch", folder, "--out", path(self.file(side)))
            self.assertEqual(result.returncode, 1, result.stderr.decode(errors="replace"))
            # Each FAILED line, with the folder's name in the build's own spelling left out.
            lines = (result.stdout + result.stderr).decode(errors="replace").splitlines()
            failures[side] = sorted(line.replace(folder + ("\\" if side == "windows" else "/"), "")
                                    for line in lines if line.startswith("FAILED"))
        self.assertEqual(len(failures["linux"]), len(DAMAGED), failures["linux"])
        self.assertEqual(failures["windows"], failures["linux"])

    def assertNoProblems(self, problems, what):
        if problems:
            self.fail(f"{what}: {len(problems)} problems:\n" + "\n".join(problems))


if __name__ == "__main__":
    main()
