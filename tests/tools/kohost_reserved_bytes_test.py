# SPDX-License-Identifier: MIT
"""A palette's reserved bytes are alpha only when they cannot be copies that writers
leave there: of each entry's index, or of one of its colour bytes in every entry (a grey
palette written as i, i, i, i). Such a palette file reads opaque, its black black."""
import io

from PIL import Image

from kohost_alpha_test import palette_bmp
from kohost_harness import KohostTest, main


class ReservedBytes(KohostTest):
    def as_png(self, name, data):
        target = self.file(name + ".png")
        self.convert(self.write(name + ".bmp", data), target)
        with Image.open(target) as out:
            out.load()
            return out

    def test_copies_in_the_reserved_bytes_are_no_alpha(self):
        # palette_bmp's entries are (blue, 60, 200) with blue 10, 70, 130, 190.
        for name, reserved, mode in [("index", (0, 1, 2, 3), "RGB"),
                                     ("blue", (10, 70, 130, 190), "RGB"),
                                     ("green", (60,) * 4, "RGB"),
                                     ("red", (200,) * 4, "RGB"),
                                     ("alpha", (0, 90, 255, 17), "RGBA"),
                                     ("index but one", (0, 1, 2, 4), "RGBA")]:
            with self.subTest(name):
                out = self.as_png(name, palette_bmp(reserved))
                self.assertEqual(out.mode, mode)

    def test_pillows_gray_bmp_keeps_its_black(self):
        gray = Image.new("L", (16, 2))
        gray.putdata([i * 17 for i in range(16)] * 2)
        written = io.BytesIO()
        gray.save(written, "BMP")
        out = self.as_png("pillow-grey", written.getvalue())
        self.assertIn(out.mode, ("L", "RGB"))
        self.assertEqual(out.convert("L").tobytes(), gray.tobytes())


if __name__ == "__main__":
    main()
