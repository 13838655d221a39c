// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/header_scan.h"

#include <cstring>

namespace kohost {
namespace {

// Reads of fixed-width numbers that fail, rather than read past the end.
class Bytes {
public:
    // Keeps a reference, not a copy, so the vector must outlive this object; scanHeader uses it
    // within one call.
    explicit Bytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // Testing `at` first keeps the subtraction from wrapping, and no sum is formed that a huge
    // count could overflow.
    bool has(std::uint64_t at, std::uint64_t count) const {
        return at <= bytes_.size() && count <= bytes_.size() - at;
    }
    std::uint32_t big(std::uint64_t at, int size) const { return number(at, size, false); }
    std::uint32_t little(std::uint64_t at, int size) const { return number(at, size, true); }
    // Does not test the range itself, so callers ask has() first. Up to 4 bytes fit the result: 12
    // 34 gives 0x1234 as big-endian and 0x3412 as little-endian.
    std::uint32_t number(std::uint64_t at, int size, bool littleEndian) const {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint32_t byte =
                bytes_[at + static_cast<std::uint64_t>(littleEndian ? size - 1 - i : i)];
            value = value << 8 | byte;
        }
        return value;
    }
    bool matches(std::uint64_t at, const char* text) const {
        const std::size_t length = std::strlen(text);
        return has(at, length) && std::memcmp(bytes_.data() + at, text, length) == 0;
    }
    std::uint8_t operator[](std::uint64_t at) const { return bytes_[at]; }

private:
    const std::vector<std::uint8_t>& bytes_;
};

// IHDR comes first; pHYs in metres before the first IDAT.
StatedHeader png(const Bytes& b) {
    StatedHeader header;
    // The 25 bytes after the 8-byte signature are the whole IHDR chunk: length 4, type 4, data 13,
    // CRC 4. Width and height open the data, at 16 and 20.
    if (!b.has(8, 25) || !b.matches(12, "IHDR")) return header;
    header = {true, b.big(16, 4), b.big(20, 4), false};
    for (std::uint64_t at = 8; b.has(at, 8);) {
        const std::uint64_t length = b.big(at, 4);
        if (b.matches(at + 4, "IDAT") || b.matches(at + 4, "IEND")) break;
        if (b.matches(at + 4, "pHYs") && length == 9 && b.has(at + 8, 9)) {
            // The unit is the ninth data byte, after two 4-byte densities: 8 + 8 = 16 from the
            // chunk's start. 1 means metres.
            header.statesResolution = b[at + 16] == 1;
        }
        // Length, type and CRC take 12 bytes beside the data, so even an empty chunk moves the
        // scan on.
        at += 12 + length;
    }
    return header;
}

// Markers up to the first start of frame; JFIF's density unit says whether the
// density is a resolution (1, 2) or an aspect ratio (0).
StatedHeader jpeg(const Bytes& b) {
    StatedHeader header;
    for (std::uint64_t at = 2; b.has(at, 4);) {
        // Where a marker should be there is none, so the scan gives up with the size not found.
        if (b[at] != 0xFF) return header;
        const std::uint8_t marker = b[at + 1];
        // Extra FF bytes may pad the space before a marker; moving one byte on lets the last FF
        // pair with the code.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length field to read.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        const std::uint64_t length = b.big(at + 2, 2);
        // The density unit follows "JFIF", its NUL and two version bytes: 4 + 5 + 2 = 11.
        if (marker == 0xE0 && b.matches(at + 4, "JFIF") && b.has(at + 11, 1)) {
            header.statesResolution = b[at + 11] != 0;
        }
        // C4, C8 and CC lie in the range but are not frame headers: Huffman tables, a reserved
        // code and arithmetic coding conditions.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && b.has(at + 5, 4)) {
            header.sized = true;
            header.height = b.big(at + 5, 2);
            header.width = b.big(at + 7, 2);
            return header;
        }
        // The length counts its own two bytes but not the marker's. Even a stated 0 moves the scan
        // on by 2, so the loop ends.
        at += 2 + length;
    }
    return header;
}

// The first image descriptor, past the colour table and the extension blocks.
StatedHeader gif(const Bytes& b) {
    StatedHeader header;
    if (!b.has(0, 13)) return header;
    // The signature and screen descriptor take 13 bytes. The low three bits give the global
    // table's size: 7 makes 3 << 8 = 768 bytes, or 256 colours of 3 bytes.
    std::uint64_t at = 13 + ((b[10] & 0x80) != 0 ? 3u << ((b[10] & 7) + 1) : 0u);
    while (b.has(at, 2) && b[at] == 0x21) {
        // Steps over the introducer and label; then each sub-block is its length byte plus that
        // many bytes, up to a length of 0.
        at += 2;
        while (b.has(at, 1) && b[at] != 0) at += 1 + b[at];
        ++at;
    }
    if (!b.has(at, 10) || b[at] != 0x2C) return header;
    header.sized = true;
    // This is the first frame's own size, not the logical screen's; it follows the separator and
    // the 2-byte left and top positions.
    header.width = b.little(at + 5, 2);
    header.height = b.little(at + 7, 2);
    return header;
}

// The first directory's ImageWidth, ImageLength and XResolution with a unit.
StatedHeader tiff(const Bytes& b) {
    StatedHeader header;
    if (!b.has(0, 8) || b.big(2, 2) == 0x2B00 || b.big(2, 2) == 0x002B) return header;  // BigTIFF
    const bool little = b[0] == 'I';
    const std::uint64_t directory = b.number(4, 4, little);
    if (!b.has(directory, 2)) return header;
    const std::uint32_t entries = b.number(directory, 2, little);
    bool resolution = false;
    std::uint32_t unit = 2;  // inches unless stated
    int found = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = directory + 2 + 12ull * i;
        if (!b.has(entry, 12)) break;
        const std::uint32_t tag = b.number(entry, 2, little);
        const std::uint32_t type = b.number(entry + 2, 2, little);
        // A SHORT fills the first two bytes of the 4-byte value field. Read as four in a
        // big-endian file, a width of 640 would come out as 41943040.
        const std::uint32_t value =
            type == 3 ? b.number(entry + 8, 2, little) : b.number(entry + 8, 4, little);
        switch (tag) {
            case 256:
                header.width = value;
                ++found;
                break;
            case 257:
                header.height = value;
                ++found;
                break;
            case 282: resolution = true; break;
            case 296: unit = value; break;
            default: break;
        }
    }
    header.sized = found == 2;
    // Unit 1 means that no absolute unit applies, so the densities give just an aspect ratio.
    header.statesResolution = resolution && unit != 1;
    return header;
}

}  // namespace

// BMP is not scanned here and gets the default header, with sized false, as does a type without a
// case.
StatedHeader scanHeader(PictureType type, const std::vector<std::uint8_t>& bytes) {
    const Bytes b(bytes);
    switch (type) {
        case PictureType::png: return png(b);
        case PictureType::jpeg: return jpeg(b);
        case PictureType::gif: return gif(b);
        case PictureType::tiff: return tiff(b);
        case PictureType::bmp: break;
    }
    return {};
}

}  // namespace kohost
