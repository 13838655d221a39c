// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/alpha.h"

#include <algorithm>

namespace kohost {
namespace {

// Both formats with alpha keep it in the fourth byte of each pixel.
constexpr int alphaOffset = 3;

bool hasAlpha(const koImage& image) {
    return hasPixels(image) && (image.format == PF_RGBA32 || image.format == PF_BGRA32);
}

// Stops at the first pixel that visit rejects. A visitor taking a reference can change the byte.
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

// The palette's entries (blue, green, red, reserved) that a load uses, where inspect
// found them; none for a palette of 3-byte entries, which have no reserved byte, or for
// headers shorter than 40 bytes, whose writers leave nothing there.
std::vector<const std::uint8_t*> paletteEntries(const std::vector<std::uint8_t>& file,
                                                const koBmpInfo& info) {
    constexpr int entrySize = 4;
    constexpr std::uint32_t shortestWindowsHeader = 40;
    const auto length = static_cast<std::uint64_t>(std::max(info.paletteLength, 0));
    const auto offset = static_cast<std::uint64_t>(std::max<std::int64_t>(info.paletteOffset, 0));
    if (info.paletteEntrySize != entrySize || info.headerSize < shortestWindowsHeader ||
        offset > file.size() || length > (file.size() - offset) / entrySize) {
        return {};
    }
    std::vector<const std::uint8_t*> found;
    for (std::uint64_t i = 0; i < length; ++i)
        found.push_back(file.data() + offset + i * entrySize);
    return found;
}

}  // namespace

bool paletteHoldsAlpha(const std::vector<std::uint8_t>& file, const koBmpInfo& info) {
    const std::vector<const std::uint8_t*> entries = paletteEntries(file, info);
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
    // The test pass finishes before any write, so alphas 0, 0, 7 return false with the image
    // unchanged.
    if (!hasAlpha(image) || !everyAlpha(image, [](std::uint8_t a) { return a == 0; })) return false;
    everyAlpha(image, [](std::uint8_t& a) {
        a = 255;
        return true;
    });
    return true;
}

}  // namespace kohost
