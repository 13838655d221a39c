# SPDX-License-Identifier: MIT
"""numpy arrays to BMP files and back through the kobmp package.

    python3 bmp_arrays.py [FOLDER]    writes gradient.bmp and gradient-rle.bmp there

A gradient is saved twice (plain, then with run-length coding allowed), read back, and
compared with the array it came from; each file's header fields are printed.
"""
import pathlib
import sys

import numpy as np

import kobmp


def gradient(width: int, height: int) -> np.ndarray:
    """A picture of 16 grey steps: few colours, so the module writes a 4-bit palette."""
    steps = (np.arange(width) * 16 // width * 17).astype(np.uint8)
    return np.repeat(np.stack([steps] * 3, axis=-1)[np.newaxis], height, axis=0)


def main() -> int:
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    folder.mkdir(parents=True, exist_ok=True)
    pixels = gradient(320, 200)
    for name, rle in (("gradient.bmp", False), ("gradient-rle.bmp", True)):
        path = folder / name
        kobmp.save(pixels, path, rle=rle)
        back = kobmp.load(path, "RGB")
        if not np.array_equal(back, pixels):
            print(f"{path}: the pixels read back differ", file=sys.stderr)
            return 1
        about = kobmp.info(path)
        print(f"{path}: {about.width} x {about.height}, {about.bit_depth} bits, "
              f"{about.compression}, {path.stat().st_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
