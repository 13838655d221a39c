# SPDX-License-Identifier: MIT
"""Pictures of every type the batch reads, as kohost reads them: BMP through the module,
PNG, JPEG, GIF and TIFF through Pillow, each into grey, RGB or RGBA with its resolution.

These rules are the batch's (kohost's), not the module's: PNG's stored samples with no
gamma or colour profile applied, 16-bit samples rounded to 8, transparency as an alpha
channel; a GIF's first frame alone, with alpha only when a pixel is transparent; a 32-bit
BMP whose fourth bytes are all 0 taken as opaque.
"""
from __future__ import annotations

import io
import math
from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np

from . import _bmp

SIGNATURES = [
    ("BMP", 0, b"BM"),
    ("PNG", 0, b"\x89PNG\r\n\x1a\n"),
    ("JPEG", 0, b"\xff\xd8\xff"),
    ("GIF", 0, b"GIF87a"),
    ("GIF", 0, b"GIF89a"),
    ("TIFF", 0, b"II*\0"),
    ("TIFF", 0, b"MM\0*"),
    ("TIFF", 0, b"II+\0"),
    ("TIFF", 0, b"MM\0+"),
]
# Common types the batch does not read, so that it can name them.
OTHERS = [
    ("JPEG 2000", 0, b"\0\0\0\x0cjP  "), ("JPEG 2000", 0, b"\xff\x4f\xff\x51"),
    ("JPEG XL", 0, b"\xff\x0a"), ("JPEG XL", 0, b"\0\0\0\x0cJXL "), ("AVIF", 4, b"ftypavif"),
    ("AVIF", 4, b"ftypavis"), ("HEIF", 4, b"ftypheic"), ("HEIF", 4, b"ftypheix"),
    ("HEIF", 4, b"ftypmif1"), ("ICO", 0, b"\0\0\1\0"), ("CUR", 0, b"\0\0\2\0"),
    ("Photoshop", 0, b"8BPS"), ("QOI", 0, b"qoif"), ("OpenEXR", 0, b"\x76\x2f\x31\x01"),
    ("DDS", 0, b"DDS "), ("GIMP XCF", 0, b"gimp xcf"), ("PDF", 0, b"%PDF"), ("SVG", 0, b"<svg"),
    ("PCX", 0, b"\x0a\x05\x01"),
]
READABLE_EXTENSIONS = (".bmp", ".dib", ".png", ".jpg", ".jpeg", ".gif", ".tif", ".tiff")
CMYK_REFUSAL = "it is a CMYK JPEG; the batch reads grey and colour JPEG files"
METRES_PER_INCH = 0.0254


@dataclass
class Picture:
    """Pixels top row first: (height, width) grey, or (height, width, 3 or 4) in `mode`'s
    channel order; the resolution in pixels per metre (0 when the file gives none)."""

    pixels: np.ndarray
    mode: str  # "L", "RGB", "RGBA", "BGR" or "BGRA"
    resolution: Tuple[int, int] = (0, 0)
    alpha_unused: bool = False  # a BMP's fourth bytes were all 0: made opaque


def type_of(data: bytes) -> Optional[str]:
    for name, at, magic in SIGNATURES:
        if data[at:at + len(magic)] == magic:
            return name
    return None


def other_type(data: bytes) -> Optional[str]:
    if data[:4] == b"RIFF" and data[8:12] == b"WEBP":
        return "WebP"
    for name, at, magic in OTHERS:
        if data[at:at + len(magic)] == magic:
            return name
    if len(data) >= 3 and data[:1] == b"P" and b"1" <= data[1:2] <= b"7" and data[2:3].isspace():
        return "Netpbm"
    return None


def _lround(value: float) -> int:
    """Rounds halves away from zero, as C's lround does."""
    return int(math.floor(value + 0.5)) if value >= 0 else -int(math.floor(-value + 0.5))


def _per_metre(value: float) -> int:
    if not value > 0 or value >= 0x7FFFFFFF:
        return 0
    return _lround(value)


def per_metre_from_inch(per_inch: float) -> int:
    return _per_metre(per_inch / METRES_PER_INCH)


def per_metre_from_centimetre(per_centimetre: float) -> int:
    return _per_metre(per_centimetre * 100)


def eight_bits(samples: np.ndarray) -> np.ndarray:
    """16-bit samples to 8 bits, rounded."""
    return ((samples.astype(np.uint32) * 255 + 32767) // 65535).astype(np.uint8)


def read_bmp(data: bytes, max_pixels: int) -> Picture:
    """A BMP through the module, in its own format; unused alpha made opaque."""
    pixels, format, resolution = _bmp.read(data, 0, max_pixels, red_first=False)
    unused = False
    if pixels.ndim == 3 and pixels.shape[2] == 4 and not pixels[:, :, 3].any():
        pixels[:, :, 3] = 255
        unused = True
    return Picture(pixels, _bmp.MODES[format], resolution, unused)


def _limit_refusal(width: int, height: int, max_pixels: int) -> str:
    return (f"a picture of {width} x {height} pixels is more than the limit of {max_pixels} "
            f"pixels (kobmp.MAX_PIXELS)")


def _check_size(width: int, height: int, max_pixels: int) -> None:
    if width == 0 or height == 0:
        raise ValueError(f"the picture is empty ({width} x {height})")
    if max_pixels and width * height > max_pixels:
        raise ValueError(_limit_refusal(width, height, max_pixels))
    if width * height > 0x7FFFFFFF // 4:
        raise ValueError(f"{width} x {height} pixels are more than an image holds (2 GiB)")


def _rgb_or_rgba(image, transparency: bool) -> Tuple[np.ndarray, str]:
    mode = "RGBA" if transparency else "RGB"
    return np.asarray(image if image.mode == mode else image.convert(mode)), mode


def _png(image) -> Picture:
    mode = image.mode
    transparency = "transparency" in image.info
    if mode in ("I", "I;16", "I;16B", "I;16L"):  # 16-bit grey: its samples, rounded
        samples = np.asarray(image).astype(np.uint32)
        grey = eight_bits(samples)
        if transparency:
            alpha = np.where(samples == image.info["transparency"], 0, 255).astype(np.uint8)
            pixels, mode = np.dstack([grey, grey, grey, alpha]), "RGBA"
        else:
            pixels, mode = grey, "L"
    elif mode in ("1", "L") and not transparency:
        pixels, mode = np.asarray(image.convert("L")), "L"
    else:  # palette to RGB, grey and alpha to RGBA, tRNS to an alpha channel
        pixels, mode = _rgb_or_rgba(image, transparency or mode in ("LA", "RGBA", "PA"))
    # 16-bit colour samples come as Pillow gives them: their high bytes.
    resolution = (0, 0)
    if "dpi" in image.info:  # pHYs in metres
        x, y = (_lround(v / METRES_PER_INCH) for v in image.info["dpi"])
        if 0 <= x <= 0x7FFFFFFF and 0 <= y <= 0x7FFFFFFF:
            resolution = (x, y)
    return Picture(np.ascontiguousarray(pixels), mode, resolution)


def _jpeg(image) -> Picture:
    if image.mode == "CMYK":
        raise ValueError(CMYK_REFUSAL)
    pixels, mode = (np.asarray(image), "L") if image.mode == "L" else _rgb_or_rgba(image, False)
    unit, density = image.info.get("jfif_unit"), image.info.get("jfif_density")
    resolution = (0, 0)
    if density is not None and unit == 1:
        resolution = (per_metre_from_inch(density[0]), per_metre_from_inch(density[1]))
    elif density is not None and unit == 2:
        resolution = (per_metre_from_centimetre(density[0]),
                      per_metre_from_centimetre(density[1]))
    return Picture(pixels, mode, resolution)


def _gif(image) -> Picture:
    """The first frame's own rectangle, its colours from its colour table."""
    extent = getattr(image, "dispose_extent", None)
    frame = image.crop(extent) if extent else image
    indices = np.asarray(frame)
    if frame.mode == "P":
        table = np.zeros((256, 3), np.uint8)
        colours = np.frombuffer(bytes(frame.getpalette() or []), np.uint8)
        colours = colours[: len(colours) // 3 * 3].reshape(-1, 3)[:256]
        table[: len(colours)] = colours
        rgb = table[indices]
    else:
        rgb = np.dstack([indices] * 3)
    transparent = image.info.get("transparency")
    if transparent is not None and (indices == transparent).any():
        alpha = np.where(indices == transparent, 0, 255).astype(np.uint8)
        return Picture(np.ascontiguousarray(np.dstack([rgb, alpha])), "RGBA")
    return Picture(np.ascontiguousarray(rgb), "RGB")


def _tiff(image) -> Picture:
    mode = image.mode
    if mode in ("1", "L"):
        pixels, mode = np.asarray(image.convert("L")), "L"
    elif mode in ("I;16", "I;16B", "I;16L", "I"):
        pixels, mode = eight_bits(np.asarray(image)), "L"
    elif mode == "RGBa":  # associated alpha: colours straight, as kohost computes them
        values = np.asarray(image).astype(np.uint32)
        alpha = values[:, :, 3:4]
        straight = np.minimum(255, (values[:, :, :3] * 255 + alpha // 2) // np.maximum(alpha, 1))
        colour = np.where((alpha == 0) | (alpha == 255), values[:, :, :3], straight)
        pixels, mode = np.dstack([colour, alpha]).astype(np.uint8), "RGBA"
    else:
        pixels, mode = _rgb_or_rgba(image, mode in ("LA", "RGBA", "PA"))
    resolution = (0, 0)
    tags = getattr(image, "tag_v2", {})
    if 282 in tags and 283 in tags:
        # libtiff gives the rationals as single-precision floats
        x, y = (float(np.float32(float(tags[t]))) for t in (282, 283))
        unit = tags.get(296, 2)
        if unit == 2:
            resolution = (per_metre_from_inch(x), per_metre_from_inch(y))
        elif unit == 3:
            resolution = (per_metre_from_centimetre(x), per_metre_from_centimetre(y))
    return Picture(np.ascontiguousarray(pixels), mode, resolution)


def read_other(kind: str, data: bytes, max_pixels: int) -> Picture:
    """A PNG, JPEG, GIF or TIFF through Pillow."""
    from PIL import Image

    try:
        image = Image.open(io.BytesIO(data), formats=[kind])
    except Image.DecompressionBombError:
        # Pillow's own limit, beyond which it opens nothing; its size is in the header.
        raise ValueError("the picture is more than Pillow opens (Image.MAX_IMAGE_PIXELS)") from None
    with image:
        _check_size(image.width, image.height, max_pixels)
        image.load()
        if kind == "PNG":
            return _png(image)
        if kind == "JPEG":
            return _jpeg(image)
        if kind == "GIF":
            return _gif(image)
        return _tiff(image)
