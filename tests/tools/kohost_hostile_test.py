# SPDX-License-Identifier: MIT
"""Hostile files stay within their bounds: tiles out of proportion to their picture,
JPEG files of endless scans or damaged data, files whose header scan and decoder
disagree on the size, and inputs that are no regular files. Each hostile file is built
here from a short recipe; bench/kohost_memory.py measures the same files."""
import io
import json
import os
import struct

from PIL import Image

from kohost_harness import ON_WINDOWS, KohostTest, host_path, main, text


def gray_tiff(width, height, tile=None, repeat_size=False, fill=0, data=None):
    """An uncompressed 8-bit grey TIFF (little-endian): the header, one directory, the
    strip or tile offsets and byte counts when there are several, then the samples,
    all `fill` unless `data` gives them. In one strip, or in tiles of tile x tile
    pixels, each stored whole. With repeat_size the width and height tags come twice,
    as a careless writer leaves them."""
    if tile:
        tiles = -(-width // tile) * -(-height // tile)
        counts = [tile * tile] * tiles
        layout = [(322, 3, tile), (323, 3, tile), (324, 4, None), (325, 4, None)]
    else:
        counts = [width * height]
        layout = [(273, 4, None), (278, 4, height), (279, 4, None)]
    size = [(256, 4, width), (257, 4, height)]
    tags = size + size * repeat_size + [(258, 3, 8), (259, 3, 1), (262, 3, 1), (277, 3, 1)]
    tags += layout
    arrays_at = 8 + 2 + 12 * len(tags) + 4  # offsets, then counts, then the samples
    data_at = arrays_at + (8 * len(counts) if len(counts) > 1 else 0)
    offsets = [data_at + sum(counts[:i]) for i in range(len(counts))]
    out = b"II*\0" + struct.pack("<IH", 8, len(tags))
    for tag, kind, value in tags:
        count = 1
        if value is None:  # an array: the value itself when there is one, else where it is
            values = offsets if tag in (273, 324) else counts
            count = len(values)
            value = values[0] if count == 1 else arrays_at + (0 if tag in (273, 324) else 4 * count)
        out += struct.pack("<HHI", tag, kind, count)
        out += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
    out += b"\0\0\0\0"
    if len(counts) > 1:
        out += struct.pack(f"<{2 * len(counts)}I", *offsets, *counts)
    return out + (bytes([fill]) * sum(counts) if data is None else data)


def tiff_tile_bomb():
    """135 bytes: a 1 x 1 TIFF whose one tile is 65520 x 65520 pixels (4.3 GB), with
    one byte of it stored."""
    return gray_tiff(1, 1, tile=65520, data=b"\0")


def progressive_gray(side):
    out = io.BytesIO()
    Image.new("L", (side, side), 128).save(out, "JPEG", progressive=True)
    return out.getvalue()


def empty_run_scan(blocks):
    """A valid scan that changes nothing: AC coefficients 1 to 63 of component 1, every
    block coded empty by end-of-band runs. Its own Huffman table (AC, slot 1) gives the
    15 run symbols 0x00 to 0xE0 four-bit codes 0000 to 1110; a run of n blocks is the
    symbol of floor(log2 n), then n - 2^floor(log2 n) in that many bits."""
    table = bytes([0x11, 0, 0, 0, 15] + [0] * 12 + [r << 4 for r in range(15)])
    dht = b"\xff\xc4" + struct.pack(">H", 2 + len(table)) + table
    sos = b"\xff\xda" + struct.pack(">HBBBBBB", 8, 1, 1, 0x01, 1, 63, 0)
    bits = ""
    while blocks:
        run = min(blocks, 32767)
        r = run.bit_length() - 1
        bits += format(r, "04b") + (format(run - (1 << r), f"0{r}b") if r else "")
        blocks -= run
    bits += "1" * (-len(bits) % 8)  # padded with ones, as the format pads
    data = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return dht + sos + data.replace(b"\xff", b"\xff\x00")


def jpeg_of_scans(scans, side=8):
    """A grey progressive JPEG of side x side pixels with `scans` valid scans after its own."""
    base = progressive_gray(side)
    blocks = ((side + 7) // 8) ** 2
    return base[:-2] + empty_run_scan(blocks) * scans + b"\xff\xd9"


def jpeg_of_empty_scans(scans, side=2048):
    """As the red team's file: a progressive JPEG followed by `scans` scans that hold no
    data at all (10,000 of them on 2048 x 2048 are 117 KB)."""
    sos = b"\xff\xda" + struct.pack(">HBBBBBB", 8, 1, 1, 0x00, 1, 63, 0)
    return progressive_gray(side)[:-2] + sos * scans + b"\xff\xd9"


def noisy(kind, side=320):
    out = io.BytesIO()
    Image.effect_noise((side, side), 60).convert("RGB").save(out, kind)
    return out.getvalue()


def stray_byte_jpeg(width=640, height=480):
    """A JPEG with one stray byte before its frame header, which a header scan stops at
    and the library skips."""
    out = io.BytesIO()
    Image.new("RGB", (width, height), (10, 20, 30)).save(out, "JPEG")
    data = out.getvalue()
    frame = data.index(b"\xff\xc0")
    return data[:frame] + b"\0" + data[frame:]


class Hostile(KohostTest):
    def refused(self, name, data, *, args=()):
        """kohost's message for converting DATA, which must fail without an output."""
        source = self.write(name, data)
        output = self.file(name + ".bmp")
        result = self.run_fails("--no-store", *args, "convert", host_path(source),
                                host_path(output))
        self.assertFalse(os.path.exists(output))
        return text(result)


class Tiles(Hostile):
    def test_tiles_out_of_proportion_are_refused_before_they_are_allocated(self):
        bomb = tiff_tile_bomb()
        message = self.refused("bomb.tif", bomb)
        self.assertIn("its tiles of 65520 x 65520 pixels are out of proportion to its picture "
                      "of 1 x 1 pixels", message)
        # The same in a batch under a budget: each fails alone, the rest is converted.
        folder = self.file("in")
        os.makedirs(folder)
        for i in range(3):
            self.write(os.path.join("in", f"bomb{i}.tif"), bomb)
        self.write(os.path.join("in", "fine.tif"), gray_tiff(4, 4, fill=200))
        result = self.run_fails("--no-store", "batch", host_path(folder), "--out",
                                host_path(self.file("out")), "--memory-budget", "100")
        self.assertEqual(text(result).count("are out of proportion"), 3, text(result))
        self.assertEqual(os.listdir(self.file("out")), ["fine.bmp"])

    def test_tiles_larger_than_a_small_picture_are_read(self):
        # Writers give small pictures tiles of 256 x 256; those stay well within bounds.
        source = self.write("small.tif", gray_tiff(10, 10, tile=256, fill=77))
        self.run_ok("--no-store", "convert", host_path(source), host_path(self.file("s.png")))
        with Image.open(self.file("s.png")) as out:
            self.assertEqual(out.size, (10, 10))
            self.assertEqual(set(out.convert("L").getdata()), {77})


class JpegScans(Hostile):
    def test_more_scans_than_any_picture_needs_are_refused(self):
        for scans, refused in [(20, False), (400, False), (600, True)]:
            with self.subTest(scans=scans):
                source = self.write(f"scans{scans}.jpg", jpeg_of_scans(scans))
                result = self.run_fails("--no-store", "convert", host_path(source),
                                        host_path(self.file(f"s{scans}.bmp")),
                                        status=1 if refused else 0)
                if refused:
                    self.assertIn("it has more than 500 scans", text(result))

    def test_empty_scans_are_damaged_data(self):
        message = self.refused("empty-scans.jpg", jpeg_of_empty_scans(10000))
        self.assertIn("damaged or cut short (Corrupt JPEG data", message)


class DamagedData(Hostile):
    def test_a_cut_or_damaged_file_of_any_type_is_refused(self):
        jpeg = noisy("JPEG")
        scan = jpeg.index(b"\xff\xda")
        middle = (scan + len(jpeg)) // 2
        cases = [
            ("cut.jpg", jpeg[:len(jpeg) // 3], "Premature end of JPEG file) after row"),
            # A marker in the middle of the data: the rows after it would be made up.
            ("marker.jpg", jpeg[:middle] + b"\xff\xd5" + jpeg[middle:], "Corrupt JPEG data"),
            ("cut.png", noisy("PNG")[:20000], "not a readable PNG"),
            ("cut.gif", noisy("GIF")[:20000], "not a readable GIF"),
            # An uncompressed TIFF cut short lacks the data of its strips.
            ("cut.tif", noisy("TIFF")[:20000], "too little data for its picture"),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                self.assertIn(expected, self.refused(name, data))

    def test_the_whole_file_converts(self):
        source = self.write("whole.jpg", noisy("JPEG"))
        self.run_ok("--no-store", "convert", host_path(source), host_path(self.file("w.bmp")))


class DecoderSize(Hostile):
    """The size a header scan would miss, as the decoder reports it: charged to the
    budget (tests/tools/read_bounds_test.cpp), shown by info, held to the limit."""

    def test_info_and_the_limit_take_the_size_the_decoder_reports(self):
        cases = [("stray.jpg", stray_byte_jpeg(), (640, 480)),
                 ("repeated.tif", gray_tiff(64, 48, repeat_size=True), (64, 48))]
        for name, data, (width, height) in cases:
            with self.subTest(name):
                source = host_path(self.write(name, data))
                plain = text(self.run_ok("info", source))
                self.assertIn(f"{width} x {height} pixels", plain)
                report = json.loads(self.run_ok("info", "--json", source).stdout)
                self.assertEqual((report["width"], report["height"]), (width, height))
                limit = str(width * height - 1)
                refused = text(self.run_fails("--max-pixels", limit, "info", source))
                self.assertIn(f"more than the image limit of {limit}", refused)
                message = self.refused(name, data, args=("--max-pixels", limit))
                self.assertIn(f"{width} x {height} pixels are more than the image limit", message)
                self.run_ok("--no-store", "convert", source, host_path(self.file(name + ".png")))


class NotRegularFiles(Hostile):
    def test_a_fifo_or_a_device_is_refused_by_its_kind(self):
        fifo = self.file("pipe.png")
        os.mkfifo(fifo)  # no writer: reading it would wait for ever
        cases = [(host_path(fifo), "a pipe" if ON_WINDOWS else "a FIFO (named pipe)")]
        cases.append(("NUL", "the device NUL") if ON_WINDOWS else
                     ("/dev/zero", "a character device"))
        for name, kind in cases:
            for command in (["convert", name, host_path(self.file("o.bmp"))], ["info", name]):
                with self.subTest(name=name, command=command[0]):
                    result = self.run_fails("--no-store", *command, timeout=60)
                    self.assertIn(f"{name}: it is {kind}, not a picture file", text(result))
        self.assertFalse(os.path.exists(self.file("o.bmp")))

    def test_standard_input_is_read_whatever_it_is(self):
        picture = noisy("PNG", 8)
        result = self.run_ok("--no-store", "convert", "-", host_path(self.file("o.bmp")),
                             stdin=picture)
        self.assertIn("from PNG 8 x 8 rgb24", text(result))
        self.assertIn("PNG, 8 x 8 pixels", text(self.run_ok("info", "-", stdin=picture)))


if __name__ == "__main__":
    main()
