// SPDX-License-Identifier: MIT
// The direct decoders' SSSE3 shuffles, beside their plain pixel loops in
// row_decoder_direct.cpp; whether the processor has them is checked when the module runs.
#include <array>
#include <cstddef>

#include "codec/row_shuffles.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace kobmp {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// Shuffle masks for 16 pixels of 3 bytes, 48 bytes in three blocks: output block k takes
// from input block j the bytes that mask k * 3 + j names (0x80: none).
struct SwapMasks {
    std::uint8_t bytes[9][16];
};

constexpr SwapMasks swapMasks() {
    SwapMasks masks{};
    for (int out = 0; out < 48; ++out) {
        const int from = out / 3 * 3 + (2 - out % 3);
        for (int block = 0; block < 3; ++block) {
            const bool inside = from / 16 == block;
            masks.bytes[out / 16 * 3 + block][out % 16] =
                inside ? static_cast<std::uint8_t>(from % 16) : std::uint8_t{0x80};
        }
    }
    return masks;
}

inline constexpr SwapMasks swapMasks24 = swapMasks();

[[gnu::target("ssse3")]] inline __m128i maskAt(int index) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(swapMasks24.bytes[index]));
}

template <int Bytes>
[[gnu::target("ssse3")]] std::int32_t swapRedBlueShuffled(std::uint8_t* out, const std::uint8_t* in,
                                                          std::int32_t width) {
    std::int32_t x = 0;
    if constexpr (Bytes == 3) {
        __m128i masks[9];
        for (int i = 0; i < 9; ++i) masks[i] = maskAt(i);
        // Four pixels from each 16 bytes at 12-byte steps: one shuffle each, where whole
        // blocks below take seven for 16 pixels. Each store's last 4 bytes are the next
        // one's first, so 16 pixels go out this way only while two more follow them.
        const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
        for (; x + 16 <= width - 2; x += 16) {
            for (int k = 0; k < 4; ++k) {
                const __m128i pixels =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x + 12 * k));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 12 * k),
                                 _mm_shuffle_epi8(pixels, order));
            }
        }
        for (; x + 16 <= width; x += 16) {
            const auto* from = reinterpret_cast<const __m128i*>(in + 3 * x);
            const __m128i blocks[3] = {_mm_loadu_si128(from), _mm_loadu_si128(from + 1),
                                       _mm_loadu_si128(from + 2)};
            auto* to = reinterpret_cast<__m128i*>(out + 3 * x);
            for (int k = 0; k < 3; ++k) {
                __m128i result = _mm_setzero_si128();
                for (int j = 0; j < 3; ++j) {
                    if (j < k - 1 || j > k + 1) continue;  // no byte of block j lands in block k
                    result = _mm_or_si128(result, _mm_shuffle_epi8(blocks[j], masks[k * 3 + j]));
                }
                _mm_storeu_si128(to + k, result);
            }
        }
    } else {
        const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        for (; x + 4 <= width; x += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                             _mm_shuffle_epi8(pixels, order));
        }
    }
    return x;
}

inline bool hasShuffles() {
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    return shuffles;
}

// Where a shuffle takes each byte of four target pixels from four pixels held as blue,
// green, red, alpha (0x80: none; bytes past the four 3-byte pixels are never kept).
template <class Layout>
constexpr std::array<std::uint8_t, 16> fromBgraMask() {
    std::array<std::uint8_t, 16> mask{};
    for (auto& byte : mask) byte = 0x80;
    for (int k = 0; k < 4; ++k) {
        mask[k * Layout::size + Layout::blue] = static_cast<std::uint8_t>(4 * k);
        mask[k * Layout::size + Layout::green] = static_cast<std::uint8_t>(4 * k + 1);
        mask[k * Layout::size + Layout::red] = static_cast<std::uint8_t>(4 * k + 2);
        if constexpr (Layout::hasAlpha) {
            mask[k * Layout::size + Layout::alpha] = static_cast<std::uint8_t>(4 * k + 3);
        }
    }
    return mask;
}

template <class Layout>
inline constexpr std::array<std::uint8_t, 16> fromBgra = fromBgraMask<Layout>();

// 16-bit words to colour pixels 8 at a time: the channels are cut out of 16-bit lanes
// (by Channels, each widened to its 8 bits) and interleaved into blue-green-red-alpha
// pixels, which a shuffle puts in the target's order. 3-byte pixels go out in 16-byte
// stores, whose last 4 bytes the next pixels overwrite, so a block goes out only while
// two more pixels follow it in the row.
template <class Layout, class Channels>
[[gnu::target("ssse3")]] std::int32_t wordsShuffled(std::uint8_t* out, const std::uint8_t* in,
                                                    std::int32_t width) {
    const __m128i alpha = _mm_set1_epi16(static_cast<short>(opaque << 8));
    const __m128i order =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromBgra<Layout>.data()));
    const std::int32_t wide = Layout::size == 3 ? width - 2 : width;
    std::int32_t x = 0;
    for (; x + 8 <= wide; x += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
        __m128i blue;
        __m128i green;
        __m128i red;
        Channels::split(words, blue, green, red);
        const __m128i blueGreen = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
        const __m128i redAlpha = _mm_or_si128(red, alpha);
        std::uint8_t* at = out + std::ptrdiff_t{Layout::size} * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         _mm_shuffle_epi8(_mm_unpacklo_epi16(blueGreen, redAlpha), order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 4 * Layout::size),
                         _mm_shuffle_epi8(_mm_unpackhi_epi16(blueGreen, redAlpha), order));
    }
    return x;
}

// 5-5-5, each channel times 8 (the classic load).
struct TimesEight {
    [[gnu::target("ssse3")]] static void split(__m128i words, __m128i& blue, __m128i& green,
                                               __m128i& red) {
        const __m128i channel = _mm_set1_epi16(0xF8);
        blue = _mm_and_si128(_mm_slli_epi16(words, 3), channel);
        green = _mm_and_si128(_mm_srli_epi16(words, 2), channel);
        red = _mm_and_si128(_mm_srli_epi16(words, 7), channel);
    }
};

// A channel of Bits bits from bit Shift on, its bits repeated to fill 8.
template <int Shift, int Bits>
[[gnu::target("ssse3")]] inline __m128i replicated(__m128i words) {
    const __m128i value =
        _mm_and_si128(_mm_srli_epi16(words, Shift), _mm_set1_epi16((1 << Bits) - 1));
    return _mm_or_si128(_mm_slli_epi16(value, 8 - Bits), _mm_srli_epi16(value, 2 * Bits - 8));
}

template <int GreenBits>
struct Replicated {
    [[gnu::target("ssse3")]] static void split(__m128i words, __m128i& blue, __m128i& green,
                                               __m128i& red) {
        blue = replicated<0, 5>(words);
        green = replicated<5, GreenBits>(words);
        red = replicated<5 + GreenBits, 5>(words);
    }
};

#endif

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
std::int32_t swapRedBlue(int bytes, std::uint8_t* out, const std::uint8_t* in,
                         std::int32_t width) noexcept {
    if (!hasShuffles()) return 0;
    return bytes == 3 ? swapRedBlueShuffled<3>(out, in, width)
                      : swapRedBlueShuffled<4>(out, in, width);
}

template <class Layout>
std::int32_t expandWords(std::uint8_t* out, const std::uint8_t* in, std::int32_t width) noexcept {
    return hasShuffles() ? wordsShuffled<Layout, TimesEight>(out, in, width) : 0;
}

template <class Layout>
std::int32_t replicateWords(int greenBits, std::uint8_t* out, const std::uint8_t* in,
                            std::int32_t width) noexcept {
    if (!hasShuffles()) return 0;
    return greenBits == 6 ? wordsShuffled<Layout, Replicated<6>>(out, in, width)
                          : wordsShuffled<Layout, Replicated<5>>(out, in, width);
}
#else
// Elsewhere the plain loops do every pixel.
std::int32_t swapRedBlue(int, std::uint8_t*, const std::uint8_t*, std::int32_t) noexcept {
    return 0;
}

template <class Layout>
std::int32_t expandWords(std::uint8_t*, const std::uint8_t*, std::int32_t) noexcept {
    return 0;
}

template <class Layout>
std::int32_t replicateWords(int, std::uint8_t*, const std::uint8_t*, std::int32_t) noexcept {
    return 0;
}
#endif

template std::int32_t expandWords<RgbLayout>(std::uint8_t*, const std::uint8_t*,
                                             std::int32_t) noexcept;
template std::int32_t expandWords<BgrLayout>(std::uint8_t*, const std::uint8_t*,
                                             std::int32_t) noexcept;
template std::int32_t expandWords<RgbaLayout>(std::uint8_t*, const std::uint8_t*,
                                              std::int32_t) noexcept;
template std::int32_t expandWords<BgraLayout>(std::uint8_t*, const std::uint8_t*,
                                              std::int32_t) noexcept;

template std::int32_t replicateWords<RgbLayout>(int, std::uint8_t*, const std::uint8_t*,
                                                std::int32_t) noexcept;
template std::int32_t replicateWords<BgrLayout>(int, std::uint8_t*, const std::uint8_t*,
                                                std::int32_t) noexcept;
template std::int32_t replicateWords<RgbaLayout>(int, std::uint8_t*, const std::uint8_t*,
                                                 std::int32_t) noexcept;
template std::int32_t replicateWords<BgraLayout>(int, std::uint8_t*, const std::uint8_t*,
                                                 std::int32_t) noexcept;

}  // namespace kobmp
