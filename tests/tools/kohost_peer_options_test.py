# SPDX-License-Identifier: MIT
"""The options that users of other imaging tools look for: --background flattens alpha,
--gray and --colors N/--palette make the module write a grey or a palette BMP, --strip
writes no profile, resolution or orientation tag, --all-frames writes every frame,
--preserve-times keeps the input's modification time."""
import os
import struct

from PIL import Image, ImageCms

from kohost_harness import KohostTest, host_path, main, text


def bmp_fields(path):
    """biBitCount, biXPelsPerMeter and biClrUsed of a BMP file."""
    with open(path, "rb") as f:
        head = f.read(54)
    return (struct.unpack_from("<H", head, 28)[0], struct.unpack_from("<i", head, 38)[0],
            struct.unpack_from("<I", head, 46)[0])


def gradient(width=48, height=32):
    """Every pixel a colour of its own."""
    image = Image.new("RGB", (width, height))
    image.putdata([(x * 5, y * 8, (x * y) % 256) for y in range(height) for x in range(width)])
    return image


class PeerOptions(KohostTest):
    def test_background_flattens_alpha(self):
        source = self.save(Image.new("RGBA", (4, 2), (255, 0, 0, 128)), "half.png")
        cases = [("white", (255, 127, 127)), ("#000000", (128, 0, 0)),
                 ("0,0,255", (128, 0, 127)), ("#0f0", (128, 127, 0))]
        for number, (color, expected) in enumerate(cases):
            for extension in (".bmp", ".png"):
                target = self.file(f"flat{number}{extension}")
                result = self.convert(source, target, "--background", color)
                self.assertIn("alpha flattened onto the background", text(result))
                with Image.open(target) as out:
                    self.assertEqual(out.convert("RGBA").getpixel((0, 0)), expected + (255,),
                                     (color, extension))
                    self.assertNotIn("A", out.mode)

    def test_wrong_colors_and_counts_are_refused(self):
        source = self.save(gradient(), "g.png")
        cases = [("--background", "nope"), ("--background", "#12345"),
                 ("--background", "1,2,256"), ("--background", "1,2"), ("--colors", "1"),
                 ("--colors", "257"), ("--colors", "x")]
        for option, value in cases:
            result = self.run_fails("--no-store", "convert", host_path(source),
                                    host_path(self.file("o.bmp")), option, value, status=2)
            self.assertIn(option, text(result))
        self.run_fails("--no-store", "convert", host_path(source), host_path(self.file("o.bmp")),
                       "--all-frames", "--frame", "2", status=2)

    def test_gray_makes_a_gray_palette_bmp(self):
        image = gradient()
        source = self.save(image, "g.png")
        target = self.file("g.bmp")
        self.assertIn("made grey", text(self.convert(source, target, "--gray")))
        self.assertEqual(bmp_fields(target)[0], 8)
        with Image.open(target) as out:
            self.assertEqual(out.mode, "P")
            colors = out.convert("RGB").getdata()
            for (r, g, b), gray in zip(colors, image.convert("L").getdata()):
                self.assertEqual(r, g)
                self.assertEqual(g, b)
                self.assertLessEqual(abs(r - gray), 1)

    def test_colors_and_palette_make_a_palette_bmp(self):
        source = self.save(gradient(), "g.png")
        for option, most, depth in (["--colors", "2"], 2, 1), (["--colors", "16"], 16, 4), \
                (["--colors", "200"], 200, 8), (["--palette"], 256, 8):
            target = self.file(f"c{most}.bmp")
            self.assertIn(f"reduced to {most} colours", text(self.convert(source, target, *option)))
            bits, _, used = bmp_fields(target)
            self.assertEqual(bits, depth, option)
            self.assertLessEqual(used, most)
            with Image.open(target) as out:
                self.assertLessEqual(len(out.convert("RGB").getcolors(1 << 16)), most)
        # A picture with no more colours than asked keeps its own.
        few = self.save(Image.new("RGB", (4, 4), (10, 20, 30)), "few.png")
        result = self.convert(few, self.file("few.bmp"), "--colors", "16")
        self.assertNotIn("reduced", text(result))
        with Image.open(self.file("few.bmp")) as out:
            self.assertEqual(out.convert("RGB").getpixel((0, 0)), (10, 20, 30))

    def test_strip_writes_no_profile_resolution_or_orientation(self):
        profile = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
        exif = Image.Exif()
        exif[0x0112] = 6
        source = self.save(gradient(), "p.png", icc_profile=profile, dpi=(300, 300),
                           exif=exif.tobytes())
        png = self.file("s.png")
        self.assertIn("stripped", text(self.convert(source, png, "--strip", "--keep-orientation")))
        with Image.open(png) as out:
            self.assertNotIn("icc_profile", out.info)
            self.assertNotIn("dpi", out.info)
            self.assertNotIn(0x0112, out.getexif())
        bmp = self.file("s.bmp")
        self.convert(source, bmp, "--strip")
        self.assertEqual(bmp_fields(bmp)[1], 0)
        self.convert(source, self.file("kept.bmp"))
        self.assertEqual(bmp_fields(self.file("kept.bmp"))[1], 11811)

    def test_all_frames_writes_each_frame(self):
        frames = [Image.new("RGB", (6, 4), (n * 80, 0, 0)) for n in range(3)]
        source = self.file("anim.gif")
        frames[0].save(source, save_all=True, append_images=frames[1:])
        result = self.convert(source, self.file("anim.bmp"), "--all-frames")
        for n in range(3):
            self.assertIn(f"frame {n + 1} of 3", text(result))
            with Image.open(self.file(f"anim-{n + 1:04}.bmp")) as out:
                self.assertEqual(out.convert("RGB").getpixel((0, 0)), (n * 80, 0, 0))
        self.assertFalse(os.path.exists(self.file("anim-0004.bmp")))
        # A picture of one frame gives one file, numbered all the same.
        single = self.save(Image.new("RGB", (2, 2)), "one.png")
        self.convert(single, self.file("one.bmp"), "--all-frames")
        self.assertTrue(os.path.exists(self.file("one-0001.bmp")))

    def test_preserve_times_keeps_the_inputs_modification_time(self):
        source = self.save(gradient(), "old.png")
        os.utime(source, (1_000_000_000, 1_000_000_000))
        self.convert(source, self.file("old.bmp"), "--preserve-times")
        self.assertEqual(int(os.stat(self.file("old.bmp")).st_mtime), 1_000_000_000)
        self.convert(source, self.file("new.bmp"))
        self.assertGreater(os.stat(self.file("new.bmp")).st_mtime, 1_000_000_000)
        self.run_ok("--no-store", "batch", host_path(source), "--out", host_path(self.file("out")),
                    "--preserve-times", "--gray")
        self.assertEqual(int(os.stat(self.file("out", "old.bmp")).st_mtime), 1_000_000_000)
        with Image.open(self.file("out", "old.bmp")) as out:
            r, g, b = out.convert("RGB").getpixel((7, 3))
            self.assertTrue(r == g == b)


if __name__ == "__main__":
    main()
