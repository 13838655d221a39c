// SPDX-License-Identifier: MIT
// The SSE2 form of pixelWords (codec/pixel_words.h): four pixels to a register, their
// bytes moved into whole words by byte shifts, since SSE2 has no byte shuffle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/pixel_layout.h"

#if defined(__SSE2__)
#define KOBMP_PIXEL_WORDS_SSE2 1
#include <emmintrin.h>

namespace kobmp {

// The colour formats: channels in the first three bytes, alpha (if any) in the fourth.
template <class Layout>
inline constexpr bool pixelWordsSse2Handles = (Layout::size == 3 ||
                                               (Layout::size == 4 && Layout::alpha == 3)) &&
                                              !Layout::isGray;

// Four 3-byte pixels from the first 12 bytes of `bytes`, one to a 32-bit lane; the
// lane's top byte is the next pixel's.
inline __m128i spreadThreeBytePixels(__m128i bytes) {
    const __m128i first = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
    const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
    return _mm_unpacklo_epi64(first, second);
}

// Lanes holding the pixels' bytes as they lie in memory, made palette words: blue in
// the low byte, alpha in the top one (opaque without alpha).
template <class Layout>
__m128i paletteWordsOfLanes(__m128i lanes) {
    if constexpr (Layout::blue == 2) {
        // Red first in memory: swap the low and third bytes.
        const __m128i middle = _mm_and_si128(lanes, _mm_set1_epi32(static_cast<int>(0xFF00FF00u)));
        const __m128i low = _mm_and_si128(_mm_srli_epi32(lanes, 16), _mm_set1_epi32(0xFF));
        const __m128i third = _mm_and_si128(_mm_slli_epi32(lanes, 16), _mm_set1_epi32(0xFF0000));
        lanes = _mm_or_si128(middle, _mm_or_si128(low, third));
    }
    if constexpr (!Layout::hasAlpha) {
        lanes = _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi32(0xFFFFFF)),
                             _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    }
    return lanes;
}

// The 24 or 32 bytes read are the eight pixels' own.
template <class Layout>
bool pixelWordsSse2(const std::uint8_t* in, std::uint32_t (&words)[8]) {
    __m128i low, high;
    if constexpr (Layout::size == 3) {
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i back = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 16));
        low = spreadThreeBytePixels(front);
        // Bytes 12 to 23: the last four pixels.
        high =
            spreadThreeBytePixels(_mm_or_si128(_mm_srli_si128(front, 12), _mm_slli_si128(back, 4)));
    } else {
        low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    }
    low = paletteWordsOfLanes<Layout>(low);
    high = paletteWordsOfLanes<Layout>(high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4), high);
    const __m128i first = _mm_shuffle_epi32(low, 0);
    const __m128i equal = _mm_and_si128(_mm_cmpeq_epi32(low, first), _mm_cmpeq_epi32(high, first));
    return _mm_movemask_epi8(equal) == 0xFFFF;
}

// 24 or 32 bytes compared: the second register of a 3-byte block takes its last 8.
template <class Layout>
bool sameBlockSse2(const std::uint8_t* block, const std::uint8_t* next) {
    const auto load = [](const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    constexpr int second = Layout::size == 3 ? 8 : 16;
    const __m128i equal = _mm_and_si128(_mm_cmpeq_epi8(load(block), load(next)),
                                        _mm_cmpeq_epi8(load(block + second), load(next + second)));
    return _mm_movemask_epi8(equal) == 0xFFFF;
}

// Sixteen pixels at a time against the bytes of eight equal ones: their period is the
// pixel's, so three registers read from the block at offsets 0, 1 and 2 hold 48 bytes
// of 3-byte pixels, and one register 64 bytes of 4-byte pixels. Returns a multiple of
// 16 not above `limit`; the bytes read are those pixels' own.
template <class Layout>
std::int32_t repeatsSse2(const std::uint8_t* block, const std::uint8_t* next, std::int32_t limit) {
    const auto load = [](const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    constexpr int steps = Layout::size == 3 ? 3 : 4;
    __m128i pattern[steps];
    for (int i = 0; i < steps; ++i) pattern[i] = load(block + (Layout::size == 3 ? i : 0));
    std::int32_t count = 0;
    for (; limit - count >= 16; count += 16) {
        const std::uint8_t* at = next + static_cast<std::ptrdiff_t>(count) * Layout::size;
        __m128i equal = _mm_cmpeq_epi8(load(at), pattern[0]);
        for (int i = 1; i < steps; ++i)
            equal = _mm_and_si128(equal, _mm_cmpeq_epi8(load(at + 16 * i), pattern[i]));
        if (_mm_movemask_epi8(equal) != 0xFFFF) break;
    }
    return count;
}

}  // namespace kobmp
#else
#define KOBMP_PIXEL_WORDS_SSE2 0
#endif
