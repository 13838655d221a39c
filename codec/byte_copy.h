// SPDX-License-Identifier: MIT
// Copies of rows and files of a size known only at run time. A call of the C library's
// memcpy is the platform's: under wine, the Windows build's copy of a 12 KB row takes a
// third longer than the Linux build's, which made saves of large pictures slower there.
// This copy is the module's own, the same on every platform: on x86-64 the processor's
// string copy for a kilobyte and more (what the C library uses on Linux as well),
// 16-byte loads and stores below that, ending in a store that overlaps the one before it
// rather than in a byte loop. Builds with the address sanitizer take the C library's
// copy, which the sanitizer checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KOBMP_CHECKED_COPIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOBMP_CHECKED_COPIES 1
#endif
#endif

namespace kobmp {

// Fewer than 16 bytes, in at most two overlapping stores of a fixed size.
inline void copyFewBytes(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
    const auto copyPair = [&](auto word) {
        std::memcpy(&word, in, sizeof word);
        decltype(word) last;
        std::memcpy(&last, in + size - sizeof last, sizeof last);
        std::memcpy(out, &word, sizeof word);
        std::memcpy(out + size - sizeof last, &last, sizeof last);
    };
    if (size >= 8) {
        copyPair(std::uint64_t{});
    } else if (size >= 4) {
        copyPair(std::uint32_t{});
    } else if (size >= 2) {
        copyPair(std::uint16_t{});
    } else if (size == 1) {
        *out = *in;
    }
}

// The two ranges do not overlap.
inline void copyBytes(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
#if defined(__x86_64__) && !defined(KOBMP_CHECKED_COPIES)
    if (size < 16) {
        copyFewBytes(out, in, size);
        return;
    }
    if (size >= 1024) {
        asm volatile("rep movsb" : "+D"(out), "+S"(in), "+c"(size) : : "memory");
        return;
    }
    const auto copy16 = [&](std::size_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
    };
    std::size_t done = 0;
    for (; done + 64 <= size; done += 64) {
        copy16(done);
        copy16(done + 16);
        copy16(done + 32);
        copy16(done + 48);
    }
    for (; done + 16 <= size; done += 16) copy16(done);
    if (done < size) copy16(size - 16);
#else
    std::memcpy(out, in, size);
#endif
}

}  // namespace kobmp
