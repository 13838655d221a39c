# SPDX-License-Identifier: MIT
"""A Pillow plug-in: BMP files opened and saved through the module.

After ``kobmp.pillow.register()``, ``Image.open("x.bmp")`` reads BMP files through the
module (lazily: the pixels are decoded on ``load()``, as with every Pillow plug-in) and
``im.save("x.bmp")`` writes the module's smallest file; ``im.save("x.bmp", rle=True)``
also tries RLE4 and RLE8, ``force24=True`` keeps 24 or 32 bits, ``dpi=(x, y)`` sets the
resolution (96 dpi unless given, as Pillow's own plug-in writes).

``Image.open`` reads the headers alone (the module's inspect, on the stream's first bytes):
the module reads every kind of BMP file (top-down rows, bit fields, V4 and V5 alpha masks,
OS/2 headers, 2- and 64-bit files, OS/2 RLE24 and Huffman 1D). A JPEG or PNG stream inside a
BMP file is opened by Pillow's reader of that format (``im.info["kobmp_embedded"]`` says
which). A file the module refuses is opened by Pillow's own BMP plug-in instead; its
``im.info["kobmp_fallback"]`` then holds the module's message, and the logger
``kobmp.pillow`` notes it at INFO level. Pictures with translucent pixels are saved as
32-bit files with a V5 header and an alpha mask, which Pillow reads back with their alpha.
``unregister()`` gives BMP back to Pillow's own plug-in.
"""
from __future__ import annotations

import io
import logging
from typing import IO, Any, Optional, Tuple

import numpy as np
from PIL import BmpImagePlugin, Image, ImageFile, ImagePalette

from . import _bmp, _host, _sources
from ._errors import BmpError

_log = logging.getLogger(__name__)

FORMAT = "BMP"
# Pillow's pixels per metre to dots per inch, and back, as its own BMP plug-in has them.
_PER_INCH = 39.3701
# What the decoder does to the fourth bytes after the module: nothing, or make them
# opaque when they are all 0 (a 32-bit file's padding).
_AS_DECODED, _OPAQUE_IF_UNUSED = 0, 1
# A picture of Pillow's, through which pictures of one block of memory are made.
_block_maker: Any = None


def _accept(prefix: bytes) -> bool:
    return prefix[:2] == b"BM"


def _in_one_block(mode: str, size: Tuple[int, int]) -> Any:
    """A picture of Pillow's whose rows lie one after the other in one block, which the
    module can decode into; Pillow's usual memory where its version makes none."""
    global _block_maker
    try:
        if _block_maker is None:
            _block_maker = Image.core.new("L", (1, 1))
        return _block_maker.new_block(mode, size)
    except (AttributeError, ValueError, MemoryError):
        return Image.core.new(mode, size)


class KobmpDecoder(ImageFile.PyDecoder):
    """Reads the file's bytes at the first ``load()`` into memory of the package's own and
    has the module decode them straight into Pillow's picture."""

    _pulls_fd = True

    def init(self, args: Any) -> None:
        self.format_code, self.length, self.alpha, self.indices, self.palette_at, \
            self.entry_size = args

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        data = _host.block(self.length)
        got = _sources.fill(_sources.reader(self.fd), memoryview(data))
        if got < self.length:
            data = memoryview(data)[:got]
        palette_end = self.palette_at + self.entry_size * self.indices
        if self.indices and len(data) >= palette_end:
            # A palette of greys 0, 1, 2, ... in the host's copy of the file: the module
            # then decodes each pixel's index as its grey, which is Pillow's P picture.
            entries = np.arange(self.indices, dtype=np.uint8).repeat(self.entry_size)
            if self.entry_size == 4:
                entries[3::4] = 0
            memoryview(data)[self.palette_at:palette_end] = entries
        width, height = self.state.xsize, self.state.ysize
        try:
            rows = dict(self.im.unsafe_ptrs)["image"]
            _host.decode_into(data, self.format_code, width, height, rows, self.alpha, True)
        except (AttributeError, KeyError, ValueError):
            # Rows in several blocks, or a Pillow that shows none: one copy, from an array.
            pixels = _host.load(data, self.format_code, 0, False, True)[0]
            if self.alpha == _OPAQUE_IF_UNUSED and not pixels[:, :, 3].any():
                pixels[:, :, 3] = 255
            raw = {"L": "L", "P": "P", "RGB": "RGBX"}.get(self.mode, "RGBA")
            self.set_as_raw(pixels.tobytes(), raw)
        return -1, 0


class KobmpImageFile(ImageFile.ImageFile):
    """A BMP file that the module reads: its headers and palette when it is opened, its
    pixels at ``load()``."""

    format = FORMAT
    format_description = "Windows bitmap (kobmp)"

    def _open(self) -> None:
        start = self.fp.tell()
        head = _sources.read_headers(_sources.reader(self.fp))[0]
        self.fp.seek(0, 2)
        length = self.fp.tell() - start
        self.fp.seek(start)
        found = _bmp.inspect(head, length)
        if found["embedded"]:
            raise _EmbeddedStream(found)
        width, height = found["width"], found["height"]
        indices = 0
        # Pillow keeps RGB in 4 bytes a pixel: the module decodes into them.
        if found["natural_format"] == _bmp.GRAY8:
            self.mode, code, alpha = "L", _bmp.GRAY8, _AS_DECODED
        elif found["alpha"] == _bmp.ALPHA_PIXELS:
            self.mode, code, alpha = "RGBA", _bmp.RGBA32, _OPAQUE_IF_UNUSED
        elif found["alpha"] != _bmp.ALPHA_NONE:
            self.mode, code, alpha = "RGBA", _bmp.RGBA32, _AS_DECODED
        elif found["palette_length"] > 0:
            # A palette picture, as Pillow's own reader opens it: indices and the palette.
            indices = found["palette_length"]
            self.mode, code, alpha = "P", _bmp.GRAY8, _AS_DECODED
            at, size = found["palette_offset"], found["palette_entry_size"]
            self.palette = ImagePalette.raw("BGRX" if size == 4 else "BGR",
                                            bytes(head[at:at + size * indices]))
        else:
            self.mode, code, alpha = "RGB", _bmp.RGBA32, _AS_DECODED
        self._size = (width, height)
        self.info["compression"] = found["compression"]
        resolution = (found["x_resolution"], found["y_resolution"])
        if resolution != (0, 0):
            self.info["dpi"] = tuple(x / _PER_INCH for x in resolution)
        arguments = (code, min(found["file_bytes"], length), alpha, indices,
                     found["palette_offset"], found["palette_entry_size"])
        self.tile = [("kobmp", (0, 0, width, height), start, arguments)]

    def load_prepare(self) -> None:
        if not self.im or self.im.mode != self.mode or self.im.size != self.size:
            self.im = _in_one_block(self.mode, self.size)
        if self.mode == "P":
            Image.Image.load(self)  # the palette into the picture


class _EmbeddedStream(Exception):
    """A JPEG or PNG stream inside a BMP file, as inspect places it."""

    def __init__(self, found: dict) -> None:
        super().__init__()
        self.found = found


def _open(fp: IO[bytes], filename: Optional[str] = None) -> ImageFile.ImageFile:
    start = fp.tell()
    try:
        return KobmpImageFile(fp, filename)
    except _EmbeddedStream as embedded:
        # The stream's own reader in Pillow decodes it, as for a file of its format.
        found = embedded.found
        fp.seek(start + found["pixel_data_offset"])
        image = Image.open(io.BytesIO(fp.read(found["pixel_data_length"])))
        image.info["kobmp_embedded"] = "jpeg" if found["coding"] == 4 else "png"
        return image
    except BmpError as refusal:
        fp.seek(start)
        image = BmpImagePlugin.BmpImageFile(fp, filename)
        image.info["kobmp_fallback"] = refusal.message
        _log.info("%s: read by Pillow's own BMP plug-in: the module refuses it: %s",
                  filename or "the file", refusal)
        return image


def _save(im: Image.Image, fp: IO[bytes], filename: str) -> None:
    options = im.encoderinfo
    if im.mode not in ("1", "L", "P", "RGB", "RGBA"):
        raise OSError(f"cannot write mode {im.mode} as BMP")
    pixels, mode = _bmp.from_pillow(im)
    dpi = options.get("dpi", (96, 96))
    resolution = tuple(int(x * _PER_INCH + 0.5) for x in dpi)
    # Translucent pictures as V5 files with an alpha mask, whose alpha Pillow reads.
    fp.write(_bmp.encode(pixels, rle=bool(options.get("rle")),
                         force24=bool(options.get("force24")), mode=mode, resolution=resolution))


def _register_open(factory: Any, accept: Any) -> None:
    if FORMAT in Image.ID:
        Image.OPEN[FORMAT] = factory, accept
    else:
        Image.register_open(FORMAT, factory, accept)


def register() -> None:
    """Makes Pillow open and save BMP files through the module."""
    Image.register_decoder("kobmp", KobmpDecoder)
    _register_open(_open, _accept)
    Image.register_save(FORMAT, _save)
    Image.register_extension(FORMAT, ".bmp")
    Image.register_mime(FORMAT, "image/bmp")


def unregister() -> None:
    """Gives BMP files back to Pillow's own plug-in."""
    _register_open(BmpImagePlugin.BmpImageFile, BmpImagePlugin._accept)
    Image.register_save(FORMAT, BmpImagePlugin._save)
