// SPDX-License-Identifier: MIT
// The run-length decoder's AVX-512 VBMI index lookup, beside its plain pixel loops in
// rle_decoder.cpp.
#include "codec/index_lookup_avx512.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kobmp {
namespace {

#if defined(__x86_64__)
constexpr int blockBytes = 64;

// Where each byte of Step-byte pixels comes from, for the 64 pixels of one round held as
// one register per pixel byte. Output block b, byte j belongs to pixel p, byte c: its
// index names p in the pair of planes that holds byte c (64 and up: the second of the
// pair); the pairs are bytes 0 and 1, then 2 and 3. `upper` marks the bytes of the second
// pair.
template <int Step>
struct Interleave {
    alignas(64) std::uint8_t index[Step][blockBytes];
    std::uint64_t upper[Step];
};

template <int Step>
constexpr Interleave<Step> interleave() {
    Interleave<Step> table{};
    for (int b = 0; b < Step; ++b) {
        table.upper[b] = 0;
        for (int j = 0; j < blockBytes; ++j) {
            const int at = b * blockBytes + j;
            const int pixel = at / Step;
            const int byte = at % Step;
            table.index[b][j] = static_cast<std::uint8_t>(pixel + ((byte & 1) != 0 ? 64 : 0));
            if (byte >= 2) table.upper[b] |= std::uint64_t{1} << j;
        }
    }
    return table;
}

template <int Step>
inline constexpr Interleave<Step> interleaved = interleave<Step>();

// Byte j of a round's indices comes from byte j / 2 of its nibbles.
constexpr std::array<std::uint8_t, blockBytes> spreadNibbles() {
    std::array<std::uint8_t, blockBytes> spread{};
    for (int j = 0; j < blockBytes; ++j) spread[j] = static_cast<std::uint8_t>(j / 2);
    return spread;
}

alignas(64) inline constexpr std::array<std::uint8_t, blockBytes> nibbleSpread = spreadNibbles();

// GCC cannot align the stack of 64-bit Windows for 64-byte registers it spills; these
// loops keep their registers (17 at most) without spilling any, in the DLL as well.
#define KOBMP_WIDE [[gnu::target("avx512f,avx512bw,avx512vbmi")]]

// Mask of the first n bytes of a block, n at most 64.
KOBMP_WIDE inline __mmask64 firstBytes(std::int64_t n) {
    return n >= blockBytes ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// One plane as four blocks of 64 entries.
struct Plane {
    __m512i quarter[4];
};

KOBMP_WIDE inline Plane loadPlane(const std::uint8_t* plane) {
    Plane p;
    for (int q = 0; q < 4; ++q) p.quarter[q] = _mm512_load_si512(plane + q * blockBytes);
    return p;
}

// Entries of 64 indices; nibbles never reach the upper half of the table.
template <bool Nibbles>
KOBMP_WIDE inline __m512i lookUp(const Plane& p, __m512i indices) {
    const __m512i low = _mm512_permutex2var_epi8(p.quarter[0], indices, p.quarter[1]);
    if constexpr (Nibbles) return low;
    const __m512i high = _mm512_permutex2var_epi8(p.quarter[2], indices, p.quarter[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(indices), low, high);
}

// Up to 64 indices of a round (the rest zero); no byte past them is read.
template <bool Nibbles>
KOBMP_WIDE inline __m512i loadIndices(const std::uint8_t* in, std::int32_t count) {
    if constexpr (!Nibbles) {
        return _mm512_maskz_loadu_epi8(firstBytes(count), in);
    } else {
        // Each byte twice, then its high nibble in the first copy, its low in the second.
        const __m512i bytes =
            _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_load_si512(nibbleSpread.data()),
                                          _mm512_maskz_loadu_epi8(firstBytes((count + 1) / 2), in));
        const __m512i nibble = _mm512_set1_epi8(0x0F);
        return _mm512_mask_blend_epi8(0xAAAAAAAAAAAAAAAAull,
                                      _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble),
                                      _mm512_and_si512(bytes, nibble));
    }
}

template <int Step, bool Nibbles>
KOBMP_WIDE void lookUpRows(std::uint8_t* out, const std::uint8_t* in, std::int32_t count,
                           const IndexPlanes& planes) {
    Plane p[Step];
    for (int k = 0; k < Step; ++k) p[k] = loadPlane(planes.plane[k]);
    const Interleave<Step>& table = interleaved<Step>;
    constexpr int inBytes = Nibbles ? blockBytes / 2 : blockBytes;
    for (std::int32_t x = 0; x < count; x += blockBytes, in += inBytes, out += Step * blockBytes) {
        const std::int32_t pixels = count - x < blockBytes ? count - x : blockBytes;
        const __m512i indices = loadIndices<Nibbles>(in, pixels);
        __m512i bytes[4];
        for (int k = 0; k < Step; ++k) bytes[k] = lookUp<Nibbles>(p[k], indices);
        const std::int64_t left = std::int64_t{Step} * pixels;
        for (int b = 0; b < Step; ++b) {
            const __m512i from = _mm512_load_si512(table.index[b]);
            const __m512i first = _mm512_permutex2var_epi8(bytes[0], from, bytes[1]);
            __m512i block;
            if constexpr (Step == 3) {
                block = _mm512_mask_permutexvar_epi8(first, table.upper[b], from, bytes[2]);
            } else {
                block = _mm512_mask_blend_epi8(table.upper[b], first,
                                               _mm512_permutex2var_epi8(bytes[2], from, bytes[3]));
            }
            const std::int64_t done = std::int64_t{blockBytes} * b;
            if (left - done >= blockBytes) {
                _mm512_storeu_si512(out + done, block);
            } else if (left > done) {
                _mm512_mask_storeu_epi8(out + done, firstBytes(left - done), block);
            }
        }
    }
}

#undef KOBMP_WIDE
#endif

}  // namespace

bool hasWideIndexLookup() noexcept {
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
    return wide;
#else
    return false;
#endif
}

void lookUpIndicesWide(int step, bool nibbles, std::uint8_t* out, const std::uint8_t* in,
                       std::int32_t count, const IndexPlanes& planes) noexcept {
#if defined(__x86_64__)
    if (step == 3) {
        nibbles ? lookUpRows<3, true>(out, in, count, planes)
                : lookUpRows<3, false>(out, in, count, planes);
    } else {
        nibbles ? lookUpRows<4, true>(out, in, count, planes)
                : lookUpRows<4, false>(out, in, count, planes);
    }
#else
    (void)step, (void)nibbles, (void)out, (void)in, (void)count, (void)planes;
#endif
}

}  // namespace kobmp
