// SPDX-License-Identifier: MIT
// The load of every kind: a complete BMP file of any kind inspect describes into a host
// image, with the classic load's request and the same steps (size, resolution, decode,
// convert), decoding what the classic load refuses.
#pragma once

#include <cstdint>

#include "codec/image.h"

namespace kobmp {

// wantedFormat 0 means the file's natural format (koBmpInfo.naturalFormat).
bool readAnyBmp(const std::uint8_t* data, std::int32_t length, koImage* image,
                std::int32_t wantedFormat) noexcept;

}  // namespace kobmp
