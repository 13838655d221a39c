# SPDX-License-Identifier: MIT
"""kobmp.pillow: Pillow opens and saves BMP files through the module, and falls back to
its own plug-in, visibly, for the files the module refuses."""
import io
import logging
import struct

import numpy as np
import pytest
from PIL import BmpImagePlugin, Image

import kobmp
import kobmp.pillow
from bmp_fixtures import bmp, direct, expand, indexed, run_length

RNG = np.random.default_rng(3)
COLORS = [tuple(int(v) for v in RNG.integers(0, 256, 3)) for _ in range(256)]
GRAYS = [(v, v, v) for v in range(256)]


@pytest.fixture(autouse=True)
def plugin():
    kobmp.pillow.register()
    yield
    kobmp.pillow.unregister()


def pillows_own(file):
    """The picture as Pillow's own BMP plug-in reads it."""
    return np.asarray(BmpImagePlugin.BmpImageFile(io.BytesIO(file)).convert("RGB"))


def through_kobmp(file):
    with Image.open(io.BytesIO(file)) as image:
        assert not isinstance(image, BmpImagePlugin.BmpImageFile)
        return np.asarray(image.convert("RGB"))


def palette_file(depth, palette, width=13, height=7, **fields):
    palette = palette[: 1 << depth]
    return indexed(RNG.integers(0, len(palette), (height, width)), depth, palette, **fields)


def runs(depth, width, height, seed):
    """A coded stream of encoded and absolute runs of even lengths, row by row."""
    rng = np.random.default_rng(seed)
    stream = []
    for _ in range(height):
        left = width
        while left >= 4:
            count = int(rng.integers(1, left // 2 + 1)) // 2 * 2 or 2
            if rng.integers(2) and count >= 4:  # absolute
                values = rng.integers(0, 1 << depth, count)
                if depth == 4:
                    packed = [int(values[i]) << 4 | int(values[i + 1]) for i in range(0, count, 2)]
                else:
                    packed = [int(v) for v in values]
                stream += [0, count] + packed + [0] * (len(packed) % 2)
            else:
                stream += [count, int(rng.integers(0, 256))]
            left -= count
        stream += [0, 0]
    return stream + [0, 1]


# Files of the kinds a suite of test pictures holds, which Pillow's own plug-in reads right.
AGREED = {
    "1-bit": palette_file(1, COLORS),
    "4-bit": palette_file(4, COLORS),
    "8-bit": palette_file(8, COLORS),
    "8-bit grey": palette_file(8, GRAYS),
    "8-bit, 20 colours used": palette_file(8, COLORS[:20], colors_used=20),
    "24-bit, odd width": direct(RNG.integers(0, 256, (5, 7, 3), dtype=np.uint8)),
    "32-bit": direct(RNG.integers(0, 256, (5, 6, 4), dtype=np.uint8)),
    "24-bit, 124-byte header": bmp(24, 7, 5, direct(RNG.integers(0, 256, (5, 7, 3),
                                                           dtype=np.uint8))[54:],
                                   header_size=124),
    "RLE8": run_length(8, 32, 6, runs(8, 32, 6, 1), COLORS),
    "RLE4, even runs": run_length(4, 32, 6, runs(4, 32, 6, 2), COLORS[:16]),
}


@pytest.mark.parametrize("name", list(AGREED))
def test_pictures_are_those_pillows_own_plugin_reads(name):
    assert np.array_equal(through_kobmp(AGREED[name]), pillows_own(AGREED[name]))


def test_rle4_absolute_runs_of_odd_length():
    """Absolute runs of 5 and 3 pixels: 3 and 2 bytes of nibbles, each padded to a word.
    Pillow's own plug-in drops the last pixel of each such run."""
    stream = [0, 5, 0x30, 0x12, 0x30, 0, 0, 0, 0, 3, 0x12, 0x30, 0, 0, 0, 1]
    file = run_length(4, 5, 2, stream, COLORS[:4])
    expected = expand([[1, 2, 3, 0, 0], [3, 0, 1, 2, 3]], COLORS[:4])
    assert np.array_equal(through_kobmp(file), expected)
    assert np.array_equal(kobmp.load(file), expected)


def test_modes_as_pillows_own_plugin_gives_them():
    """Greys as the module finds them, a palette's indices with the palette, as Pillow's
    own plug-in gives them, and 32 bits with alpha."""
    cases = [(AGREED["8-bit grey"], "L", None), (AGREED["8-bit"], "P", "RGB"),
             (AGREED["RLE4, even runs"], "P", "RGB"), (AGREED["24-bit, odd width"], "RGB", None),
             (AGREED["32-bit"], "RGBA", None)]
    for file, mode, as_array in cases:
        with Image.open(io.BytesIO(file)) as image:
            assert (image.format, image.mode) == ("BMP", mode)
            pixels = np.asarray(image if as_array is None else image.convert(as_array))
            assert np.array_equal(pixels, kobmp.load(file, None))
        if mode == "P":
            own = BmpImagePlugin.BmpImageFile(io.BytesIO(file))
            assert np.array_equal(np.asarray(Image.open(io.BytesIO(file))), np.asarray(own))


def test_a_32_bit_file_with_its_fourth_bytes_all_0_opens_opaque():
    pixels = RNG.integers(0, 256, (3, 4, 4), dtype=np.uint8)
    pixels[:, :, 3] = 0
    with Image.open(io.BytesIO(direct(pixels))) as image:
        loaded = np.asarray(image)
    assert np.array_equal(loaded[:, :, :3], pixels[:, :, :3]) and (loaded[:, :, 3] == 255).all()


def test_opening_reads_the_headers_and_decoding_waits_for_load(tmp_path):
    path = tmp_path / "picture.bmp"
    path.write_bytes(AGREED["RLE8"])
    image = Image.open(path)
    assert image.size == (32, 6) and image.info["compression"] == 1 and image.im is None
    image.load()
    assert image.im is not None and image.fp is None  # Pillow closed the file it opened
    assert np.array_equal(np.asarray(image.convert("RGB")), pillows_own(AGREED["RLE8"]))


def every_kind_cases():
    pixels = RNG.integers(0, 256, (3, 4, 3), dtype=np.uint8)
    top_down = bytearray(direct(pixels[::-1]))
    struct.pack_into("<i", top_down, 22, -3)
    masks = struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)
    four = np.dstack([pixels, np.full((3, 4), 255, np.uint8)])
    bit_fields = bmp(32, 4, 3, masks + direct(four)[54:], compression=3, offset=66)
    rows = direct(pixels)[54:]
    core = (struct.pack("<IHHHH", 12, 4, 3, 1, 24) + rows)
    os2 = b"BM" + struct.pack("<IHHI", 14 + len(core), 0, 0, 26) + core
    return {"top-down": bytes(top_down), "bit fields": bit_fields, "OS/2": os2}, pixels


@pytest.mark.parametrize("name", ["top-down", "bit fields", "OS/2"])
def test_kinds_beyond_the_classic_load_open_through_the_module(name):
    cases, pixels = every_kind_cases()
    with Image.open(io.BytesIO(cases[name])) as image:
        assert isinstance(image, kobmp.pillow.KobmpImageFile)
        assert np.array_equal(np.asarray(image.convert("RGB")), pixels)
    assert np.array_equal(pillows_own(cases[name]), pixels)


def test_files_the_module_refuses_fall_back_to_pillows_own_plugin(caplog):
    pixels = RNG.integers(0, 256, (3, 4, 3), dtype=np.uint8)
    two_planes = bytearray(direct(pixels))
    struct.pack_into("<H", two_planes, 26, 2)
    with pytest.raises(kobmp.BmpError) as refused:
        kobmp.load(bytes(two_planes))
    with caplog.at_level(logging.INFO, logger="kobmp.pillow"):
        with Image.open(io.BytesIO(two_planes)) as image:
            assert isinstance(image, BmpImagePlugin.BmpImageFile)
            assert image.info["kobmp_fallback"] == refused.value.message
            assert np.array_equal(np.asarray(image.convert("RGB")), pixels)
    assert refused.value.message == "[kobmp] (biPlanes=2; a BMP file has 1)"
    assert refused.value.message in caplog.text and "Pillow's own" in caplog.text


def saved(image, **options):
    buffer = io.BytesIO()
    image.save(buffer, "BMP", **options)
    return buffer.getvalue()


def picture(mode):
    few = Image.fromarray(expand(RNG.integers(0, 12, (9, 14)), COLORS))
    if mode == "P":
        return few.quantize(12)
    return few.convert(mode)


@pytest.mark.parametrize("mode", ["1", "L", "P", "RGB", "RGBA"])
def test_saves_are_the_modules_files(mode, tmp_path):
    image = picture(mode)
    file = saved(image)
    expected = kobmp.save(image, resolution=(3780, 3780))
    assert file == expected
    assert np.array_equal(pillows_own(file), np.asarray(image.convert("RGB")))
    image.save(tmp_path / "picture.bmp")  # by its extension
    assert (tmp_path / "picture.bmp").read_bytes() == expected


def test_save_options():
    image = picture("RGB")
    image.paste((0, 0, 0), (0, 0, 14, 5))  # runs for RLE4 to shorten
    assert struct.unpack_from("<HI", saved(image, rle=True), 28) == (4, 2)
    assert struct.unpack_from("<HI", saved(image, force24=True), 28) == (24, 0)
    assert struct.unpack_from("<ii", saved(image, dpi=(300, 72)), 38) == (11811, 2835)
    with Image.open(io.BytesIO(saved(image, dpi=(300, 72)))) as reopened:
        assert reopened.info["dpi"] == pytest.approx((300, 72), abs=0.01)


def test_a_translucent_picture_is_saved_in_32_bits_keeping_its_alpha():
    image = picture("RGBA")
    image.putpixel((0, 0), (1, 2, 3, 128))
    file = saved(image)
    assert struct.unpack_from("<IiiHHI", file, 14)[::4] == (124, 32)  # a V5 header, 32 bits
    assert np.array_equal(kobmp.load(file, "RGBA"), np.asarray(image))
    reopened = BmpImagePlugin.BmpImageFile(io.BytesIO(file))  # Pillow's own reader
    assert reopened.mode == "RGBA" and np.array_equal(np.asarray(reopened), np.asarray(image))


@pytest.mark.parametrize("mode", ["I", "F", "CMYK", "LA"])
def test_modes_bmp_does_not_hold_are_refused_as_pillow_refuses_them(mode):
    with pytest.raises(OSError, match=f"cannot write mode {mode} as BMP"):
        saved(Image.new(mode, (2, 2)))


def test_unregister_gives_bmp_back_to_pillow():
    kobmp.pillow.unregister()
    with Image.open(io.BytesIO(AGREED["8-bit"])) as image:
        assert isinstance(image, BmpImagePlugin.BmpImageFile)
    kobmp.pillow.register()
    with Image.open(io.BytesIO(AGREED["8-bit"])) as image:
        assert isinstance(image, kobmp.pillow.KobmpImageFile)
