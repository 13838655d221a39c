// SPDX-License-Identifier: MIT
// Run-length coded pixel data (RLE8 for 8-bit files, RLE4 for 4-bit files) into a host
// image that the host has already sized to the file's width and height.
//
// The picture is first painted with palette entry 0 (black when the palette has no
// entry), then the stream's codes are carried out one by one. Bad data never fails a
// decoder: a cut-off or malformed stream ends decoding, and pixels the stream does not
// reach keep the pre-fill. No stream byte at or beyond data + budget is read, and stream
// pixels outside the picture are dropped.
#pragma once

#include <cstdint>

#include "codec/image.h"
#include "codec/pixel_layout.h"

namespace kobmp {

// depth 8 reads RLE8, any other depth RLE4. n palette entries of 4 bytes (blue, green,
// red, reserved) lie at `palette`; n may be 0 or negative. budget is 0 or more.

// Pre-fills all bufferSize bytes from `pixels`, row padding included, with the grey of
// entry 0 (black without one); an index without a palette entry is black.
bool readRleGray(koImage& image, const std::uint8_t* data, int depth, std::int32_t budget,
                 const std::uint8_t* palette, std::int32_t n) noexcept;

// Pixels in `order` (a permutation of bytes 0 to 2 in 3 bytes, or in 4 with alpha in
// byte 3; anything else gives false and touches nothing); alpha takes the entry's
// reserved byte. The pre-fill covers the first `width` pixels of each row, row padding
// being left as it was; a pixel whose index has no palette entry is black, opaque with
// alpha, as is the pre-fill of a palette without entries.
bool readRleColor(koImage& image, const PixelOrder& order, const std::uint8_t* data, int depth,
                  std::int32_t budget, const std::uint8_t* palette, std::int32_t n) noexcept;

// The same without the wide lookup, as on a processor without it: for the tests that
// hold the two to the same pixels.
bool readRleColorPlain(koImage& image, const PixelOrder& order, const std::uint8_t* data, int depth,
                       std::int32_t budget, const std::uint8_t* palette, std::int32_t n) noexcept;

}  // namespace kobmp
