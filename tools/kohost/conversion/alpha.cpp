// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/alpha.h"

#include <algorithm>

#include "codec/bmp_layout.h"
#include "tools/kohost/formats/bmp_header.h"

namespace kohost {
namespace {

namespace bmp = kobmp::bmp;

// Both formats with alpha keep it in the fourth byte of each pixel.
constexpr int alphaOffset = 3;

bool hasAlpha(const koImage& image) {
    return hasPixels(image) && (image.format == PF_RGBA32 || image.format == PF_BGRA32);
}

template <typename Visit>
bool everyAlpha(const koImage& image, Visit visit) {
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = imageRow(image, y);
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (!visit(row[std::size_t{4} * static_cast<std::size_t>(x) + alphaOffset]))
                return false;
        }
    }
    return true;
}

// The palette's entries (blue, green, red, reserved) as the file holds them: after the
// header, up to where the pixels start or the file ends; every bound is checked against
// what is left, so nothing wraps. Empty for a file of more than 8 bits.
std::vector<const std::uint8_t*> paletteEntries(const std::vector<std::uint8_t>& file) {
    BmpHeader h;
    if (!readBmpHeader(file, &h) || h.type != bmp::fileType || h.bitCount > 8 ||
        h.headerSize < static_cast<std::uint32_t>(bmp::infoHeaderSize)) {
        return {};
    }
    const std::uint64_t start = std::uint64_t{bmp::fileHeaderSize} + h.headerSize;
    std::uint64_t entries = h.colorsUsed > 0 ? static_cast<std::uint64_t>(h.colorsUsed)
                                             : std::uint64_t{1} << h.bitCount;
    std::uint64_t end = file.size();
    if (h.pixelOffset > 0 && static_cast<std::uint64_t>(h.pixelOffset) < end) end = h.pixelOffset;
    if (start >= end) return {};
    entries = std::min(entries, (end - start) / bmp::paletteEntrySize);
    std::vector<const std::uint8_t*> found;
    for (std::uint64_t i = 0; i < entries; ++i) {
        found.push_back(file.data() + start + i * bmp::paletteEntrySize);
    }
    return found;
}

}  // namespace

bool paletteHoldsAlpha(const std::vector<std::uint8_t>& file) {
    const std::vector<const std::uint8_t*> entries = paletteEntries(file);
    bool someNotZero = false, someNotOpaque = false;
    // What the reserved bytes may be copies of: the index, then blue, green and red.
    bool copies[4] = {true, true, true, true};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint8_t* entry = entries[i];
        const std::uint8_t reserved = entry[3];
        someNotZero = someNotZero || reserved != 0;
        someNotOpaque = someNotOpaque || reserved != 255;
        copies[0] = copies[0] && reserved == static_cast<std::uint8_t>(i);
        for (int c = 0; c < 3; ++c) copies[c + 1] = copies[c + 1] && reserved == entry[c];
    }
    const bool copy = std::any_of(std::begin(copies), std::end(copies), [](bool b) { return b; });
    return someNotZero && someNotOpaque && !copy;
}

bool hasTranslucentPixels(const koImage& image) {
    return hasAlpha(image) && !everyAlpha(image, [](std::uint8_t a) { return a == 255; });
}

bool makeUnusedAlphaOpaque(koImage& image) {
    if (!hasAlpha(image) || !everyAlpha(image, [](std::uint8_t a) { return a == 0; })) return false;
    everyAlpha(image, [](std::uint8_t& a) {
        a = 255;
        return true;
    });
    return true;
}

}  // namespace kohost
