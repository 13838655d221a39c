# SPDX-License-Identifier: MIT
"""PNG output keeps a picture's ICC profile as it came, also the early sRGB profile of
3,144 bytes that libpng knows to be slightly off and would refuse to write. The test
builds a profile that libpng takes for that one: LittleCMS's sRGB, padded to its length
and given its two checksums (Adler-32 and CRC-32) in the padding."""
import io
import struct
import zlib

from PIL import Image

from icc_profiles import srgb_profile
from kohost_harness import KohostTest, host_path, main

ADLER_MOD = 65521
LENGTH, ADLER, CRC = 3144, 0xF784F3FB, 0x182EA552  # the profile as libpng lists it


def known_srgb_profile():
    data = bytearray(srgb_profile("sRGB IEC61966-2.1"))
    base = len(data)
    data += bytes(LENGTH - base)
    struct.pack_into(">I", data, 0, LENGTH)
    data[24:36] = bytes(12)  # no creation date, so that every run builds the same bytes
    # 64 triples of bytes 0x10 that can each become (0x11, 0x0E, 0x11): +1, -2, +1 leaves
    # both sums of Adler-32 alone, and flips bits that CRC-32 sees linearly.
    triples = range(base + 8, base + 8 + 3 * 64, 3)
    for t in triples:
        data[t:t + 3] = b"\x10\x10\x10"
    # Adler-32 first, with units placed in a region after them: A = 1 + the sum of the
    # bytes, B = LENGTH + the sum of each byte times (LENGTH - its offset), modulo 65521.
    region = 1000
    region_end = triples[-1] + 3 + 8 + region - 1
    units = (ADLER % 65536 - 1 - sum(data)) % ADLER_MOD
    units += ADLER_MOD if units < ADLER_MOD // 2 else 0  # enough to move about
    counts = [0] * region  # by offset back from region_end
    for unit in range(units):
        counts[unit // 255] += 1
    weights = LENGTH + sum((LENGTH - i) * v for i, v in enumerate(data)) + units * (LENGTH - region_end)
    need = (ADLER // 65536 - weights - sum(o * c for o, c in enumerate(counts))) % ADLER_MOD
    while need:  # move a unit up by at most `need`, into a place with room
        move = next((low, high) for low in reversed(range(region)) if counts[low]
                    for high in reversed(range(low + 1, min(low + need, region - 1) + 1))
                    if counts[high] < 255)
        counts[move[0]] -= 1
        counts[move[1]] += 1
        need -= move[1] - move[0]
    for offset, count in enumerate(counts):
        data[region_end - offset] = count
    # Then CRC-32, by the triples to flip: crc(d ^ x) = crc(d) ^ crc(x) ^ crc(zeros).
    zeros = zlib.crc32(bytes(LENGTH))
    basis = {}
    for i, t in enumerate(triples):
        flip = bytearray(LENGTH)
        flip[t:t + 3] = b"\x01\x1e\x01"
        vector, mask = zlib.crc32(bytes(flip)) ^ zeros, 1 << i
        for bit in sorted(basis, reverse=True):
            if vector >> bit & 1:
                vector, mask = vector ^ basis[bit][0], mask ^ basis[bit][1]
        if vector:
            basis[vector.bit_length() - 1] = (vector, mask)
    vector, mask = zlib.crc32(bytes(data)) ^ CRC, 0
    for bit in sorted(basis, reverse=True):
        if vector >> bit & 1:
            vector, mask = vector ^ basis[bit][0], mask ^ basis[bit][1]
    for i, t in enumerate(triples):
        if mask >> i & 1:
            data[t:t + 3] = b"\x11\x0e\x11"
    data = bytes(data)
    assert (zlib.adler32(data), zlib.crc32(data)) == (ADLER, CRC)
    return data


class KnownSrgbProfile(KohostTest):
    def test_png_output_keeps_the_3144_byte_srgb_profile(self):
        profile = known_srgb_profile()
        picture = Image.new("RGB", (6, 4), (200, 30, 40))
        for kind, extension in (("JPEG", ".jpg"), ("TIFF", ".tif")):
            with self.subTest(kind):
                out = io.BytesIO()
                picture.save(out, kind, icc_profile=profile)
                source = self.file("camera" + extension)
                with open(source, "wb") as f:
                    f.write(out.getvalue())
                target = self.file("camera.png")
                self.run_ok("--no-store", "convert", host_path(source), host_path(target),
                            "--force")
                with Image.open(target) as written:
                    self.assertEqual(written.info.get("icc_profile"), profile)


if __name__ == "__main__":
    main()
