"""load, save and info: BMP files to numpy arrays and back, through the module."""
from __future__ import annotations

import mmap
import os
import struct
from dataclasses import dataclass
from typing import IO, Any, Optional, Tuple, Union

import numpy as np

import kobmp as _package  # for kobmp.MAX_PIXELS as it stands at each call

from . import _files, _host
from ._errors import INVALID_DATA, BmpError
from ._module import module_info

Source = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]", IO[bytes]]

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

# The probe reads the headers and the palette alone; a file's first 64 KiB hold them
# unless its information header claims more.
HEAD_BYTES = 65536


def _max_pixels(max_pixels: Optional[int]) -> int:
    if max_pixels is None:
        max_pixels = _package.MAX_PIXELS
    if max_pixels is None:
        return 0
    if not isinstance(max_pixels, int) or max_pixels < 0:
        raise ValueError(f"kobmp: max_pixels is a number of pixels or None, not {max_pixels!r}")
    return max_pixels


def _read_source(source: Source) -> Any:
    """The whole file: a buffer as it is, a path or a binary file object read."""
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as file:
            return file.read()
    if hasattr(source, "read"):
        data = source.read()
        if not isinstance(data, (bytes, bytearray)):
            raise TypeError("kobmp: the file object must be opened in binary mode")
        return data
    try:
        view = memoryview(source)
    except TypeError:
        raise TypeError(f"kobmp: the source is bytes, a buffer, a path or a binary file object, "
                        f"not {type(source).__name__}") from None
    return source if view.c_contiguous else view.tobytes()


def _head_of(file: IO[bytes]) -> Any:
    """The headers and palette of an open file, in a buffer of the file's full length.

    The rest of the buffer is an anonymous mapping that is never touched, so a large
    file costs its first 64 KiB; a file that changes meanwhile cannot fault the process,
    as a mapping of the file itself could.
    """
    size = os.fstat(file.fileno()).st_size
    head = file.read(HEAD_BYTES)
    if len(head) >= 18:
        (header_size,) = struct.unpack_from("<I", head, 14)
        if 14 + header_size + 1024 > len(head) and size > len(head):
            return head + file.read()
    if size <= len(head):
        return head
    whole = mmap.mmap(-1, size)
    whole[: len(head)] = head
    return whole


def _probe_source(source: Source) -> Any:
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as file:
            return _head_of(file)
    return _read_source(source)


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


def probe(data: Any, format: int, max_pixels: int) -> Tuple[int, int, int]:
    """The format (0 asks for the file's own), width and height the module decodes a file
    in memory into, found without decoding a pixel."""
    module_info()
    return _host.probe(data, format, max_pixels)


def read(data: Any, format: int, max_pixels: int, *,
         red_first: bool = True) -> Tuple[np.ndarray, int, Tuple[int, int]]:
    """The picture of a file in memory, in `format` (0: the file's own, red first unless
    `red_first` is False), with that format and the file's resolution."""
    module_info()
    array, format, x, y = _host.load(data, format, max_pixels, red_first)
    return array, format, (x, y)


def load(source: Source, mode: Optional[str] = "RGB", *,
         max_pixels: Optional[int] = None) -> np.ndarray:
    """Reads a BMP file into a new numpy array of ``uint8``, top row first.

    ``source`` is the file's bytes (or any buffer), a path, or a binary file object.
    ``mode`` is the array's kind: ``"RGB"``, ``"RGBA"``, ``"BGR"``, ``"BGRA"`` (shape
    (height, width, channels)) or ``"L"`` (grey, shape (height, width)); ``None`` gives the
    file's own kind as the module reads it: ``"L"`` for a palette of greys, ``"RGBA"`` for
    a 32-bit file (its fourth bytes as they are), ``"RGB"`` for every other file.

    The module decodes straight into the array. A picture of more than ``max_pixels``
    pixels (default ``kobmp.MAX_PIXELS``; 0 or None there: no limit) is refused before
    anything is allocated for it.

    Raises ``kobmp.BmpError`` (a ``ValueError``) with the module's code and message when
    it refuses the file, such as ``[kobmp] (height=-2)`` for a top-down file.
    """
    # Threads load in parallel only while none holds the interpreter's lock, so the steps
    # here are the fewest that the common case takes: bytes, a known mode, the default
    # limit. Anything else goes through the helpers, which also say what is wrong.
    data = source if source.__class__ is bytes else _read_source(source)
    try:
        wanted = _LOAD_FORMATS[mode]
    except (KeyError, TypeError):
        wanted = _wanted_format(mode)
    limit = _package.MAX_PIXELS if max_pixels is None else max_pixels
    if limit.__class__ is not int or limit < 0:
        limit = _max_pixels(max_pixels)
    module_info()
    return _host.load(data, wanted, limit, True)[0]


@dataclass(frozen=True)
class BmpInfo:
    """What a BMP file holds, from its headers, once the module has accepted them."""

    width: int
    height: int
    bit_depth: int
    """Bits per pixel in the file: 1, 4, 8, 16, 24 or 32."""
    compression: str
    """``"none"``, ``"rle8"`` or ``"rle4"``."""
    palette_size: int
    """Palette entries the module reads (0 for 16, 24 and 32 bits)."""
    resolution: Tuple[int, int]
    """Pixels per metre, across and down, as in the file (0 when it gives none)."""
    mode: str
    """What ``load(source, mode=None)`` gives: ``"L"``, ``"RGB"`` or ``"RGBA"``."""

    @property
    def dpi(self) -> Tuple[float, float]:
        """The resolution in dots per inch."""
        return (self.resolution[0] * 0.0254, self.resolution[1] * 0.0254)


_COMPRESSIONS = {0: "none", 1: "rle8", 2: "rle4"}


def _palette_size(depth: int, colors_used: int) -> int:
    maximum = 1 << depth if depth <= 8 else 0
    # As the module counts it: biClrUsed when it is below the maximum (a negative one
    # leaves no usable entry), else the maximum.
    length = colors_used if colors_used != 0 and colors_used < maximum else maximum
    return max(length, 0)


def header_fields(data: Any) -> dict:
    """Fields of a file's information header that the module has checked."""
    (depth,) = struct.unpack_from("<H", data, 28)
    compression, _, x, y, colors_used = struct.unpack_from("<iiiii", data, 30)
    return {"depth": depth, "compression": compression, "resolution": (x, y),
            "palette_size": _palette_size(depth, colors_used)}


def info(source: Source, *, max_pixels: Optional[int] = None) -> BmpInfo:
    """The size, depth, compression, palette and resolution of a BMP file, reading no pixels.

    The module checks the headers as a load does, and refuses the same files with the
    same ``kobmp.BmpError``; a file it accepts here can still be cut short in its pixels.
    """
    data = _probe_source(source)
    format, width, height = probe(data, 0, _max_pixels(max_pixels))
    found = header_fields(data)
    if found["compression"] not in _COMPRESSIONS:  # the module has checked it
        raise BmpError(INVALID_DATA, f"kobmp: compression {found['compression']}")
    return BmpInfo(width, height, found["depth"], _COMPRESSIONS[found["compression"]],
                   found["palette_size"], found["resolution"], MODES[RED_FIRST[format]])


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
        image = np.ascontiguousarray(image)
    return image, format


def encode(image: Any, *, rle: bool = False, force24: bool = False, mode: Optional[str] = None,
           resolution: Optional[Tuple[int, int]] = None) -> Any:
    """The module's file of a picture, in a buffer of the host's memory."""
    pixels, format = _pixels(image, mode)
    x, y = _resolution(resolution)
    module_info()
    return _host.save(pixels, format, x, y, bool(force24), bool(rle))


def save(image: Any, path: Optional[Union[str, "os.PathLike[str]"]] = None, *, rle: bool = False,
         force24: bool = False, mode: Optional[str] = None,
         resolution: Optional[Tuple[int, int]] = None) -> Optional[bytes]:
    """Writes a picture as the smallest BMP file the module makes of it.

    ``image`` is a numpy array of ``uint8`` of shape (height, width) for grey or
    (height, width, 3 or 4) for colour, top row first, or a Pillow picture of mode
    ``1``, ``L``, ``P``, ``RGB`` or ``RGBA``. An array's channels are red first unless
    ``mode`` says ``"BGR"`` or ``"BGRA"``. The module chooses the depth from the number of
    colours (a 1-, 4- or 8-bit palette, else 24 bits, or 32 for a picture with alpha);
    ``rle=True`` also tries RLE4 and RLE8 and keeps them when not longer, ``force24=True``
    always writes 24 or 32 bits. ``resolution`` is (x, y) in pixels per metre.

    Returns the file's bytes; with ``path``, writes the file atomically instead (without
    a name, or under a temporary one when it replaces a file, flushed, then given its
    name: never half-written) and returns None. Raises ``kobmp.BmpError`` when the module refuses the picture, such as
    one whose file would exceed 2 GiB.
    """
    block = encode(image, rle=rle, force24=force24, mode=mode, resolution=resolution)
    if path is None:
        return bytes(block)
    _files.write_file(path, block, replace=True)
    return None
