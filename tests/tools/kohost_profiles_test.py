# SPDX-License-Identifier: MIT
"""Colour profiles: carried unchanged into PNG, JPEG and TIFF; for a BMP, which holds
none, the colours go into sRGB with LittleCMS, as Pillow's ImageCms (LittleCMS too)
converts them, within 1 level; --keep-values keeps the stored values. CMYK is converted
to RGB, through its profile or by the usual formula. Profiles are made in the test by
LittleCMS (icc_profiles.py)."""
import io
import json

from PIL import Image, ImageCms

import icc_profiles
from kohost_harness import KohostTest, host_path, main

ADOBE = icc_profiles.rgb_profile("Adobe RGB (1998)", icc_profiles.ADOBE_RGB, gamma=563 / 256)
# Display P3 with the relative colorimetric intent in its header, which the conversion
# must take.
P3 = icc_profiles.rgb_profile("Display P3", icc_profiles.DISPLAY_P3, intent=1)
SRGB = icc_profiles.srgb_profile()
SAVE = {"png": {}, "jpg": {"quality": 95}, "tif": {"compression": "tiff_lzw"}}


def colors(width=32, height=24):
    image = Image.new("RGB", (width, height))
    image.putdata([(x * 8, y * 11, (x * y * 3) % 256) for y in range(height) for x in range(width)])
    return image


def profile_object(data):
    return ImageCms.ImageCmsProfile(io.BytesIO(data))


def in_srgb(image, profile, mode):
    """Pillow's conversion of IMAGE from PROFILE into sRGB, with the profile's intent."""
    source = profile_object(profile)
    return ImageCms.profileToProfile(image, source, ImageCms.createProfile("sRGB"),
                                     renderingIntent=source.profile.rendering_intent,
                                     outputMode=mode)


def largest_difference(a, b):
    return max(abs(x - y) for x, y in zip(a.tobytes(), b.tobytes()))


class Profiles(KohostTest):
    def stored(self, path, mode="RGB"):
        with Image.open(path) as image:
            return image.convert(mode)

    def test_a_bmp_gets_the_colors_in_srgb_as_pillow_converts_them(self):
        largest = 0
        for profile, name in ((ADOBE, "Adobe RGB (1998)"), (P3, "Display P3")):
            for kind in SAVE:
                with self.subTest(profile=name, kind=kind):
                    source = self.save(colors(), f"{kind}-{name[:5]}.{kind}", icc_profile=profile,
                                       **SAVE[kind])
                    line = self.convert(source, source + ".bmp").stdout.decode()
                    self.assertIn(f"colours converted from {name} to sRGB", line)
                    expected = in_srgb(self.stored(source), profile, "RGB")
                    difference = largest_difference(expected, self.stored(source + ".bmp"))
                    largest = max(largest, difference)
                    self.assertLessEqual(difference, 1)
                    self.assertGreater(largest_difference(self.stored(source),
                                                          self.stored(source + ".bmp")), 10,
                                       "the conversion changes the colours")
        print(f"largest difference from Pillow's ImageCms: {largest}")

    def test_other_outputs_carry_the_profile_and_the_values(self):
        for kind in SAVE:
            for output in (".png", ".jpg", ".tif"):
                with self.subTest(kind=kind, output=output):
                    source = self.save(colors(), f"in-{kind}.{kind}", icc_profile=P3, **SAVE[kind])
                    target = self.file(f"out-{kind}{output}")
                    line = self.convert(source, target).stdout.decode()
                    self.assertNotIn("converted", line)
                    with Image.open(target) as out:
                        self.assertEqual(out.info.get("icc_profile"), P3)
                    if output != ".jpg":
                        self.assertEqual(self.stored(target).tobytes(), self.stored(source).tobytes())

    def test_keep_values_and_srgb_change_nothing(self):
        source = self.save(colors(), "adobe.png", icc_profile=ADOBE)
        line = self.convert(source, self.file("kept.bmp"), "--keep-values").stdout.decode()
        self.assertIn("stored values kept; colour profile Adobe RGB (1998) left out", line)
        self.assertEqual(self.stored(self.file("kept.bmp")).tobytes(), colors().tobytes())
        source = self.save(colors(), "srgb.png", icc_profile=SRGB)
        line = self.convert(source, self.file("srgb.bmp")).stdout.decode()
        self.assertNotIn("colour", line)
        self.assertEqual(self.stored(self.file("srgb.bmp")).tobytes(), colors().tobytes())

    def test_alpha_is_kept_through_the_conversion(self):
        picture = colors().convert("RGBA")
        picture.putalpha(Image.linear_gradient("L").resize(picture.size))
        source = self.save(picture, "alpha.png", icc_profile=ADOBE)
        line = self.convert(source, self.file("alpha.bmp")).stdout.decode()
        self.assertIn("32-bit", line)
        # Pillow reads a 32-bit BMP without its alpha: the rows (bottom-up) are read here.
        with open(self.file("alpha.bmp"), "rb") as f:
            data = f.read()
        offset, width = int.from_bytes(data[10:14], "little"), picture.width
        rows = [data[offset + y * width * 4:offset + (y + 1) * width * 4] for y in range(picture.height)]
        self.assertEqual(b"".join(row[3::4] for row in reversed(rows)),
                         picture.getchannel("A").tobytes())
        expected = in_srgb(picture.convert("RGB"), ADOBE, "RGB")
        self.assertLessEqual(largest_difference(expected, self.stored(self.file("alpha.bmp"))), 1)

    def test_a_gray_picture_stays_gray_in_srgb(self):
        gray = Image.linear_gradient("L").resize((32, 8))
        profile = icc_profiles.gray_profile("Grey gamma 1.0", 1.0)
        source = self.save(gray, "grey.png", icc_profile=profile)
        line = self.convert(source, self.file("grey.bmp")).stdout.decode()
        self.assertIn("colours converted from Grey gamma 1.0 to sRGB", line)
        with Image.open(self.file("grey.bmp")) as out:
            self.assertIn(out.mode, ("L", "P"))
            out = out.convert("RGB")
        expected = in_srgb(gray, profile, "RGB")
        self.assertLessEqual(largest_difference(expected, out), 1)
        self.assertGreater(largest_difference(gray.convert("RGB"), out), 10)

    def test_cmyk_is_converted_through_its_profile_or_the_usual_formula(self):
        ink = Image.new("CMYK", (24, 16))
        ink.putdata([(x * 10, y * 15, (x + y) * 6, (x * y) % 200) for y in range(16) for x in range(24)])
        profile = icc_profiles.cmyk_profile("kohost test CMYK")
        cases = [("with-profile.jpg", {"quality": 95, "icc_profile": profile},
                  "CMYK converted to sRGB through its profile kohost test CMYK"),
                 ("without.jpg", {"quality": 95}, "CMYK converted to RGB by the usual formula"),
                 ("without.tif", {}, "CMYK converted to RGB by the usual formula"),
                 ("with-profile.tif", {"icc_profile": profile},
                  "CMYK converted to sRGB through its profile kohost test CMYK")]
        for name, options, said in cases:
            with self.subTest(name):
                source = self.save(ink, name, **options)
                # info calls it convertible, and convert converts it.
                info = json.loads(self.run_ok("info", "--json", host_path(source)).stdout)
                self.assertEqual(info["colourType"], "CMYK")
                for output in (".png", ".bmp"):
                    line = self.convert(source, source + output).stdout.decode()
                    self.assertIn(said, line)
                    with Image.open(source) as stored:
                        stored.load()
                        expected = (in_srgb(stored, profile, "RGB") if "icc_profile" in options
                                    else stored.convert("RGB"))
                    self.assertLessEqual(largest_difference(expected, self.stored(source + output)), 1)
                with Image.open(source + ".png") as out:
                    self.assertNotIn("icc_profile", out.info)

    def test_profiles_that_cannot_be_used_are_left_out_with_a_word(self):
        cases = [("garbage.jpg", colors(), {"icc_profile": b"not a profile" * 20},
                  "its colour profile cannot be read: left out, values kept"),
                 ("misfit.jpg", colors().convert("L"), {"icc_profile": ADOBE},
                  "its colour profile Adobe RGB (1998) does not fit the picture's colours")]
        for name, image, options, said in cases:
            with self.subTest(name):
                source = self.save(image, name, quality=95, **options)
                line = self.convert(source, self.file(name + ".bmp")).stdout.decode()
                self.assertIn(said, line)
                self.assertEqual(self.stored(self.file(name + ".bmp")).tobytes(),
                                 self.stored(source).tobytes())

    def test_info_names_the_profile(self):
        source = self.save(colors(), "p3.tif", icc_profile=P3)
        text = self.run_ok("info", host_path(source)).stdout.decode()
        self.assertIn("profile          Display P3", text)
        info = json.loads(self.run_ok("info", "--json", host_path(source)).stdout)
        self.assertEqual(info["profile"], "Display P3")


if __name__ == "__main__":
    main()
