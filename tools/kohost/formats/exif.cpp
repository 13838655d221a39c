// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/exif.h"

#include <algorithm>

namespace kohost {
namespace {

constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t typeShort = 3;
constexpr std::size_t tiffHeaderSize = 8;
constexpr std::size_t entrySize = 12;

std::uint32_t number(const std::uint8_t* at, int size, bool little) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | at[little ? size - 1 - i : i];
    return value;
}

// The first directory's entry of `tag`, checked to lie within the data: its offset and
// the byte order; false when the data is no EXIF or the directory has no such entry.
bool findEntry(const std::uint8_t* data, std::size_t size, std::uint16_t tag, std::uint64_t* entry,
               bool* little) {
    if (data == nullptr || size < tiffHeaderSize) return false;
    *little = data[0] == 'I' && data[1] == 'I';
    if (!*little && !(data[0] == 'M' && data[1] == 'M')) return false;
    if (number(data + 2, 2, *little) != 42) return false;
    // Offsets are checked against what is left, so that no sum can wrap.
    const std::uint64_t directory = number(data + 4, 4, *little);
    if (directory > size || size - directory < 2) return false;
    const std::uint64_t entries = number(data + directory, 2, *little);
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t at = directory + 2 + entrySize * i;
        if (at > size || size - at < entrySize) return false;
        if (number(data + at, 2, *little) != tag) continue;
        *entry = at;
        return true;
    }
    return false;
}

// A RATIONAL entry's value; 0 when there is none or it is not one.
double rational(const std::uint8_t* data, std::size_t size, std::uint16_t tag) {
    std::uint64_t at = 0;
    bool little = false;
    if (!findEntry(data, size, tag, &at, &little) || number(data + at + 2, 2, little) != 5) {
        return 0;
    }
    const std::uint64_t value = number(data + at + 8, 4, little);
    if (value > size || size - value < 8) return 0;
    const std::uint32_t denominator = number(data + value + 4, 4, little);
    return denominator == 0 ? 0
                            : number(data + value, 4, little) / static_cast<double>(denominator);
}

}  // namespace

int exifOrientation(const std::uint8_t* data, std::size_t size) {
    std::uint64_t at = 0;
    bool little = false;
    if (!findEntry(data, size, orientationTag, &at, &little)) return 0;
    if (number(data + at + 2, 2, little) != typeShort) return 0;
    const std::uint32_t value = number(data + at + 8, 2, little);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
}

ExifResolution exifResolution(const std::uint8_t* data, std::size_t size) {
    ExifResolution resolution;
    resolution.x = rational(data, size, 0x011A);
    resolution.y = rational(data, size, 0x011B);
    std::uint64_t at = 0;
    bool little = false;
    resolution.perCentimetre = findEntry(data, size, 0x0128, &at, &little) &&
                               number(data + at + 2, 2, little) == typeShort &&
                               number(data + at + 8, 2, little) == 3;
    return resolution;
}

std::vector<std::uint8_t> exifFromRawProfile(const char* text, std::size_t length) {
    // "\nexif\n   LENGTH\nHEX...": the name, the length in bytes, then the bytes in hex
    // across lines.
    std::size_t at = 0;
    int newlines = 0;
    while (at < length && newlines < 3) newlines += text[at++] == '\n';
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (; at < length; ++at) {
        const char c = text[at];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (bytes.size() >= exifSignatureSize &&
        std::equal(bytes.begin(), bytes.begin() + exifSignatureSize, exifSignature)) {
        bytes.erase(bytes.begin(), bytes.begin() + exifSignatureSize);
    }
    return bytes;
}

std::vector<std::uint8_t> exifWithOrientation(int orientation) {
    // Big-endian TIFF header, a directory of one SHORT entry at offset 8, no next one.
    const auto value = static_cast<std::uint8_t>(orientation);
    return {'M',  'M',  0, 42,        0, 0, 0, 8,                  // header, first directory at 8
            0,    1,                                               // one entry
            0x01, 0x12, 0, typeShort, 0, 0, 0, 1, 0, value, 0, 0,  // Orientation = value
            0,    0,    0, 0};                                     // no next directory
}

}  // namespace kohost
