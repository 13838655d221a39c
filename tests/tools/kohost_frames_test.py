# SPDX-License-Identifier: MIT
"""Frames and canvas: a GIF frame is shown on the logical screen, over what the frames
before it left by their disposal; --frame N takes the Nth frame of a GIF (as the
animation shows it then) or page of a TIFF, the line says "frame N of M", and info
counts the frames."""
import json
import struct

from PIL import Image

from kohost_harness import KohostTest, host_path, main

WHITE, RED, BLUE, GREEN = 1, 2, 3, 4
PALETTE = [(0, 0, 0), (255, 255, 255), (220, 20, 30), (20, 40, 230), (10, 200, 40)]


def lzw_uncompressed(indices):
    """GIF image data that a decoder reads as INDICES: each index a 9-bit code, with a
    clear code often enough that the codes never grow past 9 bits."""
    codes = []
    for at in range(0, len(indices), 250):
        codes += [256] + list(indices[at:at + 250])
    codes.append(257)  # end of information
    bits = sum(code << (9 * i) for i, code in enumerate(codes))
    data = bits.to_bytes((9 * len(codes) + 7) // 8, "little")
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return bytes([8]) + blocks + b"\0"


def gif(width, height, frames):
    """A GIF89a file: FRAMES are (left, top, width, height, indices, disposal,
    transparent index or None), each after its graphic control block."""
    table = b"".join(bytes(c) for c in PALETTE) + bytes(3 * (256 - len(PALETTE)))
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + table
    out += b"!\xff\x0bNETSCAPE2.0\x03\x01\0\0\0"
    for left, top, w, h, indices, disposal, transparent in frames:
        flags = disposal << 2 | (transparent is not None)
        out += b"!\xf9\x04" + struct.pack("<BHB", flags, 10, transparent or 0) + b"\0"
        out += b"," + struct.pack("<HHHHB", left, top, w, h, 0) + lzw_uncompressed(indices)
    return out + b";"


def filled(width, height, index):
    return [index] * (width * height)


class Frames(KohostTest):
    def frame(self, source, target, *options):
        """What kohost says converting SOURCE to TARGET, and TARGET as RGBA."""
        line = self.convert(source, target, *options).stdout.decode()
        with Image.open(target) as image:
            return line, image.convert("RGBA")

    def test_a_frame_is_shown_on_the_logical_screen(self):
        # A 10 x 10 red frame at (5,5) on a 20 x 20 screen.
        source = self.write("offset.gif", gif(20, 20, [(5, 5, 10, 10, filled(10, 10, RED), 0, None)]))
        line, out = self.frame(source, self.file("offset.png"))
        self.assertEqual(out.size, (20, 20))
        self.assertEqual(out.getpixel((5, 5)), (220, 20, 30, 255))
        self.assertEqual(out.getpixel((14, 14)), (220, 20, 30, 255))
        for outside in ((0, 0), (4, 10), (15, 15), (19, 0)):
            self.assertEqual(out.getpixel(outside)[3], 0, outside)
        self.assertNotIn("frame 1 of", line)
        with Image.open(source) as pillow:
            self.assertEqual(pillow.size, (20, 20))

    def test_frame_n_is_the_animation_at_that_frame_as_pillow_shows_it(self):
        # A white screen, then eleven 2 x 2 squares drawn one a frame, kept (disposal 1).
        frames = [(0, 0, 24, 24, filled(24, 24, WHITE), 1, None)]
        frames += [(2 * k, k, 2, 2, filled(2, 2, RED + k % 3), 1, None) for k in range(11)]
        source = self.write("twelve.gif", gif(24, 24, frames))
        for n in (1, 2, 7, 12):
            with self.subTest(frame=n):
                line, out = self.frame(source, self.file(f"frame{n}.png"), "--frame", str(n))
                self.assertIn(f"frame {n} of 12", line)
                with Image.open(source) as pillow:
                    pillow.seek(n - 1)
                    self.assertEqual(out.convert("RGB").tobytes(), pillow.convert("RGB").tobytes())
        info = json.loads(self.run_ok("info", "--json", host_path(source)).stdout)
        self.assertEqual(info["frames"], 12)
        self.assertIn("frames           12", self.run_ok("info", host_path(source)).stdout.decode())
        result = self.run_fails("--no-store", "convert", host_path(source),
                                host_path(self.file("x.png")), "--frame", "13")
        self.assertIn("there is no frame 13: the file has 12 frames", result.stderr.decode())

    def test_disposal_and_transparency(self):
        frames = [(0, 0, 16, 16, filled(16, 16, WHITE), 1, None),
                  (2, 2, 4, 4, filled(4, 4, BLUE), 2, None),  # then cleared, as viewers clear
                  (10, 10, 4, 4, filled(4, 4, GREEN), 3, None),  # then what was before it
                  (0, 0, 2, 1, [RED, 0], 1, 0)]  # index 0 transparent: leaves what is there
        source = self.write("disposal.gif", gif(16, 16, frames))
        white, clear = (255, 255, 255, 255), 0
        _, third = self.frame(source, self.file("third.png"), "--frame", "3")
        self.assertEqual(third.getpixel((3, 3))[3], clear)
        self.assertEqual(third.getpixel((11, 11)), (10, 200, 40, 255))
        _, fourth = self.frame(source, self.file("fourth.png"), "--frame", "4")
        self.assertEqual(fourth.getpixel((11, 11)), white)
        self.assertEqual(fourth.getpixel((3, 3))[3], clear)
        self.assertEqual(fourth.getpixel((0, 0)), (220, 20, 30, 255))
        self.assertEqual(fourth.getpixel((1, 0)), white)

    def test_frame_n_of_a_tiff_is_its_nth_page(self):
        pages = [Image.new("RGB", (8 + i, 5), (40 * i, 100, 200 - 40 * i)) for i in range(3)]
        source = self.file("pages.tif")
        pages[0].save(source, save_all=True, append_images=pages[1:])
        for n in (1, 2, 3):
            with self.subTest(page=n):
                line, out = self.frame(source, self.file(f"page{n}.bmp"), "--frame", str(n))
                self.assertIn(f"frame {n} of 3", line)
                self.assertEqual(out.convert("RGB").tobytes(), pages[n - 1].tobytes())
        self.assertEqual(json.loads(self.run_ok("info", "--json", host_path(source)).stdout)["frames"], 3)
        result = self.run_fails("--no-store", "convert", host_path(source),
                                host_path(self.file("x.png")), "--frame", "4")
        self.assertIn("there is no frame 4: the file has 3 frames", result.stderr.decode())

    def test_single_pictures_have_one_frame(self):
        Image.new("RGB", (4, 4)).save(self.file("one.png"))
        Image.new("RGB", (4, 4)).save(self.file("one.bmp"))
        for name in ("one.png", "one.bmp"):
            with self.subTest(name):
                result = self.run_fails("--no-store", "convert", host_path(self.file(name)),
                                        host_path(self.file(name + ".tif")), "--frame", "2")
                self.assertIn("there is no frame 2: the file has 1 frame", result.stderr.decode())
        for bad in ("0", "x", "-1"):
            self.run_fails("--no-store", "convert", host_path(self.file("one.png")),
                           host_path(self.file("y.png")), "--frame", bad, status=2)


if __name__ == "__main__":
    main()
