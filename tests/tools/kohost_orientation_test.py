# SPDX-License-Identifier: MIT
"""A picture whose file states an orientation (EXIF in JPEG, PNG's eXIf, TIFF's tag) is
turned upright, as Pillow's ImageOps.exif_transpose turns it, and written with no tag;
--keep-orientation keeps the stored pixels and the tag where the output holds one.
Every TIFF layout follows the one rule."""
import subprocess

from PIL import Image, ImageOps

from kohost_harness import KohostTest, main

# What each orientation asks of the stored pixels, as exif_transpose does it.
TRANSPOSE = {2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
             4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE,
             6: Image.Transpose.ROTATE_270, 7: Image.Transpose.TRANSVERSE,
             8: Image.Transpose.ROTATE_90}


def stored_picture(width=12, height=7):
    """No two pixels alike, smooth enough for JPEG at high quality."""
    image = Image.new("RGB", (width, height))
    image.putdata([(x * 20, y * 35, 255 - x * 10 - y * 5) for y in range(height) for x in range(width)])
    return image


def exif_with(orientation):
    exif = Image.Exif()
    exif[0x0112] = orientation
    return exif.tobytes()


def largest_difference(a, b):
    return max(abs(x - y) for x, y in zip(a.convert("RGB").tobytes(), b.convert("RGB").tobytes()))


class Orientation(KohostTest):
    def make(self, kind, orientation, picture=None):
        picture = picture or stored_picture()
        path = self.file(f"o{orientation}.{kind}")
        if kind == "tif":
            picture.save(path, compression="tiff_lzw")
            if orientation != 1:
                subprocess.run(["tiffset", "-s", "274", str(orientation), path], check=True)
        else:
            picture.save(path, exif=exif_with(orientation), **({"quality": 95} if kind == "jpg" else {}))
        return path

    def upright(self, path):
        """Pillow's reading of PATH turned upright by exif_transpose; Pillow turns a TIFF
        by its tag as it loads it."""
        with Image.open(path) as image:
            image.load()
            return image if path.endswith(".tif") else ImageOps.exif_transpose(image)

    def stored_size(self, path):
        with Image.open(path) as image:
            if path.endswith(".tif"):
                return image.tag_v2[256], image.tag_v2[257]
            return image.size

    def test_every_orientation_of_every_type_comes_out_upright_as_pillow_turns_it(self):
        largest = 0
        for kind, stated in (("jpg", "EXIF"), ("png", "EXIF"), ("tif", "TIFF")):
            for orientation in range(1, 9):
                with self.subTest(kind=kind, orientation=orientation):
                    source = self.make(kind, orientation)
                    expected = self.upright(source)
                    for extension in (".png", ".bmp"):
                        target = source + extension
                        line = self.convert(source, target).stdout.decode()
                        with Image.open(target) as out:
                            self.assertEqual(out.size, expected.size, line)
                            largest = max(largest, largest_difference(expected, out))
                            self.assertNotIn(0x0112, out.getexif(), "no orientation tag is written")
                        if orientation == 1:
                            self.assertNotIn("turned upright", line)
                        else:
                            self.assertIn(f"turned upright: {stated} orientation {orientation}", line)
        # The same libraries on both sides: the same values.
        self.assertEqual(largest, 0)

    def test_the_resolution_turns_with_the_picture(self):
        source = self.file("dpi.png")
        stored_picture().save(source, exif=exif_with(6), dpi=(300, 150))
        target = self.file("dpi.bmp")
        self.convert(source, target)
        with open(target, "rb") as f:
            data = f.read()
        self.assertEqual((int.from_bytes(data[38:42], "little"), int.from_bytes(data[42:46], "little")),
                         (5906, 11811))

    def test_keep_orientation_keeps_the_stored_pixels_and_the_tag_where_it_fits(self):
        for kind, output in (("jpg", ".jpg"), ("png", ".png"), ("tif", ".tif"), ("jpg", ".png"),
                             ("png", ".tif"), ("tif", ".jpg")):
            with self.subTest(kind=kind, output=output):
                source = self.make(kind, 6)
                target = self.file(f"kept-{kind}{output}")
                line = self.convert(source, target, "--keep-orientation").stdout.decode()
                self.assertIn("stored pixels kept with their", line)
                self.assertEqual(self.stored_size(target), (12, 7))
                with Image.open(target) as out:
                    self.assertEqual(out.getexif().get(0x0112), 6)
                self.assertEqual(self.upright(target).size, (7, 12))
        source = self.make("jpg", 8)
        line = self.convert(source, self.file("kept.bmp"), "--keep-orientation").stdout.decode()
        self.assertIn("stored pixels kept; EXIF orientation 8 left out, as a BMP has no such tag", line)
        with Image.open(self.file("kept.bmp")) as out:
            self.assertEqual(out.size, (12, 7))

    def test_every_tiff_layout_follows_the_tag(self):
        """Contiguous, planar, tiled and libtiff's RGBA reader (palette, bilevel) alike."""
        picture = stored_picture()
        plain = self.file("plain.tif")
        picture.save(plain, compression="tiff_lzw")
        layouts = {"planar": ["-p", "separate"], "tiled": ["-t", "-w", "16", "-l", "16"]}
        sources = {"contiguous": plain}
        for name, options in layouts.items():
            sources[name] = self.file(name + ".tif")
            subprocess.run(["tiffcp", *options, plain, sources[name]], check=True)
        sources["palette"] = self.file("palette.tif")
        picture.quantize(64).save(sources["palette"])
        sources["bilevel"] = self.file("bilevel.tif")
        picture.convert("L").point(lambda v: 255 if v > 100 else 0).convert("1").save(sources["bilevel"])
        for name, source in sources.items():
            with Image.open(source) as stored:
                stored = stored.convert("RGB")
            for orientation in (4, 6):
                with self.subTest(layout=name, orientation=orientation):
                    expected = stored.transpose(TRANSPOSE[orientation])
                    subprocess.run(["tiffset", "-s", "274", str(orientation), source], check=True)
                    target = self.file(f"{name}-{orientation}.png")
                    self.convert(source, target)
                    with Image.open(target) as out:
                        self.assertEqual(out.size, expected.size)
                        self.assertEqual(largest_difference(expected, out), 0)


if __name__ == "__main__":
    main()
