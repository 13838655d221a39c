// SPDX-License-Identifier: MIT
#include "codec/index_lookup_avx512.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace kobmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every count of pixels from 1 to past three rounds, bytes and nibbles, 3 and 4 bytes a
// pixel: exactly the pixels of the indices, and not a byte more written.
TEST(WideIndexLookup, GivesEachIndexsPixelAndWritesNothingPast) {
    if (!hasWideIndexLookup()) GTEST_SKIP() << "no AVX-512 VBMI on this processor";
    std::array<std::uint32_t, paletteIndexCount> pixels{};
    // The multiplier is odd, so the products, wrapping modulo 2^32, differ from index to index
    // even in their low three bytes, and a wrong index shows at either step.
    for (unsigned i = 0; i < paletteIndexCount; ++i) pixels[i] = 0x9E3779B9u * (i + 1);
    const IndexPlanes planes = indexPlanes(pixels);
    for (const int step : {3, 4}) {
        for (const bool nibbles : {false, true}) {
            for (std::int32_t count = 1; count <= 200; ++count) {
                // An odd count of nibbles rounds up: 5 pixels take 3 bytes, and the last low
                // nibble belongs to no pixel.
                const std::int32_t inBytes = nibbles ? (count + 1) / 2 : count;
                Bytes in(static_cast<std::size_t>(inBytes));
                for (std::int32_t i = 0; i < inBytes; ++i) {
                    in[i] = static_cast<std::uint8_t>(i * 37 + count + 200);
                }
                // With 5 pixels of 3 bytes, 15 bytes are pixels and the 64 after them must still
                // hold 0xA5 in out.
                Bytes expected(static_cast<std::size_t>(step) * count + 64, 0xA5);
                for (std::int32_t x = 0; x < count; ++x) {
                    // The high nibble is the left pixel: 0x4B gives index 4, then 11.
                    const unsigned index =
                        nibbles ? (in[x / 2] >> ((x % 2 == 0) ? 4 : 0)) & 0x0F : in[x];
                    // Processors with AVX-512 are little-endian, so a step of 3 copies the low
                    // three bytes and drops the top one.
                    std::memcpy(&expected[static_cast<std::size_t>(step) * x], &pixels[index],
                                step);
                }
                Bytes out(expected.size(), 0xA5);
                lookUpIndicesWide(step, nibbles, out.data(), in.data(), count, planes);
                ASSERT_EQ(out, expected) << step << " bytes, " << (nibbles ? "nibbles" : "bytes")
                                         << ", " << count << " pixels";
            }
        }
    }
}

}  // namespace
}  // namespace kobmp
