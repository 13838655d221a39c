# SPDX-License-Identifier: MIT
"""Small BMP files made in the tests: the headers, palette and pixel bytes written out as
the file lays them, rows bottom-up, each padded to 4 bytes."""
import struct

import numpy as np


def bmp(depth, width, height, pixel_data, palette=(), compression=0, header_size=40,
        colors_used=None, resolution=(0, 0), planes=1, size_image=None, offset=None):
    """A whole file; `palette` is (r, g, b) or (r, g, b, reserved) entries."""
    entries = b"".join(bytes((c[2], c[1], c[0], c[3] if len(c) > 3 else 0)) for c in palette)
    info = struct.pack("<IiiHHIIiiiI", header_size, width, height, planes, depth, compression,
                       len(pixel_data) if size_image is None else size_image, resolution[0],
                       resolution[1], len(palette) if colors_used is None else colors_used, 0)
    info += bytes(header_size - len(info))
    start = 14 + len(info) + len(entries) if offset is None else offset
    body = info + entries + pixel_data
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, start) + body


def _padded(row):
    return row + bytes(-len(row) % 4)


def indexed(indices, depth, palette, **fields):
    """A palette file of `indices` (height x width, top row first)."""
    indices = np.asarray(indices, np.uint8)
    height, width = indices.shape
    rows = []
    for row in indices[::-1]:
        packed = np.packbits(np.unpackbits(row[:, None], axis=1)[:, 8 - depth:].reshape(-1))
        rows.append(_padded(packed.tobytes()[: (width * depth + 7) // 8]))
    return bmp(depth, width, height, b"".join(rows), palette, **fields)


def direct(pixels, **fields):
    """A 24- or 32-bit file of RGB or RGBA `pixels` (height x width x 3 or 4, top first)."""
    pixels = np.asarray(pixels, np.uint8)
    height, width, channels = pixels.shape
    order = [2, 1, 0] if channels == 3 else [2, 1, 0, 3]
    rows = b"".join(_padded(row[:, order].tobytes()) for row in pixels[::-1])
    return bmp(8 * channels, width, height, rows, **fields)


def run_length(depth, width, height, stream, palette, **fields):
    """An RLE8 (depth 8) or RLE4 (depth 4) file of the coded `stream`."""
    return bmp(depth, width, height, bytes(stream), palette, compression=1 if depth == 8 else 2,
               **fields)


def expand(indices, palette):
    """The RGB picture of palette indices."""
    colors = np.array([c[:3] for c in palette], np.uint8)
    return colors[np.asarray(indices)]
