// SPDX-License-Identifier: MIT
// A row of bytes turned into others through a table of 256: the grey levels of an 8-bit
// palette row, the palette indices of a row of colour numbers. The SSE2 form (x86-64's
// baseline) gathers sixteen looked-up bytes into one store; the plain form, which every
// other target uses, gathers eight into a word. Neither leaves the loop's speed to the
// optimiser's vectoriser.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kobmp {

using ByteTable = std::array<std::uint8_t, 256>;

inline void lookUpBytesPlain(std::uint8_t* out, const std::uint8_t* in, std::int32_t width,
                             const ByteTable& table) {
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t bytes = 0;
        for (int i = 0; i < 8; ++i) bytes |= std::uint64_t{table[in[x + i]]} << (8 * i);
        std::memcpy(out + x, &bytes, sizeof bytes);  // little-endian hosts
    }
    for (; x < width; ++x) out[x] = table[in[x]];
}

#if defined(__SSE2__)
inline void lookUpBytesSse2(std::uint8_t* out, const std::uint8_t* in, std::int32_t width,
                            const ByteTable& table) {
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const std::uint8_t* at = in + x;
        const auto pair = [&](int i) { return table[at[i]] | table[at[i + 1]] << 8; };
        __m128i bytes = _mm_cvtsi32_si128(pair(0));
        bytes = _mm_insert_epi16(bytes, pair(2), 1);
        bytes = _mm_insert_epi16(bytes, pair(4), 2);
        bytes = _mm_insert_epi16(bytes, pair(6), 3);
        bytes = _mm_insert_epi16(bytes, pair(8), 4);
        bytes = _mm_insert_epi16(bytes, pair(10), 5);
        bytes = _mm_insert_epi16(bytes, pair(12), 6);
        bytes = _mm_insert_epi16(bytes, pair(14), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
    }
    lookUpBytesPlain(out + x, in + x, width - x, table);
}
#endif

// Out of line: inlined into a row loop, gcc turns the plain form into emulated vector
// gathers several times slower than these plain loads.
[[gnu::noinline]] inline void lookUpBytes(std::uint8_t* out, const std::uint8_t* in,
                                          std::int32_t width, const ByteTable& table) {
#if defined(__SSE2__)
    lookUpBytesSse2(out, in, width, table);
#else
    lookUpBytesPlain(out, in, width, table);
#endif
}

}  // namespace kobmp
