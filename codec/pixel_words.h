// SPDX-License-Identifier: MIT
// The palette words of eight neighbouring pixels, the unit in which the colour count
// reads a picture, and whether the eight are one colour. The SSE2 form (x86-64's
// baseline) is used where the compiler targets it, so that the count's speed does not
// hang on what the optimiser makes of the plain form, which every other target uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/color_table.h"
#include "codec/pixel_layout.h"
#include "codec/pixel_words_sse2.h"

namespace kobmp {

inline constexpr int pixelWordBlock = 8;
using PixelWords = std::uint32_t[pixelWordBlock];

// Pixels in the file's own order are read as whole words (the hosts are
// little-endian), three bytes of them when there is no alpha; the 24 or 32 bytes read
// are the eight pixels' own.
template <class Layout>
bool pixelWordsPlain(const std::uint8_t* in, PixelWords& words) {
    constexpr bool fileOrder = Layout::blue == 0 && Layout::green == 1 && Layout::red == 2;
    if constexpr (fileOrder && Layout::size == 3) {
        std::uint64_t a, b, c;
        std::memcpy(&a, in, 8);
        std::memcpy(&b, in + 8, 8);
        std::memcpy(&c, in + 16, 8);
        const std::uint64_t parts[8] = {a,       a >> 24,          a >> 48 | b << 16, b >> 8,
                                        b >> 32, b >> 56 | c << 8, c >> 16,           c >> 40};
        for (int i = 0; i < 8; ++i) {
            words[i] = static_cast<std::uint32_t>(parts[i] & 0xFFFFFF) | std::uint32_t{opaque}
                                                                             << 24;
        }
    } else if constexpr (fileOrder && Layout::size == 4 && Layout::alpha == 3) {
        std::memcpy(words, in, sizeof words);
    } else {
        for (int i = 0; i < 8; ++i) words[i] = paletteWord(pixelKey<Layout>(in + i * Layout::size));
    }
    std::uint32_t differs = 0;
    for (int i = 1; i < pixelWordBlock; ++i) differs |= words[i] ^ words[0];
    return differs == 0;
}

// Whether the eight pixels at `next` hold the same bytes as the eight at `block`.
template <class Layout>
bool sameBlockPlain(const std::uint8_t* block, const std::uint8_t* next) {
    return std::memcmp(block, next, pixelWordBlock * Layout::size) == 0;
}

template <class Layout>
bool sameBlock(const std::uint8_t* block, const std::uint8_t* next) {
#if KOBMP_PIXEL_WORDS_SSE2
    if constexpr (pixelWordsSse2Handles<Layout>) return sameBlockSse2<Layout>(block, next);
#endif
    return sameBlockPlain<Layout>(block, next);
}

// How many pixels from `next` on, in whole blocks and at most `limit`, hold the bytes of
// the eight equal pixels at `block`: the rest of a flat stretch, found without a lookup.
template <class Layout>
std::int32_t repeatsOfBlock(const std::uint8_t* block, const std::uint8_t* next,
                            std::int32_t limit) {
    std::int32_t count = 0;
#if KOBMP_PIXEL_WORDS_SSE2
    if constexpr (pixelWordsSse2Handles<Layout>) count = repeatsSse2<Layout>(block, next, limit);
#endif
    while (limit - count >= pixelWordBlock &&
           sameBlock<Layout>(block, next + static_cast<std::ptrdiff_t>(count) * Layout::size)) {
        count += pixelWordBlock;
    }
    return count;
}

// The words of the eight pixels from `in` on; true when all eight are equal.
template <class Layout>
bool pixelWords(const std::uint8_t* in, PixelWords& words) {
#if KOBMP_PIXEL_WORDS_SSE2
    if constexpr (pixelWordsSse2Handles<Layout>) return pixelWordsSse2<Layout>(in, words);
#endif
    return pixelWordsPlain<Layout>(in, words);
}

}  // namespace kobmp
