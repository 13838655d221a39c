// SPDX-License-Identifier: MIT
// The BMP file as the module reads and writes it: a 14-byte file header, a 40-byte
// information header, an optional palette of 4-byte entries, then the pixel rows,
// bottom row first. Fields are little-endian and mostly unaligned.
#pragma once

#include <cstdint>
#include <cstring>

#include "codec/byte_order.h"

namespace kobmp::bmp {

// Field offsets from the start of the file.
inline constexpr int bfType = 0;
inline constexpr int bfSize = 2;
inline constexpr int bfReserved1 = 6;
inline constexpr int bfReserved2 = 8;
inline constexpr int bfOffBits = 10;
inline constexpr int biSize = 14;
inline constexpr int biWidth = 18;
inline constexpr int biHeight = 22;
inline constexpr int biPlanes = 26;
inline constexpr int biBitCount = 28;
inline constexpr int biCompression = 30;
inline constexpr int biSizeImage = 34;
inline constexpr int biXPelsPerMeter = 38;
inline constexpr int biYPelsPerMeter = 42;
inline constexpr int biClrUsed = 46;
inline constexpr int biClrImportant = 50;

inline constexpr int fileHeaderSize = 14;
inline constexpr int infoHeaderSize = 40;
inline constexpr int headersSize = fileHeaderSize + infoHeaderSize;  // 54
inline constexpr int paletteEntrySize = 4;  // blue, green, red, reserved (alpha)

inline constexpr std::uint16_t fileType = 0x4D42;  // "BM"

// The file-format number by which a host asks a save for a BMP file.
inline constexpr std::int32_t fileFormatNumber = 1;

inline constexpr std::uint16_t planes = 1;  // the only value biPlanes may have

inline constexpr std::int32_t compressionRgb = 0;
inline constexpr std::int32_t compressionRle8 = 1;
inline constexpr std::int32_t compressionRle4 = 2;
inline constexpr std::int32_t compressionBitFields = 3;  // read by the load of every kind

// The codes of a run-length stream come in pairs of bytes. A first byte of rleEscape
// makes the second one of these, or, from 3 on, the pixel count of an absolute run.
inline constexpr std::uint8_t rleEscape = 0;
inline constexpr std::uint8_t rleEndOfLine = 0;
inline constexpr std::uint8_t rleEndOfBitmap = 1;
inline constexpr std::uint8_t rleDelta = 2;

// The kinds beyond the classic file: information headers of other sizes, OS/2 headers,
// masks, colour spaces and profiles. Offsets within the information header, which
// starts at fileHeaderSize.
namespace info {
inline constexpr int os2v1Size = 12;  // 16-bit width and height, 3-byte palette entries
inline constexpr int os2v1Width = 4;
inline constexpr int os2v1Height = 6;
inline constexpr int os2v1Planes = 8;
inline constexpr int os2v1BitCount = 10;
inline constexpr int os2v2Smallest = 16;
inline constexpr int os2v2Largest = 64;
inline constexpr int windowsV2Size = 52;  // red, green and blue masks inside
inline constexpr int windowsV3Size = 56;  // and the alpha mask
inline constexpr int windowsV4Size = 108;
inline constexpr int windowsV5Size = 124;
// Fields of the 40-byte header, by their place within it; an OS/2 2.x header of fewer
// bytes leaves the later ones 0.
inline constexpr int width = 4;
inline constexpr int height = 8;
inline constexpr int planes = 12;
inline constexpr int bitCount = 14;
inline constexpr int compression = 16;
inline constexpr int sizeImage = 20;
inline constexpr int xPelsPerMeter = 24;
inline constexpr int yPelsPerMeter = 28;
inline constexpr int colorsUsed = 32;
inline constexpr int masks = 40;  // red, green, blue, alpha: 4 bytes each
inline constexpr int colorSpace = 56;
inline constexpr int profileData = 112;  // from the information header's start
inline constexpr int profileSize = 116;
}  // namespace info

inline constexpr int os2PaletteEntrySize = 3;  // blue, green, red
inline constexpr int maskBytes = 4;

inline constexpr std::int32_t compressionJpeg = 4;
inline constexpr std::int32_t compressionPng = 5;
inline constexpr std::int32_t compressionAlphaBitFields = 6;
inline constexpr std::int32_t os2CompressionHuffman1d = 3;
inline constexpr std::int32_t os2CompressionRle24 = 4;

// Colour-space types of V4 and V5 headers that say where the profile is.
inline constexpr std::uint32_t colorSpaceEmbedded = 0x4D424544;  // 'MBED'
inline constexpr std::uint32_t colorSpaceLinked = 0x4C494E4B;    // 'LINK'

// File types of OS/2 that are not one bitmap: an array of them, icons and pointers.
inline constexpr std::uint16_t fileTypeArray = 0x4142;         // "BA"
inline constexpr std::uint16_t fileTypeColorIcon = 0x4943;     // "CI"
inline constexpr std::uint16_t fileTypeColorPointer = 0x5043;  // "CP"
inline constexpr std::uint16_t fileTypeIcon = 0x4349;          // "IC"
inline constexpr std::uint16_t fileTypePointer = 0x5450;       // "PT"

inline std::uint16_t load16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t load32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);  // the hosts are little-endian
    return value;
}

inline std::int32_t loadSigned32(const std::uint8_t* at) {
    return static_cast<std::int32_t>(load32(at));
}

inline void store16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void store32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

inline void storeSigned32(std::uint8_t* at, std::int32_t value) {
    store32(at, static_cast<std::uint32_t>(value));
}

// Bytes of one stored row: whole 4-byte units. Wide, so no width can wrap it.
inline constexpr std::int64_t rowSize(int depth, std::int64_t width) {
    return (width * depth + 31) / 32 * 4;
}

// Palette entries of a palette file at most: 2, 16 and 256; none above 8 bits.
inline constexpr std::int32_t paletteMaximum(int depth) {
    return depth <= 8 ? std::int32_t{1} << depth : 0;
}

}  // namespace kobmp::bmp
