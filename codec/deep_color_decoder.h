// SPDX-License-Identifier: MIT
// 64-bit pixel arrays into a host image that the host has already sized: four
// little-endian 16-bit channels a pixel, blue, green, red, alpha, each a fixed-point
// number with 13 fraction bits (8192 is full intensity). Rows are stored bottom-up.
#pragma once

#include <cstdint>

#include "codec/image.h"

namespace kobmp {

// Each channel clamped to 0 to 8192 and rounded to 8 bits; with `opaqueAlpha` the
// alpha channel is ignored and every pixel opaque. False for a format that is not the
// codec's.
bool readDeepColor(koImage& image, const std::uint8_t* pixelData, bool opaqueAlpha) noexcept;

}  // namespace kobmp
