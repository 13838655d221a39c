"""A Pillow plug-in: BMP files opened and saved through the module.

After ``kobmp.pillow.register()``, ``Image.open("x.bmp")`` reads BMP files through the
module (lazily: the pixels are decoded on ``load()``, as with every Pillow plug-in) and
``im.save("x.bmp")`` writes the module's smallest file; ``im.save("x.bmp", rle=True)``
also tries RLE4 and RLE8, ``force24=True`` keeps 24 or 32 bits, ``dpi=(x, y)`` sets the
resolution (96 dpi unless given, as Pillow's own plug-in writes).

A file the module refuses (top-down rows, bit-field masks, an OS/2 header, and every other
refusal) is opened by Pillow's own BMP plug-in instead; its ``im.info["kobmp_fallback"]``
then holds the module's message, and the logger ``kobmp.pillow`` notes it at INFO level.
``unregister()`` gives BMP back to Pillow's own plug-in.
"""
from __future__ import annotations

import logging
from typing import IO, Any, Optional

import numpy as np
from PIL import BmpImagePlugin, Image, ImageFile

from . import _bmp, _host
from ._errors import BmpError

_log = logging.getLogger(__name__)

FORMAT = "BMP"
# The modes of a picture as the module reads it, by the format it decodes into.
_MODES = {_bmp.GRAY8: "L", _bmp.RGB24: "RGB", _bmp.RGBA32: "RGBA"}
# Pillow's pixels per metre to dots per inch, and back, as its own BMP plug-in has them.
_PER_INCH = 39.3701


def _accept(prefix: bytes) -> bool:
    return prefix[:2] == b"BM"


class KobmpDecoder(ImageFile.PyDecoder):
    """Decodes the file the image read when it was opened, at its first ``load()``."""

    _pulls_fd = True

    def init(self, args: Any) -> None:
        self.data, self.format_code = args

    def decode(self, buffer: bytes) -> tuple:
        _, width, height = _bmp.probe(self.data, self.format_code, 0)
        # Into bytes, the one form Pillow takes its rows from without a copy of its own.
        pixels, _, _ = _host.decode(self.data, self.format_code, width, height, None)
        self.data = None
        # A 32-bit file whose fourth bytes are all 0 keeps no alpha in them, as readers
        # take it: the picture is opaque.
        if self.mode == "RGBA" and not np.frombuffer(pixels, np.uint8)[3::4].any():
            opaque = np.frombuffer(pixels, np.uint8).copy()
            opaque[3::4] = 255
            pixels = opaque.tobytes()
        self.set_as_raw(pixels, self.mode)
        return -1, 0


class KobmpImageFile(ImageFile.ImageFile):
    """A BMP file that the module reads."""

    format = FORMAT
    format_description = "Windows bitmap (kobmp)"

    def _open(self) -> None:
        data = self.fp.read()
        # Pillow's own check of huge pictures (Image.MAX_IMAGE_PIXELS) follows the open.
        natural, width, height = _bmp.probe(data, 0, 0)
        code = _bmp.RED_FIRST[natural]
        self.mode = _MODES[code]
        self._size = (width, height)
        found = _bmp.header_fields(data)
        self.info["compression"] = found["compression"]
        if found["resolution"] != (0, 0):
            self.info["dpi"] = tuple(x / _PER_INCH for x in found["resolution"])
        self.tile = [("kobmp", (0, 0, width, height), 0, (data, code))]


def _open(fp: IO[bytes], filename: Optional[str] = None) -> ImageFile.ImageFile:
    start = fp.tell()
    try:
        return KobmpImageFile(fp, filename)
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
    # A palette keeps alpha only in bytes that other readers ignore.
    translucent = mode == "RGBA" and not (pixels[:, :, 3] == 255).all()
    fp.write(_bmp.encode(pixels, rle=bool(options.get("rle")),
                         force24=bool(options.get("force24")) or translucent, mode=mode,
                         resolution=resolution))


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
