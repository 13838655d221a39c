# SPDX-License-Identifier: MIT
"""info shows what a PNG, JPEG, GIF or TIFF file states, as its library reads the header
(bit depth, colour type, frames, orientation, resolution, profile), refuses what convert
refuses, and shows an OS/2 bitmap's 12-byte header as its own fields."""
import json
import struct
import subprocess

from PIL import Image

import icc_profiles
from kohost_harness import KohostTest, host_path, main

P3 = icc_profiles.rgb_profile("Display P3", icc_profiles.DISPLAY_P3)


def exif_with(orientation):
    exif = Image.Exif()
    exif[0x0112] = orientation
    return exif.tobytes()


class Info(KohostTest):
    def info(self, path):
        return json.loads(self.run_ok("info", "--json", host_path(path)).stdout)

    def test_what_each_type_states(self):
        picture = Image.new("RGB", (12, 7), (30, 60, 90))
        frames = [Image.new("RGB", (12, 7), (40 * i, 200, 0)).quantize(8) for i in range(3)]
        cases = [
            ("palette.png", lambda p: picture.quantize(16).save(p, dpi=(300, 150)),
             {"bitDepth": 4, "colourType": "palette", "frames": 1, "orientation": 1,
              "xPelsPerMeter": 11811, "yPelsPerMeter": 5906}),
            ("grey16.png", lambda p: Image.new("I;16", (5, 3), 3000).save(p),
             {"bitDepth": 16, "colourType": "grey"}),
            ("photo.jpg", lambda p: picture.save(p, exif=exif_with(6), icc_profile=P3, dpi=(72, 72)),
             {"bitDepth": 8, "colourType": "YCbCr", "orientation": 6, "profile": "Display P3",
              "xPelsPerMeter": 2835}),
            ("anim.gif", lambda p: frames[0].save(p, save_all=True, append_images=frames[1:]),
             {"colourType": "palette", "frames": 3, "width": 12, "height": 7}),
            ("pages.tif", lambda p: picture.save(p, save_all=True, append_images=[picture],
                                                  icc_profile=P3),
             {"bitDepth": 8, "colourType": "RGB", "frames": 2, "profile": "Display P3"}),
        ]
        for name, make, expected in cases:
            with self.subTest(name):
                path = self.file(name)
                make(path)
                found = self.info(path)
                self.assertEqual({key: found.get(key) for key in expected}, expected)
        subprocess.run(["tiffset", "-s", "274", "8", self.file("pages.tif")], check=True)
        text = self.run_ok("info", host_path(self.file("pages.tif"))).stdout.decode()
        for line in ("bit depth        8", "colour type      RGB", "frames           2",
                     "orientation      8 (TIFF", "profile          Display P3"):
            self.assertIn(line, text)

    def test_info_refuses_what_convert_refuses(self):
        small = self.file("small.png")
        Image.new("RGB", (8, 8)).save(small)
        broken = self.file("broken.jpg")
        with open(broken, "wb") as f:
            f.write(b"\xff\xd8\xff\xdb" + bytes(30))  # a start, then nothing a JPEG reader takes
        for path, options, said in ((small, ["--max-pixels", "10"], "more than the image limit"),
                                    (broken, [], "not a readable JPEG")):
            with self.subTest(path):
                result = self.run_fails(*options, "info", "--json", host_path(path))
                self.assertIn(said, json.loads(result.stdout)["refused"])
                result = self.run_fails(*options, "--no-store", "convert", host_path(path),
                                        host_path(path + ".bmp"))
                self.assertIn(said, result.stderr.decode())

    def test_an_os2_bitmap_shows_its_12_byte_header(self):
        # A 4 x 4 24-bit OS/2 bitmap: file header, 12-byte header (16-bit width, height,
        # planes, bit count), rows of 12 bytes.
        rows = bytes(48)
        header = struct.pack("<IHHHH", 12, 4, 4, 1, 24)
        data = struct.pack("<2sIHHI", b"BM", 26 + len(rows), 0, 0, 26) + header + rows
        path = self.file("os2.bmp")
        with open(path, "wb") as f:
            f.write(data)
        result = self.run_fails("--classic-load", "info", host_path(path))
        text = result.stdout.decode()
        for line in ("bcSize           12", "bcWidth          4", "bcHeight         4",
                     "bcPlanes         1", "bcBitCount       24"):
            self.assertIn(line, text)
        self.assertNotIn("\n  biWidth", text)  # no 40-byte fields read from it
        self.assertIn("OS/2 bitmap (12-byte header)", text)
        found = json.loads(self.run_fails("--classic-load", "info", "--json",
                                          host_path(path)).stdout)
        self.assertEqual(found["header"], {"bfType": 19778, "bfSize": 74, "bfOffBits": 26,
                                           "bcSize": 12, "bcWidth": 4, "bcHeight": 4,
                                           "bcPlanes": 1, "bcBitCount": 24})


if __name__ == "__main__":
    main()
