"""kohost keeps pictures as they were, and hostile files cost little."""
import os
import struct
import sys
import zlib

from kohost_harness import KohostTest, ON_WINDOWS, bmp24, host_path, kohost, main

try:
    import resource  # Linux only: caps a kohost process's address space
except ImportError:
    resource = None


def rle8_bomb(width=18900, height=18900):
    """60 bytes: an RLE8 file that claims a huge picture and ends at once."""
    pixels = b"\x00\x01"  # end of bitmap
    offset = 54 + 4
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(pixels), 0, 0, 1, 0)
    return (struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + header +
            b"\x10\x20\x30\x00" + pixels)


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_bomb(width=30000, height=30000):
    """65 bytes: an 8-bit RGB PNG that claims a huge picture and holds no rows."""
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(b"")) + png_chunk(b"IEND", b""))


def capped(megabytes):
    """A preexec_fn that caps the address space of the child (Linux)."""
    def cap():
        limit = megabytes << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return cap


class PicturesTest(KohostTest):
    def write(self, name, data):
        path = self.file(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def text(self, result):
        return (result.stdout + result.stderr).decode(errors="replace")


class ImageLimit(PicturesTest):
    def test_bombs_are_tiny(self):
        self.assertEqual(len(rle8_bomb()), 60)
        self.assertEqual(len(png_bomb()), 65)

    def test_convert_refuses_a_bmp_beyond_the_default_limit(self):
        bomb = self.write("bomb.bmp", rle8_bomb())
        result = self.run_fails("--no-store", "convert", host_path(bomb), host_path(self.file("o.bmp")))
        out = self.text(result)
        self.assertIn("18900 x 18900 is 357210000 pixels, more than the image limit of 178956970",
                      out)
        self.assertIn("--max-pixels N allows more", out)
        self.assertFalse(os.path.exists(self.file("o.bmp")))

    def test_convert_refuses_a_png_beyond_the_limit_before_reading_its_rows(self):
        if ON_WINDOWS:
            self.skipTest("this kohost.exe reads BMP files only")
        bomb = self.write("bomb.png", png_bomb())
        result = self.run_fails("--no-store", "convert", host_path(bomb), host_path(self.file("o.bmp")))
        self.assertIn("30000 x 30000 pixels are more than the image limit of 178956970",
                      self.text(result))

    def test_max_pixels_sets_the_limit_and_zero_removes_it(self):
        picture = self.write("p.bmp", bmp24(20, 10))
        out = host_path(self.file("o.bmp"))
        self.run_ok("--no-store", "--max-pixels", "200", "convert", host_path(picture), out)
        result = self.run_fails("--no-store", "--max-pixels", "199", "convert", host_path(picture),
                                out, "--force")
        self.assertIn("20 x 10 is 200 pixels, more than the image limit of 199", self.text(result))
        self.run_ok("--no-store", "--max-pixels", "0", "convert", host_path(picture), out, "--force")

    def test_max_pixels_takes_a_count(self):
        for bad in ("abc", "-1", "1e6", ""):
            result = self.run_fails("--no-store", "--max-pixels", bad, "info", "x.bmp", status=2)
            self.assertIn("--max-pixels takes a number of pixels", self.text(result))

    def test_info_and_load_refuse_a_bomb_with_the_hosts_report(self):
        bomb = self.write("bomb.bmp", rle8_bomb())
        result = self.run_fails("info", host_path(bomb))
        self.assertIn("refuses it: refhost: image size: 18900 x 18900", self.text(result))
        if ON_WINDOWS:
            return  # this kohost.exe writes no PNG
        result = self.run_fails("load", host_path(bomb), host_path(self.file("o.png")))
        self.assertIn("more than the image limit", self.text(result))

    def test_a_batch_of_bombs_fails_each_and_converts_the_rest(self):
        folder = self.file("in")
        os.makedirs(folder)
        for i in range(6):
            self.write(os.path.join("in", f"bomb{i}.bmp"), rle8_bomb())
        self.write(os.path.join("in", "good.bmp"), bmp24(4, 4))
        result = self.run_fails("--no-store", "batch", host_path(folder), "--out",
                                host_path(self.file("out")))
        out = self.text(result)
        self.assertEqual(out.count("more than the image limit"), 6, out)
        self.assertIn("converted 1 of 7 files", out)
        self.assertTrue(os.path.exists(self.file("out", "good.bmp")))


if __name__ == "__main__":
    main()
