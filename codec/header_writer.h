// SPDX-License-Identifier: MIT
// The headers and palette at the start of every file the writers produce.
#pragma once

#include <cstdint>

#include "codec/bmp_layout.h"
#include "codec/color_table.h"

namespace kobmp {

// The values that differ between written files; every other field is fixed.
struct FileHeader {
    std::int32_t fileSize;
    std::int32_t width;
    std::int32_t height;  // positive: rows are stored bottom-up
    std::uint16_t bitCount;
    std::int32_t compression;
    std::int32_t imageSize;  // bytes of pixel data
    std::int32_t xResolution;
    std::int32_t yResolution;
    std::int32_t paletteLength;  // 0 to 256
};

// Where the pixel data of a file with `paletteLength` entries starts: nothing lies
// between the headers, the palette and the pixels.
inline constexpr std::int64_t pixelDataOffset(std::int64_t paletteLength) {
    return bmp::headersSize + bmp::paletteEntrySize * paletteLength;
}

// Writes the 54 header bytes, then the first paletteLength table entries unchanged.
void storeFileHeader(std::uint8_t* file, const FileHeader& header,
                     const ColorTable* palette) noexcept;

// The 32-bit file whose alpha other readers see: a 124-byte information header with bit
// fields for the bytes blue, green, red, alpha and the sRGB colour space. Most readers
// take the fourth byte of a file with the 40-byte header as unused.
inline constexpr int alphaInfoHeaderSize = 124;
inline constexpr std::int64_t alphaPixelDataOffset = bmp::fileHeaderSize + alphaInfoHeaderSize;

// Writes the 138 header bytes of such a file; header.paletteLength must be 0.
void storeAlphaFileHeader(std::uint8_t* file, const FileHeader& header) noexcept;

}  // namespace kobmp
