// SPDX-License-Identifier: MIT
// OS/2 24-bit run-length streams into a host image that the host has already sized. The
// stream is that of RLE8 with a colour of three bytes (blue, green, red) in place of
// each index: a run is a count and one colour; an absolute run is 0, a count of 3 or
// more and that many colours, padded to an even length; 0 0 ends a line, 0 1 the
// picture, 0 2 dx dy moves right and up. Bad data ends decoding; pixels the stream skips
// or never reaches are transparent black (black in formats without alpha).
#pragma once

#include <cstdint>

#include "codec/image.h"

namespace kobmp {

// No stream byte at or beyond data + budget is read. False, with nothing written, for
// a format that is not the codec's or when the scratch rows cannot be had.
bool readRle24(koImage& image, const std::uint8_t* data, std::int64_t budget) noexcept;

}  // namespace kobmp
