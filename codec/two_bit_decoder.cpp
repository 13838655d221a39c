// SPDX-License-Identifier: MIT
#include "codec/two_bit_decoder.h"

#include "codec/bmp_layout.h"
#include "codec/palette_decoder.h"
#include "codec/scratch_rows.h"

namespace kobmp {

// The indices are spread to one a byte, which the 8-bit palette decoder then looks up.
bool readTwoBit(koImage& image, const std::uint8_t* pixelData,
                const FilePalette& palette) noexcept {
    constexpr int depth = 2;
    const ScratchRows indices(bmp::rowSize(8, image.width), image.height);
    if (!indices.ok()) return false;
    const std::int64_t stride = bmp::rowSize(depth, image.width);
    for (std::int32_t k = 0; k < image.height; ++k) {
        const std::uint8_t* in = pixelData + stride * k;
        std::uint8_t* out = indices.row(k);
        for (std::int32_t x = 0; x < image.width; ++x) {
            out[x] = static_cast<std::uint8_t>((in[x >> 2] >> (6 - depth * (x & 3))) & 3);
        }
    }
    return readIndexed(image, indices.data(), 8, indices.rowBytes() * image.height, palette);
}

}  // namespace kobmp
