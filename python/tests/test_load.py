# SPDX-License-Identifier: MIT
"""kobmp.load and kobmp.info: every depth and mode, every kind of source, the refusals."""
import contextlib
import ctypes
import importlib
import io
import os
import struct
import subprocess
import sys
import threading
import tracemalloc

import numpy as np
import pytest
from PIL import Image

import kobmp
from bmp_fixtures import bmp, direct, expand, indexed, run_length

# numpy's C interface and its memory policies: numpy.core before numpy 2, numpy._core since.
multiarray_umath = importlib.import_module(
    "numpy._core._multiarray_umath" if hasattr(np, "_core") else "numpy.core._multiarray_umath")
get_handler_name = multiarray_umath.get_handler_name

RNG = np.random.default_rng(5)
COLORS = [(200, 10, 30), (0, 128, 255), (17, 34, 51), (250, 250, 5)]
GRAYS = [(0, 0, 0), (85, 85, 85), (170, 170, 170), (255, 255, 255)]


def indices(width, height, count):
    return RNG.integers(0, count, (height, width), dtype=np.uint8)


def case_indexed(depth, palette, width=7, height=3):
    found = indices(width, height, len(palette))
    return indexed(found, depth, palette), expand(found, palette)


def case_direct(channels, width=5, height=4):
    pixels = RNG.integers(0, 256, (height, width, channels), dtype=np.uint8)
    return direct(pixels), pixels


# A row of 6 RLE8 pixels (a run of 3 of colour 1, an absolute run of 3), then a row cut
# short by the end of the picture: the rest keeps palette entry 0.
RLE8_STREAM = [3, 1, 0, 3, 2, 0, 1, 0, 0, 0, 2, 3, 0, 1]
RLE8_PIXELS = [[3, 3, 0, 0, 0, 0], [1, 1, 1, 2, 0, 1]]
# RLE4: an encoded run of 5 alternating nibbles, then an absolute run of 5 pixels (an odd
# count: three bytes of nibbles, one pad byte to the word).
RLE4_STREAM = [5, 0x12, 0, 0, 0, 5, 0x30, 0x12, 0x30, 0, 0, 1]
RLE4_PIXELS = [[3, 0, 1, 2, 3], [1, 2, 1, 2, 1]]


@pytest.mark.parametrize("depth", [1, 4, 8])
def test_color_palette_files_load_as_their_colors(depth):
    palette = COLORS[: 2 if depth == 1 else 4]
    file, expected = case_indexed(depth, palette)
    assert np.array_equal(kobmp.load(file), expected)
    assert np.array_equal(kobmp.load(file, None), expected)


@pytest.mark.parametrize("depth", [1, 4, 8])
def test_gray_palette_files_load_as_gray_by_their_own_kind(depth):
    palette = GRAYS[: 2 if depth == 1 else 4]
    file, expected = case_indexed(depth, palette)
    gray = kobmp.load(file, None)
    assert gray.shape == expected.shape[:2] and gray.dtype == np.uint8
    assert np.array_equal(gray, expected[:, :, 0])
    assert np.array_equal(kobmp.load(file, "L"), expected[:, :, 0])


@pytest.mark.parametrize("mode, order", [("RGB", [0, 1, 2]), ("BGR", [2, 1, 0]),
                                         ("RGBA", [0, 1, 2, 3]), ("BGRA", [2, 1, 0, 3])])
def test_modes_order_the_channels(mode, order):
    file, pixels = case_direct(4)
    loaded = kobmp.load(file, mode)
    assert loaded.shape == (4, 5, len(order))
    assert np.array_equal(loaded, pixels[:, :, order])


def test_24_bit_files_are_opaque_in_modes_with_alpha():
    file, pixels = case_direct(3)
    loaded = kobmp.load(file, "RGBA")
    assert np.array_equal(loaded[:, :, :3], pixels) and (loaded[:, :, 3] == 255).all()


# Alpha as a picture tool reads it (kohost's rules), and as the file stores it.
ALPHA_CASES = [
    # name, depth, reserved bytes of the palette or alpha bytes, alpha by default
    ("32-bit, all 0", 32, [0, 0, 0, 0], [255, 255, 255, 255]),
    ("32-bit, some", 32, [0, 10, 255, 0], [0, 10, 255, 0]),
    ("palette, all 0", 8, [0, 0, 0, 0], [255, 255, 255, 255]),
    ("palette, all 255", 8, [255, 255, 255, 255], [255, 255, 255, 255]),
    ("palette, mixed", 4, [0, 128, 255, 7], [0, 128, 255, 7]),
]


@pytest.mark.parametrize("name, depth, stored, expected", ALPHA_CASES,
                         ids=[c[0] for c in ALPHA_CASES])
def test_alpha_follows_a_picture_tools_rules_unless_the_stored_bytes_are_asked(
        name, depth, stored, expected):
    if depth == 32:
        pixels = RNG.integers(0, 256, (1, 4, 4), dtype=np.uint8)
        pixels[0, :, 3] = stored
        file = direct(pixels)
    else:
        palette = [color + (reserved,) for color, reserved in zip(COLORS, stored)]
        file = indexed([[0, 1, 2, 3]], depth, palette)
    for mode, alpha in (("RGBA", 3), ("BGRA", 3), (None, 3)):
        if mode is None and depth != 32:
            continue
        assert kobmp.load(file, mode)[0, :, alpha].tolist() == expected, mode
        assert kobmp.load(file, mode, stored_alpha=True)[0, :, alpha].tolist() == stored, mode


# Palette alpha over the entries a load uses, wherever the header puts them: depth,
# information header's size, entries stored (biClrUsed), their reserved bytes, alpha.
PALETTE_ALPHA_CASES = [
    # biClrUsed 4 above the 1-bit maximum: the entries past the second are not the load's.
    ("beyond the maximum", 1, 40, [0, 0, 128, 7], [255, 255, 255, 255]),
    ("V5 header, mixed", 4, 124, [0, 128, 255, 7], [0, 128, 255, 7]),
    ("V5 header, all 0", 4, 124, [0, 0, 0, 0], [255, 255, 255, 255]),
]


@pytest.mark.parametrize("name, depth, header_size, stored, expected", PALETTE_ALPHA_CASES,
                         ids=[c[0] for c in PALETTE_ALPHA_CASES])
def test_palette_alpha_counts_the_entries_the_load_uses(name, depth, header_size, stored,
                                                        expected):
    palette = [color + (reserved,) for color, reserved in zip(COLORS, stored)]
    file = indexed([[0, 1, 0, 1]] if depth == 1 else [[0, 1, 2, 3]], depth, palette,
                   header_size=header_size)
    for classic in (False, True):
        assert kobmp.load(file, "RGBA", classic=classic)[0, :, 3].tolist() == expected, classic


def test_16_bit_files_widen_five_bit_channels_by_replication_or_times_eight_when_classic():
    words = [(31 << 10), (31 << 5), 31, 0x7FFF, (1 << 10) | (2 << 5) | 3, 0x8000]
    file = bmp(16, 6, 1, struct.pack("<6H", *words))
    classic = [[248, 0, 0], [0, 248, 0], [0, 0, 248], [248, 248, 248], [8, 16, 24], [0, 0, 0]]
    replicated = [[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 255], [8, 16, 24], [0, 0, 0]]
    assert np.array_equal(kobmp.load(file, classic=True), np.array([classic], np.uint8))
    assert np.array_equal(kobmp.load(file), np.array([replicated], np.uint8))


@pytest.mark.parametrize("depth, stream, expected", [(8, RLE8_STREAM, RLE8_PIXELS),
                                                     (4, RLE4_STREAM, RLE4_PIXELS)])
def test_run_length_files(depth, stream, expected):
    width = len(expected[0])
    file = run_length(depth, width, 2, stream, COLORS)
    assert np.array_equal(kobmp.load(file), expand(expected, COLORS))


def test_every_kind_of_source_gives_the_same_picture(tmp_path):
    file, expected = case_indexed(8, COLORS)
    path = tmp_path / "picture.bmp"
    path.write_bytes(file)
    with open(path, "rb") as opened:
        from_file_object = kobmp.load(opened)
    spread = np.zeros(2 * len(file), np.uint8)
    spread[::2] = np.frombuffer(file, np.uint8)
    sources = [file, bytearray(file), memoryview(file), np.frombuffer(file, np.uint8), str(path),
               path, io.BytesIO(file), memoryview(spread)[::2]]
    for source in sources:
        assert np.array_equal(kobmp.load(source), expected), type(source)
    assert np.array_equal(from_file_object, expected)


def test_an_empty_picture_is_an_empty_array():
    assert kobmp.load(direct(np.zeros((0, 3, 3), np.uint8))).shape == (0, 3, 3)
    assert kobmp.load(bmp(24, 0, 2, b"")).shape == (2, 0, 3)


def test_arrays_own_their_pixels_and_are_writable():
    file, expected = case_indexed(8, COLORS)
    loaded = kobmp.load(bytearray(file))
    assert loaded.flags.owndata and loaded.flags.writeable and loaded.flags.c_contiguous
    loaded[0, 0] = 1  # the file is left alone
    assert np.array_equal(kobmp.load(file), expected)


def test_the_memory_a_load_decodes_into_is_the_arrays_until_it_is_freed():
    """Loads allocate their pixels outside the interpreter's lock and hand them to the
    array, which resizes and frees them as numpy's own; none is left behind, including
    large ones (freed with the lock released) and those of refused files."""
    before = kobmp._host.live_pixel_blocks()
    small, expected = case_indexed(8, COLORS)
    large = RNG.integers(0, 256, (1200, 1300, 3), dtype=np.uint8)  # above 4 MiB
    arrays = [kobmp.load(small), kobmp.load(direct(large)), kobmp.load(small, "L")]
    assert kobmp._host.live_pixel_blocks() == before + 3
    assert get_handler_name(arrays[0]) == "kobmp_pixels"
    assert np.array_equal(arrays[1], large)
    arrays[0].resize((6, 7, 3), refcheck=False)
    assert np.array_equal(arrays[0][:3], expected)
    for _ in range(3):
        with pytest.raises(kobmp.BmpError):
            kobmp.load(refusal(put(28, "<H", 2)))
    del arrays
    assert kobmp._host.live_pixel_blocks() == before


class MemoryHandler(ctypes.Structure):
    """numpy's PyDataMem_Handler."""
    _fields_ = [("name", ctypes.c_char * 127), ("version", ctypes.c_uint8),
                ("context", ctypes.c_void_p), ("malloc", ctypes.c_void_p),
                ("calloc", ctypes.c_void_p), ("realloc", ctypes.c_void_p),
                ("free", ctypes.c_void_p)]


@contextlib.contextmanager
def numpy_memory_policy(name):
    """A numpy memory policy of the program's own, as a program sets one through numpy's
    C interface: numpy's allocator under another name."""
    capsule_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    capsule_pointer.restype, capsule_pointer.argtypes = ctypes.c_void_p, [ctypes.py_object,
                                                                          ctypes.c_char_p]
    new_capsule = ctypes.pythonapi.PyCapsule_New
    new_capsule.restype = ctypes.py_object
    new_capsule.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    table = ctypes.cast(capsule_pointer(multiarray_umath._ARRAY_API, None),
                        ctypes.POINTER(ctypes.c_void_p))
    set_handler = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object)(table[304])
    get_handler = ctypes.PYFUNCTYPE(ctypes.py_object)(table[305])
    numpys = MemoryHandler.from_address(capsule_pointer(get_handler(), b"mem_handler"))
    handler = MemoryHandler(name.encode(), 1, numpys.context, numpys.malloc, numpys.calloc,
                            numpys.realloc, numpys.free)
    previous = set_handler(new_capsule(ctypes.addressof(handler), b"mem_handler", None))
    try:
        yield
    finally:
        set_handler(previous)


def test_under_a_numpy_memory_policy_of_the_programs_loads_allocate_through_it():
    file, expected = case_indexed(8, COLORS)
    large = RNG.integers(0, 256, (1200, 1300, 3), dtype=np.uint8)
    with numpy_memory_policy("the program's policy"):
        assert get_handler_name(np.empty(3)) == "the program's policy"
        loaded = [kobmp.load(file), kobmp.load(direct(large), "BGR")]
        assert [get_handler_name(a) for a in loaded] == ["the program's policy"] * 2
        assert loaded[0].flags.owndata
        assert np.array_equal(loaded[0], expected)
        assert np.array_equal(loaded[1], large[:, :, ::-1])
        del loaded  # freed by the policy's table while it still lives
    assert get_handler_name(kobmp.load(file)) == "kobmp_pixels"


def refusal(change):
    file = bytearray(direct(np.zeros((2, 2, 3), np.uint8)))
    change(file)
    return bytes(file)


def put(offset, fmt, value):
    return lambda file: struct.pack_into(fmt, file, offset, value)


DAMAGED = kobmp.INVALID_DATA
# A file, the classic load's refusal, and the load of every kind's (None: it reads it).
REFUSALS = [
    ("top-down", refusal(put(22, "<i", -2)), (DAMAGED, "[kobmp] (height=-2)"), None),
    ("bit fields", refusal(put(30, "<I", 3)),
     (DAMAGED, "[kobmp] (biCompression=3; supported: 0,1,2)"),
     (DAMAGED, "[kobmp] (bit fields with 24 bits a pixel)")),
    ("two bits", refusal(put(28, "<H", 2)),
     (DAMAGED, "[kobmp] (biBitCount=2; supported: 1,4,8,24,32)"),
     (DAMAGED, "[kobmp] (a palette file without a palette)")),
    ("planes", refusal(put(26, "<H", 2)), (DAMAGED, "[kobmp] (biPlanes=2; supported: 1)"),
     (DAMAGED, "[kobmp] (biPlanes=2; a BMP file has 1)")),
    ("cut short", refusal(lambda f: f.__delitem__(slice(60, None))),
     (DAMAGED, "[kobmp] (0 < pixelpos/54/ <= length/60/)"),
     (DAMAGED, "[kobmp] (the pixel data needs 16 bytes from 54; the file has 60)")),
    ("not a BMP", b"GIF89a" + bytes(60), (DAMAGED, "[kobmp] (header.bfType != 0x4D42)"),
     (DAMAGED, "[kobmp] (header.bfType != 0x4D42)")),
    ("too short", b"BM" + bytes(40), (kobmp.INVALID_ARGUMENT, "[kobmp]"),
     (DAMAGED, "[kobmp] (an information header of 0 bytes: no kind of BMP file has it)")),
    ("empty", b"", (kobmp.INVALID_ARGUMENT, "[kobmp]"),
     (DAMAGED, "[kobmp] (the file ends inside its headers: 0 of 2 bytes)")),
]


@pytest.mark.parametrize("name, file, classic, every_kind", REFUSALS,
                         ids=[r[0] for r in REFUSALS])
def test_refusals_carry_the_modules_code_and_message(name, file, classic, every_kind):
    for read in (kobmp.load, kobmp.info):
        for refusal_, options in ((classic, {"classic": True}), (every_kind, {})):
            if refusal_ is None:
                read(file, **options)
                continue
            code, message = refusal_
            with pytest.raises(kobmp.BmpError) as refused:
                read(file, **options)
            assert (refused.value.code, refused.value.message) == (code, message), options
            assert isinstance(refused.value, ValueError)
            assert str(refused.value) == f"{message} (error {code})"


def test_a_huge_picture_is_refused_before_anything_is_allocated():
    # 100 bytes of RLE8 claiming 60000 x 60000 pixels: 10 GB if it were allocated.
    file = run_length(8, 60000, 60000, [0, 1], COLORS)
    with pytest.raises(kobmp.BmpError) as refused:
        kobmp.load(file)
    assert refused.value.code == kobmp.NO_MEMORY
    assert "60000 x 60000" in refused.value.message and "MAX_PIXELS" in refused.value.message
    with pytest.raises(kobmp.BmpError, match="2 GiB"):
        kobmp.load(file, max_pixels=0)
    small = run_length(8, 300, 200, [0, 1], COLORS)
    with pytest.raises(kobmp.BmpError, match="limit of 1000 pixels"):
        kobmp.load(small, max_pixels=1000)
    assert kobmp.load(small, max_pixels=60000).shape == (200, 300, 3)


@pytest.mark.parametrize("source, error", [(42, TypeError), (None, TypeError),
                                           (io.StringIO("BM"), TypeError),
                                           ("/nonexistent/x.bmp", FileNotFoundError)])
def test_bad_sources(source, error):
    with pytest.raises(error):
        kobmp.load(source)


@pytest.mark.parametrize("mode, error", [("CMYK", ValueError), ("rgb", ValueError),
                                         (3, TypeError)])
def test_bad_modes(mode, error):
    with pytest.raises(error, match="mode"):
        kobmp.load(case_direct(3)[0], mode)


def test_info_reads_the_headers():
    palette = COLORS[:3]
    file, _ = case_indexed(4, palette, width=9, height=5)
    assert kobmp.info(file) == kobmp.BmpInfo(9, 5, 4, "none", 3, (0, 0), "RGB",
                                             pixel_data=(66, 40))
    file = run_length(8, 6, 2, RLE8_STREAM, GRAYS, resolution=(3780, 2835))
    found = kobmp.info(file)
    assert (found.compression, found.palette_size, found.mode) == ("rle8", 4, "L")
    assert found.resolution == (3780, 2835) and found.dpi == pytest.approx((96.012, 72.009))
    assert kobmp.info(direct(np.zeros((1, 1, 4), np.uint8))).mode == "RGBA"
    # A negative colour count leaves no palette: the classic load reads every pixel as
    # black, the load of every kind and info refuse the file alike.
    no_palette = bmp(4, 1, 1, bytes(4), colors_used=-3)
    assert kobmp.load(no_palette, classic=True).tolist() == [[[0, 0, 0]]]
    for read in (kobmp.load, kobmp.info):
        with pytest.raises(kobmp.BmpError, match="without a palette"):
            read(no_palette)


def test_info_of_a_large_file_reads_its_headers_alone(tmp_path):
    """A file of 300 MB whose pixels are a hole: info reads none of them."""
    path = tmp_path / "large.bmp"
    header = bmp(24, 10000, 10000, b"", size_image=300_000_000)
    with open(path, "wb") as file:
        file.write(header)
        file.truncate(len(header) + 300_000_000)
    found = kobmp.info(path)
    assert (found.width, found.height, found.bit_depth) == (10000, 10000, 24)


def test_resolution_and_longer_headers():
    pixels = RNG.integers(0, 256, (3, 4, 3), dtype=np.uint8)
    rows = direct(pixels)[54:]
    file = bmp(24, 4, 3, rows, header_size=124, resolution=(1000, 2000))
    assert np.array_equal(kobmp.load(file), pixels)
    assert kobmp.info(file).resolution == (1000, 2000)


def _socket_in(folder):
    import socket
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(folder / "socket"))
    return listener, folder / "socket"


def test_inputs_that_are_not_regular_files_are_refused_by_kind(tmp_path):
    """A device would be read without end and a FIFO waited on: each is named and refused
    at once, before anything is read."""
    os.mkfifo(tmp_path / "fifo")
    listener, socket_path = _socket_in(tmp_path)
    cases = [(tmp_path / "fifo", "a FIFO (named pipe)"), (socket_path, "a socket")]
    if os.path.exists("/dev/zero"):
        cases.append(("/dev/zero", "a character device"))
    with listener:
        for path, kind in cases:
            for read in (kobmp.load, kobmp.info):
                outcome = []
                worker = threading.Thread(target=lambda: outcome.append(_refusal_of(read, path)))
                worker.start()
                worker.join(20)
                assert not worker.is_alive(), f"{read.__name__}({path}) waits"
                error = outcome[0]
                assert isinstance(error, kobmp.BmpError) and error.code == kobmp.INVALID_ARGUMENT
                assert error.message == f"kobmp: cannot read {path}: it is {kind}, not a picture file"
    with pytest.raises(IsADirectoryError, match="folder"):
        kobmp.load(tmp_path)


def _refusal_of(read, path):
    try:
        read(path)
    except Exception as error:  # noqa: BLE001 - the test looks at what came
        return error
    return None


class EndlessStream(io.RawIOBase):
    """A file object that gives `head`, then zeros without end, counting what it gave."""

    def __init__(self, head):
        self.head, self.given = head, 0

    def readable(self):
        return True

    def readinto(self, view):
        count = len(view)
        start = min(self.given, len(self.head))
        part = self.head[start:start + count]
        view[: len(part)] = part
        view[len(part):count] = bytes(count - len(part))
        self.given += count
        return count


def test_a_stream_is_read_no_further_than_its_headers_reach():
    file, pixels = case_direct(3, width=3, height=2)
    stream = EndlessStream(file)
    assert np.array_equal(kobmp.load(stream), pixels)
    assert stream.given == len(file)  # 54 bytes of headers, 2 rows of 12
    stream = EndlessStream(b"GIF89a")
    with pytest.raises(kobmp.BmpError, match="bfType"):
        kobmp.load(stream)
    assert stream.given == 54
    # Headers claiming 1.2 GB of pixels: refused by the limit once they are read.
    stream = EndlessStream(bmp(24, 20000, 20000, b""))
    with pytest.raises(kobmp.BmpError, match=r"20000 x 20000 .*\(kobmp.MAX_PIXELS\)"):
        kobmp.load(stream)
    assert stream.given == 54


def test_headers_inspect_refuses_are_read_as_the_classic_load_reads_them(tmp_path):
    # An information header of 200 bytes is no kind inspect knows; the classic load reads
    # it, and names the real length of a file cut short whatever the source.
    whole = indexed([[0, 1, 2, 3]] * 4, 8, COLORS, header_size=200)
    path = tmp_path / "long-header.bmp"
    for file, expected in ((whole, None), (whole[:-6], "length/240/")):
        path.write_bytes(file)
        for source in (file, io.BytesIO(file), path):
            if expected is None:
                assert kobmp.load(source, classic=True).shape == (4, 4, 3)
                continue
            with pytest.raises(kobmp.BmpError, match=expected):
                kobmp.load(source, classic=True)
    # Headers both loads refuse: nothing past them is read.
    for classic in (False, True):
        stream = EndlessStream(bmp(24, 2, 2, bytes(16), planes=2))
        with pytest.raises(kobmp.BmpError, match="biPlanes=2"):
            kobmp.load(stream, classic=classic)
        assert stream.given == 54


def test_a_path_over_the_limit_is_refused_once_its_headers_are_read(tmp_path):
    path = tmp_path / "large.bmp"
    header = bmp(24, 20000, 10000, b"")
    with open(path, "wb") as file:
        file.write(header)
        file.truncate(len(header) + 60000 * 10000)  # a hole: reading it would cost 600 MB
    tracemalloc.start()
    try:
        with pytest.raises(kobmp.BmpError, match=r"limit of 1000 pixels \(max_pixels\)"):
            kobmp.load(path, max_pixels=1000)
        assert tracemalloc.get_traced_memory()[1] < 1 << 20
    finally:
        tracemalloc.stop()
    found = kobmp.info(path)  # the limit is for decoding
    assert (found.width, found.height) == (20000, 10000)
    with pytest.raises(kobmp.BmpError, match=r"\(max_pixels\)"):
        kobmp.info(path, max_pixels=1000)


@pytest.mark.parametrize("value, error", [(True, TypeError), (1.5, TypeError), ("9", TypeError),
                                          (-1, ValueError), (2 ** 64, ValueError)])
def test_max_pixels_is_a_number_of_pixels_or_none(value, error):
    file = case_direct(3)[0]
    for read in (kobmp.load, kobmp.info):
        with pytest.raises(error, match="max_pixels"):
            read(file, max_pixels=value)


def test_max_pixels_none_is_no_limit_and_the_refusal_names_the_limit(monkeypatch):
    file = run_length(8, 300, 200, [0, 1], COLORS)
    assert kobmp.load(file, max_pixels=None).shape == (200, 300, 3)
    monkeypatch.setattr(kobmp, "MAX_PIXELS", 100)
    with pytest.raises(kobmp.BmpError) as refused:
        kobmp.load(file)
    assert refused.value.message.endswith("limit of 100 pixels (kobmp.MAX_PIXELS)")
    assert kobmp.load(file, max_pixels=None).shape == (200, 300, 3)
    monkeypatch.setattr(kobmp, "MAX_PIXELS", None)
    assert kobmp.load(file).shape == (200, 300, 3)
    for value, error in ((True, TypeError), (2 ** 64, ValueError)):
        monkeypatch.setattr(kobmp, "MAX_PIXELS", value)
        with pytest.raises(error, match="kobmp.MAX_PIXELS"):
            kobmp.load(file)


@pytest.mark.parametrize("read, classic, message", [
    (kobmp.load, False, "[kobmp] (RLE8 with 4 bits a pixel)"),
    (kobmp.info, False, "[kobmp] (RLE8 with 4 bits a pixel)"),
    (kobmp.load, True, "[kobmp] (biCompression=1; biBitCount=4!)"),
    (kobmp.info, True, "[kobmp] (RLE8 with 4 bits a pixel)")])
def test_info_and_load_refuse_the_same_files(read, classic, message):
    """The classic load checks a depth's compression only once a picture has pixels;
    info makes that check from the headers, as the load of every kind does."""
    four_bit_as_rle8 = bmp(4, 2, 2, bytes(8), COLORS, compression=1)
    with pytest.raises(kobmp.BmpError) as refused:
        read(four_bit_as_rle8, classic=classic)
    assert refused.value.message == message


def test_refusals_are_os_errors_as_pillows_are():
    with pytest.raises(OSError):
        kobmp.load(b"GIF89a" + bytes(60))


def test_a_path_loads_as_a_processs_first_call(tmp_path):
    """The module is loaded by whichever call comes first, a load from a path too."""
    file, pixels = case_direct(3)
    (tmp_path / "picture.bmp").write_bytes(file)
    code = ("import sys, kobmp; print(kobmp.load(sys.argv[1]).tolist())")
    package = os.path.dirname(os.path.dirname(kobmp.__file__))
    done = subprocess.run([sys.executable, "-c", code, str(tmp_path / "picture.bmp")],
                          capture_output=True, text=True, timeout=60,
                          env={**os.environ, "PYTHONPATH": package})
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(pixels.tolist())


def os2_file(pixels):
    """An OS/2 1.x file (12-byte header) of 24-bit pixels."""
    rows = direct(pixels)[54:]
    height, width = pixels.shape[:2]
    core = struct.pack("<IHHHH", 12, width, height, 1, 24) + rows
    return b"BM" + struct.pack("<IHHI", 14 + len(core), 0, 0, 26) + core


def embedded(stream, compression):
    """A BMP file of a 124-byte header around a JPEG or PNG stream."""
    info = struct.pack("<IiiHHIIiiII", 124, 5, 3, 1, 0, compression, len(stream), 0, 0, 0, 0)
    info += bytes(124 - len(info))
    return b"BM" + struct.pack("<IHHI", 138 + len(stream), 0, 0, 138) + info + stream


def test_info_shows_the_kind_of_file():
    pixels = RNG.integers(0, 256, (3, 5, 3), dtype=np.uint8)
    top_down = bytearray(direct(pixels[::-1]))
    struct.pack_into("<i", top_down, 22, -3)
    translucent = np.dstack([pixels, np.full((3, 5), 7, np.uint8)])
    cases = [
        (bytes(top_down), dict(header="windows", top_down=True, compression="none")),
        (os2_file(pixels), dict(header="os2-1", header_size=12, top_down=False)),
        (kobmp.save(translucent), dict(header_size=124, compression="bitfields", alpha="mask",
                                       masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000),
                                       mode="RGBA", pixel_data=(138, 60))),
    ]
    for file, expected in cases:
        found = kobmp.info(file)
        assert {key: getattr(found, key) for key in expected} == expected
        loaded = kobmp.load(file, None)
        assert loaded.shape[:2] == (3, 5)
        assert np.array_equal(loaded[:, :, :3], pixels)
        with pytest.raises(kobmp.BmpError) as refused:
            kobmp.load(file, classic=True)
        assert refused.value.code == kobmp.INVALID_DATA
        with pytest.raises(kobmp.BmpError):
            kobmp.info(file, classic=True)


@pytest.mark.parametrize("kind, compression", [("PNG", 5), ("JPEG", 4)])
def test_a_stream_inside_a_bmp_file_is_decoded_by_pillow(kind, compression):
    pixels = np.full((3, 5, 3), (30, 160, 220), np.uint8)
    stream = io.BytesIO()
    Image.fromarray(pixels).save(stream, kind, **({"quality": 95} if kind == "JPEG" else {}))
    file = embedded(stream.getvalue(), compression)
    found = kobmp.info(file)
    assert (found.compression, found.pixel_data) == (kind.lower(), (138, len(stream.getvalue())))
    assert (found.width, found.height, found.mode) == (5, 3, "RGB")
    for mode, order in (("RGB", [0, 1, 2]), ("BGR", [2, 1, 0])):
        loaded = kobmp.load(file, mode)
        assert np.abs(loaded.astype(int) - pixels[..., order]).max() <= (0 if kind == "PNG" else 4)
    assert kobmp.load(file, "RGBA")[..., 3].min() == 255
    assert np.array_equal(kobmp.load(io.BytesIO(file)), kobmp.load(file))
    with pytest.raises(kobmp.BmpError) as refused:
        kobmp.load(file, classic=True)
    assert refused.value.code == kobmp.INVALID_DATA
