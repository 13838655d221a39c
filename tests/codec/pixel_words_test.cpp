// SPDX-License-Identifier: MIT
// The SSE2 forms of the colour count's pixel words and of the byte lookup against their
// plain forms, which other targets use, and both against the keys they stand for.
#include "codec/pixel_words.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "codec/byte_lookup.h"

namespace kobmp {
namespace {

using Block = std::array<std::uint8_t, pixelWordBlock * 4>;

// Random blocks, blocks of one repeated pixel and blocks equal but for one byte.
std::vector<Block> blocks(int pixelSize) {
    std::mt19937 random(29);
    std::vector<Block> result;
    for (int i = 0; i < 200; ++i) {
        Block block{};
        for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
        result.push_back(block);
        for (int p = 1; p < pixelWordBlock; ++p) {
            for (int c = 0; c < pixelSize; ++c) block[p * pixelSize + c] = block[c];
        }
        result.push_back(block);
        block[(i % (pixelWordBlock * pixelSize - pixelSize)) + pixelSize] ^= 1u << (i % 8);
        result.push_back(block);
    }
    return result;
}

template <class Layout>
void expectWordsOfKeys() {
    for (const Block& block : blocks(Layout::size)) {
        PixelWords plain;
        const bool plainEqual = pixelWordsPlain<Layout>(block.data(), plain);
        bool allEqual = true;
        for (int i = 0; i < pixelWordBlock; ++i) {
            const std::uint32_t key =
                paletteWord(pixelKey<Layout>(block.data() + i * Layout::size));
            EXPECT_EQ(plain[i], key) << "pixel " << i;
            allEqual = allEqual && key == plain[0];
        }
        EXPECT_EQ(plainEqual, allEqual);
#if KOBMP_PIXEL_WORDS_SSE2
        PixelWords simd;
        EXPECT_EQ(pixelWordsSse2<Layout>(block.data(), simd), plainEqual);
        for (int i = 0; i < pixelWordBlock; ++i) EXPECT_EQ(simd[i], plain[i]) << "pixel " << i;
#endif
    }
}

// A block against the same bytes, and against them with one bit changed anywhere.
template <class Layout>
void expectSameBlocks() {
    constexpr int bytes = pixelWordBlock * Layout::size;
    std::mt19937 random(27);
    for (int changed = -1; changed < bytes * 8; ++changed) {
        std::array<std::uint8_t, 2 * bytes> pair{};
        for (int i = 0; i < bytes; ++i)
            pair[i] = pair[bytes + i] = static_cast<std::uint8_t>(random());
        if (changed >= 0) pair[bytes + changed / 8] ^= 1u << (changed % 8);
        const bool same = changed < 0;
        EXPECT_EQ(sameBlockPlain<Layout>(pair.data(), pair.data() + bytes), same) << changed;
        EXPECT_EQ(sameBlock<Layout>(pair.data(), pair.data() + bytes), same) << changed;
    }
}

// A flat stretch after a block of eight equal pixels, ended by one changed byte anywhere
// in it or by the limit: the repeats are the whole blocks before the change, as many
// as the limit allows, through the 16-pixel steps and the 8-pixel ones.
template <class Layout>
void expectRepeats() {
    constexpr int stretch = 72;  // pixels after the block
    const std::uint8_t pixel[4] = {0x12, 0x34, 0x56, 0x78};
    std::vector<std::uint8_t> row((pixelWordBlock + stretch) * Layout::size);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = pixel[i % Layout::size];
    const std::uint8_t* next = row.data() + pixelWordBlock * Layout::size;
    for (int changed = -1; changed < stretch; ++changed) {
        std::vector<std::uint8_t> bytes = row;
        if (changed >= 0)
            bytes[(pixelWordBlock + changed) * Layout::size + changed % Layout::size] ^= 0x40;
        const std::uint8_t* at = bytes.data() + (next - row.data());
        for (std::int32_t limit : {0, 7, 8, 15, 16, 23, 31, 32, 47, 48, stretch}) {
            const std::int32_t equal = changed < 0 ? stretch : changed;
            const std::int32_t expected = std::min(equal, limit) / pixelWordBlock * pixelWordBlock;
            EXPECT_EQ(repeatsOfBlock<Layout>(bytes.data(), at, limit), expected)
                << "change at pixel " << changed << ", limit " << limit;
#if KOBMP_PIXEL_WORDS_SSE2
            EXPECT_EQ(repeatsSse2<Layout>(bytes.data(), at, limit),
                      std::min(equal, limit) / 16 * 16)
                << "16-pixel steps: change at pixel " << changed << ", limit " << limit;
#endif
        }
    }
}

TEST(RepeatsOfBlock, ThreeBytePixels) { expectRepeats<BgrLayout>(); }
TEST(RepeatsOfBlock, FourBytePixels) { expectRepeats<BgraLayout>(); }

TEST(SameBlock, ThreeBytePixels) { expectSameBlocks<BgrLayout>(); }
TEST(SameBlock, FourBytePixels) { expectSameBlocks<RgbaLayout>(); }

TEST(PixelWords, Rgb24) { expectWordsOfKeys<RgbLayout>(); }
TEST(PixelWords, Bgr24) { expectWordsOfKeys<BgrLayout>(); }
TEST(PixelWords, Rgba32) { expectWordsOfKeys<RgbaLayout>(); }
TEST(PixelWords, Bgra32) { expectWordsOfKeys<BgraLayout>(); }

// Widths around the 8- and 16-pixel steps; the byte past the row stays untouched.
TEST(ByteLookup, EveryWidthAgreesWithTheTable) {
    ByteTable table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i * 7);
    std::vector<std::uint8_t> in(70);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::int32_t width = 0; width <= 40; ++width) {
        std::vector<std::uint8_t> expected(width + 1, 0xAA);
        for (std::int32_t x = 0; x < width; ++x) expected[x] = table[in[x]];
        std::vector<std::uint8_t> plain(width + 1, 0xAA);
        lookUpBytesPlain(plain.data(), in.data(), width, table);
        EXPECT_EQ(plain, expected) << "width " << width;
        std::vector<std::uint8_t> chosen(width + 1, 0xAA);
        lookUpBytes(chosen.data(), in.data(), width, table);
        EXPECT_EQ(chosen, expected) << "width " << width;
    }
}

}  // namespace
}  // namespace kobmp
