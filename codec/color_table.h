// SPDX-License-Identifier: MIT
// The colour table of palettised files: the image's distinct colours in a fixed order,
// and every pixel's position in it. The order fixes the palette of every file written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/image.h"
#include "codec/pixel_layout.h"

namespace kobmp {

// One palette entry exactly as the file stores it; the fourth byte, reserved in the
// file, carries the image's alpha (255 for images without alpha).
struct PaletteEntry {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t alpha;
    bool operator==(const PaletteEntry&) const = default;
};
static_assert(sizeof(PaletteEntry) == 4);

inline constexpr std::int32_t colorTableCapacity = 256;

// Entries 0 to count - 1 are distinct and sorted by comparePaletteEntries; the rest are
// undefined. The caller owns it.
using ColorTable = std::array<PaletteEntry, colorTableCapacity>;

// The entry read as one little-endian word: blue in bits 0 to 7, alpha in bits 24 to 31.
inline constexpr std::uint32_t paletteWord(PaletteEntry entry) {
    return entry.blue | (std::uint32_t{entry.green} << 8) | (std::uint32_t{entry.red} << 16) |
           (std::uint32_t{entry.alpha} << 24);
}

// Negative when a goes first, positive when b does, 0 only for identical entries:
// opaque before translucent, then darker before brighter, then the larger colour word.
std::int32_t comparePaletteEntries(const PaletteEntry& a, const PaletteEntry& b) noexcept;

// The palette entry a pixel stands for: its key. A format without alpha gives opaque
// keys; grey gives its level in all three channels.
template <class Layout>
PaletteEntry pixelKey(const std::uint8_t* pixel) {
    if constexpr (Layout::hasAlpha) {
        return {pixel[Layout::blue], pixel[Layout::green], pixel[Layout::red],
                pixel[Layout::alpha]};
    } else {
        return {pixel[Layout::blue], pixel[Layout::green], pixel[Layout::red], opaque};
    }
}

// Walks the first `width` pixels of a row in blocks of eight, calling
// visit(key, x, count) for count pixels of one key from column x on; a false from visit
// ends the walk with false. A block of eight equal pixels is visited once, so long runs
// cost one key per eight pixels, while a busy row pays one comparison per block.
template <class Layout, class Visit>
bool forEachPixelRun(const std::uint8_t* row, std::int32_t width, Visit&& visit) {
    constexpr int block = 8;
    std::int32_t x = 0;
    for (; width - x >= block; x += block) {
        const std::uint8_t* pixel = row + static_cast<std::ptrdiff_t>(x) * Layout::size;
        // The block's bytes repeat with the pixel's period exactly when its pixels are equal.
        if (std::memcmp(pixel, pixel + Layout::size, (block - 1) * Layout::size) == 0) {
            if (!visit(pixelKey<Layout>(pixel), x, block)) return false;
            continue;
        }
        for (int i = 0; i < block; ++i) {
            if (!visit(pixelKey<Layout>(pixel + i * Layout::size), x + i, 1)) return false;
        }
    }
    for (; x < width; ++x) {
        const std::uint8_t* pixel = row + static_cast<std::ptrdiff_t>(x) * Layout::size;
        if (!visit(pixelKey<Layout>(pixel), x, 1)) return false;
    }
    return true;
}

// The table of a PF_GRAY8 image: its levels in ascending order, which is also the
// comparator's order. Returns the count, 0 to 256.
std::int32_t collectGrayLevels(const koImage& image, ColorTable& table) noexcept;

// The table of a colour image: its distinct pixel keys, sorted. Returns the count, or -1
// at the 257th key (the rest is not scanned) and for any format but the four colour ones.
std::int32_t collectColors(const koImage& image, ColorTable& table) noexcept;

// Where the colour numbered n (in the order first seen) stands in the table.
using ColorPositions = std::array<std::uint8_t, colorTableCapacity>;

inline constexpr ColorPositions identityPositions = [] {
    ColorPositions positions{};
    for (int i = 0; i < colorTableCapacity; ++i) positions[i] = static_cast<std::uint8_t>(i);
    return positions;
}();

// A palette as the writers take it: a colour table and the number of its entries in use.
struct Palette {
    Palette(const ColorTable& entries, std::int32_t count) noexcept
        : table(&entries), length(count) {}
    const ColorTable* table;
    std::int32_t length;  // 0 to 256
};

// Where a writer takes every pixel's palette index from: looked up pixel by pixel (no
// numbers), or given as the colour numbers and positions of collectColorsAndNumbers.
struct IndexSource {
    const std::uint8_t* numbers = nullptr;  // width × height, map rows in file order
    const ColorPositions* position = nullptr;

    bool given() const { return numbers != nullptr; }
};

// collectColors and, in the same pass, every pixel's colour number: width × height
// bytes at `numbers`, map row k holding image row height - 1 - k (file order), each
// number's entry in the table at position[number]. Numbers and positions are
// undefined when the result is -1.
std::int32_t collectColorsAndNumbers(const koImage& image, ColorTable& table, std::uint8_t* numbers,
                                     ColorPositions& position) noexcept;

// Binary search among entries 0 to count - 1: the key's position, or -1.
std::int32_t findPaletteIndex(const ColorTable& table, std::int32_t count,
                              const PaletteEntry& key) noexcept;

// Keys to small values in an open-addressed table on the stack: at most 256 keys in
// 8192 slots. A key that finds its home slot taken makes the table try other
// multipliers for all its keys, up to 64 in the table's life, until each key has a
// home of its own; past them, keys probe the slots after their homes. Nearly every
// lookup is then a multiplication, a load and one comparison, and a picture's pixels
// seldom wait on a probe the processor mispredicts (a dithered 256-colour save ran 1.6
// times slower with one multiplier). An empty slot holds a word that does not belong
// there, so a match in the home slot needs no further test.
class PaletteHash {
public:
    PaletteHash() noexcept;
    // -1 when the word is absent.
    std::int32_t find(std::uint32_t word) const noexcept {
        const std::uint32_t home = slotOf(word);
        if (words_[home] == word) [[likely]]
            return values_[home];
        return findAway(word, home);
    }
    // The word must be absent; at most colorTableCapacity words are inserted.
    void insert(std::uint32_t word, std::int32_t value) noexcept;

private:
    static constexpr int slotBits = 13;
    static constexpr std::uint32_t slotCount = 1u << slotBits;
    static constexpr std::uint32_t slotMask = slotCount - 1;
    // Multipliers with the top bit set give word 1 a home other than slot 0.
    static constexpr std::uint32_t firstMultiplier = 0x9E3779B1u;
    static constexpr int multiplierTries = 64;

    std::uint32_t slotOf(std::uint32_t word) const {
        return (word * multiplier_) >> (32 - slotBits);
    }
    std::int32_t findAway(std::uint32_t word, std::uint32_t home) const noexcept;
    bool placeAtHome(std::int32_t key) noexcept;
    void placeProbing(std::int32_t key) noexcept;
    void clearSlots(std::int32_t keys) noexcept;
    void rehash(std::int32_t placed) noexcept;

    std::uint32_t multiplier_ = firstMultiplier;
    int triesLeft_ = multiplierTries;
    std::int32_t count_ = 0;
    std::array<std::uint32_t, colorTableCapacity> keyWords_;
    std::array<std::int16_t, colorTableCapacity> keyValues_;
    std::array<std::uint16_t, colorTableCapacity> keySlots_;
    std::array<std::uint32_t, slotCount> words_;
    std::array<std::int16_t, slotCount> values_;  // -1: empty slot
};

// The index of every pixel: a hash of the table in front of the binary search, which
// gives the same index as findPaletteIndex for the tables the builders make.
class PaletteLookup {
public:
    PaletteLookup(const ColorTable& table, std::int32_t count) noexcept;
    std::int32_t find(const PaletteEntry& key) const noexcept {
        const std::int32_t index = hash_.find(paletteWord(key));
        return index >= 0 ? index : findPaletteIndex(table_, count_, key);
    }

private:
    const ColorTable& table_;
    std::int32_t count_;
    PaletteHash hash_;
};

// The index map of the run-length writers: width × height index bytes, map row k holding
// image row height - 1 - k (file order). Reports error 22 for a format other than the
// five codec formats and for a pixel whose key is not in the table.
bool mapPaletteIndices(const koImage& image, std::uint8_t* indexMap, const ColorTable& table,
                       std::int32_t count) noexcept;

}  // namespace kobmp
