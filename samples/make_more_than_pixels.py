#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the small pictures of the manual's section on what pictures carry beside their
pixels, so that its examples run from a fresh clone:

    python3 samples/make_more_than_pixels.py FOLDER

phone.jpg    stored 120 x 80, with EXIF orientation 6 (shown turned, 80 x 120)
wide.png     64 x 64, with an ICC profile of Adobe RGB (1998)'s primaries
ink.jpg      40 x 30 of CMYK ink, with no profile
animation.gif  12 frames of 20 x 20, a square moving across

Deterministic; needs Pillow (Debian's python3-pil) for the JPEG and GIF encoders. The
profile is written here, tag by tag."""
import struct
import sys
from pathlib import Path

from PIL import Image


def s15fixed16(*values):
    return b"".join(struct.pack(">i", round(v * 65536)) for v in values)


def icc_profile(name, white, red, green, blue, gamma):
    """An ICC version 2 RGB display profile: a description, the white point and the
    three colorants (XYZ, adapted to D50), and one tone curve of a plain gamma."""
    text = name.encode("ascii") + b"\0"
    description = b"desc\0\0\0\0" + struct.pack(">I", len(text)) + text + bytes(4 + 4 + 2 + 1 + 67)
    curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, round(gamma * 256)) + b"\0\0"

    def xyz(values):
        return b"XYZ \0\0\0\0" + s15fixed16(*values)

    tags = [(b"desc", description), (b"wtpt", xyz(white)), (b"rXYZ", xyz(red)),
            (b"gXYZ", xyz(green)), (b"bXYZ", xyz(blue)), (b"rTRC", curve), (b"gTRC", curve),
            (b"bTRC", curve)]
    table_end = 128 + 4 + 12 * len(tags)
    table, data = struct.pack(">I", len(tags)), b""
    for signature, body in tags:
        body += bytes(-len(body) % 4)
        table += signature + struct.pack(">II", table_end + len(data), len(body))
        data += body
    size = table_end + len(data)
    header = struct.pack(">I4sI4s4s4s12s4s", size, b"", 0x02100000, b"mntr", b"RGB ", b"XYZ ",
                         bytes(12), b"acsp")
    # The rendering intent (0, perceptual) at 64, then the illuminant, D50.
    header += bytes(68 - len(header)) + s15fixed16(0.9642, 1.0, 0.8249)
    return header + bytes(128 - len(header)) + table + data


# Adobe RGB (1998): its colorants as adapted to D50, and its gamma of 563/256.
ADOBE_RGB = icc_profile("Adobe RGB (1998)", white=(0.9642, 1.0, 0.8249),
                        red=(0.60974, 0.31111, 0.01947), green=(0.20528, 0.62567, 0.06087),
                        blue=(0.14919, 0.06322, 0.74457), gamma=563 / 256)
ORIENTATION = 0x0112


def gradient(width, height):
    picture = Image.new("RGB", (width, height))
    picture.putdata([(x * 255 // (width - 1), y * 255 // (height - 1), (x + y) * 3 % 256)
                     for y in range(height) for x in range(width)])
    return picture


def phone(path):
    exif = Image.Exif()
    exif[ORIENTATION] = 6
    gradient(120, 80).save(path, quality=90, dpi=(72, 72), exif=exif.tobytes())


def wide(path):
    gradient(64, 64).save(path, icc_profile=ADOBE_RGB)


def ink(path):
    picture = Image.new("CMYK", (40, 30))
    picture.putdata([(x * 6, y * 8, (x + y) * 3, 40 if x < 20 else 120)
                     for y in range(30) for x in range(40)])
    picture.save(path, quality=90)


def animation(path):
    frames = []
    for n in range(12):
        frame = Image.new("RGB", (20, 20), (240, 240, 240))
        frame.paste((200, 40, 40), (n, 6, n + 8, 14))
        frames.append(frame)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=100, loop=0)


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    pictures = {"phone.jpg": phone, "wide.png": wide, "ink.jpg": ink, "animation.gif": animation}
    for name, make in pictures.items():
        make(folder / name)
    print(f"wrote {len(pictures)} files to {folder}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
