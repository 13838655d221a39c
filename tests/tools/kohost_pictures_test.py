# SPDX-License-Identifier: MIT
"""kohost keeps pictures as they were, and hostile files cost little."""
import os
import struct
import sys
import zlib

from kohost_harness import KohostTest, ON_WINDOWS, bmp24, host_path, kohost, main, text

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


def png_of_zeros(width, height):
    """An 8-bit RGB PNG of black rows whose data is all there, compressed as far as
    deflate goes (about a 1032th): a few repeats of one deflated megabyte of zeros
    after the first, each decoded from the zeros before it."""
    raw = height * (1 + 3 * width)
    chunk = min(1 << 20, raw)
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = deflate.compress(bytes(chunk)) + deflate.flush(zlib.Z_SYNC_FLUSH)
    again = deflate.compress(bytes(chunk)) + deflate.flush(zlib.Z_SYNC_FLUSH)
    whole, rest = divmod(raw - chunk, chunk)
    tail = deflate.compress(bytes(rest)) + deflate.flush(zlib.Z_SYNC_FLUSH) if rest else b""
    adler = (raw % 65521) << 16 | 1  # of zeros alone
    stream = (b"\x78\xda" + first + again * whole + tail + b"\x03\x00" +
              struct.pack(">I", adler))
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            png_chunk(b"IDAT", stream) + png_chunk(b"IEND", b""))


def bmp32(width, height, pixel):
    """The bytes of an uncompressed 32-bit BMP; pixel(x, y) gives (r, g, b, a), y = 0 at the top."""
    rows = b"".join(bytes((b, g, r, a)) for y in reversed(range(height)) for x in range(width)
                    for r, g, b, a in [pixel(x, y)])
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) + header + rows


def bmp_fields(data):
    """(width, height, bit count, compression, colours used, pixel offset) of a BMP."""
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    used, = struct.unpack_from("<I", data, 46)
    return width, height, bits, compression, used, offset


def sixteen_colors(alpha):
    return lambda x, y: ((x % 4) * 80, (y % 4) * 80, 40, alpha)


def capped(megabytes):
    """A preexec_fn that caps the address space of the child (Linux)."""
    def cap():
        limit = megabytes << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return cap


class ImageLimit(KohostTest):
    def test_bombs_are_tiny(self):
        self.assertEqual(len(rle8_bomb()), 60)
        self.assertEqual(len(png_bomb()), 65)

    def test_convert_refuses_a_bmp_beyond_the_default_limit(self):
        bomb = self.write("bomb.bmp", rle8_bomb())
        result = self.run_fails("--no-store", "convert", host_path(bomb), host_path(self.file("o.bmp")))
        out = text(result)
        self.assertIn("18900 x 18900 is 357210000 pixels, more than the image limit of 178956970",
                      out)
        self.assertIn("--max-pixels N allows more", out)
        self.assertFalse(os.path.exists(self.file("o.bmp")))

    def test_convert_refuses_a_png_beyond_the_limit_before_reading_its_rows(self):
        bomb = self.write("bomb.png", png_bomb())
        result = self.run_fails("--no-store", "convert", host_path(bomb), host_path(self.file("o.bmp")))
        self.assertIn("30000 x 30000 pixels are more than the image limit of 178956970",
                      text(result))

    def test_max_pixels_sets_the_limit_and_zero_removes_it(self):
        picture = self.write("p.bmp", bmp24(20, 10))
        out = host_path(self.file("o.bmp"))
        self.run_ok("--no-store", "--max-pixels", "200", "convert", host_path(picture), out)
        result = self.run_fails("--no-store", "--max-pixels", "199", "convert", host_path(picture),
                                out, "--force")
        self.assertIn("20 x 10 is 200 pixels, more than the image limit of 199", text(result))
        self.run_ok("--no-store", "--max-pixels", "0", "convert", host_path(picture), out, "--force")

    def test_max_pixels_takes_a_count(self):
        for bad in ("abc", "-1", "1e6", ""):
            result = self.run_fails("--no-store", "--max-pixels", bad, "info", "x.bmp", status=2)
            self.assertIn("--max-pixels takes a number of pixels", text(result))

    def test_info_and_load_refuse_a_bomb_with_the_hosts_report(self):
        bomb = self.write("bomb.bmp", rle8_bomb())
        result = self.run_fails("info", host_path(bomb))
        self.assertIn("refuses it: refhost: image size: 18900 x 18900", text(result))
        result = self.run_fails("load", host_path(bomb), host_path(self.file("o.png")))
        self.assertIn("more than the image limit", text(result))

    def test_a_batch_of_bombs_fails_each_and_converts_the_rest(self):
        folder = self.file("in")
        os.makedirs(folder)
        for i in range(6):
            self.write(os.path.join("in", f"bomb{i}.bmp"), rle8_bomb())
        self.write(os.path.join("in", "good.bmp"), bmp24(4, 4))
        result = self.run_fails("--no-store", "batch", host_path(folder), "--out",
                                host_path(self.file("out")))
        out = text(result)
        self.assertEqual(out.count("more than the image limit"), 6, out)
        self.assertIn("converted 1 of 7 files", out)
        self.assertTrue(os.path.exists(self.file("out", "good.bmp")))



class Alpha(KohostTest):
    def converted(self, data, *options):
        """What kohost says and writes, converting DATA to a BMP with OPTIONS."""
        output = self.file("out.bmp")
        result = self.convert(self.write("in.bmp", data), output, *options)
        with open(output, "rb") as f:
            return text(result), f.read()

    def test_a_translucent_palette_sized_picture_is_written_in_32_bits(self):
        line, out = self.converted(bmp32(8, 8, sixteen_colors(128)))
        width, height, bits, _, _, offset = bmp_fields(out)
        self.assertEqual(bits, 32, line)
        self.assertEqual(set(out[offset + 3::4]), {128})
        self.assertIn("alpha kept: 32-bit, since some pixels are not opaque", line)

    def test_rle_and_handles_give_way_to_alpha(self):
        line, out = self.converted(bmp32(8, 8, sixteen_colors(128)), "--rle", "--handle", "default")
        self.assertEqual(bmp_fields(out)[2], 32, line)

    def test_palette_alpha_keeps_the_palette_with_alpha_in_its_reserved_bytes(self):
        line, out = self.converted(bmp32(8, 8, sixteen_colors(128)), "--palette-alpha")
        _, _, bits, _, used, _ = bmp_fields(out)
        self.assertEqual((bits, used), (4, 16), line)
        self.assertEqual(set(out[54 + 3:54 + 4 * used:4]), {128})
        self.assertIn("alpha kept in the palette (--palette-alpha)", line)

    def test_an_opaque_picture_still_gets_a_palette_and_says_nothing_of_alpha(self):
        line, out = self.converted(bmp32(8, 8, sixteen_colors(255)))
        self.assertEqual(bmp_fields(out)[2], 4)
        self.assertNotIn("alpha kept", line)
        self.assertNotIn("alpha byte", line)

    def test_a_32_bit_bmp_whose_alpha_bytes_are_all_zero_is_written_opaque(self):
        line, out = self.converted(bmp32(20, 20, lambda x, y: (x * 12, y * 12, 7, 0)), "--force24")
        self.assertIn("alpha byte unused: written opaque", line)
        offset = bmp_fields(out)[5]
        self.assertEqual(bmp_fields(out)[2], 32)
        self.assertEqual(set(out[offset + 3::4]), {255})

    def test_some_zero_alpha_is_transparency_and_is_kept(self):
        line, out = self.converted(bmp32(4, 4, lambda x, y: (9, 9, 9, 0 if x < 2 else 255)))
        offset = bmp_fields(out)[5]
        self.assertEqual(bmp_fields(out)[2], 32, line)
        self.assertEqual(sorted(set(out[offset + 3::4])), [0, 255])
        self.assertNotIn("unused", line)

    def test_load_writes_unused_alpha_as_no_alpha_at_all(self):
        from PIL import Image
        source, png = self.write("in.bmp", bmp32(3, 2, lambda x, y: (x * 80, y * 80, 5, 0))), \
            self.file("out.png")
        result = self.run_ok("load", host_path(source), host_path(png))
        self.assertIn("alpha byte unused: written opaque", text(result))
        with Image.open(png) as picture:
            self.assertEqual(picture.mode, "RGB")
            self.assertEqual(picture.getpixel((2, 1)), (160, 80, 5))


class NoPictureWithoutNeed(KohostTest):
    """Files are checked before their picture is allocated. A cap on the address space of
    kohost (Linux) shows that a picture of 1 GB was never allocated."""

    cap_works = None

    def setUp(self):
        super().setUp()
        if resource is None or ON_WINDOWS:
            self.skipTest("needs a cap on the address space")
        if NoPictureWithoutNeed.cap_works is None:
            # Sanitizer builds reserve terabytes of address space and cannot start capped.
            NoPictureWithoutNeed.cap_works = self.capped_kohost("--help").returncode == 0
        if not NoPictureWithoutNeed.cap_works:
            self.skipTest("this kohost build cannot run with its address space capped")

    def capped_kohost(self, *args, megabytes=512):
        command = [os.environ.get("KOHOST", "kohost")] + [str(a) for a in args]
        import subprocess
        return subprocess.run(command, capture_output=True, preexec_fn=capped(megabytes), timeout=120)

    def test_info_tells_the_size_of_a_huge_picture_it_allows_without_allocating_it(self):
        bomb = self.write("bomb.bmp", rle8_bomb())
        result = self.capped_kohost("--max-pixels", "0", "info", bomb)
        self.assertEqual(result.returncode, 0, text(result))
        self.assertIn("loads it as 18900 x 18900 bgr24", text(result))

    def test_a_file_refused_after_its_size_is_known_costs_no_picture(self):
        # 24 bits marked RLE8: the classic load refuses it only once the picture has pixels;
        # inspect, which kohost asks first, refuses it from the headers.
        header = struct.pack("<IiiHHIIiiII", 40, 18900, 18900, 1, 24, 1, 2, 0, 0, 0, 0)
        refused = self.write("rle24.bmp", struct.pack("<2sIHHI", b"BM", 56, 0, 0, 54) + header +
                             b"\x00\x01")
        for command in (["info", refused], ["convert", refused, self.file("o.bmp")]):
            result = self.capped_kohost("--no-store", "--max-pixels", "0", *command)
            self.assertEqual(result.returncode, 1, text(result))
            self.assertIn("[kobmp] (RLE8 with 24 bits a pixel) (error 4096)", text(result))

    def test_out_of_memory_fails_the_file_and_the_batch_goes_on(self):
        folder = self.file("in")
        os.makedirs(folder)
        # Within the 2 GiB a host image holds, so the picture is allocated, and fails.
        self.write(os.path.join("in", "a-huge.png"), png_of_zeros(20000, 20000))
        self.write(os.path.join("in", "b-good.bmp"), bmp24(5, 5))
        result = self.capped_kohost("--no-store", "--max-pixels", "0", "batch", folder, "--out",
                                    self.file("out"), "-j", "2", megabytes=1024)
        out = text(result)
        self.assertEqual(result.returncode, 1, out)
        self.assertIn("a-huge.png: out of memory", out)
        self.assertIn("converted 1 of 2 files", out)
        self.assertTrue(os.path.exists(self.file("out", "b-good.bmp")))

    def test_out_of_memory_in_convert_is_a_message_not_an_abort(self):
        bomb = self.write("huge.png", png_of_zeros(20000, 20000))
        result = self.capped_kohost("--no-store", "--max-pixels", "0", "convert", bomb,
                                    self.file("o.bmp"), megabytes=1024)
        self.assertEqual(result.returncode, 1, text(result))
        self.assertIn("out of memory", text(result))


class MemoryBudget(KohostTest):
    def test_a_budget_smaller_than_each_picture_converts_them_one_by_one(self):
        folder = self.file("in")
        os.makedirs(folder)
        sources = {}
        for i in range(4):
            sources[i] = bmp24(300, 300, lambda x, y, i=i: (x % 256, y % 256, i * 60))
            self.write(os.path.join("in", f"p{i}.bmp"), sources[i])
        result = self.run_ok("--no-store", "batch", host_path(folder), "--out",
                             host_path(self.file("out")), "-j", "4", "--memory-budget", "1")
        self.assertIn("converted 4 of 4 files", text(result))
        for i in range(4):
            with open(self.file("out", f"p{i}.bmp"), "rb") as f:
                self.assertEqual(f.read(), sources[i])

    def test_memory_budget_takes_megabytes(self):
        for bad in ("0", "abc", "-5"):
            result = self.run_fails("--no-store", "batch", "x.bmp", "--out", host_path(self.file("o")),
                                    "--memory-budget", bad, status=2)
            self.assertIn("--memory-budget takes a number of megabytes", text(result))


if __name__ == "__main__":
    main()
