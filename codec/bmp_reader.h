// SPDX-License-Identifier: MIT
// Loading: a complete BMP file held in memory into a host image.
#pragma once

#include <cstdint>

#include "codec/image.h"

namespace kobmp {

// Checks the headers in a fixed order and reports the first defect; has the host size
// the image (and convert it when the wanted format is not one the decoders produce).
// wantedFormat 0 means the file's natural format.
bool readBmp(const std::uint8_t* data, std::int32_t length, koImage* image,
             std::int32_t wantedFormat) noexcept;

}  // namespace kobmp
