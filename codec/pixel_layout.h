// SPDX-License-Identifier: MIT
// Where the channels of each codec pixel format lie within a pixel, written once: the
// decoders, the colour table and the writers take their compile-time layouts, their
// run-time channel offsets and the pixel sizes from this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "codec/byte_order.h"
#include "codec/image.h"

namespace kobmp {

// The alpha of a pixel that hides what lies behind it, and of every pixel of a format
// without alpha.
inline constexpr std::uint8_t opaque = 255;

// Byte offsets of blue, green, red and alpha within one pixel of `size` bytes; alpha is
// -1 for a format without it. Grey keeps its level in one byte, which stands for all
// three channels.
struct PixelOrder {
    std::int32_t format;
    int size;
    int blue;
    int green;
    int red;
    int alpha;

    constexpr bool hasAlpha() const { return alpha >= 0; }
    constexpr bool isGray() const { return blue == green && green == red; }
};

inline constexpr PixelOrder pixelOrders[] = {
    {PF_GRAY8, 1, 0, 0, 0, -1}, {PF_RGB24, 3, 2, 1, 0, -1}, {PF_BGR24, 3, 0, 1, 2, -1},
    {PF_RGBA32, 4, 2, 1, 0, 3}, {PF_BGRA32, 4, 0, 1, 2, 3},
};

// The order of a codec format; null for any other code.
inline constexpr const PixelOrder* findPixelOrder(std::int32_t format) {
    for (const PixelOrder& order : pixelOrders) {
        if (order.format == format) return &order;
    }
    return nullptr;
}

inline constexpr bool isCodecFormat(std::int32_t format) {
    return findPixelOrder(format) != nullptr;
}

// Bytes per pixel of a codec format; 0 for any other code.
inline constexpr int bytesPerPixel(std::int32_t format) {
    const PixelOrder* order = findPixelOrder(format);
    return order != nullptr ? order->size : 0;
}

// One row of the table as compile-time constants, for pixel loops that are instantiated
// per format.
template <std::int32_t Format>
struct PixelLayout {
    static constexpr PixelOrder order = *findPixelOrder(Format);
    static constexpr std::int32_t format = Format;
    static constexpr int size = order.size;
    static constexpr int blue = order.blue;
    static constexpr int green = order.green;
    static constexpr int red = order.red;
    static constexpr int alpha = order.alpha;
    static constexpr bool hasAlpha = order.hasAlpha();
    static constexpr bool isGray = order.isGray();
};

using GrayLayout = PixelLayout<PF_GRAY8>;
using RgbLayout = PixelLayout<PF_RGB24>;
using BgrLayout = PixelLayout<PF_BGR24>;
using RgbaLayout = PixelLayout<PF_RGBA32>;
using BgraLayout = PixelLayout<PF_BGRA32>;

// Calls visit with the layout of a codec format; false, without calling, for any other.
template <std::size_t Row = 0, class Visit>
bool withPixelLayout(std::int32_t format, Visit&& visit) {
    if constexpr (Row == std::size(pixelOrders)) {
        return false;
    } else if (format == pixelOrders[Row].format) {
        visit(PixelLayout<pixelOrders[Row].format>{});
        return true;
    } else {
        return withPixelLayout<Row + 1>(format, visit);
    }
}

}  // namespace kobmp
