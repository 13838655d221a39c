# SPDX-License-Identifier: MIT
"""load, save and info: BMP files to numpy arrays and back, through the module."""
from __future__ import annotations

import io
import os
import struct
from dataclasses import dataclass
from typing import IO, Any, Optional, Tuple, Union, cast, overload

import numpy as np
import numpy.typing as npt

import kobmp as _package  # for kobmp.MAX_PIXELS as it stands at each call

from . import _files, _host, _sources
from ._errors import INVALID_ARGUMENT, INVALID_DATA, NO_MEMORY, UNSUPPORTED_KIND, BmpError
from ._module import module_info

Source = _sources.Source

# The module's pixel formats, by the names of the package's modes.
GRAY8, RGB24, BGR24, RGBA32, BGRA32 = 1, 6, 7, 8, 9
FORMATS = {"L": GRAY8, "RGB": RGB24, "BGR": BGR24, "RGBA": RGBA32, "BGRA": BGRA32}
MODES = {code: name for name, code in FORMATS.items()}
CHANNELS = {GRAY8: 1, RGB24: 3, BGR24: 3, RGBA32: 4, BGRA32: 4}
# The file's own format as the module decodes it (grey palette, 24 bits, 32 bits), in the
# order the package gives by default: red first.
RED_FIRST = {GRAY8: GRAY8, BGR24: RGB24, BGRA32: RGBA32}
# The formats a load asks the module for, by mode: 0 for the file's own.
_LOAD_FORMATS = {**FORMATS, None: 0}


class _Default:
    """The default of ``max_pixels``: ``kobmp.MAX_PIXELS`` as it stands at each call."""

    def __repr__(self) -> str:
        return "kobmp.MAX_PIXELS"


DEFAULT_LIMIT: Any = _Default()
Limit = Union[int, None, _Default]
LARGEST_LIMIT = (1 << 63) - 1
_LIMIT_WORDS = "pixels"  # how the host's refusal of a picture over the limit ends


def pixel_limit(max_pixels: Limit) -> Tuple[int, str]:
    """The limit that applies (0: none) and its name in a refusal."""
    if max_pixels is DEFAULT_LIMIT:
        value, name = _package.MAX_PIXELS, "kobmp.MAX_PIXELS"
    else:
        value, name = max_pixels, "max_pixels"
    if value is None:
        return 0, name
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"kobmp: {name} is a whole number of pixels or None, not {value!r}")
    if not 0 <= value <= LARGEST_LIMIT:
        raise ValueError(f"kobmp: {name} is a number of pixels from 0 to 2**63 - 1, or None "
                         f"(no limit), not {value!r}")
    return value, name


def limit_named(error: BmpError, name: str) -> BmpError:
    """The host's refusal of a picture over the limit, naming the limit that applied."""
    if error.code == NO_MEMORY and error.message.endswith(_LIMIT_WORDS) and " limit of " in \
            error.message:
        return BmpError(error.code, f"{error.message} ({name})")
    return error


def _wanted_format(mode: Optional[str]) -> int:
    if mode is None:
        return 0
    if not isinstance(mode, str):
        raise TypeError(f"kobmp: mode is a name such as 'RGB', or None, not {type(mode).__name__}")
    try:
        return FORMATS[mode]
    except KeyError:
        raise ValueError(f"kobmp: unknown mode {mode!r}; the modes are "
                         f"{', '.join(FORMATS)} and None (the file's own)") from None


def probe(data: Any, format: int, max_pixels: int, every_kind: bool = True) -> Tuple[int, int, int]:
    """The format (0 asks for the file's own), width and height the module decodes a file
    in memory into, found without decoding a pixel."""
    module_info()
    return _host.probe(data, format, max_pixels, every_kind)


def read(data: Any, format: int, max_pixels: int, *,
         red_first: bool = True) -> Tuple[np.ndarray, int, Tuple[int, int]]:
    """The picture of a file in memory, in `format` (0: the file's own, red first unless
    `red_first` is False), with that format and the file's resolution, read as kohost
    reads it: the classic kinds with the classic load (so their pixels stay as they
    were), every other kind with the load of every kind, a JPEG or PNG stream inside the
    file by its own reader."""
    found = inspected(data)  # None: the classic load names the defect, as it always has
    if found is not None and found["embedded"]:
        pixels = decode_embedded(data, found, format, max_pixels)
        natural = format or (RGBA32 if pixels.shape[2] == 4 else RGB24)
        return pixels, natural, (found["x_resolution"], found["y_resolution"])
    every_kind = found is not None and not classic_kind(found)
    array, format, x, y = _host.load(data, format, max_pixels, red_first, every_kind)
    return array, format, (x, y)


# koBmpInfo, the record of the module's inspect: its 136 bytes in order.
_RECORD = struct.Struct("<IIiiIiiIIIIIiiIiiiIIqqqqqqq")
_RECORD_FIELDS = ("header_kind", "header_size", "width", "height", "row_order", "depth",
                  "compression", "coding", "red_mask", "green_mask", "blue_mask", "alpha_mask",
                  "palette_length", "palette_entry_size", "alpha", "natural_format",
                  "x_resolution", "y_resolution", "color_space", "profile_kind",
                  "profile_offset", "profile_length", "palette_offset", "pixel_data_offset",
                  "pixel_data_length", "header_bytes", "file_bytes")
ALPHA_NONE, ALPHA_PIXELS, ALPHA_MASK, ALPHA_PALETTE = 0, 1, 2, 3


def inspect(data: Any, file_length: int = 0) -> dict:
    """The module's inspect of a file's first bytes (`file_length`: the file's whole
    length, 0 when `data` is the whole file, -1 when not known): the fields of its
    answer, with every check of a load made. Refuses as the load does; a JPEG or PNG
    stream inside the file is an answer, with ``"embedded"`` set to its code."""
    module_info()
    code, message, record = _host.inspect(data, file_length)
    if code != 0 and code not in _sources.EMBEDDED:
        raise BmpError(code, message)
    fields = dict(zip(_RECORD_FIELDS, _RECORD.unpack(record)))
    fields["embedded"] = code
    return fields


def inspected(data: Any) -> Optional[dict]:
    """Inspect's answer for a whole file in memory, None where it refuses the file."""
    try:
        return inspect(data)
    except BmpError:
        return None


def embedded_stream(data: Any, found: dict) -> Any:
    """The JPEG or PNG stream inside a file, as inspect places it."""
    start, length = found["pixel_data_offset"], found["pixel_data_length"]
    return memoryview(data).cast("B")[start:start + length]


def decode_embedded(data: Any, found: dict, wanted: int, max_pixels: int) -> np.ndarray:
    """A JPEG or PNG stream inside a BMP file decoded by Pillow, as an array in `wanted`
    (0: RGB, or RGBA when the stream has alpha)."""
    from PIL import Image

    width, height = found["width"], found["height"]
    if max_pixels and width * height > max_pixels:
        raise BmpError(NO_MEMORY, f"kobmp: a picture of {width} x {height} pixels is more than "
                       f"the limit of {max_pixels} {_LIMIT_WORDS}")
    try:
        with Image.open(io.BytesIO(embedded_stream(data, found))) as image:
            image.load()
            has_alpha = "A" in image.getbands() or "transparency" in image.info
            mode = MODES[wanted] if wanted else ("RGBA" if has_alpha else "RGB")
            pillow_mode = {"BGR": "RGB", "BGRA": "RGBA"}.get(mode, mode)
            pixels = np.array(image.convert(pillow_mode), dtype=np.uint8)
    except (OSError, ValueError, SyntaxError) as error:
        kind = "JPEG" if found["embedded"] == _sources.EMBEDDED_JPEG else "PNG"
        raise BmpError(INVALID_DATA, f"kobmp: the {kind} stream inside the BMP file: "
                       f"{error}") from None
    if mode in ("BGR", "BGRA"):
        pixels[:, :, :3] = pixels[:, :, 2::-1].copy()
    return pixels


def classic_kind(found: dict) -> bool:
    """Whether the classic load reads a kind of file: Windows headers, rows bottom-up,
    uncompressed or RLE8/RLE4, 1 to 32 bits without masks."""
    return found["header_kind"] == 1 and found["row_order"] == 0 and \
        found["coding"] in (0, 1, 2) and found["depth"] in (1, 4, 8, 16, 24, 32)


def picture_alpha(array: np.ndarray, found: Optional[dict]) -> np.ndarray:
    """A picture's alpha as a picture tool reads it, by inspect's answer: a 32-bit file
    whose alpha bytes are all 0 is opaque, and so is a palette file whose reserved bytes
    inspect does not take as alpha (they are so only when neither all 0 nor all 255 over
    the entries the load uses)."""
    if array.ndim != 3 or array.shape[2] != 4 or array.size == 0:
        return array
    alpha = array[:, :, 3]
    if found is None:
        # Headers inspect refuses and the classic load reads: with no answer to go by,
        # the fourth bytes are unused only where all of them are 0.
        unused = not alpha.any()
    elif found["palette_length"] > 0:
        unused = found["alpha"] != ALPHA_PALETTE
    else:
        unused = found["alpha"] == ALPHA_PIXELS and not alpha.any()
    if unused:
        alpha[...] = 255
    return array


def read_limited(source: Source, wanted: int, max_pixels: Limit,
                 every_kind: bool = True) -> Tuple[Any, int, str]:
    """The bytes of a file to load, refused by the limit once its headers are read, with
    the limit and its name."""
    limit, name = pixel_limit(max_pixels)

    def gate(buffer: Any) -> None:
        try:
            probe(buffer, wanted, limit, every_kind)
        except BmpError as error:
            if not every_kind or error.code not in _sources.EMBEDDED:
                raise

    try:
        return _sources.read_source(source, gate), limit, name
    except BmpError as error:
        raise limit_named(error, name) from None


def load(source: Source, mode: Optional[str] = "RGB", *, max_pixels: Limit = DEFAULT_LIMIT,
         stored_alpha: bool = False, classic: bool = False) -> npt.NDArray[np.uint8]:
    """Reads a BMP file into a new numpy array of ``uint8``, top row first.

    ``source`` is the file's bytes (or any buffer), a path, or a binary file object; a
    path names a regular file (a FIFO or a device is refused), and a file is read no
    further than its headers say its pixels reach.
    ``mode`` is the array's kind: ``"RGB"``, ``"RGBA"``, ``"BGR"``, ``"BGRA"`` (shape
    (height, width, channels)) or ``"L"`` (grey, shape (height, width)); ``None`` gives the
    file's own kind as the module reads it: ``"L"`` for a palette of greys, ``"RGBA"`` for
    a file with alpha (32 and 64 bits, an alpha mask, a palette with alpha), ``"RGB"`` for
    every other file.

    Every kind of BMP file is read: top-down rows, bit fields of 16 and 32 bits (5-bit
    channels widened by replication: 31 gives 255), V4 and V5 headers with an alpha mask,
    OS/2 1.x and 2.x headers, 2- and 64-bit files, OS/2 24-bit run-length and Huffman 1D.
    A JPEG or PNG stream inside a BMP file is decoded by Pillow and returned as the array
    of any other file. ``classic=True`` uses the module's classic load instead, which
    reads uncompressed and RLE8/RLE4 files with a 40-byte or longer Windows header, rows
    bottom-up, and refuses the rest: what a host of the classic kind sees.

    Alpha follows a picture tool's rules, as kohost's: a 32-bit file whose alpha bytes
    are all 0 is opaque, a palette's reserved bytes are alpha only when they are
    neither all 0 nor all 255, and an alpha mask is real alpha. In a run-length file the
    pixels the stream skips or never reaches are transparent black in ``"RGBA"`` and
    ``"BGRA"`` (the first palette entry with ``classic=True``). ``stored_alpha=True``
    gives the bytes as the file stores them instead (0 where they are 0).

    The module decodes straight into the array. A picture of more than ``max_pixels``
    pixels (default ``kobmp.MAX_PIXELS``; None or 0: no limit) is refused once its
    headers are read, before anything is allocated for its pixels.

    Raises ``kobmp.BmpError`` (an ``OSError`` and a ``ValueError``) with the module's code
    and message when it refuses the file: ``kobmp.UNSUPPORTED_KIND`` for a kind it does
    not read, ``kobmp.INVALID_DATA`` for a damaged one.
    """
    # Threads load in parallel only while none holds the interpreter's lock, so the steps
    # here are the fewest that the common case takes: bytes, a known mode, the default
    # limit. Anything else goes through the helpers, which also say what is wrong.
    try:
        wanted = _LOAD_FORMATS[mode]
    except (KeyError, TypeError):
        wanted = _wanted_format(mode)
    limit = _package.MAX_PIXELS
    if source.__class__ is bytes and max_pixels is DEFAULT_LIMIT and limit.__class__ is int and \
            0 <= limit <= LARGEST_LIMIT:
        data, name = source, "kobmp.MAX_PIXELS"
    elif source.__class__ is bytes:
        data = source
        limit, name = pixel_limit(max_pixels)
    else:
        data, limit, name = read_limited(source, wanted, max_pixels, not classic)
    module_info()
    found = None if classic else inspected(data)  # None: the load refuses it in its words
    try:
        if found is not None and found["embedded"]:
            return decode_embedded(data, found, wanted, limit)
        # The bytes as stored: a palette's reserved bytes are what the classic load gives.
        every_kind = not classic and not (stored_alpha and found and classic_kind(found))
        array = _host.load(data, wanted, limit, True, every_kind)[0]
    except BmpError as error:
        raise limit_named(error, name) from None
    if stored_alpha or wanted in (GRAY8, RGB24, BGR24):
        return array
    if classic or found is None:
        return picture_alpha(array, inspected(data))
    if found["alpha"] == ALPHA_PIXELS and array.ndim == 3 and not array[:, :, 3].any():
        array[:, :, 3] = 255
    return array


@dataclass(frozen=True)
class BmpInfo:
    """What a BMP file holds, from its headers, once the module has checked them."""

    width: int
    height: int
    bit_depth: int
    """Bits per pixel in the file: 1, 2, 4, 8, 16, 24, 32 or 64 (0 for JPEG and PNG)."""
    compression: str
    """``"none"``, ``"rle8"``, ``"rle4"``, ``"bitfields"``, ``"alphabitfields"``,
    ``"jpeg"``, ``"png"``, ``"huffman1d"`` or ``"rle24"``."""
    palette_size: int
    """Palette entries the module reads (0 without a palette)."""
    resolution: Tuple[int, int]
    """Pixels per metre, across and down, as in the file (0 when it gives none)."""
    mode: str
    """What ``load(source, mode=None)`` gives: ``"L"``, ``"RGB"`` or ``"RGBA"``."""
    header: str = "windows"
    """The information header's kind: ``"windows"``, ``"os2-1"`` or ``"os2-2"``."""
    header_size: int = 40
    """The information header's bytes: 12, 16 to 64, 108 or 124."""
    top_down: bool = False
    """Whether the rows are stored top row first (a negative height in the file)."""
    masks: Tuple[int, int, int, int] = (0, 0, 0, 0)
    """Red, green, blue and alpha masks of 16- and 32-bit files; 0 for other depths."""
    alpha: str = "none"
    """Where alpha comes from: ``"none"``, ``"pixels"`` (a 32- or 64-bit file's fourth
    channel), ``"mask"`` (an alpha mask) or ``"palette"`` (palette entries' fourth bytes)."""
    profile: str = "none"
    """A colour profile: ``"none"``, ``"embedded"`` (an ICC profile in the file) or
    ``"linked"`` (a file name)."""
    profile_place: Tuple[int, int] = (0, 0)
    """The profile's offset from the file's first byte and its length."""
    pixel_data: Tuple[int, int] = (0, 0)
    """The pixel data's (or the JPEG or PNG stream's) offset and length."""

    @property
    def dpi(self) -> Tuple[float, float]:
        """The resolution in dots per inch."""
        return (self.resolution[0] * 0.0254, self.resolution[1] * 0.0254)


_CODINGS = {0: "none", 1: "rle8", 2: "rle4", 3: "bitfields", 4: "jpeg", 5: "png",
            6: "alphabitfields", 7: "huffman1d", 8: "rle24"}
_HEADERS = {1: "windows", 2: "os2-1", 3: "os2-2"}
_ALPHAS = {ALPHA_NONE: "none", ALPHA_PIXELS: "pixels", ALPHA_MASK: "mask",
           ALPHA_PALETTE: "palette"}
_PROFILES = {0: "none", 1: "embedded", 2: "linked"}


def _mode_of(found: dict, head: Any) -> str:
    """What a load of the file with no mode gives."""
    if not found["embedded"]:
        return MODES[RED_FIRST[found["natural_format"]]]
    try:
        from PIL import Image

        with Image.open(io.BytesIO(embedded_stream(head, found))) as image:
            return "RGBA" if "A" in image.getbands() or "transparency" in image.info else "RGB"
    except (OSError, ValueError, SyntaxError):
        return "RGB"  # the stream is cut short in what info read; Pillow decodes RGB


def _classic_refusal(head: Any, length: int, found: dict) -> None:
    """The classic load's refusal of a file inspect accepts: in the classic load's words
    where its sizing finds the fault (a kind it does not read among them)."""
    size = length if length >= 0 else max(found["file_bytes"], len(head))
    whole = memoryview(head).nbytes == size
    probe(head if whole else _sources.outline(head, size), 0, 0, False)
    if not classic_kind(found) or found["embedded"]:
        raise BmpError(UNSUPPORTED_KIND, f"kobmp: the classic load does not read this kind of "
                       f"file ({_HEADERS.get(found['header_kind'], 'windows')} header, "
                       f"{_CODINGS.get(found['coding'], 'other')}, {found['depth']} bits, "
                       f"{'top-down' if found['row_order'] else 'bottom-up'})")


def info(source: Source, *, max_pixels: Limit = None, classic: bool = False) -> BmpInfo:
    """What a BMP file holds (size, depth, coding, palette, resolution, header kind, row
    order, masks, alpha, profile), from its first bytes: no pixel is decoded and a large
    file is not read.

    This is the module's inspect: every check a load makes, on the headers alone, so
    ``info`` refuses the same files as ``load`` with the same ``kobmp.BmpError``; a file
    it accepts here can still be cut short in its pixels when it is read from a stream.
    A JPEG or PNG stream inside a BMP file is described (``compression`` ``"jpeg"`` or
    ``"png"``, ``pixel_data`` its place). ``classic=True`` also refuses what the classic
    load refuses, in its words where it finds the fault from the headers (where it finds
    it only as it decodes, such as a 4-bit file marked RLE8, in inspect's words); it still
    makes every check of inspect, so it may refuse a file that the classic load reads.
    The pixel limit is for decoding: ``info`` answers for pictures over it, unless
    ``max_pixels`` asks for a limit.
    """
    limit, name = pixel_limit(max_pixels)
    head, length = _sources.head_of(source)
    module_info()
    file_length = 0 if length == memoryview(head).nbytes else length
    try:
        found = inspect(head, file_length)
    except BmpError:
        if classic:  # the classic load's words where it has them
            probe(head if file_length == 0 else _sources.outline(head, max(length, len(head))),
                  0, 0, False)
        raise
    if classic:
        _classic_refusal(head, length, found)
    width, height = found["width"], found["height"]
    if limit and width * height > limit:
        raise BmpError(NO_MEMORY, f"kobmp: a picture of {width} x {height} pixels is more than "
                       f"the limit of {limit} {_LIMIT_WORDS} ({name})")
    return BmpInfo(width, height, found["depth"], _CODINGS.get(found["coding"], "other"),
                   found["palette_length"], (found["x_resolution"], found["y_resolution"]),
                   _mode_of(found, head), _HEADERS.get(found["header_kind"], "windows"),
                   found["header_size"], bool(found["row_order"]),
                   (found["red_mask"], found["green_mask"], found["blue_mask"],
                    found["alpha_mask"]),
                   _ALPHAS.get(found["alpha"], "none"),
                   _PROFILES.get(found["profile_kind"], "none"),
                   (found["profile_offset"], found["profile_length"]),
                   (found["pixel_data_offset"], found["pixel_data_length"]))


def from_pillow(image: Any) -> Tuple[np.ndarray, str]:
    """A Pillow picture as an array, and its mode."""
    mode = image.mode
    if mode == "1":
        image = image.convert("L")
    elif mode in ("P", "PA", "LA"):
        has_alpha = mode != "P" or "transparency" in image.info
        image = image.convert("RGBA" if has_alpha else "RGB")
    elif mode not in ("L", "RGB", "RGBA"):
        raise ValueError(f"kobmp: cannot save a Pillow picture of mode {mode}; "
                         f"the modes are 1, L, P, RGB and RGBA")
    return np.asarray(image), image.mode


def _resolution(resolution: Optional[Tuple[int, int]]) -> Tuple[int, int]:
    if resolution is None:
        return (0, 0)
    try:
        x, y = resolution
    except (TypeError, ValueError):
        raise TypeError("kobmp: resolution is (x, y) in pixels per metre") from None
    for value in (x, y):
        if not isinstance(value, (int, np.integer)) or not 0 <= value <= 0x7FFFFFFF:
            raise ValueError(f"kobmp: a resolution is a whole number of pixels per metre from "
                             f"0 to 2^31 - 1, not {value!r}")
    return (int(x), int(y))


def _save_mode(array: np.ndarray, mode: Optional[str]) -> int:
    channels = 1 if array.ndim == 2 else array.shape[2] if array.ndim == 3 else 0
    if mode is None:
        mode = {1: "L", 3: "RGB", 4: "RGBA"}.get(channels)
        if mode is None:
            raise ValueError(f"kobmp: an array of shape {array.shape} is no picture; give "
                             f"(height, width) for grey or (height, width, 3 or 4) for colour")
    format = _wanted_format(mode)
    if CHANNELS[format] != channels:
        wanted = CHANNELS[format]
        needed = "(height, width)" if wanted == 1 else f"(height, width, {wanted})"
        raise ValueError(f"kobmp: mode {mode} needs an array of shape {needed}, "
                         f"not {array.shape}")
    return format


def _pixels(image: Any, mode: Optional[str]) -> Tuple[np.ndarray, int]:
    if not isinstance(image, np.ndarray) and hasattr(image, "getbands") and hasattr(image, "mode"):
        if mode is not None:
            raise ValueError("kobmp: mode is for arrays; a Pillow picture has its own")
        image, mode = from_pillow(image)
    if not isinstance(image, np.ndarray):
        raise TypeError(f"kobmp: save takes a numpy array or a Pillow picture, "
                        f"not {type(image).__name__}")
    if image.dtype != np.uint8:
        raise TypeError(f"kobmp: the array's samples must be uint8, not {image.dtype}")
    if image.ndim == 3 and image.shape[2] == 1 and mode in (None, "L"):
        image = image[:, :, 0]
    format = _save_mode(image, mode)
    # Rows at any distance are taken as they are; anything else is copied into rows.
    if image.ndim == 3:
        rows_intact = image.strides[2] == 1 and image.strides[1] == image.shape[2]
    else:
        rows_intact = image.ndim == 2 and image.strides[1] == 1
    overlapping = image.shape[0] > 1 and image.strides[0] < image.strides[1] * image.shape[1]
    if not rows_intact or overlapping:
        # A view can show far more pixels than its memory holds: the size a BMP file can
        # have is checked before the copy is made.
        height, width = image.shape[:2]
        if height * width * CHANNELS[format] > _sources.LARGEST_FILE:
            raise BmpError(INVALID_ARGUMENT, f"kobmp: a picture of {width} x {height} pixels is "
                           f"too large for a BMP file")
        image = np.ascontiguousarray(image)
    return image, format


def translucent(pixels: np.ndarray) -> bool:
    """Whether a picture has alpha and some pixel is not fully opaque."""
    return pixels.ndim == 3 and pixels.shape[2] == 4 and not (pixels[:, :, 3] == 255).all()


def encode(image: Any, *, rle: bool = False, force24: bool = False, mode: Optional[str] = None,
           resolution: Optional[Tuple[int, int]] = None, palette_alpha: bool = False,
           alpha_v5: Optional[bool] = None) -> bytes:
    """The module's file of a picture. A translucent picture is written as a 32-bit file
    with a V5 header and an alpha mask, whose alpha other readers see, unless
    `palette_alpha` lets a palette keep it; `alpha_v5` False keeps the classic forms (32
    bits with `force24`)."""
    pixels, format = _pixels(image, mode)
    x, y = _resolution(resolution)
    if alpha_v5 is None:
        alpha_v5 = not palette_alpha and translucent(pixels)
    module_info()
    return _host.save(pixels, format, x, y, bool(force24), bool(rle), bool(alpha_v5))


Destination = Union[str, "os.PathLike[str]", IO[bytes]]


@overload
def save(image: Any, file: None = None, *, rle: bool = ..., force24: bool = ...,
         mode: Optional[str] = ..., resolution: Optional[Tuple[int, int]] = ...,
         palette_alpha: bool = ...) -> bytes: ...


@overload
def save(image: Any, file: Destination, *, rle: bool = ..., force24: bool = ...,
         mode: Optional[str] = ..., resolution: Optional[Tuple[int, int]] = ...,
         palette_alpha: bool = ...) -> None: ...


def save(image: Any, file: Optional[Destination] = None, *, rle: bool = False,
         force24: bool = False, mode: Optional[str] = None,
         resolution: Optional[Tuple[int, int]] = None,
         palette_alpha: bool = False) -> Optional[bytes]:
    """Writes a picture as the smallest BMP file the module makes of it.

    ``image`` is a numpy array of ``uint8`` of shape (height, width) for grey or
    (height, width, 3 or 4) for colour, top row first, or a Pillow picture of mode
    ``1``, ``L``, ``P``, ``RGB`` or ``RGBA``. An array's channels are red first unless
    ``mode`` says ``"BGR"`` or ``"BGRA"``. The module chooses the depth from the number of
    colours (a 1-, 4- or 8-bit palette, else 24 bits); a picture with translucent pixels
    is written as a 32-bit file with a V5 header and an alpha mask, the form Pillow,
    GDK-Pixbuf, Windows and browsers read alpha from (``palette_alpha=True`` lets a
    picture of up to 256 colours keep it in a palette's reserved bytes instead, which most
    readers ignore, or with ``force24=True`` keep it in a 32-bit file with a 40-byte
    header, the module's classic form). ``rle=True`` also tries RLE4 and RLE8 and keeps them when
    not longer, ``force24=True`` always writes 24 or 32 bits. ``resolution`` is (x, y) in
    pixels per metre.

    ``file`` None returns the file's bytes: the memory the module wrote them into, not a
    copy. A binary file object gets them written into it. A path gets the file
    atomically (without a name, or under a temporary one when it replaces a file,
    flushed, then given its name: never half-written), through symbolic links to the
    file they point to; an existing output must be a regular file: a folder, a device,
    a FIFO or a socket is refused before anything is written. Both return None.

    Raises ``kobmp.BmpError`` when the module refuses the picture, such as one whose file
    would exceed 2 GiB, or when the output is not a file.
    """
    target = None
    if isinstance(file, (str, os.PathLike)):
        target = _files.output_target(file)
    elif file is not None and not callable(getattr(file, "write", None)):
        raise TypeError(f"kobmp: save writes to a path, a binary file object or None (bytes), "
                        f"not {type(file).__name__}")
    block = encode(image, rle=rle, force24=force24, mode=mode, resolution=resolution,
                   palette_alpha=palette_alpha)
    if file is None:
        return block
    if target is not None:
        _files.write_file(target, block, replace=True)
    else:
        cast(IO[bytes], file).write(block)
    return None
