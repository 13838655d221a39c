"""load, save and info: BMP files to numpy arrays and back, through the module."""
from __future__ import annotations

import os
import struct
from dataclasses import dataclass
from typing import IO, Any, Optional, Tuple, Union, cast, overload

import numpy as np
import numpy.typing as npt

import kobmp as _package  # for kobmp.MAX_PIXELS as it stands at each call

from . import _files, _host, _sources
from ._errors import INVALID_ARGUMENT, INVALID_DATA, NO_MEMORY, BmpError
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


def palette_holds_alpha(data: Any) -> bool:
    """Whether a palette file's reserved bytes are alpha, as kohost takes them: only when
    they are neither all 0 (most writers' padding) nor all 255."""
    if len(data) < _sources.HEADERS:
        return False
    (offset,) = struct.unpack_from("<i", data, 10)
    (header_size,) = struct.unpack_from("<I", data, 14)
    (depth,) = struct.unpack_from("<H", data, 28)
    (colors_used,) = struct.unpack_from("<i", data, 46)
    if depth > 8 or header_size < 40:
        return False
    # The palette follows the header and ends where the pixels start or the file does.
    start = 14 + header_size
    end = offset if 0 < offset < len(data) else len(data)
    entries = min(colors_used if colors_used > 0 else 1 << depth, max(end - start, 0) // 4)
    reserved = np.frombuffer(data, np.uint8, entries * 4, start)[3::4] if entries > 0 else []
    return bool(len(reserved)) and bool(reserved.any()) and not bool((reserved == 255).all())


def picture_alpha(array: np.ndarray, data: Any) -> np.ndarray:
    """A picture's alpha as a picture tool reads it: a 32-bit file whose alpha bytes are
    all 0 is opaque, and so is a palette file whose reserved bytes are not alpha."""
    if array.ndim != 3 or array.shape[2] != 4 or array.size == 0:
        return array
    (depth,) = struct.unpack_from("<H", data, 28)
    alpha = array[:, :, 3]
    if (depth == 32 and not alpha.any()) or (depth <= 8 and not palette_holds_alpha(data)):
        alpha[...] = 255
    return array


def read_limited(source: Source, wanted: int, max_pixels: Limit) -> Tuple[Any, int, str]:
    """The bytes of a file to load, refused by the limit once its headers are read, with
    the limit and its name."""
    limit, name = pixel_limit(max_pixels)

    def gate(buffer: Any) -> None:
        probe(buffer, wanted, limit)

    try:
        return _sources.read_source(source, gate), limit, name
    except BmpError as error:
        raise limit_named(error, name) from None


def load(source: Source, mode: Optional[str] = "RGB", *, max_pixels: Limit = DEFAULT_LIMIT,
         stored_alpha: bool = False) -> npt.NDArray[np.uint8]:
    """Reads a BMP file into a new numpy array of ``uint8``, top row first.

    ``source`` is the file's bytes (or any buffer), a path, or a binary file object; a
    path names a regular file (a FIFO or a device is refused), and a file is read no
    further than its headers say its pixels reach.
    ``mode`` is the array's kind: ``"RGB"``, ``"RGBA"``, ``"BGR"``, ``"BGRA"`` (shape
    (height, width, channels)) or ``"L"`` (grey, shape (height, width)); ``None`` gives the
    file's own kind as the module reads it: ``"L"`` for a palette of greys, ``"RGBA"`` for
    a 32-bit file, ``"RGB"`` for every other file.

    Alpha follows a picture tool's rules, as kohost's: a 32-bit file whose alpha bytes
    are all 0 is opaque, and a palette's reserved bytes are alpha only when they are
    neither all 0 nor all 255. ``stored_alpha=True`` gives the bytes as the file stores
    them instead (0 where they are 0).

    The module decodes straight into the array. A picture of more than ``max_pixels``
    pixels (default ``kobmp.MAX_PIXELS``; None or 0: no limit) is refused once its
    headers are read, before anything is allocated for its pixels.

    Raises ``kobmp.BmpError`` (an ``OSError`` and a ``ValueError``) with the module's code
    and message when it refuses the file, such as ``[kobmp] (height=-2)`` for a top-down
    file.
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
        data, limit, name = read_limited(source, wanted, max_pixels)
    module_info()
    try:
        array = _host.load(data, wanted, limit, True)[0]
    except BmpError as error:
        raise limit_named(error, name) from None
    return array if stored_alpha or wanted in (GRAY8, RGB24, BGR24) else picture_alpha(array, data)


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


def header_fields(data: Any) -> dict:
    """Fields of a file's information header that the module has checked."""
    (depth,) = struct.unpack_from("<H", data, 28)
    compression, _, x, y, colors_used = struct.unpack_from("<iiiii", data, 30)
    return {"depth": depth, "compression": compression, "resolution": (x, y),
            "palette_size": _sources.palette_length(depth, colors_used)}


def stand_in_load(data: Any, format: int, available: int) -> None:
    """What the module checks only once a picture has pixels (the compression a depth
    allows), checked as kohost checks it: on the same file made a picture of 1 x 1. Only
    a compressed file can fail it; its stream is taken as far as `available`, the bytes
    of it in hand, so that the check costs what they cost."""
    view = memoryview(data)
    (compression,) = struct.unpack_from("<i", view, 30)
    if compression == 0:
        return
    (offset, size_image) = (struct.unpack_from("<i", view, 10)[0],
                            struct.unpack_from("<i", view, 34)[0])
    saved = bytes(view[18:38])
    struct.pack_into("<ii", view, 18, 1, 1)
    struct.pack_into("<i", view, 34, max(0, min(size_image, available - offset)))
    try:
        _host.load(data, format, 0, False)
    finally:
        view[18:38] = saved


def inspect(head: Any, length: int, max_pixels: int) -> Tuple[int, int, int]:
    """The format, width and height a load of a file gives, from the file's first bytes
    (`head`) and its length, with every check of a load made: the module checks the
    headers as a load does, and the stand-in what it checks only once a picture has
    pixels. Refuses as the load would."""
    if len(head) < _sources.HEADERS:
        return probe(head, 0, max_pixels)  # the module says what is missing
    outline = _sources.outline(head, length)
    format, width, height = probe(outline, 0, max_pixels)
    if width > 0 and height > 0:
        stand_in_load(outline, format, len(head))
    return format, width, height


def info(source: Source, *, max_pixels: Limit = None) -> BmpInfo:
    """The size, depth, compression, palette and resolution of a BMP file, from its first
    bytes: no pixel is decoded and a large file is not read.

    The module checks the file as a load does, and refuses the same files with the same
    ``kobmp.BmpError``; a file it accepts here can still be cut short in its pixels. The
    pixel limit is for decoding: ``info`` answers for pictures over it, unless
    ``max_pixels`` asks for a limit.
    """
    limit, name = pixel_limit(max_pixels)
    data, length = _sources.head_of(source)
    try:
        format, width, height = inspect(data, length, limit)
    except BmpError as error:
        raise limit_named(error, name) from None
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
           resolution: Optional[Tuple[int, int]] = None, palette_alpha: bool = False) -> bytes:
    """The module's file of a picture. A translucent picture is written in 32 bits, whose
    alpha every reader sees, unless `palette_alpha` lets a palette keep it."""
    pixels, format = _pixels(image, mode)
    x, y = _resolution(resolution)
    force24 = bool(force24) or (not palette_alpha and translucent(pixels))
    module_info()
    return _host.save(pixels, format, x, y, force24, bool(rle))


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
    is written in 32 bits, so that every reader sees its alpha (``palette_alpha=True``
    lets a picture of up to 256 colours keep it in a palette's reserved bytes instead,
    which most readers ignore). ``rle=True`` also tries RLE4 and RLE8 and keeps them when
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
