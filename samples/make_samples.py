#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders the sample pictures kohost's demo and tests convert: a photo-like landscape
of many colours, a screenshot of a few flat colours, a bar chart of 24 colours and a
black-and-white page. Deterministic; writes PNG with the standard library alone."""
import math
import random
import struct
import sys
import zlib
from pathlib import Path


def write_png(path, width, height, rows, colour_type=2):
    channels = {0: 1, 2: 3, 6: 4}[colour_type]
    raw = bytearray()
    for row in rows:
        assert len(row) == width * channels
        raw.append(0)
        raw.extend(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    Path(path).write_bytes(png)


class Noise:
    """Smooth value noise on a lattice, summed over octaves."""

    def __init__(self, seed):
        rnd = random.Random(seed)
        self.table = [rnd.random() for _ in range(4096)]

    def lattice(self, x, y):
        return self.table[(x * 73856093 ^ y * 19349663) & 4095]

    def smooth(self, x, y):
        xi, yi = math.floor(x), math.floor(y)
        fx, fy = x - xi, y - yi
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = self.lattice(xi, yi) + (self.lattice(xi + 1, yi) - self.lattice(xi, yi)) * fx
        b = self.lattice(xi, yi + 1) + (self.lattice(xi + 1, yi + 1) - self.lattice(xi, yi + 1)) * fx
        return a + (b - a) * fy

    def fractal(self, x, y, octaves=5):
        total, scale, weight = 0.0, 1.0, 0.5
        for _ in range(octaves):
            total += self.smooth(x * scale, y * scale) * weight
            scale, weight = scale * 2, weight * 0.5
        return total


def clamp(v):
    return max(0, min(255, int(v)))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def landscape(width, height):
    noise = Noise(7)
    horizon = int(height * 0.62)
    sun = (width * 0.72, height * 0.30)
    ridge_far = [horizon - 70 - 90 * noise.fractal(x / 160.0, 3.0) for x in range(width)]
    ridge_near = [horizon - 10 - 70 * noise.fractal(x / 90.0, 9.0) for x in range(width)]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if y < horizon:
                sy = y
            else:  # the lake mirrors the scene, darker and rippled
                sy = 2 * horizon - y + 3 * math.sin(x / 9.0 + y / 3.0)
            t = max(0.0, min(1.0, sy / horizon))
            color = mix((40, 90, 170), (250, 180, 120), t ** 1.6)
            d = math.hypot(x - sun[0], sy - sun[1])
            color = mix(color, (255, 240, 200), max(0.0, 1 - d / 180.0) ** 2)
            if d < 28:
                color = (255, 250, 225)
            cloud = noise.fractal(x / 120.0, sy / 40.0)
            if cloud > 0.55 and sy < horizon * 0.7:
                color = mix(color, (245, 235, 235), min(1.0, (cloud - 0.55) * 4))
            if sy > ridge_far[x]:
                shade = noise.fractal(x / 30.0, sy / 30.0)
                color = mix((70, 80, 120), (120, 110, 140), shade)
            if sy > ridge_near[x]:
                shade = noise.fractal(x / 12.0, sy / 12.0)
                color = mix((25, 60, 35), (80, 110, 50), shade)
            if y >= horizon:
                color = mix(color, (20, 40, 70), 0.35)
            grain = (noise.lattice(x, y) - 0.5) * 10
            row.extend(clamp(c + grain) for c in color)
        rows.append(row)
    return rows


def screenshot(width, height):
    palette = {
        "desk": (58, 110, 165), "frame": (212, 208, 200), "title": (10, 36, 106),
        "white": (255, 255, 255), "text": (0, 0, 0), "grey": (128, 128, 128),
        "button": (192, 192, 192), "accent": (0, 128, 0),
    }
    img = [[palette["desk"]] * width for _ in range(height)]

    def box(x0, y0, x1, y1, color):
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                img[y][x] = color

    box(40, 30, width - 40, height - 50, palette["frame"])
    box(44, 34, width - 44, 56, palette["title"])
    box(56, 64, width - 56, height - 90, palette["white"])
    rnd = random.Random(3)
    for line, y in enumerate(range(74, height - 100, 14)):
        x = 66 + (line % 3) * 16
        while x < width - 120:
            word = rnd.randint(12, 60)
            box(x, y, x + word, y + 8, palette["accent"] if rnd.random() < 0.06 else palette["text"])
            x += word + 8
    for i in range(3):
        box(width - 260 + i * 70, height - 80, width - 200 + i * 70, height - 58, palette["button"])
    box(0, height - 28, width, height, palette["grey"])
    return [bytearray(c for pixel in row for c in pixel) for row in img]


def chart(width, height):
    """A bar chart of 24 flat colours: few enough for a palette, with long runs."""
    img = [[(250, 250, 246)] * width for _ in range(height)]
    rnd = random.Random(5)
    bars = 24
    for i in range(bars):
        color = tuple(int(80 + 170 * (0.5 + 0.5 * math.sin(i * 0.7 + k * 2.1))) for k in range(3))
        top = int(height * (0.15 + 0.7 * rnd.random()))
        x0 = 12 + i * (width - 24) // bars
        x1 = x0 + (width - 24) // bars - 4
        for y in range(top, height - 20):
            for x in range(x0, x1):
                img[y][x] = color
    for x in range(8, width - 8):
        img[height - 20][x] = (40, 40, 40)
    return [bytearray(c for pixel in row for c in pixel) for row in img]


def scan(width, height):
    """A black-and-white page, as a scanner or fax leaves it."""
    rnd = random.Random(11)
    img = [[255] * width for _ in range(height)]
    for y0 in range(24, height - 24, 18):
        x = 30
        while x < width - 60:
            word = rnd.randint(10, 50)
            for y in range(y0, y0 + 9):
                for xx in range(x, min(x + word, width - 30)):
                    img[y][xx] = 0
            x += word + 9
    return [bytearray(row) for row in img]


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "landscape.png", 480, 320, landscape(480, 320))
    write_png(out / "screenshot.png", 480, 320, screenshot(480, 320))
    write_png(out / "chart.png", 480, 320, chart(480, 320))
    write_png(out / "scan.png", 480, 320, scan(480, 320), colour_type=0)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
