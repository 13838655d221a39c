// SPDX-License-Identifier: MIT
#include "codec/color_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <kobmp/kobmp.hpp>
#include "codec/checked_math.h"
#include "codec/pixel_words.h"
#include "host/error_report.h"

namespace kobmp {
namespace {

constexpr int grayLevels = 256;

int brightness(const PaletteEntry& entry) { return entry.blue + entry.green + entry.red; }

bool goesBefore(const PaletteEntry& a, const PaletteEntry& b) {
    return comparePaletteEntries(a, b) < 0;
}

// Entries stay sorted as they are added, which leaves the order a full sort would give:
// the entries are distinct, so the comparator never calls two of them equal.
void insertSorted(ColorTable& table, std::int32_t count, const PaletteEntry& key) {
    PaletteEntry* end = table.data() + count;
    PaletteEntry* at = std::upper_bound(table.data(), end, key, goesBefore);
    std::memmove(at + 1, at, static_cast<std::size_t>(end - at) * sizeof(PaletteEntry));
    *at = key;
}

// Images with a width or height of 0 or less have no pixel to read.
bool hasRows(const koImage& image) { return image.width > 0 && image.height > 0; }

void markLevels(const koImage& image, bool (&used)[grayLevels]) {
    if (!hasRows(image)) return;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = imageRow(image, y);
        for (std::int32_t x = 0; x < image.width; ++x) used[row[x]] = true;
    }
}

template <class Layout>
std::int32_t collectKeys(const koImage& image, ColorTable& table) {
    if (!hasRows(image)) return 0;
    PaletteHash seen;
    std::int32_t count = 0;
    const auto collect = [&](const PaletteEntry& key, std::int32_t, std::int32_t) {
        const std::uint32_t word = paletteWord(key);
        if (seen.find(word) >= 0) return true;
        if (count == colorTableCapacity) return false;
        insertSorted(table, count, key);
        seen.insert(word, count);
        ++count;
        return true;
    };
    for (std::int32_t y = 0; y < image.height; ++y) {
        if (!forEachPixelRun<Layout>(imageRow(image, y), image.width, collect)) return -1;
    }
    return count;
}

// Numbers for the keys of a picture, given in the order first seen, kept in a palette
// hash such as the writers look indices up in: a key in its home slot, nearly every
// one, costs a multiplication, a load and one comparison before its number is read; a
// new key is out of line.
class ColorNumbering {
public:
    // The word's number; a new word takes the next one, except past 256 words: -1.
    std::int32_t number(std::uint32_t word) {
        const std::int32_t known = numbers_.find(word);
        if (known >= 0) [[likely]]
            return known;
        return numberNew(word);
    }
    std::int32_t count() const { return count_; }
    // Entry n is the key numbered n.
    const ColorTable& keys() const { return keys_; }

private:
    [[gnu::noinline]] std::int32_t numberNew(std::uint32_t word) {
        if (count_ == colorTableCapacity) return -1;
        numbers_.insert(word, count_);
        keys_[count_] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                         static_cast<std::uint8_t>(word >> 16),
                         static_cast<std::uint8_t>(word >> 24)};
        return count_++;
    }

    PaletteHash numbers_;
    ColorTable keys_;
    std::int32_t count_ = 0;
};

// Each new key takes the next number as it is first seen; sorting the keys then gives
// each number its position. The writers translate numbers as they write them, which
// costs less than a pass over the map. The picture is read in the order its rows lie in
// memory, as the memory's prefetching serves best; the map's rows are in file order.
template <class Layout>
std::int32_t collectKeysAndNumbers(const koImage& image, ColorTable& table, std::uint8_t* indexMap,
                                   ColorPositions& position) {
    if (!hasRows(image)) return 0;
    ColorNumbering numbering;
    const auto numberOf = [&numbering](std::uint32_t word) { return numbering.number(word); };
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* in = imageRow(image, y);
        std::uint8_t* out =
            indexMap + static_cast<std::ptrdiff_t>(image.height - 1 - y) * image.width;
        constexpr int block = pixelWordBlock;
        std::int32_t x = 0;
        for (; image.width - x >= block; x += block, in += block * Layout::size) {
            PixelWords words;
            // Eight equal pixels, as in flat areas, take one lookup, and the blocks of
            // the same bytes behind them none.
            if (pixelWords<Layout>(in, words)) {
                const std::int32_t number = numberOf(words[0]);
                if (number < 0) return -1;
                const std::int32_t repeats =
                    repeatsOfBlock<Layout>(in, in + block * Layout::size, image.width - x - block);
                std::memset(out + x, number, static_cast<std::size_t>(block + repeats));
                x += repeats;
                in += static_cast<std::ptrdiff_t>(repeats) * Layout::size;
                continue;
            }
            std::int32_t numbers = 0;
#pragma GCC unroll 8
            for (int i = 0; i < block; ++i) {
                const std::int32_t number = numberOf(words[i]);
                numbers |= number;
                out[x + i] = static_cast<std::uint8_t>(number);
            }
            if (numbers < 0) return -1;
        }
        for (; x < image.width; ++x, in += Layout::size) {
            const std::int32_t number = numberOf(paletteWord(pixelKey<Layout>(in)));
            if (number < 0) return -1;
            out[x] = static_cast<std::uint8_t>(number);
        }
    }
    const std::int32_t count = numbering.count();
    const ColorTable& firstSeen = numbering.keys();
    std::array<std::uint8_t, colorTableCapacity> order;
    for (std::int32_t i = 0; i < count; ++i) order[i] = static_cast<std::uint8_t>(i);
    std::sort(order.begin(), order.begin() + count, [&](std::uint8_t a, std::uint8_t b) {
        return goesBefore(firstSeen[a], firstSeen[b]);
    });
    position.fill(0);
    for (std::int32_t i = 0; i < count; ++i) {
        table[i] = firstSeen[order[i]];
        position[order[i]] = static_cast<std::uint8_t>(i);
    }
    return count;
}

template <class Layout>
bool mapRows(const koImage& image, std::uint8_t* indexMap, const ColorTable& table,
             std::int32_t count) {
    if (!hasRows(image)) return true;
    PaletteLookup lookup(table, count);
    // The picture's rows in memory order; map rows run in file order, the bottom image
    // row first.
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* out =
            indexMap + static_cast<std::ptrdiff_t>(image.height - 1 - y) * image.width;
        const auto map = [&](const PaletteEntry& key, std::int32_t x, std::int32_t pixels) {
            const std::int32_t index = lookup.find(key);
            if (index < 0) return false;
            if (pixels == 1) {
                out[x] = static_cast<std::uint8_t>(index);
            } else {
                std::memset(out + x, index, static_cast<std::size_t>(pixels));
            }
            return true;
        };
        if (!forEachPixelRun<Layout>(imageRow(image, y), image.width, map)) {
            reportError(koerr::invalidArgument, L"[kobmp] (invalid index of the palette)");
            return false;
        }
    }
    return true;
}

}  // namespace

std::int32_t comparePaletteEntries(const PaletteEntry& a, const PaletteEntry& b) noexcept {
    if (a.alpha != b.alpha) return b.alpha - a.alpha;
    if (brightness(a) != brightness(b)) return brightness(a) - brightness(b);
    // The alphas are equal here, so the 32-bit difference cannot leave the signed range.
    return static_cast<std::int32_t>(paletteWord(b) - paletteWord(a));
}

std::int32_t collectGrayLevels(const koImage& image, ColorTable& table) noexcept {
    bool used[grayLevels] = {};
    markLevels(image, used);
    std::int32_t count = 0;
    for (int level = 0; level < grayLevels; ++level) {
        if (!used[level]) continue;
        const auto value = static_cast<std::uint8_t>(level);
        table[count++] = {value, value, value, opaque};
    }
    return count;
}

std::int32_t collectColors(const koImage& image, ColorTable& table) noexcept {
    if (image.format == PF_GRAY8) return -1;
    std::int32_t count = -1;
    withPixelLayout(image.format,
                    [&](auto layout) { count = collectKeys<decltype(layout)>(image, table); });
    return count;
}

std::int32_t collectColorsAndNumbers(const koImage& image, ColorTable& table, std::uint8_t* numbers,
                                     ColorPositions& position) noexcept {
    if (image.format == PF_GRAY8) return -1;
    std::int32_t count = -1;
    withPixelLayout(image.format, [&](auto layout) {
        count = collectKeysAndNumbers<decltype(layout)>(image, table, numbers, position);
    });
    return count;
}

std::int32_t findPaletteIndex(const ColorTable& table, std::int32_t count,
                              const PaletteEntry& key) noexcept {
    std::int32_t low = 0;
    std::int32_t high = count;
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const std::int32_t order = comparePaletteEntries(key, table[middle]);
        if (order == 0) return middle;
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return -1;
}

PaletteHash::PaletteHash() noexcept {
    values_.fill(-1);
    // Word 0 has home slot 0 under every multiplier, so it marks every other empty slot;
    // slot 0 takes a word whose home lies elsewhere.
    static_assert((firstMultiplier >> (32 - slotBits)) != 0);
    words_.fill(0);
    words_[0] = 1;
}

std::int32_t PaletteHash::findAway(std::uint32_t word, std::uint32_t home) const noexcept {
    for (std::uint32_t slot = home;; slot = (slot + 1) & slotMask) {
        if (values_[slot] < 0) return -1;
        if (words_[slot] == word) return values_[slot];
    }
}

bool PaletteHash::placeAtHome(std::int32_t key) noexcept {
    const std::uint32_t slot = slotOf(keyWords_[key]);
    if (values_[slot] >= 0) return false;
    words_[slot] = keyWords_[key];
    values_[slot] = keyValues_[key];
    keySlots_[key] = static_cast<std::uint16_t>(slot);
    return true;
}

void PaletteHash::placeProbing(std::int32_t key) noexcept {
    std::uint32_t slot = slotOf(keyWords_[key]);
    while (values_[slot] >= 0) slot = (slot + 1) & slotMask;
    words_[slot] = keyWords_[key];
    values_[slot] = keyValues_[key];
    keySlots_[key] = static_cast<std::uint16_t>(slot);
}

void PaletteHash::clearSlots(std::int32_t keys) noexcept {
    for (std::int32_t key = 0; key < keys; ++key) {
        const std::uint16_t slot = keySlots_[key];
        words_[slot] = slot == 0 ? 1 : 0;
        values_[slot] = -1;
    }
}

// With keys 0 to placed - 1 in the table, every key is placed again under the next
// multipliers until all find their homes free; when the tries run out, the keys probe
// for the slots after their homes.
void PaletteHash::rehash(std::int32_t placed) noexcept {
    while (triesLeft_ > 0) {
        --triesLeft_;
        clearSlots(placed);
        multiplier_ = (multiplier_ * 0x2C1B3C6Du + 0x297A2D39u) | 0x80000001u;
        placed = 0;
        while (placed < count_ && placeAtHome(placed)) ++placed;
        if (placed == count_) return;
    }
    clearSlots(placed);
    for (std::int32_t key = 0; key < count_; ++key) placeProbing(key);
}

void PaletteHash::insert(std::uint32_t word, std::int32_t value) noexcept {
    const std::int32_t key = count_++;
    keyWords_[key] = word;
    keyValues_[key] = static_cast<std::int16_t>(value);
    if (placeAtHome(key)) return;
    if (triesLeft_ > 0) {
        rehash(key);
    } else {
        placeProbing(key);
    }
}

PaletteLookup::PaletteLookup(const ColorTable& table, std::int32_t count) noexcept
    : table_(table), count_(count) {
    // A table with a repeated entry keeps the first, as the binary search may not:
    // the builders never make one.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t word = paletteWord(table[i]);
        if (hash_.find(word) < 0) hash_.insert(word, i);
    }
}

bool mapPaletteIndices(const koImage& image, std::uint8_t* indexMap, const ColorTable& table,
                       std::int32_t count) noexcept {
    if (!isCodecFormat(image.format)) {
        reportError(koerr::invalidArgument, L"[kobmp] (format=%i?)", image.format);
        return false;
    }
    bool mapped = true;
    withPixelLayout(image.format, [&](auto layout) {
        mapped = mapRows<decltype(layout)>(image, indexMap, table, count);
    });
    return mapped;
}

}  // namespace kobmp
