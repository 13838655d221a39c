// SPDX-License-Identifier: MIT
// The codec's helpers over the host's image record and pixel formats (both defined by
// the host interface; their byte orders are in codec/pixel_layout.h), and its one
// colour-to-grey rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include <kobmp/kobmp.hpp>

// The weights add up to 16, so the result needs no clamping and grey stays grey.
inline constexpr std::uint8_t grayLevel(unsigned red, unsigned green, unsigned blue) {
    return static_cast<std::uint8_t>((5 * red + 9 * green + 2 * blue) >> 4);
}

inline std::uint8_t* imageRow(const koImage& image, std::int32_t y) {
    return image.pixels + static_cast<std::ptrdiff_t>(y) * image.bytesPerLine;
}

inline bool hasPixels(const koImage& image) {
    return image.pixels != nullptr && image.width > 0 && image.height > 0;
}
