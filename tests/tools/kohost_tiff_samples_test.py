# SPDX-License-Identifier: MIT
"""TIFF samples of every whole-number kind come out in their order, scaled to 8 bits:
signed ones from their most negative value up, 12- and 32-bit ones as 16-bit ones.
Floating-point samples are refused in words, by info too. CIE Lab comes out in sRGB,
its D50 white as sRGB's white."""
import struct

from PIL import Image

from kohost_bombs_test import tiff_file
from kohost_harness import KohostTest, host_path, main


def gray_row(bits, sample_format, values):
    """A one-row uncompressed grey TIFF of VALUES, packed as BITS-bit samples of
    SAMPLE_FORMAT (1 unsigned, 2 signed, 3 floating point)."""
    if bits == 12:
        packed = 0
        for value in values:
            packed = packed << 12 | value
        padding = -12 * len(values) % 8
        data = (packed << padding).to_bytes((12 * len(values) + padding) // 8, "big")
    else:
        kind = {(8, 2): "b", (16, 1): "H", (16, 2): "h", (32, 1): "I", (32, 2): "i",
                (32, 3): "f"}[(bits, sample_format)]
        data = struct.pack(f"<{len(values)}{kind}", *values)
    tags = [(256, 4, [len(values)]), (257, 4, [1]), (258, 3, [bits]), (259, 3, [1]),
            (262, 3, [1]), (273, 4, [0]), (277, 3, [1]), (278, 4, [1]), (279, 4, [len(data)]),
            (339, 3, [sample_format])]
    return tiff_file(tags, data)


class TiffSamples(KohostTest):
    def test_whole_number_samples_keep_their_order(self):
        cases = [
            ("signed8", 8, 2, [-128, -1, 0, 127], [0, 127, 128, 255]),
            ("signed16", 16, 2, [-32768, -1, 0, 32767], [0, 127, 128, 255]),
            ("twelve", 12, 1, [0, 1, 2048, 4095], [0, 0, 128, 255]),
            ("unsigned32", 32, 1, [0, 1 << 31, (1 << 32) - 1], [0, 128, 255]),
            ("signed32", 32, 2, [-(1 << 31), 0, (1 << 31) - 1], [0, 128, 255]),
        ]
        for name, bits, sample_format, values, expected in cases:
            with self.subTest(name):
                source = self.write(name + ".tif", gray_row(bits, sample_format, values))
                target = self.file(name + ".png")
                self.run_ok("--no-store", "convert", host_path(source), host_path(target))
                with Image.open(target) as out:
                    self.assertEqual(list(out.convert("L").getdata()), expected)

    def test_cie_lab_comes_out_in_srgb_with_white_white(self):
        # L* 0 to 255 for 0 to 100; a* and b* signed. White, black, mid grey, and sRGB red
        # (L* 54.3, a* 80.8, b* 69.9 under D50).
        lab = [(255, 0, 0), (0, 0, 0), (128, 0, 0), (138, 81, 70)]
        data = b"".join(struct.pack("<Bbb", *pixel) for pixel in lab)
        tags = [(256, 4, [len(lab)]), (257, 4, [1]), (258, 3, [8, 8, 8]), (259, 3, [1]),
                (262, 3, [8]), (273, 4, [0]), (277, 3, [3]), (278, 4, [1]),
                (279, 4, [len(data)])]
        source = self.write("lab.tif", tiff_file(tags, data))
        target = self.file("lab.png")
        line = self.run_ok("--no-store", "convert", host_path(source),
                           host_path(target)).stdout.decode()
        self.assertIn("CIE Lab converted to sRGB", line)
        with Image.open(target) as out:
            white, black, gray, red = list(out.convert("RGB").getdata())
        self.assertEqual(white, (255, 255, 255))
        self.assertEqual(black, (0, 0, 0))
        self.assertLessEqual(max(gray) - min(gray), 1)
        self.assertGreaterEqual(red[0], 250)
        self.assertLessEqual(max(red[1:]), 10)

    def test_floating_point_samples_are_refused_in_words(self):
        source = self.write("float.tif", gray_row(32, 3, [0.0, 0.5, 1.0]))
        for command in (["info", host_path(source)],
                        ["convert", host_path(source), host_path(self.file("float.png"))]):
            with self.subTest(command[0]):
                result = self.run_fails("--no-store", *command)
                self.assertIn("its samples are floating-point numbers of 32 bits, which kohost "
                              "does not read", (result.stdout + result.stderr).decode())


if __name__ == "__main__":
    main()
