#include "tools/kohost/formats/exif.h"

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

}  // namespace

int exifOrientation(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < tiffHeaderSize) return 0;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M')) return 0;
    if (number(data + 2, 2, little) != 42) return 0;
    // Offsets are checked against what is left, so that no sum can wrap.
    const std::uint64_t directory = number(data + 4, 4, little);
    if (directory > size || size - directory < 2) return 0;
    const std::uint64_t entries = number(data + directory, 2, little);
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t at = directory + 2 + entrySize * i;
        if (at > size || size - at < entrySize) return 0;
        if (number(data + at, 2, little) != orientationTag) continue;
        if (number(data + at + 2, 2, little) != typeShort) return 0;
        const std::uint32_t value = number(data + at + 8, 2, little);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
    }
    return 0;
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
