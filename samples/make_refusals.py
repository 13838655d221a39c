#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the small BMP files that the module refuses by design or for damage, one of
each kind, so that the manual's refusal examples run from a fresh clone:

    python3 samples/make_refusals.py FOLDER

Each file is a few bytes built here with the standard library, named after what it is."""
import struct
import sys
from pathlib import Path


def bmp(width, height, bits, pixels=b"", compression=0, palette=b"", header_size=40,
        extra=b"", size=None):
    """A BMP file: the 14-byte file header, a 40-byte (or longer) information header,
    then `extra` (bit-field masks), the palette and the pixel bytes."""
    offset = 14 + header_size + len(extra) + len(palette)
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(palette) // 4, 0)
    info += b"\0" * (header_size - len(info))
    body = info + extra + palette + pixels
    total = 14 + len(body) if size is None else size
    return struct.pack("<2sIHHI", b"BM", total, 0, 0, offset) + body


def os2_bitmap():
    """The 12-byte header of OS/2: 16-bit width and height, planes, depth."""
    core = struct.pack("<IHHHH", 12, 4, 4, 1, 24)
    pixels = b"\0" * 48  # four rows of 4 x 3 bytes
    return struct.pack("<2sIHHI", b"BM", 14 + 12 + len(pixels), 0, 0, 26) + core + pixels


def refusals():
    two_by_two = b"\0" * 16  # two rows of 2 x 3 bytes, each padded to 8
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    # 13 x 50 pixels of 24 bits: rows of 40 bytes, 2,054 bytes in all; cut after 373.
    whole = bmp(13, 50, 24, b"\x80" * (40 * 50))
    return {
        "topdown.bmp": bmp(2, -2, 24, two_by_two),
        "bitfields.bmp": bmp(2, 2, 16, b"\0" * 8, compression=3, extra=masks),
        "two-bit.bmp": bmp(2, 2, 2, b"\0" * 8, palette=b"\0\0\0\0\xff\xff\xff\0" * 2),
        "os2.bmp": os2_bitmap(),
        "cut-short.bmp": whole[:373],
        "empty.bmp": b"",
    }


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in refusals().items():
        (folder / name).write_bytes(data)
    print(f"wrote {len(refusals())} files to {folder}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
