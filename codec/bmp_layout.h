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
inline constexpr std::int32_t compressionBitFields = 3;  // recognised, not decoded

// The codes of a run-length stream come in pairs of bytes. A first byte of rleEscape
// makes the second one of these, or, from 3 on, the pixel count of an absolute run.
inline constexpr std::uint8_t rleEscape = 0;
inline constexpr std::uint8_t rleEndOfLine = 0;
inline constexpr std::uint8_t rleEndOfBitmap = 1;
inline constexpr std::uint8_t rleDelta = 2;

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
