// SPDX-License-Identifier: MIT
// Uncompressed pixel arrays into a host image that the host has already sized to the
// file's width and height. The reader has checked that every byte the decoders read
// lies inside the file; the decoders report nothing. Only the first `width` pixels of
// each image row are written: row padding is left as it was.
#pragma once

#include <cstdint>

#include "codec/image.h"
#include "codec/pixel_layout.h"

namespace kobmp {

// Direct colour (16-, 24- and 32-bit files). stride: bytes of one file row;
// sourceBytes: 2, 3 or 4 bytes per file pixel (anything else writes nothing and gives
// false). Rows are stored bottom-up, so the last file row becomes image row 0.
bool readDirectGray(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                    int sourceBytes) noexcept;
bool readDirectRgb(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                   int sourceBytes) noexcept;
bool readDirectBgr(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                   int sourceBytes) noexcept;
bool readDirectRgba(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                    int sourceBytes) noexcept;
bool readDirectBgra(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                    int sourceBytes) noexcept;

// Palette files (depth 1, 4 or 8; anything else writes nothing and gives false). File
// rows are taken from the start of the pixel data while a row starts below `budget`
// bytes, filling the image from its last row up. n palette entries of 4 bytes (blue,
// green, red, reserved) lie at `palette`; n may be 0 or negative.

// An index without a palette entry is black.
bool readIndexedGray(koImage& image, const std::uint8_t* pixelData, int depth, std::int64_t budget,
                     const std::uint8_t* palette, std::int32_t n) noexcept;

// Channels as `order` lays out a pixel (a permutation of bytes 0 to 2 in 3 or 4 bytes,
// else false); with 4 bytes byte 3 takes the entry's reserved byte as alpha. A pixel
// whose index has no palette entry is black, opaque with 4 bytes.
bool readIndexedColor(koImage& image, const PixelOrder& order, const std::uint8_t* pixelData,
                      int depth, std::int64_t budget, const std::uint8_t* palette,
                      std::int32_t n) noexcept;

}  // namespace kobmp
