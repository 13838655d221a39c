# SPDX-License-Identifier: MIT
"""Pictures as real writers leave them: a 16-bit input says it was written as 8 bits, a
GIF whose LZW code size giflib cannot read says so in words, a clipboard .dib (a BMP
without its 14-byte file header) is read as the BMP it is, a PNG's orientation in its
"Raw profile type exif" text and a JPEG's EXIF resolution are honoured."""
import io
import json
import struct

from PIL import Image, PngImagePlugin

from kohost_harness import KohostTest, host_path, main
from kohost_pictures_test import bmp32


class WorldFiles(KohostTest):
    def test_sixteen_bit_inputs_say_they_are_written_as_8(self):
        for kind, extension in (("PNG", ".png"), ("TIFF", ".tif")):
            with self.subTest(kind):
                source = self.file("sixteen" + extension)
                Image.new("I;16", (3, 2), 40000).save(source, kind)
                line = self.convert(source, self.file("sixteen.bmp"), "--force").stdout.decode()
                self.assertIn("; 16 bits per channel, written as 8", line)
        eight = self.file("eight.png")
        Image.new("L", (3, 2), 100).save(eight)
        line = self.convert(eight, self.file("eight.bmp"), "--force").stdout.decode()
        self.assertNotIn("bits per channel", line)

    def test_exif_in_a_png_text_and_a_jpeg_resolution_are_read(self):
        exif = Image.Exif()
        exif[0x0112] = 6
        data = exif.tobytes()
        text = "\nexif\n%8d\n" % len(data) + "".join(
            data[i:i + 36].hex() + "\n" for i in range(0, len(data), 36))
        chunks = PngImagePlugin.PngInfo()
        chunks.add_text("Raw profile type exif", text, zip=True)
        png = self.file("turned.png")
        Image.new("RGB", (3, 2), (9, 9, 9)).save(png, pnginfo=chunks)
        info = json.loads(self.run_ok("info", "--json", host_path(png)).stdout)
        self.assertEqual(info["orientation"], 6)
        line = self.convert(png, self.file("turned.bmp"), "--force").stdout.decode()
        self.assertIn("turned upright: EXIF orientation 6", line)
        with Image.open(self.file("turned.bmp")) as out:
            self.assertEqual(out.size, (2, 3))

        exif = Image.Exif()
        exif[0x011A], exif[0x011B], exif[0x0128] = 300.0, 150.0, 2
        jpeg = self.file("dpi.jpg")
        Image.new("RGB", (8, 8), (1, 2, 3)).save(jpeg, exif=exif.tobytes())
        self.convert(jpeg, self.file("dpi.bmp"), "--force")
        with open(self.file("dpi.bmp"), "rb") as f:
            self.assertEqual(struct.unpack_from("<ii", f.read(), 38), (11811, 5906))

    def test_a_gif_of_lzw_code_size_11_is_refused_in_words(self):
        gif = (b"GIF89a" + struct.pack("<HHBBB", 2, 2, 0x80, 0, 0) + b"\0" * 6 +
               b"," + struct.pack("<HHHHB", 0, 0, 2, 2, 0) + b"\x0b\x02\x00\x08\x00;")
        source = self.write("wide-codes.gif", gif)
        result = self.run_fails("--no-store", "convert", host_path(source),
                                host_path(self.file("out.bmp")))
        self.assertIn("a frame's LZW code size is 11, where GIF allows at most 8",
                      result.stderr.decode())

    def test_a_headerless_dib_reads_as_its_bmp(self):
        def saved(mode, colors):
            image = Image.new(mode, (5, 3))
            image.putdata([colors[(x + y) % len(colors)] for y in range(3) for x in range(5)])
            out = io.BytesIO()
            image.save(out, "BMP")
            return out.getvalue()
        cases = {"palette": saved("P", [0, 1, 2]), "rgb": saved("RGB", [(9, 80, 200), (0, 0, 0)]),
                 "grey": saved("L", [0, 128, 255]), "32-bit": bmp32(4, 2, lambda x, y: (x, y, 9, 200))}
        for name, bmp in cases.items():
            with self.subTest(name):
                whole = self.write(name + ".bmp", bmp)
                headerless = self.write(name + ".dib", bmp[14:])
                self.convert(whole, self.file(name + "-bmp.png"), "--force")
                line = self.convert(headerless, self.file(name + "-dib.png"), "--force").stdout.decode()
                self.assertIn("(from BMP", line)
                self.assertIn("biSize", self.run_ok("info", host_path(headerless)).stdout.decode())
                with Image.open(self.file(name + "-bmp.png")) as a, \
                        Image.open(self.file(name + "-dib.png")) as b:
                    self.assertEqual(a.tobytes(), b.tobytes())

    def test_a_headerless_dib_with_color_masks_reads_as_its_bmp(self):
        # 32 bits with colour masks after a 40-byte header (BI_BITFIELDS): the pixels
        # start after the masks, and the .dib gives what the BMP gives.
        plain = bmp32(4, 2, lambda x, y: (x * 60, y * 90, 30, 255))
        masked = bytearray(plain[:54] + struct.pack("<3I", 0xFF0000, 0xFF00, 0xFF) + plain[54:])
        struct.pack_into("<I", masked, 10, 66)
        struct.pack_into("<I", masked, 30, 3)
        pictures = []
        for name, data in (("masks.bmp", bytes(masked)), ("masks.dib", bytes(masked[14:]))):
            out = self.file(name + ".png")
            self.run_ok("--no-store", "convert", host_path(self.write(name, data)), host_path(out))
            with Image.open(out) as picture:
                pictures.append(list(picture.convert("RGB").getdata()))
        self.assertEqual(pictures[0], pictures[1])
        self.assertEqual(pictures[0][1], (60, 0, 30))
        # The classic load refuses the masks, of the .dib as of the BMP.
        messages = []
        for name in ("masks.bmp", "masks.dib"):
            result = self.run_fails("--no-store", "--classic-load", "convert",
                                    host_path(self.file(name)), host_path(self.file("c.png")))
            messages.append(result.stderr.decode().split(": ", 2)[-1])
        self.assertIn("bit-field masks", messages[0])
        self.assertEqual(messages[0], messages[1])

if __name__ == "__main__":
    main()
