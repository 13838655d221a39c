# SPDX-License-Identifier: MIT
"""A folder of pictures as real writers leave them, made as kohost's tests make theirs:
PNG, JPEG, GIF, TIFF and BMP files of every kind the conversion treats apart (EXIF and
TIFF orientations, colour profiles, CMYK, GIF frames and their disposal, 16-bit samples,
TIFF planes and pages, alpha, resolution), each in a few sizes. kohost's test helpers
(tests/tools) give the profiles and the hand-made TIFF and PNG files."""
import io
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
from PIL import Image, TiffImagePlugin

import kobmp

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "tools")


def _tools():
    """kohost's test helpers; None outside the repository."""
    if not os.path.isdir(TOOLS):
        return None
    if TOOLS not in sys.path:
        sys.path.append(TOOLS)
    import icc_profiles
    import kohost_bombs_test

    return icc_profiles, kohost_bombs_test


SIZES = [(23, 17), (40, 31), (64, 48), (17, 64)]  # width, height


def _photo(rng, width, height, channels=3):
    """Smooth gradients with noise: what a camera's picture looks like, in small."""
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([(x * 255 // max(width - 1, 1)), (y * 255 // max(height - 1, 1)),
                     ((x + y) * 127 // max(width + height - 2, 1))], axis=-1)[:, :, :channels]
    noise = rng.integers(-12, 13, base.shape)
    return np.clip(base + noise, 0, 255).astype(np.uint8)


def _few(rng, width, height, count, channels=3):
    palette = rng.integers(0, 256, (count, channels), dtype=np.uint8)
    return palette[rng.integers(0, count, (height, width))]


def _exif(orientation):
    exif = Image.Exif()
    exif[0x0112] = orientation
    return exif.tobytes()


def _with_chunk(png, chunk):
    """A PNG with CHUNK right after its IHDR."""
    return png[:33] + chunk + png[33:]


def _png_bytes(image, **options):
    out = io.BytesIO()
    image.save(out, "PNG", **options)
    return out.getvalue()


def _png16_rgba(rng, width, height, chunk):
    """A 16-bit RGBA PNG, some of it translucent (Pillow writes no 16-bit colour)."""
    samples = rng.integers(0, 65536, (height, width, 4), dtype=np.uint16)
    samples[:, :, 3] = np.where(samples[:, :, 3] > 20000, 65535, samples[:, :, 3])
    rows = b"".join(b"\0" + row.astype(">u2").tobytes() for row in samples)
    header = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0))
    return (b"\x89PNG\r\n\x1a\n" + header + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def _planar16(rng, width, height, bombs):
    """A 16-bit RGB TIFF in separate planes, deflated, one strip a plane."""
    planes = [zlib.compress(rng.integers(0, 65536, (height, width), dtype=np.uint16)
                            .astype("<u2").tobytes()) for _ in range(3)]
    counts = [len(p) for p in planes]
    offsets = [sum(counts[:i]) for i in range(3)]
    tags = [(256, 4, [width]), (257, 4, [height]), (258, 3, [16, 16, 16]), (259, 3, [8]),
            (262, 3, [2]), (273, 4, offsets), (277, 3, [3]), (278, 4, [height]),
            (279, 4, counts), (284, 3, [2])]
    return bombs.tiff_file(tags, b"".join(planes))


def _gif_frames(rng, width, height, disposal, transparency):
    """Three frames, the later ones smaller and moved, as an animation's optimiser writes
    them; DISPOSAL for every frame."""
    frames = []
    for n in range(3):
        frame = Image.fromarray(_few(rng, width, height, 6)).convert("P", palette=Image.ADAPTIVE,
                                                                    colors=8)
        frames.append(frame)
    options = {"save_all": True, "append_images": frames[1:], "disposal": disposal,
               "duration": 40, "optimize": False}
    if transparency:
        options["transparency"] = 0
    return frames[0], options


def _on_a_larger_screen(gif):
    """The GIF with its logical screen 6 x 4 pixels larger and its first frame moved to
    (3, 2) on it, as the frames of animations often sit."""
    data = bytearray(gif)
    width, height = struct.unpack_from("<HH", data, 6)
    struct.pack_into("<HH", data, 6, width + 6, height + 4)
    at = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    while data[at] == 0x21:  # extensions: their label, then sub-blocks to an empty one
        at += 2
        while data[at]:
            at += data[at] + 1
        at += 1
    assert data[at] == 0x2C
    struct.pack_into("<HH", data, at + 1, 3, 2)
    return bytes(data)


def _tiff_options(**tags):
    info = TiffImagePlugin.ImageFileDirectory_v2()
    for tag, value in tags.items():
        info[int(tag[1:])] = value
    return info


def make(folder):
    """Writes the folder's pictures; returns their names."""
    tools = _tools()
    if tools is None:
        raise RuntimeError("the repository's tests/tools are needed for these pictures")
    icc, bombs = tools
    profiles = {"p3": icc.rgb_profile("Display P3", icc.DISPLAY_P3, intent=1),
                "adobe": icc.rgb_profile("Adobe RGB (1998)", icc.ADOBE_RGB, gamma=563 / 256),
                "grey": icc.gray_profile("Grey gamma 1.0", 1.0), "cmyk": icc.cmyk_profile()}
    rng = np.random.default_rng(296)
    os.makedirs(folder, exist_ok=True)
    made = []

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        made.append(name)

    def save(name, image, kind, **options):
        out = io.BytesIO()
        image.save(out, kind, **options)
        write(name, out.getvalue())

    for w, h in SIZES:
        at = f"{w}x{h}"
        photo = Image.fromarray(_photo(rng, w, h))
        few = Image.fromarray(_few(rng, w, h, 5))
        alpha = Image.fromarray(np.dstack([_few(rng, w, h, 7),
                                           rng.integers(0, 256, (h, w), dtype=np.uint8)]))
        gray = photo.convert("L")
        palette = few.convert("P", palette=Image.ADAPTIVE, colors=5)
        cmyk = photo.convert("CMYK")
        gray16 = Image.fromarray(rng.integers(0, 65536, (h, w)).astype(np.uint16), "I;16")

        # PNG
        save(f"png-rgb-{at}.png", photo, "PNG")
        save(f"png-few-{at}.png", few, "PNG")
        save(f"png-rgba-{at}.png", alpha, "PNG")
        save(f"png-la-{at}.png", alpha.convert("LA"), "PNG")
        save(f"png-grey-{at}.png", gray, "PNG")
        save(f"png-bilevel-{at}.png", gray.convert("1"), "PNG")
        save(f"png-palette-{at}.png", palette, "PNG")
        save(f"png-trns-{at}.png", palette, "PNG", transparency=2)
        save(f"png-grey16-{at}.png", gray16, "PNG")
        write(f"png-rgba16-{at}.png", _png16_rgba(rng, w, h, bombs.png_chunk))
        save(f"png-p3-{at}.png", photo, "PNG", icc_profile=profiles["p3"])
        save(f"png-grey-profile-{at}.png", gray, "PNG", icc_profile=profiles["grey"])
        save(f"png-dpi-{at}.png", photo, "PNG", dpi=(300, 150))
        write(f"png-srgb-chunk-{at}.png", _with_chunk(_png_bytes(photo),
                                                      bombs.png_chunk(b"sRGB", b"\0")))
        write(f"png-gamma-{at}.png", _with_chunk(_png_bytes(photo),
                                                 bombs.png_chunk(b"gAMA", struct.pack(">I", 70000))))
        for orientation in range(2, 9):
            save(f"png-exif{orientation}-{at}.png", photo, "PNG", exif=_exif(orientation))

        # JPEG
        save(f"jpeg-rgb-{at}.jpg", photo, "JPEG", quality=90)
        save(f"jpeg-444-{at}.jpg", photo, "JPEG", quality=75, subsampling=0)
        save(f"jpeg-grey-{at}.jpeg", gray, "JPEG")
        save(f"jpeg-progressive-{at}.jpg", photo, "JPEG", progressive=True)
        save(f"jpeg-cmyk-{at}.jpg", cmyk, "JPEG")
        save(f"jpeg-cmyk-profile-{at}.jpg", cmyk, "JPEG", icc_profile=profiles["cmyk"])
        save(f"jpeg-adobe-{at}.jpg", photo, "JPEG", icc_profile=profiles["adobe"])
        save(f"jpeg-dpi-{at}.jpg", photo, "JPEG", dpi=(200, 100))
        for orientation in range(2, 9):
            save(f"jpeg-exif{orientation}-{at}.jpg", photo, "JPEG", exif=_exif(orientation))

        # GIF
        save(f"gif-palette-{at}.gif", palette, "GIF")
        save(f"gif-transparent-{at}.gif", palette, "GIF", transparency=1)
        save(f"gif-interlaced-{at}.gif", palette, "GIF", interlace=True)
        for disposal in range(4):
            first, options = _gif_frames(rng, w, h, disposal, transparency=disposal % 2 == 1)
            save(f"gif-disposal{disposal}-{at}.gif", first, "GIF", **options)
        out = io.BytesIO()
        first, options = _gif_frames(rng, w, h, 2, transparency=True)
        first.save(out, "GIF", **options)
        write(f"gif-frames-on-screen-{at}.gif", _on_a_larger_screen(out.getvalue()))

        # TIFF
        save(f"tiff-raw-{at}.tif", photo, "TIFF")
        for compression in ("tiff_lzw", "tiff_adobe_deflate", "packbits", "jpeg"):
            save(f"tiff-{compression}-{at}.tif", photo, "TIFF", compression=compression)
        save(f"tiff-rgba-{at}.tif", alpha, "TIFF", compression="tiff_lzw")
        save(f"tiff-la-{at}.tiff", alpha.convert("LA"), "TIFF")
        save(f"tiff-grey-{at}.tif", gray, "TIFF")
        save(f"tiff-bilevel-{at}.tif", gray.convert("1"), "TIFF", compression="group4")
        save(f"tiff-palette-{at}.tif", palette, "TIFF")
        save(f"tiff-cmyk-{at}.tif", cmyk, "TIFF")
        save(f"tiff-cmyk-profile-{at}.tif", cmyk, "TIFF", icc_profile=profiles["cmyk"])
        save(f"tiff-grey16-{at}.tif", gray16, "TIFF")
        write(f"tiff-planar16-{at}.tif", _planar16(rng, w, h, bombs))
        save(f"tiff-p3-{at}.tif", photo, "TIFF", icc_profile=profiles["p3"])
        save(f"tiff-dpcm-{at}.tif", photo, "TIFF",
             tiffinfo=_tiff_options(t282=40.0, t283=20.0, t296=3))
        save(f"tiff-pages-{at}.tif", photo, "TIFF", save_all=True, append_images=[few])
        for orientation in range(2, 9):
            save(f"tiff-orientation{orientation}-{at}.tif", photo, "TIFF",
                 tiffinfo=_tiff_options(t274=orientation))
        contiguous = os.path.join(folder, f"tiff-contiguous-{at}.tif")
        photo.save(contiguous, "TIFF", compression="tiff_lzw")
        made.append(os.path.basename(contiguous))
        subprocess.run(["tiffcp", "-p", "separate", contiguous,
                        os.path.join(folder, f"tiff-planar-{at}.tif")], check=True)
        made.append(f"tiff-planar-{at}.tif")

        # BMP: the module's files and Pillow's
        pixels, translucent = np.asarray(few), np.asarray(alpha)
        unused = translucent.copy()
        unused[:, :, 3] = 0
        kobmp.save(pixels, os.path.join(folder, f"bmp-palette-{at}.bmp"))
        kobmp.save(np.repeat(pixels, 3, axis=1), os.path.join(folder, f"bmp-rle-{at}.bmp"),
                   rle=True)
        kobmp.save(np.asarray(photo), os.path.join(folder, f"bmp-24-{at}.bmp"),
                   resolution=(3780, 2835))
        kobmp.save(translucent, os.path.join(folder, f"bmp-alpha-{at}.bmp"), force24=True)
        kobmp.save(unused, os.path.join(folder, f"bmp-unused-alpha-{at}.bmp"), force24=True,
                   palette_alpha=True)
        kobmp.save(np.asarray(gray.convert("1").convert("L")),
                   os.path.join(folder, f"bmp-bilevel-{at}.bmp"))
        made += [f"bmp-{kind}-{at}.bmp"
                 for kind in ("palette", "rle", "24", "alpha", "unused-alpha", "bilevel")]
        for mode in ("1", "L", "P", "RGB", "RGBA"):
            image = {"1": gray.convert("1"), "L": gray, "P": palette, "RGB": photo,
                     "RGBA": alpha}[mode]
            save(f"bmp-pillow-{mode.lower()}-{at}.bmp", image, "BMP")
    return sorted(made)
