// SPDX-License-Identifier: MIT
// 2-bit palette files into a host image that the host has already sized: four indices
// a byte, the leftmost pixel in the top bits. Rows are stored bottom-up.
#pragma once

#include <cstdint>

#include "codec/file_palette.h"
#include "codec/image.h"

namespace kobmp {

// False, with nothing written, for a format that is not the codec's or when the
// scratch rows cannot be had (the caller reports that).
bool readTwoBit(koImage& image, const std::uint8_t* pixelData, const FilePalette& palette) noexcept;

}  // namespace kobmp
