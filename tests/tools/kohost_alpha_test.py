# SPDX-License-Identifier: MIT
"""Alpha comes out as it went in: a BMP palette's reserved bytes read back as alpha, a
picture without alpha written without an alpha channel, and every TIFF alpha layout
(separate planes, 16-bit associated) as the contiguous 8-bit file gives it."""
import struct
import subprocess

from PIL import Image

from kohost_harness import KohostTest, host_path, main


def translucent(width=16, height=8, colors=12):
    """A picture of few colours, each with its own alpha, 0 and 255 among them."""
    image = Image.new("RGBA", (width, height))
    levels = [0, 1, 40, 127, 128, 200, 254, 255]
    image.putdata([((i % colors) * 20, 200 - (i % colors) * 15, 90, levels[i % colors % len(levels)])
                   for i in range(width * height)])
    return image


def palette_bmp(reserved):
    """A 4 x 2 8-bit BMP of four palette entries whose reserved bytes are RESERVED."""
    palette = b"".join(bytes((b, 60, 200, a)) for b, a in zip((10, 70, 130, 190), reserved))
    pixels = bytes([0, 1, 2, 3, 3, 2, 1, 0])
    offset = 54 + len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, 4, 2, 1, 8, 0, len(pixels), 2835, 2835, 4, 0)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + header + palette + pixels


def tiff16_associated(image):
    """An uncompressed 16-bit RGBA TIFF of IMAGE with associated alpha: each colour
    multiplied by its alpha at 16 bits, as such files hold it."""
    width, height = image.size
    samples = []
    for r, g, b, a in image.getdata():
        alpha = a * 257
        samples += [round(c * 257 * alpha / 65535) for c in (r, g, b)] + [alpha]
    data = struct.pack(f"<{len(samples)}H", *samples)
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 4, None), (259, 3, 1, 1),
               (262, 3, 1, 2), (273, 4, 1, None), (277, 3, 1, 4), (278, 3, 1, height),
               (279, 4, 1, len(data)), (284, 3, 1, 1), (338, 3, 1, 1)]  # 338: associated
    directory_size = 2 + 12 * len(entries) + 4
    bits_at = 8 + directory_size
    data_at = bits_at + 8
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits_at
        if tag == 273:
            value = data_at
        packed = struct.pack("<HHI", value, 0, 0)[:4] if kind == 3 and count == 1 else struct.pack("<I", value)
        ifd += struct.pack("<HHI", tag, kind, count) + packed
    ifd += b"\0\0\0\0"
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<4H", 16, 16, 16, 16) + data


class Alpha(KohostTest):
    def test_palette_alpha_comes_back(self):
        picture = translucent()
        source = self.file("in.png")
        picture.save(source)
        line = self.convert(source, self.file("palette.bmp"), "--palette-alpha").stdout.decode()
        self.assertIn("alpha kept in the palette", line)
        line = self.convert(self.file("palette.bmp"), self.file("back.png")).stdout.decode()
        with Image.open(self.file("back.png")) as back:
            self.assertEqual(back.mode, "RGBA", line)
            self.assertEqual(back.tobytes(), picture.tobytes())

    def test_reserved_bytes_all_0_or_all_255_are_opaque(self):
        for name, reserved, mode in [("padding", (0, 0, 0, 0), "RGB"), ("opaque", (255,) * 4, "RGB"),
                                     ("alpha", (0, 90, 255, 17), "RGBA")]:
            with self.subTest(name):
                source = self.write(name + ".bmp", palette_bmp(reserved))
                self.convert(source, self.file(name + ".png"))
                with Image.open(self.file(name + ".png")) as out:
                    self.assertEqual(out.mode, mode)
                    if mode == "RGBA":
                        self.assertEqual([out.getpixel((x, 1))[3] for x in range(4)], list(reserved))

    def test_a_picture_without_alpha_is_written_without_it(self):
        source = self.write("in.bmp", palette_bmp((0, 0, 0, 0)))
        for name in ("rgb565", "gray16", "natural"):
            for extension in (".png", ".tif"):
                with self.subTest(format=name, output=extension):
                    target = self.file(name + extension)
                    self.run_ok("load", host_path(source), host_path(target), "--format", name)
                    with Image.open(target) as out:
                        self.assertIn(out.mode, ("RGB", "L"))

    def test_every_tiff_alpha_layout_comes_out_as_the_contiguous_8_bit_file(self):
        picture = translucent(23, 9, colors=40)
        contiguous = self.file("contiguous.tif")
        picture.save(contiguous)  # unassociated alpha, as Pillow writes it
        planar = self.file("planar.tif")
        subprocess.run(["tiffcp", "-p", "separate", contiguous, planar], check=True)
        associated = self.write("associated16.tif", tiff16_associated(picture))
        reference = self.file("contiguous.png")
        self.convert(contiguous, reference)
        with Image.open(reference) as expected:
            expected = expected.convert("RGBA")
            self.assertEqual(expected.tobytes(), picture.tobytes())
        for name, source in (("planar", planar), ("associated16", associated)):
            with self.subTest(name):
                self.convert(source, self.file(name + ".png"))
                with Image.open(self.file(name + ".png")) as out:
                    out = out.convert("RGBA")
                pairs = [(e, o) for e, o in zip(expected.getdata(), out.getdata())]
                self.assertEqual([o[3] for _, o in pairs], [e[3] for e, _ in pairs])
                # Colours under alpha 0 are not stored in an associated file.
                largest = max(abs(a - b) for e, o in pairs if e[3] for a, b in zip(e[:3], o[:3]))
                self.assertLessEqual(largest, 1 if name == "associated16" else 0)


if __name__ == "__main__":
    main()
