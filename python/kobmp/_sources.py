"""A BMP file's bytes from a path, a binary file object or a buffer, read no further than
the module reads and refused early where its headers allow.

A path must name a regular file: a FIFO, a device or a socket is refused by its kind
before anything is read, as kohost refuses them. The first bytes say how long the file
can be for the module (its headers and palette, then the pixel data as far as the
headers reach); nothing past that is read, so an endless stream costs what its headers
claim. The buffer is the package's own memory, on huge pages when large, and the module
decodes straight from it.
"""
from __future__ import annotations

import errno
import io
import mmap
import os
import stat
import struct
import threading
from typing import IO, Any, Callable, Optional, Tuple, Union

from . import _host
from ._files import kind_of
from ._errors import INVALID_ARGUMENT, BmpError

Source = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]", IO[bytes]]

HEADERS = 54  # the file header and the information header the module reads
LARGEST_FILE = 0x7FFFFFFF  # a load request carries a 32-bit length
HEAD_BYTES = 65536  # what info reads: the headers, a palette and the first rows


def palette_length(depth: int, colors_used: int) -> int:
    """Entries the module reads: biClrUsed below the maximum (a negative one leaves
    none), else the maximum."""
    maximum = 1 << depth if depth <= 8 else 0
    length = colors_used if colors_used != 0 and colors_used < maximum else maximum
    return max(length, 0)


def extent(head: Any) -> int:
    """The bytes of a file that the module can read, from its first 54: the headers and
    palette, and the pixel data as far as the headers say. Beyond them nothing matters to
    a load. Headers the module refuses give the largest file, so that the refusal
    names the file's real length."""
    if len(head) < HEADERS or bytes(head[:2]) != b"BM":
        return len(head)
    (offset,) = struct.unpack_from("<i", head, 10)
    width, height, _, depth, compression, size_image = struct.unpack_from("<iiHHii", head, 18)
    (colors_used,) = struct.unpack_from("<i", head, 46)
    if offset <= 0 or width < 0 or height < 0:
        return LARGEST_FILE
    if compression == 0:
        # Rows are padded to 4 bytes; Python's integers hold any product of the fields.
        minimum = (width * depth + 31) // 32 * 4 * height
        effective = max(size_image, minimum)
    else:
        effective = size_image
    return max(HEADERS + 4 * palette_length(depth, colors_used), offset + max(effective, 0))


def _refused(path: Any, why: str) -> BmpError:
    return BmpError(INVALID_ARGUMENT, f"kobmp: cannot read {os.fsdecode(path)}: {why}")


def open_regular(path: Any) -> Tuple[io.FileIO, int]:
    """An open regular file and its size; anything else refused by its kind. A FIFO opens
    without waiting for a writer, so that it is named rather than waited on."""
    flags = os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_NOCTTY", 0)
    try:
        fd = os.open(path, flags | getattr(os, "O_CLOEXEC", 0) | getattr(os, "O_BINARY", 0))
    except OSError as error:
        # A socket cannot be opened at all; it is named as what it is.
        named = os.stat(path) if error.errno == errno.ENXIO else None
        if named is not None and not stat.S_ISREG(named.st_mode):
            raise _refused(path, f"it is {kind_of(named.st_mode)}, not a picture file") from None
        raise
    try:
        mode = os.fstat(fd)
    except BaseException:
        os.close(fd)
        raise
    if stat.S_ISREG(mode.st_mode) and mode.st_size <= LARGEST_FILE:
        return io.FileIO(fd, "rb", closefd=True), mode.st_size
    os.close(fd)
    if stat.S_ISREG(mode.st_mode):
        raise _refused(path, "it is larger than 2 GiB, the most a BMP file can be")
    if stat.S_ISDIR(mode.st_mode):
        raise IsADirectoryError(f"kobmp: cannot read {os.fsdecode(path)}: it is a folder, "
                                f"not a picture file")
    raise _refused(path, f"it is {kind_of(mode.st_mode)}, not a picture file")


def reader(file: Any) -> Callable[[memoryview], int]:
    """Reads into a part of a buffer and says how many bytes came (0 at the end)."""
    if isinstance(file, io.TextIOBase):
        raise TypeError("kobmp: the file object must be opened in binary mode")
    readinto = getattr(file, "readinto", None)
    if readinto is not None:
        return lambda view: readinto(view) or 0

    def read(view: memoryview) -> int:
        data = file.read(len(view))
        if not isinstance(data, (bytes, bytearray)):
            raise TypeError("kobmp: the file object must be opened in binary mode")
        view[: len(data)] = data
        return len(data)

    return read


def fill(read: Callable[[memoryview], int], view: memoryview) -> int:
    done = 0
    while done < len(view):
        got = read(view[done:])
        if got <= 0:
            break
        done += got
    return done


def _started(read: Callable[[memoryview], int], size: Optional[int]) -> Any:
    """A buffer of the file's extent (or of `size`, when shorter) with its headers in and
    zeros after them; the bytes themselves for a file shorter than the headers."""
    first = bytearray(HEADERS)
    got = fill(read, memoryview(first))
    if got < HEADERS:
        return bytes(first[:got])
    length = min(extent(first), LARGEST_FILE if size is None else size)
    buffer = _host.block(length)
    memoryview(buffer)[:HEADERS] = first
    return buffer


def read_file(file: Any, size: Optional[int], gate: Callable[[Any], None]) -> Any:
    """The bytes the module reads of an open file: `size` is its length where known (a
    regular file's), else it is read to its end or the file's extent. `gate` sees the
    buffer once its headers are in and refuses early (a picture over the limit) by
    raising."""
    read = reader(file)
    buffer = _started(read, size)
    if isinstance(buffer, bytes):
        return buffer
    gate(buffer)
    view = memoryview(buffer)
    got = HEADERS + fill(read, view[HEADERS:])
    return buffer if got == len(view) else view[:got]


_outlines = threading.local()


def outline(head: Any, length: int) -> memoryview:
    """The headers and palette of a file in a buffer of its length: what the module
    checks a file's headers on. Nothing past the headers is read there, so the buffer is
    one mapping per thread, kept between calls: a large file costs the page its headers
    are on. The view is good until the thread's next call."""
    size = max(length, len(head), 1)
    buffer = getattr(_outlines, "buffer", None)
    if buffer is None or len(buffer) < size:
        buffer = _outlines.buffer = mmap.mmap(-1, max(size, 1 << 26))
    buffer[: len(head)] = head
    return memoryview(buffer)[:length]


def head_of(source: Source) -> Tuple[bytes, int]:
    """The start of a file for info (its headers, palette and first rows: 64 KiB at most)
    and the file's length as far as the module reads it."""
    if isinstance(source, (str, os.PathLike)):
        file, size = open_regular(source)
        with file:
            return _head(reader(file), size)
    if hasattr(source, "read"):
        return _head(reader(source), None)
    data = memoryview(as_buffer(source)).cast("B")
    return bytes(data[:HEAD_BYTES]), len(data)


def _head(read: Callable[[memoryview], int], size: Optional[int]) -> Tuple[bytes, int]:
    head = bytearray(HEADERS)
    got = fill(read, memoryview(head))
    if got < HEADERS:
        return bytes(head[:got]), got
    length = min(extent(head), LARGEST_FILE if size is None else size)
    rest = bytearray(max(min(length, HEAD_BYTES) - HEADERS, 0))
    head += memoryview(rest)[: fill(read, memoryview(rest))]
    return bytes(head), length


def as_buffer(source: Any) -> Any:
    """A buffer as it is when its bytes lie side by side, else a copy."""
    try:
        view = memoryview(source)
    except TypeError:
        raise TypeError(f"kobmp: the source is bytes, a buffer, a path or a binary file object, "
                        f"not {type(source).__name__}") from None
    return source if view.c_contiguous else view.tobytes()


def read_source(source: Source, gate: Callable[[Any], None]) -> Any:
    """The file's bytes: a buffer as it is, a path or a binary file object read as far as
    the module reads."""
    if isinstance(source, (str, os.PathLike)):
        file, size = open_regular(source)
        with file:
            return read_file(file, size, gate)
    if hasattr(source, "read"):
        return read_file(source, None, gate)
    return as_buffer(source)
