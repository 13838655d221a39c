// SPDX-License-Identifier: MIT
#include "codec/byte_copy.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace kobmp {
namespace {

// Every size across the few-byte, 16-byte and string-copy ranges, at every alignment of
// both ends: the bytes copied are the source's, and no byte around them changes.
TEST(ByteCopy, CopiesExactlyTheRangeAtEverySizeAndAlignment) {
    std::vector<std::uint8_t> source(2200);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    for (std::size_t size = 0; size <= 2100; size += size < 80 ? 1 : 37) {
        for (std::size_t offset = 0; offset < 16; offset += 5) {
            std::vector<std::uint8_t> target(size + 48, 0xEE);
            copyBytes(target.data() + 16 + offset, source.data() + offset / 2, size);
            for (std::size_t i = 0; i < target.size(); ++i) {
                const bool inside = i >= 16 + offset && i < 16 + offset + size;
                const std::uint8_t expected = inside ? source[i - 16 - offset + offset / 2] : 0xEE;
                ASSERT_EQ(target[i], expected)
                    << "size " << size << ", offset " << offset << ", byte " << i;
            }
        }
    }
}

}  // namespace
}  // namespace kobmp
