// SPDX-License-Identifier: MIT
// Masks of bit-field files: how a channel's value becomes 8 bits, and which masks are
// told apart as overlapping, too wide, scattered or fine, before anything shifts by them.
#include "codec/channel_masks.h"

#include <gtest/gtest.h>

namespace kobmp::test {
namespace {

// Checks the path from a color mask to an 8-bit channel: splitting a mask into shift and width,
// judging a set of masks against the pixel depth, and scaling a channel value to a byte. The first
// two tests walk tables of cases, and a failing case is reported without stopping the rest.
struct WidenCase {
    std::uint32_t value;
    int bits;
    std::uint8_t widened;
};

// Up to 8 bits, the value's own bits repeat to fill the byte: 16 of 5 bits is 10000, which becomes
// 10000100, or 132. Wider values are scaled and rounded: 512 of 10 bits is 512 * 255 / 1023 =
// 127.6, so 128. A channel of no bits gives 0.
TEST(ChannelMasksTest, NarrowChannelsAreReplicatedAndWideOnesRounded) {
    const WidenCase cases[] = {
        {31, 5, 255},
        {1, 5, 8},
        {16, 5, 132},
        {63, 6, 255},
        {1, 6, 4},
        {1, 1, 255},
        {1, 2, 85},
        {3, 2, 255},
        {15, 4, 255},
        {7, 4, 119},
        {255, 8, 255},
        {128, 8, 128},
        {1023, 10, 255},
        {512, 10, 128},
        {3, 10, 1},
        {0, 7, 0},
        {0, 0, 0},
        {0xFFFFFFFFu, 32, 255},
        {0x80000000u, 32, 128},
    };
    for (const WidenCase& c : cases) {
        EXPECT_EQ(widenChannel(c.value, c.bits), c.widened) << c.value << " of " << c.bits;
        // The table is indexed by the raw value, so it is consulted only for widths from 1 to 8.
        if (c.bits >= 1 && c.bits <= 8) {
            EXPECT_EQ(channelTable(c.bits)[c.value], c.widened);
        }
    }
}

struct CheckCase {
    const char* name;
    std::uint32_t red, green, blue, alpha;
    int depth;
    MaskCheck check;
};

// Each rejected row breaks a single rule, so the order of the checks is not pinned. 0xF800 and
// 0x0FE0 share bit 11, 0x1F0000 starts at bit 16 of a 16-bit pixel, and 0x0005 has a gap at bit 1.
// Masks that merely touch, or are zero, are valid.
TEST(ChannelMasksTest, HostileMasksAreToldApart) {
    const CheckCase cases[] = {
        {"5-6-5", 0xF800, 0x07E0, 0x001F, 0, 16, MaskCheck::valid},
        {"1-5-5-5", 0x7C00, 0x03E0, 0x001F, 0x8000, 16, MaskCheck::valid},
        {"zero masks", 0, 0, 0, 0, 16, MaskCheck::valid},
        {"one mask of 32 bits", 0xFFFFFFFFu, 0, 0, 0, 32, MaskCheck::valid},
        {"top bit alone", 0x80000000u, 0x7FFFFFFF, 0, 0, 32, MaskCheck::valid},
        {"overlapping", 0xF800, 0x0FE0, 0x001F, 0, 16, MaskCheck::overlapping},
        {"alpha over red", 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FF0000, 32,
         MaskCheck::overlapping},
        {"past 16 bits", 0x1F0000, 0x07E0, 0x001F, 0, 16, MaskCheck::tooWide},
        {"scattered", 0x0005, 0x00F0, 0x0F00, 0, 16, MaskCheck::scattered},
        {"scattered alpha", 0x00FF0000, 0x0000FF00, 0x000000FF, 0x81000000u, 32,
         MaskCheck::scattered},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(ChannelMasks::of(c.red, c.green, c.blue, c.alpha).check(c.depth), c.check)
            << c.name;
    }
}

TEST(ChannelMasksTest, ShiftAndWidthComeFromTheMask) {
    // 0xFFC00000 covers bits 22 to 31, hence shift 22 and width 10; the green mask begins at bit
    // 12.
    const ChannelMasks masks = ChannelMasks::of(0xFFC00000u, 0x003FF000, 0, 0x3);
    EXPECT_EQ(masks.channel[0].shift, 22);
    EXPECT_EQ(masks.channel[0].bits, 10);
    EXPECT_EQ(masks.channel[1].shift, 12);
    EXPECT_EQ(masks.channel[2].bits, 0);
    EXPECT_TRUE(masks.hasAlpha());
}

}  // namespace
}  // namespace kobmp::test
