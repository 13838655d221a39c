# SPDX-License-Identifier: MIT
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
from ._module import module_info

Source = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]", IO[bytes]]

HEADERS = 54  # the file header and the information header the module reads
LARGEST_FILE = 0x7FFFFFFF  # a load request carries a 32-bit length
HEAD_BYTES = 65536  # the most a file's headers and palette take that inspect reads
# The module's inspect: its answer, and the answers that say what else the file is.
NEED_MORE_DATA, EMBEDDED_JPEG, EMBEDDED_PNG = 0x1004, 0x1002, 0x1003
EMBEDDED = (EMBEDDED_JPEG, EMBEDDED_PNG)
# koBmpInfo.headerSize, .headerBytes and .fileBytes
_HEADER_SIZE_AT, _NEEDED_AT, _FILE_BYTES_AT = 4, 120, 128


def read_headers(read: Callable[[memoryview], int]) -> Tuple[bytearray, int, str, bytes]:
    """A file's first bytes as far as the module's inspect needs them (its headers and
    palette), with inspect's answer on them for a file of unknown length: code (0 when it
    answers), message and record."""
    module_info()
    head = bytearray(HEADERS)
    del head[fill(read, memoryview(head)):]
    while True:
        code, message, record = _host.inspect(head, -1)
        (needed,) = struct.unpack_from("<q", record, _NEEDED_AT)
        if code != NEED_MORE_DATA or not len(head) < needed <= HEAD_BYTES:
            return head, code, message, record
        more = bytearray(needed - len(head))
        got = fill(read, memoryview(more))
        head += memoryview(more)[:got]
        if got < len(more):
            return head, code, message, record


def inspected_extent(head: Any, code: int, record: bytes) -> int:
    """The bytes of a file that a load reads, by inspect's answer where it gave one."""
    if code == 0 or code in EMBEDDED:
        return max(struct.unpack_from("<q", record, _FILE_BYTES_AT)[0], len(head))
    # Headers inspect refuses still go to the load, whose refusal (the classic load's
    # reading, when asked for) can name the file's length, and nothing in the answer says
    # where their pixels end: the file is read to its end, at most the largest a load
    # takes, where the load's probe on the headers does not refuse them first. Where
    # inspect found no information header (no BMP file), the head is all a load reads.
    (header_size,) = struct.unpack_from("<I", record, _HEADER_SIZE_AT)
    return LARGEST_FILE if header_size else len(head)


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


def _started(read: Callable[[memoryview], int], size: Optional[int]) -> Tuple[Any, int]:
    """A buffer of the file's extent (or of `size`, when shorter) with its headers in and
    zeros after them, and the bytes in; the bytes themselves for a file shorter than its
    headers."""
    first, code, _, record = read_headers(read)
    if len(first) < HEADERS or code == NEED_MORE_DATA:
        return bytes(first), len(first)
    length = min(inspected_extent(first, code, record), LARGEST_FILE if size is None else size)
    buffer = _host.block(length)
    given = min(len(first), length)
    memoryview(buffer)[:given] = memoryview(first)[:given]
    return buffer, given


def read_file(file: Any, size: Optional[int], gate: Callable[[Any], None]) -> Any:
    """The bytes the module reads of an open file: `size` is its length where known (a
    regular file's), else it is read to its end or the file's extent. `gate` sees the
    buffer once its headers are in and refuses early (a picture over the limit) by
    raising."""
    read = reader(file)
    buffer, given = _started(read, size)
    if isinstance(buffer, bytes):
        return buffer
    gate(buffer)
    view = memoryview(buffer)
    got = given + fill(read, view[given:])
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


def head_of(source: Source) -> Tuple[Any, int]:
    """The start of a file for info (its headers and palette, as far as inspect needs
    them; a buffer as it is) and the file's whole length (-1 for a stream that goes on
    past them)."""
    if isinstance(source, (str, os.PathLike)):
        file, size = open_regular(source)
        with file:
            return read_headers(reader(file))[0], size
    if hasattr(source, "read"):
        read = reader(source)
        head = read_headers(read)[0]
        # One byte more says whether the stream ends with the headers.
        return head, len(head) if fill(read, memoryview(bytearray(1))) == 0 else -1
    data = as_buffer(source)
    return data, memoryview(data).nbytes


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
