// SPDX-License-Identifier: MIT
// Rows of a host image, as kohost walks them: row 0 is the top row, and the stride may be
// negative.
#pragma once

#include <cstddef>
#include <cstdint>

#include <kobmp/kobmp.hpp>

namespace kohost {

inline std::uint8_t* imageRow(const koImage& image, std::int32_t y) {
    return image.pixels + static_cast<std::ptrdiff_t>(y) * image.bytesPerLine;
}

inline bool hasPixels(const koImage& image) {
    return image.pixels != nullptr && image.width > 0 && image.height > 0;
}

}  // namespace kohost
