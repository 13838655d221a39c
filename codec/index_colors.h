// SPDX-License-Identifier: MIT
// What the palette decoders turn each index into, worked out once per call so that the
// pixel loops only look up and store: a grey level, or a colour pixel in the target's
// byte order. Indices at or beyond the palette length have no entry: they are black,
// opaque in the formats with alpha, so that every pixel of a picture is written and no
// byte of the host's buffer shows through.
#pragma once

#include <array>
#include <cstdint>

#include "codec/bmp_layout.h"
#include "codec/image.h"
#include "codec/pixel_layout.h"

namespace kobmp {

inline constexpr int paletteIndexCount = 256;

// Palette entries read by the decoders: n, or none when n is 0 or less.
inline constexpr int usableEntries(std::int32_t n) {
    return n <= 0 ? 0 : (n < paletteIndexCount ? n : paletteIndexCount);
}

using GrayTable = std::array<std::uint8_t, paletteIndexCount>;

inline GrayTable buildGrayTable(const std::uint8_t* palette, std::int32_t n) {
    GrayTable table{};
    for (int i = 0; i < usableEntries(n); ++i) {
        const std::uint8_t* entry = palette + i * bmp::paletteEntrySize;
        table[i] = grayLevel(entry[2], entry[1], entry[0]);
    }
    return table;
}

inline constexpr int alphaOffset = 3;
static_assert(BgraLayout::alpha == alphaOffset && RgbaLayout::alpha == alphaOffset);

// Only a permutation of the first three bytes in a pixel of 3 bytes, or of 4 with alpha
// in the fourth, fills a whole pixel, which is what lets the tables hand out ready-made
// pixels.
inline constexpr bool isValidOrder(const PixelOrder& order) {
    const auto inPixel = [](int offset) { return offset >= 0 && offset < alphaOffset; };
    return ((order.size == 3 && !order.hasAlpha()) ||
            (order.size == 4 && order.alpha == alphaOffset)) &&
           inPixel(order.red) && inPixel(order.green) && inPixel(order.blue) &&
           order.red != order.green && order.red != order.blue && order.green != order.blue;
}

// Each entry holds 4 bytes, of which a pixel uses the first `step`; every index has one,
// opaque black for an index without a palette entry.
struct IndexColors {
    std::array<std::array<std::uint8_t, 4>, paletteIndexCount> pixel{};
    std::int32_t length = 0;  // indices with a palette entry: usableEntries(n)
    int step = 0;

    bool hasEntry(unsigned index) const { return index < static_cast<unsigned>(length); }
};

inline IndexColors buildIndexColors(const PixelOrder& order, const std::uint8_t* palette,
                                    std::int32_t n) {
    IndexColors table;
    table.step = order.size;
    table.length = usableEntries(n);
    for (int i = 0; i < paletteIndexCount; ++i) {
        auto& out = table.pixel[i];
        if (i >= table.length) {
            out[alphaOffset] = order.hasAlpha() ? opaque : 0;
            continue;
        }
        const std::uint8_t* entry = palette + i * bmp::paletteEntrySize;
        out[order.blue] = entry[0];
        out[order.green] = entry[1];
        out[order.red] = entry[2];
        out[alphaOffset] = order.hasAlpha() ? entry[3] : 0;
    }
    return table;
}

}  // namespace kobmp
