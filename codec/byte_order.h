// SPDX-License-Identifier: MIT
// The codec reads and writes whole words of pixels, palette entries and header fields in
// memory order, which is a BMP file's own order (least significant byte first) only on
// little-endian machines: every machine the module is built for (x86-64, and ARM64 as
// its systems run it). A build for another stops here rather than decode wrongly.
#pragma once

#include <bit>

static_assert(std::endian::native == std::endian::little,
              "the codec assumes a little-endian machine: BMP's byte order is read in place");
