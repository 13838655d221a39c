// SPDX-License-Identifier: MIT
#include "codec/palette_decoder.h"

#include "codec/pixel_layout.h"
#include "codec/row_decoder.h"

namespace kobmp {

// Finds the image's pixel order and hands the indices and palette to the grey or the colour row
// decoder, whose result it returns.
bool readIndexed(koImage& image, const std::uint8_t* indices, int depth, std::int64_t budget,
                 const FilePalette& palette) noexcept {
    const PixelOrder* order = findPixelOrder(image.format);
    if (order == nullptr) return false;
    // Only the colour decoder needs the order's channel offsets.
    if (order->isGray()) {
        return readIndexedGray(image, indices, depth, budget, palette.bytes(), palette.length);
    }
    return readIndexedColor(image, *order, indices, depth, budget, palette.bytes(), palette.length);
}

}  // namespace kobmp
