# SPDX-License-Identifier: MIT
"""kobmp.convert: one picture file into another by kohost's own conversion.

The conversion is kohost's code in a library beside the module in the package's folder
(libkobmp-convert.so, kobmp-convert.dll), called through ctypes, so its output files
are kohost's byte for byte. ctypes lets go of the interpreter's lock for each call, so
threads convert in parallel.
"""
from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Optional, Union

from . import _module

ENGINE_FILE = "kobmp-convert.dll" if sys.platform == "win32" else "libkobmp-convert.so"

_OK, _SKIPPED, _FAILED, _INVALID_ARGUMENT = 0, 1, -1, -2
_FLAGS = {"rle": 0x1, "force24": 0x2, "palette_alpha": 0x4, "keep_orientation": 0x8,
          "keep_values": 0x10, "force": 0x20, "skip_existing": 0x40}
_NO_SYNC = 0x80
FOLDER_LATER = 0x100  # a batch's: it flushes each folder once, at its end
_NO_PIXEL_LIMIT = 2**64 - 1
_MESSAGE_BYTES = 64 * 1024  # room for any message: paths are far shorter

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class ConvertError(OSError):
    """A file that kohost's conversion did not convert; ``message`` is kohost's line."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message

    def __str__(self) -> str:
        return self.message


class _Options(ctypes.Structure):
    # koConvertOptions of <kobmp/convert.h>
    _fields_ = [("size", ctypes.c_uint32), ("flags", ctypes.c_uint32), ("type", ctypes.c_char_p),
                ("quality", ctypes.c_int32), ("frame", ctypes.c_int32),
                ("max_pixels", ctypes.c_uint64)]


_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None
_engine: Optional[ctypes.c_void_p] = None


def _opened() -> "tuple[ctypes.CDLL, ctypes.c_void_p]":
    """The library and an engine on the package's module, opened once per process."""
    global _library, _engine
    with _lock:
        if _library is not None and _engine is not None:
            return _library, _engine
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), ENGINE_FILE)
        if not os.path.exists(path):
            raise OSError(f"kobmp: the conversion library {path} is missing; build the package "
                          f"with 'make python' or install it with pip (see doc/python.md)")
        library = ctypes.CDLL(path)
        library.koConvertOpen.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                          ctypes.c_char_p, ctypes.c_size_t]
        library.koConvertOpen.restype = ctypes.c_int32
        library.koConvertFile.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                          ctypes.POINTER(_Options), ctypes.c_char_p,
                                          ctypes.c_size_t]
        library.koConvertFile.restype = ctypes.c_int32
        engine = ctypes.c_void_p()
        message = ctypes.create_string_buffer(_MESSAGE_BYTES)
        module = _encoded(_module.module_info().path)
        if library.koConvertOpen(module, ctypes.byref(engine), message, len(message)) != _OK:
            raise OSError(f"kobmp: {message.value.decode('utf-8', 'replace')}")
        _library, _engine = library, engine
        return library, engine


def _encoded(path: PathLike) -> bytes:
    # Paths cross as UTF-8 on Windows, as the file system's bytes elsewhere.
    if sys.platform == "win32":
        return os.fsdecode(path).encode("utf-8")
    return os.fsencode(path)


def _limit(max_pixels: Optional[int]) -> int:
    if max_pixels is None or max_pixels == 0:
        return _NO_PIXEL_LIMIT
    if not isinstance(max_pixels, int) or max_pixels < 0 or max_pixels >= _NO_PIXEL_LIMIT:
        raise ValueError(f"kobmp.convert: max_pixels takes a number of pixels, 0 or None for no "
                         f"limit, not {max_pixels!r}")
    return max_pixels


_DEFAULT = object()


def convert(src: PathLike, dst: PathLike, *, to: Optional[str] = None,
            quality: Optional[int] = None, rle: bool = False, force24: bool = False,
            palette_alpha: bool = False, keep_orientation: bool = False,
            keep_values: bool = False, frame: Optional[int] = None, force: bool = False,
            skip_existing: bool = False, sync: bool = True,
            max_pixels: Optional[int] = _DEFAULT) -> str:  # type: ignore[assignment]
    """Converts the picture file ``src`` into ``dst`` exactly as ``kohost convert`` does,
    with kohost's own code; returns kohost's line of what was written (what kohost prints
    after ``dst:``).

    ``src`` is a BMP, PNG, JPEG, GIF or TIFF file, its type taken from its content; ``dst``
    gets the type ``to`` names ("bmp", "png", "jpeg", "tiff"), else that of its extension.
    The options are kohost's of the same names: ``rle`` (--rle), ``force24`` (--force24),
    ``quality`` (-q, 1 to 100), ``palette_alpha``, ``keep_orientation``, ``keep_values``,
    ``frame`` (--frame, from 1), ``force`` (replace ``dst``), ``sync=False`` (--no-sync);
    ``skip_existing`` leaves an existing ``dst`` alone and returns "... exists; skipped".
    ``max_pixels`` defaults to ``kobmp.MAX_PIXELS``; 0 or None: no limit.

    Raises ``kobmp.ConvertError`` (an ``OSError``) with kohost's message when the file is
    not converted, and ``ValueError`` for an option out of range.
    """
    return _convert(src, dst, to=to, quality=quality, rle=rle, force24=force24,
                    palette_alpha=palette_alpha, keep_orientation=keep_orientation,
                    keep_values=keep_values, frame=frame, force=force,
                    skip_existing=skip_existing, sync=sync, max_pixels=max_pixels)


def _convert(src: PathLike, dst: PathLike, *, to: Optional[str], quality: Optional[int],
             rle: bool, force24: bool, palette_alpha: bool, keep_orientation: bool,
             keep_values: bool, frame: Optional[int], force: bool, skip_existing: bool,
             sync: bool, max_pixels: Optional[int], more_flags: int = 0) -> str:
    """convert's work; `more_flags` are the engine's flags that only the package gives."""
    if max_pixels is _DEFAULT:
        import kobmp  # its MAX_PIXELS read at each call, so that a change counts
        max_pixels = kobmp.MAX_PIXELS
    if force and skip_existing:
        raise ValueError("kobmp.convert: give force (replace dst) or skip_existing (keep it), "
                         "not both")
    options = _Options(ctypes.sizeof(_Options))
    chosen = {"rle": rle, "force24": force24, "palette_alpha": palette_alpha,
              "keep_orientation": keep_orientation, "keep_values": keep_values, "force": force,
              "skip_existing": skip_existing}
    options.flags = sum(bit for name, bit in _FLAGS.items() if chosen[name])
    if not sync:
        options.flags |= _NO_SYNC
    options.flags |= more_flags
    options.type = to.encode("utf-8") if to is not None else None
    options.quality = 0 if quality is None else int(quality)
    options.frame = 0 if frame is None else int(frame)
    if quality is not None and not 1 <= options.quality <= 100:
        raise ValueError("kobmp.convert: quality goes from 1 to 100")
    if frame is not None and options.frame < 1:
        raise ValueError("kobmp.convert: frame goes from 1")
    options.max_pixels = _limit(max_pixels)
    library, engine = _opened()
    message = ctypes.create_string_buffer(_MESSAGE_BYTES)
    code = library.koConvertFile(engine, _encoded(src), _encoded(dst), ctypes.byref(options),
                                 message, len(message))
    text = message.value.decode("utf-8", "replace")
    if code == _INVALID_ARGUMENT:
        raise ValueError(f"kobmp.convert: {text}")
    if code not in (_OK, _SKIPPED):
        raise ConvertError(text)
    return text
