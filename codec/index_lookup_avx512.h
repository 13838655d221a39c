// SPDX-License-Identifier: MIT
// Palette indices to pixels 64 at a time with the byte permutes of AVX-512 VBMI, in a
// file of its own (index_lookup_avx512.cpp) beside the plain lookups of the run-length
// decoder: whether the processor has them is checked when the module runs. A permute
// looks 64 indices up in a table of 128 bytes at once, so a palette kept as one table
// per pixel byte turns 64 indices into 64 pixels in a few instructions, where the plain
// loop loads and stores every pixel.
#pragma once

#include <array>
#include <cstdint>

#include "codec/index_colors.h"

namespace kobmp {

// Byte k of every index's pixel, for k below the pixel's size.
struct IndexPlanes {
    alignas(64) std::uint8_t plane[4][paletteIndexCount];
};

// The planes of a pixel per index, its first byte lowest (the hosts are little-endian).
inline IndexPlanes indexPlanes(const std::array<std::uint32_t, paletteIndexCount>& pixels) {
    IndexPlanes planes{};
    for (int i = 0; i < paletteIndexCount; ++i) {
        for (int k = 0; k < 4; ++k)
            planes.plane[k][i] = static_cast<std::uint8_t>(pixels[i] >> (8 * k));
    }
    return planes;
}

// Whether lookUpIndicesWide may be called: an x86-64 processor with AVX-512 VBMI.
bool hasWideIndexLookup() noexcept;

// The pixels of `count` indices, `step` bytes each (3 or 4), from `out` on: exactly
// count * step bytes are written. The indices are bytes, or with `nibbles` two to a byte,
// high nibble first; no byte past the last index's is read.
void lookUpIndicesWide(int step, bool nibbles, std::uint8_t* out, const std::uint8_t* in,
                       std::int32_t count, const IndexPlanes& planes) noexcept;

}  // namespace kobmp
