// SPDX-License-Identifier: MIT
// Rows of a picture larger than the caches, written past them. A decoder that stores
// into such a picture has every line it writes read in from memory first, only to be
// overwritten: a third of the traffic for nothing. Rows decoded into a small buffer
// that stays in the nearest cache and copied out with stores that bypass the caches
// write the same bytes without those reads. Small pictures keep the plain stores, so
// that the host finds their pixels in the cache.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "codec/byte_copy.h"
#include "codec/image.h"

namespace kobmp {

// Pictures of at least this many bytes are streamed: about what one core's share of
// the last-level cache holds on the machines the module runs on.
inline constexpr std::int64_t streamedPictureBytes = std::int64_t{8} << 20;

// Pixels decoded into the buffer at a time; 4 bytes each at most.
inline constexpr std::int32_t streamedChunkPixels = 1024;

#if defined(__x86_64__)
inline constexpr bool canStreamRows = true;

// Copies `size` bytes with cache-bypassing stores where the destination is 16-byte
// aligned, plain ones for the ends.
inline void streamBytes(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
    const std::size_t head =
        std::min(size, (16 - (reinterpret_cast<std::uintptr_t>(out) & 15)) & 15);
    copyFewBytes(out, in, head);
    std::size_t done = head;
    for (; done + 16 <= size; done += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + done),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done)));
    }
    copyFewBytes(out + done, in + done, size - done);
}

// The streamed stores reach memory before the host reads the picture.
inline void finishStreaming() { _mm_sfence(); }
#else
inline constexpr bool canStreamRows = false;
inline void streamBytes(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
    copyBytes(out, in, size);
}
inline void finishStreaming() {}
#endif

// Whether rows of this picture go through streamRow.
inline bool streamsRows(const koImage& image) {
    return canStreamRows && image.bufferSize >= streamedPictureBytes;
}

// decodePixels(out, first, count) writes exactly pixels first to first + count - 1 of
// the row, Step bytes each, starting at out; here out is the buffer, copied to the row.
template <int Step, class DecodePixels>
void streamRow(std::uint8_t* row, std::int32_t width, DecodePixels decodePixels) {
    alignas(16) std::uint8_t chunk[streamedChunkPixels * 4];
    for (std::int32_t first = 0; first < width; first += streamedChunkPixels) {
        const std::int32_t count = std::min(streamedChunkPixels, width - first);
        decodePixels(chunk, first, count);
        streamBytes(row + std::ptrdiff_t{Step} * first, chunk,
                    static_cast<std::size_t>(Step) * static_cast<std::size_t>(count));
    }
}

}  // namespace kobmp
