# SPDX-License-Identifier: MIT
"""kohost reads BMP, PNG, JPEG, GIF and TIFF by content and writes BMP, PNG, JPEG and
TIFF by extension or --to, keeps stored PNG values and the resolution, refuses other
types by name, and reads and writes the standard streams. Pictures are made with
Pillow in the test, and kohost's outputs are read back with Pillow."""
import io
import os
import struct
import subprocess
import zlib

from PIL import Image, PngImagePlugin

from kohost_harness import KohostTest, bmp24, host_path, main

WIDTH, HEIGHT = 37, 21


def pattern(width=WIDTH, height=HEIGHT):
    """An RGB picture with many colours, smooth enough for JPEG."""
    image = Image.new("RGB", (width, height))
    image.putdata([(x * 6 % 256, y * 11 % 256, (x + y) * 4 % 256)
                   for y in range(height) for x in range(width)])
    return image


def rgba(image):
    return image.convert("RGBA").tobytes()


def difference(a, b):
    """Mean and largest difference of two equal-sized pictures, per sample."""
    pairs = list(zip(a.convert("RGB").tobytes(), b.convert("RGB").tobytes()))
    deltas = [abs(x - y) for x, y in pairs]
    return sum(deltas) / len(deltas), max(deltas)


def png_from_samples(width, height, depth, colour_type, rows, chunks=()):
    """A PNG holding RGB or RGBA samples of 16 bits, or grey of 2 or 4 bits, which
    Pillow cannot write: its chunks through Pillow's chunk writer, its data through
    zlib. `rows` are the stored bytes of each row, without the filter byte."""
    out = io.BytesIO()
    out.write(b"\x89PNG\r\n\x1a\n")
    PngImagePlugin.putchunk(out, b"IHDR", struct.pack(">IIBBBBB", width, height, depth,
                                                      colour_type, 0, 0, 0))
    for name, data in chunks:
        PngImagePlugin.putchunk(out, name, data)
    PngImagePlugin.putchunk(out, b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows)))
    PngImagePlugin.putchunk(out, b"IEND", b"")
    return out.getvalue()


def eight_bits(sample):
    return (sample * 255 + 32767) // 65535


class Formats(KohostTest):
    def through_kohost(self, source, extension=".png"):
        """kohost's reading of SOURCE, written losslessly and read back with Pillow."""
        target = self.file(os.path.basename(source) + "-out" + extension)
        self.convert(source, target)
        with Image.open(target) as image:
            image.load()
            return image

    def assertSignature(self, path, signature):
        with open(path, "rb") as f:
            head = f.read(len(signature))
        # A TIFF may be written in either byte order.
        self.assertIn(head, (signature, b"MM\0*") if signature == b"II*\0" else (signature,))

    def assertSamePixels(self, expected, actual, what=""):
        self.assertEqual(expected.size, actual.size, what)
        self.assertEqual(rgba(expected), rgba(actual), what)


class OutputByExtension(Formats):
    def test_each_extension_gives_its_type(self):
        source = self.save(pattern(), "in.png")
        for extension, signature, lossless in [
                (".bmp", b"BM", True), (".dib", b"BM", True), (".png", b"\x89PNG", True),
                (".jpg", b"\xff\xd8\xff", False), (".jpeg", b"\xff\xd8\xff", False),
                (".tif", b"II*\0", True), (".tiff", b"II*\0", True), (".PNG", b"\x89PNG", True)]:
            with self.subTest(extension):
                # Windows names are case-insensitive: out.PNG would be out.png.
                target = self.file(("upper" if extension.isupper() else "out") + extension)
                self.convert(source, target)
                self.assertSignature(target, signature)
                with Image.open(target) as out:
                    if lossless:
                        self.assertSamePixels(pattern(), out)
                    else:
                        mean, _ = difference(pattern(), out)
                        self.assertLess(mean, 3)

    def test_to_gives_the_type_whatever_the_name(self):
        source = self.save(pattern(), "in.png")
        for name, signature in [("png", b"\x89PNG"), ("jpeg", b"\xff\xd8"), ("tiff", b"II*\0"),
                                ("bmp", b"BM"), ("TIF", b"II*\0"), ("jpg", b"\xff\xd8")]:
            with self.subTest(name):
                target = self.file("out-" + name + ".picture")
                self.convert(source, target, "--to", name)
                self.assertSignature(target, signature)

    def test_an_unknown_extension_is_refused_with_the_list(self):
        source = self.save(pattern(), "in.png")
        for target in ("out.webp", "out.gif", "out"):
            with self.subTest(target):
                result = self.run_fails("--no-store", "convert", host_path(source),
                                        host_path(self.file(target)), status=2)
                message = result.stderr.decode()
                self.assertIn("unknown output type", message)
                self.assertIn("BMP (.bmp, .dib), PNG (.png), JPEG (.jpg, .jpeg) and TIFF (.tif, .tiff)",
                              message)
                self.assertFalse(os.path.exists(self.file(target)))
        result = self.run_fails("--no-store", "convert", host_path(source),
                                host_path(self.file("x.png")), "--to", "webp", status=2)
        self.assertIn("bmp, png, jpeg, tiff", result.stderr.decode())

    def test_jpeg_quality(self):
        source = self.save(pattern(64, 64), "in.png")
        sizes = {}
        for quality in ("20", "95"):
            target = self.file(f"q{quality}.jpg")
            self.convert(source, target, "-q", quality)
            sizes[quality] = os.path.getsize(target)
            self.assertSignature(target, b"\xff\xd8\xff")
        self.assertLess(sizes["20"], sizes["95"])
        for bad in ("0", "101", "high"):
            self.run_fails("--no-store", "convert", host_path(source),
                           host_path(self.file("bad.jpg")), "-q", bad, status=2)

    def test_load_writes_the_other_types_from_a_bmp(self):
        source = self.write("in.bmp", bmp24(9, 4))
        for extension in (".png", ".tif"):
            target = self.file("loaded" + extension)
            self.run_ok("load", host_path(source), host_path(target))
            with Image.open(source) as expected, Image.open(target) as out:
                self.assertSamePixels(expected, out)
        self.run_ok("load", host_path(source), host_path(self.file("loaded.jpg")), "-q", "80")
        png = self.save(pattern(), "in.png")
        result = self.run_fails("load", host_path(png), host_path(self.file("x.tif")))
        self.assertIn("is a PNG file; kohost load reads BMP files", result.stderr.decode())


class InputByContent(Formats):
    """Every type read, each under a name that says another type."""

    def make(self, kind):
        """The picture of KIND saved under a misleading name, and what it holds."""
        picture = pattern()
        if kind == "bmp":
            return self.save(picture, "bmp-file.png", format="BMP"), picture
        if kind == "png":
            return self.save(picture, "png-file.jpg", format="PNG"), picture
        if kind == "gif":
            quantised = picture.quantize(64)
            return self.save(quantised, "gif-file.bmp", format="GIF"), quantised.convert("RGB")
        if kind == "tiff":
            return self.save(picture, "tiff-file.gif", format="TIFF", compression="tiff_lzw"), picture
        raise ValueError(kind)

    def test_lossless_types(self):
        for kind in ("bmp", "png", "gif", "tiff"):
            with self.subTest(kind):
                source, expected = self.make(kind)
                for extension in (".png", ".bmp", ".tif"):
                    self.assertSamePixels(expected, self.through_kohost(source, extension), extension)

    def test_jpeg_baseline_progressive_and_gray(self):
        for name, picture, options in [
                ("baseline", pattern(), {}),
                ("progressive", pattern(), {"progressive": True}),
                ("grey", pattern().convert("L"), {}),
                ("unsubsampled", pattern(), {"subsampling": 0})]:
            with self.subTest(name):
                source = self.save(picture, name + ".png", format="JPEG", quality=92, **options)
                with Image.open(source) as expected:
                    expected.load()
                out = self.through_kohost(source)
                self.assertEqual(out.mode, "L" if name == "grey" else "RGB")
                self.assertEqual(difference(expected, out), (0, 0), name)

    def test_gif_first_frame_and_transparency(self):
        frames = [Image.new("P", (6, 5), 1), Image.new("P", (6, 5), 2)]
        palette = [0, 0, 0, 200, 30, 40, 10, 220, 30] + [0] * (256 * 3 - 9)
        for frame in frames:
            frame.putpalette(palette)
        frames[0].putpixel((2, 3), 0)
        source = self.file("anim.gif")
        frames[0].save(source, save_all=True, append_images=frames[1:], transparency=0, duration=50)
        out = self.through_kohost(source).convert("RGBA")
        self.assertEqual(out.getpixel((0, 0)), (200, 30, 40, 255))
        self.assertEqual(out.getpixel((2, 3))[3], 0)
        # Without transparent pixels the picture is opaque RGB.
        opaque = Image.new("P", (40, 30), 1)
        opaque.putpalette(palette)
        opaque.putpixel((5, 5), 2)
        source = self.save(opaque, "interlaced.gif", interlace=True)
        self.assertSamePixels(opaque.convert("RGB"), self.through_kohost(source))

    def test_tiff_layouts(self):
        picture = pattern()
        alpha = picture.convert("RGBA")
        alpha.putalpha(Image.linear_gradient("L").resize(picture.size))
        cases = [("grey", picture.convert("L"), {"compression": "tiff_deflate"}),
                 ("rgb-packbits", picture, {"compression": "packbits"}),
                 ("rgb-raw", picture, {"compression": "raw"}),
                 ("rgba", alpha, {"compression": "tiff_lzw"}),
                 ("bilevel", picture.convert("1"), {"compression": "group4"})]
        for name, image, options in cases:
            with self.subTest(name):
                source = self.save(image, name + ".tif", **options)
                self.assertSamePixels(image, self.through_kohost(source), name)
        # 16-bit samples are rounded to 8, as in PNG.
        values = [0, 128, 129, 3998, 32767, 32768, 65534, 65535]
        sixteen = Image.new("I;16", (len(values), 1))
        sixteen.putdata(values)
        for compression in ("raw", "tiff_lzw"):
            source = self.save(sixteen, f"grey16-{compression}.tif", compression=compression)
            self.assertEqual(list(self.through_kohost(source).convert("L").getdata()),
                             [eight_bits(v) for v in values], compression)
        tiled = self.file("tiled.tif")
        subprocess.run(["tiffcp", "-t", "-w", "16", "-l", "16", "-c", "lzw",
                        self.file("rgba.tif"), tiled], check=True)
        self.assertSamePixels(alpha, self.through_kohost(tiled), "tiles")

    def test_a_file_that_is_no_picture_goes_to_the_module(self):
        source = self.write("text.bmp", b"hello, this is not a picture at all" * 3)
        result = self.run_fails("--no-store", "convert", host_path(source), host_path(self.file("x.bmp")))
        self.assertIn("the module refuses it", result.stderr.decode())


class OtherTypes(Formats):
    def test_other_types_are_refused_by_name(self):
        webp = b"RIFF" + struct.pack("<I", 30) + b"WEBPVP8 " + b"\0" * 26
        cases = [("picture.bmp", webp, "is a WebP file"),
                 ("picture.png", b"\0\0\0\x0cjP  \r\n\x87\n" + b"\0" * 20, "is a JPEG 2000 file"),
                 ("icon.bmp", b"\0\0\1\0\1\0" + b"\0" * 40, "is an ICO file"),
                 ("layers.bmp", b"8BPS\0\1" + b"\0" * 40, "is a Photoshop file"),
                 ("photo.bmp", b"\0\0\0\x1cftypheic" + b"\0" * 40, "is a HEIF file")]
        for name, data, said in cases:
            with self.subTest(said):
                source = self.write(name, data)
                result = self.run_fails("--no-store", "convert", host_path(source),
                                        host_path(self.file("x.bmp")))
                message = result.stderr.decode()
                self.assertIn(said + "; kohost reads BMP, PNG, JPEG, GIF and TIFF", message)
                self.assertNotIn("bfType", message)

    def test_a_real_webp_is_refused(self):
        source = self.save(pattern(), "real.png", format="WEBP")
        result = self.run_fails("--no-store", "convert", host_path(source), host_path(self.file("x.png")))
        self.assertIn("is a WebP file", result.stderr.decode())


class PngStoredValues(Formats):
    """PNG samples come out as stored, whatever the colour type, depth or chunks."""

    def test_every_color_type_and_depth_made_by_pillow(self):
        gray = Image.linear_gradient("L").resize((WIDTH, HEIGHT))
        rgb = pattern()
        rgba_picture = rgb.convert("RGBA")
        rgba_picture.putalpha(gray)
        palette = rgb.quantize(200)
        small_palette = rgb.quantize(4)
        with_trns = palette.copy()
        with_trns.info["transparency"] = bytes([0, 128, 255] + [255] * 197)
        cases = [("grey1", gray.convert("1"), {}),
                 ("grey8", gray, {}),
                 ("grey-alpha", Image.merge("LA", (gray, gray.rotate(180))), {}),
                 ("rgb8", rgb, {}),
                 ("rgba8", rgba_picture, {}),
                 ("palette8", palette, {}),
                 ("palette2", small_palette, {"bits": 2}),
                 ("palette-trns", with_trns, {}),
                 ("grey-trns", gray, {"transparency": 128}),
                 ("rgb-trns", rgb, {"transparency": rgb.getpixel((3, 4))})]
        for name, image, options in cases:
            with self.subTest(name):
                source = self.save(image, name + ".png", **options)
                with Image.open(source) as expected:
                    expected.load()
                    self.assertSamePixels(expected, self.through_kohost(source), name)

    def test_sixteen_bit_gray_is_rounded_to_eight(self):
        values = [0, 1, 128, 129, 3998, 32767, 32768, 65534, 65535]
        image = Image.new("I;16", (len(values), 1))
        image.putdata(values)
        source = self.save(image, "grey16.png")
        out = self.through_kohost(source)
        self.assertEqual(list(out.convert("L").getdata()), [eight_bits(v) for v in values])

    def test_sixteen_bit_color_and_low_gray_depths(self):
        samples = [0, 255, 256, 3998, 32767, 32768, 40000, 65280, 65535]
        width = len(samples) // 3

        def pixels16(channels):
            row = b"".join(struct.pack(">H", samples[(i + c) % len(samples)])
                           for i in range(width) for c in range(channels))
            return [row, row]

        for name, depth, colour_type, channels in [("rgb16", 16, 2, 3), ("rgba16", 16, 6, 4),
                                                   ("grey-alpha16", 16, 4, 2)]:
            with self.subTest(name):
                rows = pixels16(channels)
                source = self.write(name + ".png", png_from_samples(width, 2, depth, colour_type, rows))
                out = self.through_kohost(source).convert("RGBA")
                for x in range(width):
                    stored = [eight_bits(struct.unpack(">H", rows[0][2 * (x * channels + c):][:2])[0])
                              for c in range(channels)]
                    want = (tuple(stored[:3]) + (stored[3],) if channels == 4 else
                            (stored[0],) * 3 + (stored[1],) if channels == 2 else tuple(stored) + (255,))
                    self.assertEqual(out.getpixel((x, 0)), want, (name, x))
        for depth in (2, 4):
            with self.subTest(f"grey{depth}"):
                levels = 1 << depth
                values = list(range(levels))
                bits = "".join(format(v, f"0{depth}b") for v in values)
                row = int(bits, 2).to_bytes(len(bits) // 8, "big")
                source = self.write(f"grey{depth}.png", png_from_samples(levels, 1, depth, 0, [row]))
                out = self.through_kohost(source)
                self.assertEqual(list(out.convert("L").getdata()),
                                 [v * 255 // (levels - 1) for v in values])

    def test_gamma_and_color_chunks_change_no_value(self):
        picture = Image.new("RGB", (4, 1))
        picture.putdata([(64, 64, 64), (0, 128, 255), (10, 20, 30), (200, 100, 50)])
        chunks = {"gAMA": struct.pack(">I", 100000), "sRGB": b"\0",
                  "cHRM": struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000),
                  "iCCP": b"kohost\0\0" + zlib.compress(b"\0" * 128)}
        for name, data in chunks.items():
            with self.subTest(name):
                info = PngImagePlugin.PngInfo()
                info.add(name.encode(), data)
                source = self.save(picture, name + ".png", pnginfo=info)
                self.assertSamePixels(picture, self.through_kohost(source))
                self.assertSamePixels(picture, self.through_kohost(source, ".bmp"))
        sixteen = Image.new("I;16", (1, 1), 3998)
        info = PngImagePlugin.PngInfo()
        info.add(b"gAMA", struct.pack(">I", 45455))
        source = self.save(sixteen, "grey16-gamma.png", pnginfo=info)
        self.assertEqual(self.through_kohost(source).convert("L").getpixel((0, 0)), 16)

    def test_interlaced(self):
        for name, colour_type, channels in [("rgb", 2, 3), ("grey", 0, 1)]:
            with self.subTest(name):
                width, height = 11, 9
                rows = [bytes((x * 23 + y * 7 + c * 50) % 256 for x in range(width) for c in range(channels))
                        for y in range(height)]
                plain = self.write(name + ".png", png_from_samples(width, height, 8, colour_type, rows))
                # Pillow writes no interlaced PNG: the passes are laid out here, and
                # Pillow's reading of the file checks the fixture.
                interlaced = self.write(name + "-adam7.png", adam7(width, height, colour_type, channels, rows))
                with Image.open(plain) as expected:
                    expected.load()
                with Image.open(interlaced) as pillow_reading:
                    pillow_reading.load()
                self.assertSamePixels(expected, pillow_reading, "the fixture itself")
                self.assertSamePixels(expected, self.through_kohost(interlaced))


def adam7(width, height, colour_type, channels, rows):
    """An interlaced PNG of 8-bit rows: the passes in Adam7 order, unfiltered."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    data = b""
    for x0, y0, dx, dy in passes:
        columns = list(range(x0, width, dx))
        if not columns:
            continue
        for y in range(y0, height, dy):
            data += b"\0" + b"".join(rows[y][x * channels:(x + 1) * channels] for x in columns)
    out = io.BytesIO()
    out.write(b"\x89PNG\r\n\x1a\n")
    PngImagePlugin.putchunk(out, b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 1))
    PngImagePlugin.putchunk(out, b"IDAT", zlib.compress(data))
    PngImagePlugin.putchunk(out, b"IEND", b"")
    return out.getvalue()


def per_inch(image):
    """The resolution Pillow reads, in dots per inch; a JPEG's per centimetre too."""
    if image.info.get("jfif_unit") == 2:
        return tuple(d * 2.54 for d in image.info["jfif_density"])
    return image.info.get("dpi")


class Resolution(Formats):
    def bmp_with(self, name, x, y):
        data = bytearray(bmp24(5, 3))
        struct.pack_into("<ii", data, 38, x, y)
        return self.write(name, bytes(data))

    def bmp_resolution(self, path):
        with open(path, "rb") as f:
            return struct.unpack_from("<ii", f.read(), 38)

    def test_bmp_to_each_type_and_back(self):
        for x, y in [(2835, 2835), (3780, 3780), (11811, 5906), (4000, 4000)]:
            source = self.bmp_with(f"in-{x}-{y}.bmp", x, y)
            for extension in (".png", ".jpg", ".tif"):
                with self.subTest(f"{x} x {y} through {extension}"):
                    middle = self.file(f"mid-{x}-{y}{extension}")
                    back = self.file(f"back-{x}-{y}{extension}.bmp")
                    self.convert(source, middle)
                    self.convert(middle, back)
                    self.assertEqual(self.bmp_resolution(back), (x, y))
                    with Image.open(middle) as image:
                        dpi = per_inch(image)
                    self.assertIsNotNone(dpi, extension)
                    self.assertAlmostEqual(dpi[0], x * 0.0254, delta=0.6)
                    self.assertAlmostEqual(dpi[1], y * 0.0254, delta=0.6)

    def test_resolution_of_pictures_made_elsewhere(self):
        for extension, options in [(".png", {}), (".jpg", {}), (".tif", {"compression": "tiff_lzw"})]:
            with self.subTest(extension):
                source = self.save(pattern(), "dpi" + extension, dpi=(300, 150), **options)
                target = self.file("dpi" + extension + ".bmp")
                self.convert(source, target)
                self.assertEqual(self.bmp_resolution(target), (11811, 5906))

    def test_no_resolution_stays_none(self):
        source = self.bmp_with("none.bmp", 0, 0)
        middle, back = self.file("none.png"), self.file("none-back.bmp")
        self.convert(source, middle)
        with Image.open(middle) as image:
            self.assertNotIn("dpi", image.info)
        self.convert(middle, back)
        self.assertEqual(self.bmp_resolution(back), (0, 0))


class StandardStreams(Formats):
    def test_standard_input_to_standard_output(self):
        with open(self.save(pattern(), "in.png"), "rb") as f:
            png = f.read()
        result = self.run_ok("--no-store", "convert", "-", "-", "--to", "bmp", stdin=png)
        self.assertTrue(result.stdout.startswith(b"BM"))
        self.assertIn(b"standard output", result.stderr)
        reference = self.file("ref.bmp")
        self.convert(self.file("in.png"), reference)
        with open(reference, "rb") as f:
            self.assertEqual(result.stdout, f.read(), "nothing else on standard output")
        for to, signature in [("png", b"\x89PNG"), ("jpeg", b"\xff\xd8\xff"), ("tiff", b"II*\0")]:
            with self.subTest(to):
                out = self.run_ok("--no-store", "convert", "-", "-", "--to", to, stdin=png).stdout
                self.assertTrue(out.startswith(signature))
                with Image.open(io.BytesIO(out)) as image:
                    self.assertEqual(image.size, (WIDTH, HEIGHT))

    def test_a_file_to_standard_output_and_standard_input_to_a_file(self):
        source = self.write("in.bmp", bmp24(6, 4))
        out = self.run_ok("--no-store", "convert", host_path(source), "-", "--to", "png").stdout
        with Image.open(io.BytesIO(out)) as image, Image.open(source) as expected:
            self.assertSamePixels(expected, image)
        target = self.file("from-stdin.tif")
        with open(source, "rb") as f:
            result = self.run_ok("--no-store", "convert", "-", host_path(target), stdin=f.read())
        self.assertIn(b"from-stdin.tif", result.stdout)
        with Image.open(target) as image, Image.open(source) as expected:
            self.assertSamePixels(expected, image)
        out = self.run_ok("load", host_path(source), "-", "--to", "png").stdout
        self.assertTrue(out.startswith(b"\x89PNG"))

    def test_standard_output_needs_to(self):
        source = self.write("in.bmp", bmp24(2, 2))
        result = self.run_fails("--no-store", "convert", host_path(source), "-", status=2)
        self.assertEqual(result.stdout, b"")
        self.assertIn("--to", result.stderr.decode())

    def test_a_refused_input_prints_nothing_on_standard_output(self):
        result = self.run_fails("--no-store", "convert", "-", "-", "--to", "png", stdin=b"RIFF\0\0\0\0WEBPVP8 ")
        self.assertEqual(result.stdout, b"")
        self.assertIn("standard input is a WebP file", result.stderr.decode())


def gif_image_descriptor(data):
    """The offset of a GIF's first image descriptor: past the screen descriptor, the
    global colour table and the extension blocks."""
    at = 13 + ((3 << ((data[10] & 7) + 1)) if data[10] & 0x80 else 0)
    while data[at] == 0x21:
        at += 2
        while data[at]:
            at += data[at] + 1
        at += 1
    return at


class ClaimedSize(Formats):
    """A small file that claims a huge picture is refused before its pixels are
    allocated, whatever its type."""

    def claim(self, kind, width, height):
        data = bytearray(open(self.save(pattern(8, 8), "small." + kind, format=kind.upper()), "rb").read())
        if kind == "png":
            struct.pack_into(">II", data, 16, width, height)
            struct.pack_into(">I", data, 29, zlib.crc32(bytes(data[12:29])))
        elif kind == "jpeg":
            at = data.index(b"\xff\xc0")
            struct.pack_into(">HH", data, at + 5, height, width)
        elif kind == "gif":
            struct.pack_into("<HH", data, 6, width, height)
            struct.pack_into("<HH", data, gif_image_descriptor(data) + 5, width, height)
        return self.write("claims." + kind, bytes(data))

    def test_each_type(self):
        for kind in ("png", "jpeg", "gif", "tiff"):
            with self.subTest(kind):
                if kind == "tiff":
                    source = self.save(pattern(8, 8), "claims.tif", compression="tiff_lzw")
                    subprocess.run(["tiffset", "-s", "256", "30000", source], check=True)
                    subprocess.run(["tiffset", "-s", "257", "30000", source], check=True)
                else:
                    source = self.claim(kind, 30000, 30000)
                self.assertLess(os.path.getsize(source), 2000)
                result = self.run_fails("--no-store", "convert", host_path(source),
                                        host_path(self.file(kind + ".bmp")))
                self.assertIn("30000 x 30000 pixels are more than the image limit", result.stderr.decode())
                result = self.run_fails("--no-store", "--max-pixels", "63", "convert",
                                        host_path(self.file("small." + kind if kind != "tiff" else "small.png")),
                                        host_path(self.file(kind + "-small.png")))
                self.assertIn("more than the image limit of 63", result.stderr.decode())


class Batch(Formats):
    def test_a_folder_of_every_readable_type(self):
        folder = self.file("in")
        os.makedirs(folder)
        picture = pattern()
        picture.save(os.path.join(folder, "a.png"))
        picture.save(os.path.join(folder, "b.jpg"), quality=95)
        picture.quantize(32).save(os.path.join(folder, "c.gif"))
        picture.save(os.path.join(folder, "d.tif"))
        picture.save(os.path.join(folder, "e.bmp"))
        self.run_ok("--no-store", "batch", host_path(folder), "--out", host_path(self.file("out")), "-j", "2")
        self.assertEqual(sorted(os.listdir(self.file("out"))), ["a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"])


if __name__ == "__main__":
    main()
