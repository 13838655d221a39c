# SPDX-License-Identifier: MIT
"""kohost on the kinds of BMP file that only the module's load of every kind reads:
top-down rows, bit fields, OS/2 headers, 2 bits per pixel, and JPEG or PNG streams
inside a BMP file, which kohost decodes itself; --classic-load refuses them as a host
that knows only the classic load does."""
import io
import struct
import unittest

from PIL import Image

from kohost_harness import KohostTest, bmp24, host_path, main


def patched(data, *fields):
    data = bytearray(data)
    for offset, form, value in fields:
        struct.pack_into("<" + form, data, offset, value)
    return bytes(data)


def embedded(kind):
    """A 3 x 2 BMP file whose pixel data is a PNG or JPEG stream (compression 5 or 4)."""
    stream = io.BytesIO()
    Image.new("RGB", (3, 2), (200, 40, 10)).save(stream, kind)
    data = stream.getvalue()
    header = struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 0, 5 if kind == "PNG" else 4, len(data),
                         2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54) + header + data


class Kinds(KohostTest):
    def test_kinds_beyond_the_classic_load_convert(self):
        top_down = bmp24(3, 2, lambda x, y: (x * 80, y * 120, 7))
        # Stored top row first: the same picture as the bottom-up file.
        stride = 12
        rows = top_down[54:]
        flipped = patched(top_down[:54], (22, "i", -2)) + rows[stride:] + rows[:stride]
        for name, data in [("topdown.bmp", flipped), ("png-inside.bmp", embedded("PNG")),
                           ("jpeg-inside.bmp", embedded("JPEG"))]:
            with self.subTest(name=name):
                source = host_path(self.write(name, data))
                out = self.file(name + ".png")
                self.run_ok("--no-store", "convert", source, host_path(out), "--force")
                with Image.open(out) as picture:
                    self.assertEqual(picture.size, (3, 2))
                    if name == "topdown.bmp":
                        with Image.open(io.BytesIO(top_down)) as plain:
                            self.assertEqual(list(picture.convert("RGB").getdata()),
                                             list(plain.convert("RGB").getdata()))
                    elif name == "png-inside.bmp":
                        self.assertEqual(picture.convert("RGB").getpixel((1, 1)), (200, 40, 10))

    def test_info_shows_the_kind_and_classic_load_refuses_it(self):
        # 16-bit 5-6-5: a 40-byte header, then the three masks.
        header = struct.pack("<IiiHHIIiiII", 40, 2, 1, 1, 16, 3, 4, 2835, 2835, 0, 0)
        masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
        data = struct.pack("<2sIHHI", b"BM", 70, 0, 0, 66) + header + masks + b"\x1f\x00\xe0\x07"
        source = host_path(self.write("565.bmp", data))
        text = self.run_ok("info", source).stdout.decode()
        self.assertRegex(text, r"coding\s+bit fields")
        self.assertRegex(text, r"masks\s+red 0000F800, green 000007E0, blue 0000001F")
        self.assertIn("module           loads it as 2 x 1 bgr24", text)
        out = self.file("565.png")
        self.run_ok("--no-store", "convert", source, host_path(out))
        with Image.open(out) as picture:
            self.assertEqual(list(picture.convert("RGB").getdata()), [(0, 0, 255), (0, 255, 0)])
        refused = self.run_fails("--no-store", "--classic-load", "convert", source,
                                 host_path(self.file("classic.png")))
        self.assertIn("[kobmp] (biCompression=3; supported: 0,1,2)", refused.stderr.decode())


    def test_alpha_is_written_where_other_readers_see_it(self):
        # Translucent, and fully transparent: both come back as they went in, through
        # Pillow and through kohost's own round trip.
        for name, alpha in (("translucent", lambda x, y: 40 * x + y), ("clear", lambda x, y: 0)):
            with self.subTest(name=name):
                source = Image.new("RGBA", (5, 3))
                source.putdata([(10 * x, 20 * y, 200, alpha(x, y))
                                for y in range(3) for x in range(5)])
                source.save(self.file(name + ".png"))
                bmp = self.file(name + ".bmp")
                self.run_ok("--no-store", "convert", host_path(self.file(name + ".png")),
                            host_path(bmp))
                with Image.open(bmp) as written:
                    self.assertEqual(written.mode, "RGBA")
                    self.assertEqual(list(written.getdata()), list(source.getdata()))
                back = self.file(name + "-back.png")
                self.run_ok("--no-store", "convert", host_path(bmp), host_path(back))
                with Image.open(back) as again:
                    self.assertEqual(list(again.convert("RGBA").getdata()),
                                     list(source.getdata()))


if __name__ == "__main__":
    main()
