// One row of 8-bit indices turned into grey levels through the palette's grey table:
// one byte in, one byte out. The SSE2 form (x86-64's baseline) gathers sixteen levels
// into one store; the plain form, which every other target uses, gathers eight into a
// word. Neither leaves the loop's speed to the optimiser's vectoriser.
#pragma once

#include <cstdint>
#include <cstring>

#include "codec/index_colors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kobmp {

inline void lookUpGrayRowPlain(std::uint8_t* out, const std::uint8_t* in, std::int32_t width,
                               const GrayTable& gray) {
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t levels = 0;
        for (int i = 0; i < 8; ++i) levels |= std::uint64_t{gray[in[x + i]]} << (8 * i);
        std::memcpy(out + x, &levels, sizeof levels);  // little-endian hosts
    }
    for (; x < width; ++x) out[x] = gray[in[x]];
}

#if defined(__SSE2__)
inline void lookUpGrayRowSse2(std::uint8_t* out, const std::uint8_t* in, std::int32_t width,
                              const GrayTable& gray) {
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const std::uint8_t* at = in + x;
        const auto pair = [&](int i) { return gray[at[i]] | gray[at[i + 1]] << 8; };
        __m128i levels = _mm_cvtsi32_si128(pair(0));
        levels = _mm_insert_epi16(levels, pair(2), 1);
        levels = _mm_insert_epi16(levels, pair(4), 2);
        levels = _mm_insert_epi16(levels, pair(6), 3);
        levels = _mm_insert_epi16(levels, pair(8), 4);
        levels = _mm_insert_epi16(levels, pair(10), 5);
        levels = _mm_insert_epi16(levels, pair(12), 6);
        levels = _mm_insert_epi16(levels, pair(14), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), levels);
    }
    lookUpGrayRowPlain(out + x, in + x, width - x, gray);
}
#endif

// Kept out of line by its callers' choice: inlined into a row loop, gcc turns the plain
// form into emulated vector gathers several times slower than these plain loads.
[[gnu::noinline]] inline void lookUpGrayRow(std::uint8_t* out, const std::uint8_t* in,
                                            std::int32_t width, const GrayTable& gray) {
#if defined(__SSE2__)
    lookUpGrayRowSse2(out, in, width, gray);
#else
    lookUpGrayRowPlain(out, in, width, gray);
#endif
}

}  // namespace kobmp
