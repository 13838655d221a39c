# SPDX-License-Identifier: MIT
"""Files of a few dozen bytes that claim a huge picture are refused before kohost
allocates it: the data they hold could not fill it. Files of the same size and
dimensions whose data is there still convert. Each file is built here from a short
recipe; bench/kohost_memory.py measures their peak memory."""
import io
import os
import struct
import zlib

from PIL import Image

from kohost_harness import KohostTest, host_path, main
from kohost_pictures_test import png_chunk

SIDE = 12000


def png_sixteen_bit(side=SIDE, rows=b""):
    """68 bytes: a 16-bit RGBA PNG of side x side pixels whose compressed rows are a few
    bytes."""
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 16, 6, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(rows + b"\0" * 8, 9)) + png_chunk(b"IEND", b""))


def tiff_file(tags, data):
    """A little-endian TIFF: DATA right after the header, then one directory of TAGS,
    each (tag, type, values), its arrays after it. Strip offsets (273) are given
    relative to DATA."""
    data += b"\0" * (len(data) % 2)
    directory_at = 8 + len(data)
    arrays_at = directory_at + 2 + 12 * len(tags) + 4
    entries, arrays = b"", b""
    for tag, kind, values in sorted(tags):
        if tag == 273:
            values = [8 + v for v in values]
        raw = struct.pack(f"<{len(values)}{'H' if kind == 3 else 'I'}", *values)
        if len(raw) > 4:
            entries += struct.pack("<HHII", tag, kind, len(values), arrays_at + len(arrays))
            arrays += raw
        else:
            entries += struct.pack("<HHI", tag, kind, len(values)) + raw.ljust(4, b"\0")
    return (b"II*\0" + struct.pack("<I", directory_at) + data +
            struct.pack("<H", len(tags)) + entries + b"\0\0\0\0" + arrays)


def planar_tiff(side=SIDE, compression=8, data=None, counts=None):
    """A 16-bit RGB TIFF in separate planes, one strip a plane, deflated by default;
    without DATA each plane holds a few compressed bytes."""
    if data is None:
        plane = zlib.compress(b"\0" * 16)
        data = plane * 3
        counts = [len(plane)] * 3
    offsets = [sum(counts[:i]) for i in range(3)]
    tags = [(256, 4, [side]), (257, 4, [side]), (258, 3, [16, 16, 16]), (259, 3, [compression]),
            (262, 3, [2]), (273, 4, offsets), (277, 3, [3]), (278, 4, [side]),
            (279, 4, counts), (284, 3, [2])]
    return tiff_file(tags, data)


def gif_screen(side=SIDE):
    """35 bytes: a GIF whose one frame covers a screen of side x side pixels, with a
    few bytes of LZW data."""
    header = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x80, 0, 0) + b"\0" * 6
    frame = b"," + struct.pack("<HHHHB", 0, 0, side, side, 0)
    return header + frame + b"\x02\x02\x4c\x01\x00;"


def cmyk_jpeg(side=SIDE):
    """540 bytes or so: a CMYK JPEG of 8 x 8 pixels whose frame header claims side x side."""
    out = io.BytesIO()
    Image.new("CMYK", (8, 8), (0, 0, 0, 0)).save(out, "JPEG")
    data = bytearray(out.getvalue())
    frame = data.index(b"\xff\xc0")
    struct.pack_into(">HH", data, frame + 5, side, side)
    return bytes(data)


def bombs():
    return [("png16.png", png_sixteen_bit()), ("planar.tif", planar_tiff()),
            ("screen.gif", gif_screen()), ("cmyk.jpg", cmyk_jpeg())]


class Bombs(KohostTest):
    def test_too_little_data_for_the_picture_is_refused_by_convert(self):
        for name, data in bombs():
            with self.subTest(name):
                self.assertLess(len(data), 600)
                source = self.write(name, data)
                output = self.file(name + ".bmp")
                result = self.run_fails("--no-store", "convert", host_path(source),
                                        host_path(output))
                message = (result.stdout + result.stderr).decode()
                self.assertIn(f"{SIDE} x {SIDE} pixels", message)
                self.assertIn("too little data", message)
                self.assertFalse(os.path.exists(output))

    def test_a_short_tiff_strip_or_one_past_the_end_is_refused(self):
        plane = zlib.compress(b"\0" * 16)
        cases = {
            # a strip that starts past the end of the file
            "past_end.tif": planar_tiff(data=plane * 3, counts=[len(plane), len(plane), 10 ** 6]),
            # uncompressed strips shorter than the rows they hold
            "short.tif": planar_tiff(side=64, compression=1, data=b"\0" * 30, counts=[10] * 3),
            # no bytes at all in the strips
            "empty.tif": planar_tiff(data=b"", counts=[0, 0, 0]),
        }
        for name, data in cases.items():
            with self.subTest(name):
                source = self.write(name, data)
                result = self.run_fails("--no-store", "convert", host_path(source),
                                        host_path(self.file(name + ".bmp")))
                self.assertIn("too little data", (result.stdout + result.stderr).decode())

    def test_large_pictures_whose_data_is_there_convert(self):
        # Flat pictures compress as far as their formats go: each still holds the data
        # its picture needs, and converts.
        side = 3000
        flat = {}
        for kind, mode in (("PNG", "I;16"), ("GIF", "P"), ("JPEG", "CMYK"), ("TIFF", "RGB")):
            out = io.BytesIO()
            args = {"compression": "tiff_adobe_deflate"} if kind == "TIFF" else {}
            Image.new(mode, (side, side), 0).save(out, kind, **args)
            flat[kind] = out.getvalue()
        flat["planar TIFF"] = planar_tiff(
            side=side, data=b"".join([zlib.compress(b"\0" * (2 * side * side), 9)] * 3),
            counts=[len(zlib.compress(b"\0" * (2 * side * side), 9))] * 3)
        for kind, data in flat.items():
            with self.subTest(kind):
                source = self.write("flat." + kind[-4:].strip().lower(), data)
                output = self.file("flat.bmp")
                self.run_ok("--no-store", "convert", host_path(source), host_path(output),
                            "--force")
                with Image.open(output) as written:
                    self.assertEqual(written.size, (side, side))


if __name__ == "__main__":
    main()
