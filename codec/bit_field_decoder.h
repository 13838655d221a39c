// SPDX-License-Identifier: MIT
// Bit-field pixel arrays (16 or 32 bits a pixel, any contiguous masks) into a host image
// that the host has already sized. The masks have passed ChannelMasks::check; the
// reader has checked that the rows lie inside the file. Rows are stored bottom-up.
#pragma once

#include <cstdint>

#include "codec/channel_masks.h"
#include "codec/image.h"

namespace kobmp {

// Any codec format (false for others, writing nothing). A channel the masks leave out
// is 0, alpha then opaque.
bool readBitFields(koImage& image, const std::uint8_t* pixelData, int depth,
                   const ChannelMasks& masks) noexcept;

}  // namespace kobmp
