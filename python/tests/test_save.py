# SPDX-License-Identifier: MIT
"""kobmp.save: arrays and Pillow pictures to the module's files, to bytes or atomically to
a path; the refusals and bad arguments."""
import io
import os
import re
import stat
import struct
import tracemalloc

import numpy as np
import pytest
from PIL import Image

import kobmp

RNG = np.random.default_rng(11)


def header(file):
    """Depth, compression and palette entries of a saved file."""
    depth, compression = struct.unpack_from("<HI", file, 28)
    (colors,) = struct.unpack_from("<I", file, 46)
    return depth, compression, colors


def few_colors(count, height=16, width=24):
    palette = RNG.integers(0, 256, (count, 3), dtype=np.uint8)
    palette[:, 0] = np.arange(count)  # all distinct
    return palette[RNG.integers(0, count, (height, width))]


@pytest.mark.parametrize("count, depth", [(2, 1), (16, 4), (256, 8), (300, 24)])
def test_the_depth_follows_the_number_of_colors(count, depth):
    picture = few_colors(count, 20, 30)
    file = kobmp.save(picture)
    assert header(file)[:2] == (depth, 0)
    assert np.array_equal(kobmp.load(file), picture)


def test_rle_and_force24():
    picture = np.zeros((32, 64, 3), np.uint8)
    picture[8:24, 16:48] = (10, 200, 30)
    plain, rle, forced = (kobmp.save(picture), kobmp.save(picture, rle=True),
                          kobmp.save(picture, force24=True))
    assert header(plain)[:2] == (1, 0)
    assert header(rle)[:2] == (4, 2) and len(rle) < len(plain)
    assert header(forced)[:2] == (24, 0)
    for file in (plain, rle, forced):
        assert np.array_equal(kobmp.load(file), picture)


@pytest.mark.parametrize("mode, channels, order", [(None, 3, [0, 1, 2]), ("BGR", 3, [2, 1, 0]),
                                                   (None, 4, [0, 1, 2, 3]),
                                                   ("BGRA", 4, [2, 1, 0, 3])])
def test_channel_orders(mode, channels, order):
    picture = RNG.integers(0, 256, (20, 30, channels), dtype=np.uint8)  # 600 colours
    file = kobmp.save(picture, mode=mode)
    assert header(file)[0] == 8 * channels
    loaded = kobmp.load(file, "RGBA" if channels == 4 else "RGB")
    assert np.array_equal(loaded, picture[:, :, order])


@pytest.mark.parametrize("shape", [(6, 9), (6, 9, 1)])
def test_gray_arrays(shape):
    picture = RNG.integers(0, 256, shape, dtype=np.uint8)
    file = kobmp.save(picture)
    assert header(file)[0] == 8
    assert np.array_equal(kobmp.load(file, "L"), picture.reshape(6, 9))


def test_arrays_of_any_layout_give_the_same_file():
    picture = RNG.integers(0, 256, (40, 50, 3), dtype=np.uint8)
    expected = kobmp.save(picture)
    big = np.zeros((80, 120, 3), np.uint8)
    big[10:50, 20:70] = picture
    flipped = np.ascontiguousarray(picture[::-1])[::-1]
    fortran = np.asfortranarray(picture)
    for layout in (big[10:50, 20:70], flipped, fortran, picture.copy()[:, ::1]):
        assert kobmp.save(layout) == expected
    gray = RNG.integers(0, 256, (40, 50), dtype=np.uint8)
    assert kobmp.save(gray.T.copy().T) == kobmp.save(gray)


def test_resolution_goes_into_the_file():
    file = kobmp.save(np.zeros((2, 2, 3), np.uint8), resolution=(3780, 2835))
    assert struct.unpack_from("<ii", file, 38) == (3780, 2835)
    assert kobmp.info(file).resolution == (3780, 2835)


@pytest.mark.parametrize("mode", ["1", "L", "P", "RGB", "RGBA"])
def test_pillow_pictures_save_as_their_pixels(mode):
    rgb = Image.fromarray(few_colors(16))
    picture = rgb.convert(mode) if mode != "P" else rgb.quantize(16)
    file = kobmp.save(picture)
    expected = np.asarray(picture.convert("RGBA" if mode == "RGBA" else "RGB"))
    assert np.array_equal(kobmp.load(file, "RGBA" if mode == "RGBA" else "RGB"), expected)


def test_a_palette_picture_with_transparency_keeps_it():
    picture = Image.new("P", (4, 2))
    picture.putpalette([0, 0, 0, 255, 0, 0])
    picture.putpixel((1, 1), 1)
    picture.info["transparency"] = 0
    loaded = kobmp.load(kobmp.save(picture, force24=True), "RGBA")
    assert loaded[1, 1].tolist() == [255, 0, 0, 255] and loaded[0, 0, 3] == 0


def test_the_file_is_written_atomically_keeping_the_permission_bits(tmp_path):
    path = tmp_path / "picture.bmp"
    picture = few_colors(16)
    assert kobmp.save(picture, path) is None
    assert path.read_bytes() == kobmp.save(picture)
    os.chmod(path, 0o600)
    kobmp.save(picture, str(path), rle=True)
    assert path.read_bytes() == kobmp.save(picture, rle=True)
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    assert sorted(os.listdir(tmp_path)) == ["picture.bmp"]


def test_a_name_that_appears_before_the_file_gets_it(tmp_path):
    """A file is written, and named later (the batch flushes it meanwhile): an existing file
    that took its name in between is replaced only when replacing was asked for."""
    path = tmp_path / "picture.bmp"
    for replace in (True, False):
        pending = kobmp._files.PendingFile(path, b"BM new", replace=replace)
        path.write_bytes(b"another")
        if replace:
            pending.finish()
            assert path.read_bytes() == b"BM new"
        else:
            with pytest.raises(FileExistsError):
                pending.finish()
            assert path.read_bytes() == b"another"
        assert os.listdir(tmp_path) == ["picture.bmp"]  # no temporary left
        path.unlink()


def test_a_failed_write_leaves_nothing(tmp_path):
    with pytest.raises(FileNotFoundError):
        kobmp.save(few_colors(2), tmp_path / "missing" / "picture.bmp")
    assert os.listdir(tmp_path) == []


BAD_ARGUMENTS = [
    ("floats", np.zeros((2, 2, 3)), {}, TypeError, "uint8"),
    ("a list", [[0, 0], [0, 0]], {}, TypeError, "numpy array"),
    ("two channels", np.zeros((2, 2, 2), np.uint8), {}, ValueError, "shape"),
    ("one dimension", np.zeros(6, np.uint8), {}, ValueError, "shape"),
    ("mode against shape", np.zeros((2, 2, 3), np.uint8), {"mode": "BGRA"}, ValueError, "BGRA"),
    ("unknown mode", np.zeros((2, 2, 3), np.uint8), {"mode": "XYZ"}, ValueError, "mode"),
    ("resolution", np.zeros((2, 2, 3), np.uint8), {"resolution": (1.5, 2)}, ValueError,
     "resolution"),
    ("Pillow mode", Image.new("CMYK", (2, 2)), {}, ValueError, "CMYK"),
]


@pytest.mark.parametrize("name, image, options, error, words", BAD_ARGUMENTS,
                         ids=[b[0] for b in BAD_ARGUMENTS])
def test_bad_arguments(name, image, options, error, words):
    with pytest.raises(error, match=words):
        kobmp.save(image, **options)


def test_a_picture_too_large_for_a_bmp_file_is_refused_by_the_module():
    # 2 GiB of zeros that are never touched: the module refuses before it reads a pixel.
    huge = np.zeros((1 << 13, 1 << 16, 4), np.uint8)
    with pytest.raises(kobmp.BmpError) as refused:
        kobmp.save(huge, force24=True)
    assert refused.value.code == kobmp.INVALID_ARGUMENT
    assert refused.value.message == "[kobmp] (image too large: 65536 x 8192)"


def test_an_empty_picture_is_a_file_of_headers():
    file = kobmp.save(np.zeros((0, 5, 3), np.uint8))
    assert kobmp.load(file).shape == (0, 5, 3)


def test_outputs_that_are_not_regular_files_are_refused_before_anything_is_written(tmp_path):
    """A device or a FIFO under the output's name, or at the end of its links, would be
    replaced by a file: each is refused by its kind and stays as it was."""
    import socket
    os.mkfifo(tmp_path / "fifo")
    os.symlink(tmp_path / "fifo", tmp_path / "link-to-fifo")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(tmp_path / "socket"))
    cases = [("fifo", "a FIFO (named pipe)"), ("link-to-fifo", "a FIFO (named pipe)"),
             ("socket", "a socket")]
    if os.geteuid() == 0:  # a device node of our own, the null device's numbers
        os.mknod(tmp_path / "device", stat.S_IFCHR | 0o666, os.makedev(1, 3))
        cases.append(("device", "a character device"))
    with listener:
        for name, kind in cases:
            before = os.lstat(tmp_path / name)
            with pytest.raises(kobmp.BmpError, match=re.escape(f"it is {kind};")) as refused:
                kobmp.save(few_colors(2), tmp_path / name)
            assert refused.value.code == kobmp.INVALID_ARGUMENT
            after = os.lstat(tmp_path / name)
            assert (after.st_mode, after.st_ino) == (before.st_mode, before.st_ino)
    with pytest.raises(IsADirectoryError, match="folder"):
        kobmp.save(few_colors(2), tmp_path)
    assert not [n for n in os.listdir(tmp_path) if n.startswith(".")]  # no temporary


def test_a_symbolic_link_is_written_through(tmp_path):
    picture = few_colors(16)
    target = tmp_path / "real.bmp"
    target.write_bytes(b"old")
    os.symlink("real.bmp", tmp_path / "link.bmp")
    kobmp.save(picture, tmp_path / "link.bmp")
    assert os.path.islink(tmp_path / "link.bmp")
    assert target.read_bytes() == kobmp.save(picture)
    os.symlink("missing.bmp", tmp_path / "dangling.bmp")
    with pytest.raises(FileNotFoundError, match="which does not exist"):
        kobmp.save(picture, tmp_path / "dangling.bmp")
    assert not os.path.exists(tmp_path / "missing.bmp")


def test_a_view_larger_than_any_bmp_file_is_refused_before_it_is_copied():
    """300 bytes seen as 27000 x 27000 pixels: a copy would take 2.2 GB."""
    base = np.zeros(300, np.uint8)
    view = np.lib.stride_tricks.as_strided(base, (27000, 27000, 3), (0, 0, 1))
    tracemalloc.start()
    try:
        with pytest.raises(kobmp.BmpError, match="27000 x 27000 pixels is too large"):
            kobmp.save(view)
        assert tracemalloc.get_traced_memory()[1] < 1 << 20
    finally:
        tracemalloc.stop()
    small = np.lib.stride_tricks.as_strided(base, (20, 30, 3), (0, 0, 1))
    assert np.array_equal(kobmp.load(kobmp.save(small)), small)


def test_saves_to_binary_file_objects_and_bytes(tmp_path):
    picture = few_colors(16)
    expected = kobmp.save(picture)
    assert isinstance(expected, bytes)
    buffer = io.BytesIO()
    assert kobmp.save(picture, buffer) is None and buffer.getvalue() == expected
    with open(tmp_path / "open.bmp", "wb") as file:
        kobmp.save(picture, file)
    assert (tmp_path / "open.bmp").read_bytes() == expected
    with pytest.raises(TypeError, match="path, a binary file object or None"):
        kobmp.save(picture, 42)


def test_a_translucent_picture_is_saved_in_32_bits_not_in_a_palette():
    picture = np.zeros((4, 6, 4), np.uint8)
    picture[..., 0] = 200
    picture[..., 3] = 255
    picture[1:3, 2:5, 3] = 0  # two colours, one of them transparent
    file = kobmp.save(picture)
    assert header(file)[0] == 32
    with Image.open(io.BytesIO(file)) as image:  # not a palette whose alpha it drops
        assert image.mode != "P" and image.size == (6, 4)
    assert np.array_equal(kobmp.load(file, "RGBA"), picture)
    kept = kobmp.save(picture, palette_alpha=True)
    assert header(kept)[0] == 1
    assert np.array_equal(kobmp.load(kept, "RGBA"), picture)
    opaque = picture.copy()
    opaque[..., 3] = 255
    assert header(kobmp.save(opaque))[0] == 1


@pytest.mark.parametrize("shape, options", [((4, 6), {}), ((4, 6), {"rle": True}),
                                            ((4, 6), {"force24": True}), ((300, 301), {})])
def test_translucent_pictures_are_v5_files_whose_alpha_pillow_reads_value_for_value(
        shape, options):
    picture = RNG.integers(0, 256, shape + (4,), dtype=np.uint8)
    picture[0, 0, 3] = 0
    file = kobmp.save(picture, **options)
    header_size, = struct.unpack_from("<I", file, 14)
    masks = struct.unpack_from("<4I", file, 54)
    assert (header_size, header(file)[:2]) == (124, (32, 3))
    assert masks == (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    with Image.open(io.BytesIO(file)) as image:
        assert image.mode == "RGBA"
        assert np.array_equal(np.asarray(image), picture)
    assert np.array_equal(kobmp.load(file, "RGBA"), picture)
    bgra = kobmp.save(np.ascontiguousarray(picture[..., [2, 1, 0, 3]]), mode="BGRA", **options)
    assert bgra == file
