// SPDX-License-Identifier: MIT
#include "codec/color_table.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <vector>

#include "tests/codec/writer_test_support.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using test::ByteRow;
using test::OwnedImage;
using test::setRows;

// Checks how the distinct colours of a picture become a sorted table and how pixels are turned
// into indices of that table. The comparator's order comes first, because the collected tables are
// expected to follow it. Later tests paint a small picture, collect its table and count, and pass
// both to the two searches or to mapPaletteIndices, whose map is then compared with indices worked
// out here. A count of -1 means that no table could be made. Entry literals are written blue,
// green, red, alpha.
constexpr PaletteEntry black{0, 0, 0, 255};
constexpr PaletteEntry white{255, 255, 255, 255};
constexpr PaletteEntry red{0, 0, 255, 255};
constexpr PaletteEntry green{0, 255, 0, 255};
constexpr PaletteEntry blue{255, 0, 0, 255};

// A pair in which `first` must sort before `second`. The name becomes part of the test's name, so
// it has to be unique and made of letters, digits or underscores.
struct OrderCase {
    const char* name;
    PaletteEntry first;
    PaletteEntry second;
};

// GoogleTest finds this overload through the namespace of OrderCase and prints the name in a
// failure message instead of the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class ComparatorOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ComparatorOrderTest, FirstGoesBeforeSecond) {
    const OrderCase& c = GetParam();
    // Both directions are asked, since a comparator that gave the same sign whichever way round
    // its arguments came would pass one check alone and break a sort.
    EXPECT_LT(comparePaletteEntries(c.first, c.second), 0);
    EXPECT_GT(comparePaletteEntries(c.second, c.first), 0);
}

// The cases rank three rules: higher alpha first, then the smaller sum of blue, green and red,
// then the larger 32-bit word with alpha in its top byte and blue in its lowest. For example {0,
// 2, 1, 255} and {1, 1, 1, 255} both sum to 3; their words are 0xFF010200 and 0xFF010101, so the
// first one leads.
INSTANTIATE_TEST_SUITE_P(
    Rules, ComparatorOrderTest,
    ::testing::Values(OrderCase{"OpaqueBlackBeforeTransparentBlack", black, {0, 0, 0, 0}},
                      OrderCase{"HigherAlphaWinsOverBrightness", white, {0, 0, 0, 254}},
                      OrderCase{"DarkerFirst", black, white},
                      OrderCase{"DarkerFirstEvenInOneChannel", {0, 0, 10, 255}, {1, 0, 10, 255}},
                      OrderCase{"RedBeforeGreenOnEqualSums", red, green},
                      OrderCase{"GreenBeforeBlueOnEqualSums", green, blue},
                      OrderCase{"LargerWordFirstOnEqualSums", {0, 2, 1, 255}, {1, 1, 1, 255}},
                      OrderCase{"WordRuleWithTranslucentEntries", {0, 0, 255, 7}, {255, 0, 0, 7}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ComparePaletteEntries, ZeroOnlyForIdenticalEntries) {
    EXPECT_EQ(comparePaletteEntries(red, red), 0);
    const PaletteEntry translucent{1, 2, 3, 4};
    EXPECT_EQ(comparePaletteEntries(translucent, translucent), 0);
    // A difference of one in alpha alone must not compare as equal, or two entries would pass for
    // the same colour.
    EXPECT_NE(comparePaletteEntries(red, {0, 0, 255, 254}), 0);
}

std::vector<PaletteEntry> entries(const ColorTable& table, std::int32_t count) {
    // The count may be -1 after a refused picture. Raising it to 0 gives an empty list instead of
    // a range that ends before it begins.
    return {table.begin(), table.begin() + std::max(count, 0)};
}

TEST(CollectColors, SortsWhateverThePixelOrder) {
    const std::vector<PaletteEntry> expected{black, red, blue, white};
    // The bytes are blue, green, red: the first row reads white, black, red, blue and the second
    // red, blue, black, white. Neither is in the expected order, so a table in order of first
    // appearance fails.
    std::vector<ByteRow> orders{{255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 0, 0},
                                {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255}};
    for (const ByteRow& row : orders) {
        OwnedImage picture(PF_BGR24, 4, 1);
        setRows(picture, {row});
        ColorTable table;
        const std::int32_t count = collectColors(picture.image(), table);
        ASSERT_EQ(count, 4);
        EXPECT_EQ(entries(table, count), expected);
    }
}

TEST(CollectColors, BlackAndWhite) {
    OwnedImage picture(PF_RGB24, 3, 1);
    setRows(picture, {{255, 255, 255, 0, 0, 0, 255, 255, 255}});
    ColorTable table;
    ASSERT_EQ(collectColors(picture.image(), table), 2);
    EXPECT_EQ(table[0], black);
    EXPECT_EQ(table[1], white);
}

TEST(CollectColors, RedGreenBlueOnEqualSums) {
    OwnedImage picture(PF_RGB24, 3, 1);
    // In RGB order these pixels are blue, green, red, the exact reverse of the expected table.
    // Their sums are all 255, so only the word rule decides.
    setRows(picture, {{0, 0, 255, 0, 255, 0, 255, 0, 0}});
    ColorTable table;
    ASSERT_EQ(collectColors(picture.image(), table), 3);
    EXPECT_EQ(entries(table, 3), (std::vector<PaletteEntry>{red, green, blue}));
}

// Pixel i of a 16 × 16 picture gets the i-th colour of a shuffled set of 256.
std::vector<PaletteEntry> shuffledColors(std::size_t count) {
    std::vector<PaletteEntry> colors;
    for (std::size_t i = 0; i < count; ++i) {
        // Red falls by one with each i, so up to 256 colours are all different whatever the other
        // two channels do.
        colors.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i >> 2),
                          static_cast<std::uint8_t>(255 - i), 255});
    }
    // The fixed seed gives the same order on each run, so a failure can be repeated.
    std::shuffle(colors.begin(), colors.end(), std::mt19937(7));
    return colors;
}

// Fills the pixel memory as one unbroken run and does not step over row padding. The picture must
// therefore be 32-bit in BGRA order, have no padding and hold at least colors.size() pixels.
void paintBgra(OwnedImage& picture, const std::vector<PaletteEntry>& colors) {
    std::uint8_t* pixel = picture.image().pixels;
    for (const PaletteEntry& color : colors) {
        pixel[0] = color.blue;
        pixel[1] = color.green;
        pixel[2] = color.red;
        pixel[3] = color.alpha;
        pixel += 4;
    }
}

TEST(CollectColors, ExactlyTwoHundredFiftySixColorsSorted) {
    const std::vector<PaletteEntry> colors = shuffledColors(256);
    OwnedImage picture(PF_BGRA32, 16, 16);
    paintBgra(picture, colors);
    ColorTable table;
    ASSERT_EQ(collectColors(picture.image(), table), 256);
    std::vector<PaletteEntry> expected = colors;
    // The expected list is sorted with the comparator under test, so this checks that no colour is
    // lost or doubled and that the table follows the comparator. The rules of the order itself are
    // checked in ComparatorOrderTest.
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return comparePaletteEntries(a, b) < 0; });
    EXPECT_EQ(entries(table, 256), expected);
}

TEST(CollectColors, TheTwoHundredFiftySeventhColorAnywhereGivesUp) {
    // The extra colour is put first, in the middle and last. When it is first, the colour that
    // overflows the table is the last one of the shuffled set instead.
    for (std::size_t where : {std::size_t{0}, std::size_t{100}, std::size_t{256}}) {
        std::vector<PaletteEntry> colors = shuffledColors(256);
        // This really is a new colour: the shuffled set has red 3 only at i = 252, where blue is
        // 252 * 7 modulo 256 = 228 and not 1.
        colors.insert(colors.begin() + static_cast<std::ptrdiff_t>(where), {1, 2, 3, 255});
        OwnedImage picture(PF_BGRA32, 257, 1);
        paintBgra(picture, colors);
        ColorTable table;
        EXPECT_EQ(collectColors(picture.image(), table), -1) << "extra colour at " << where;
    }
}

TEST(CollectColors, OnePixelInsideALongRunCounts) {
    OwnedImage picture(PF_BGR24, 64, 1);
    ByteRow row(64 * 3, 40);
    // Byte 40 is the green of pixel 13, so one pixel differs by one step in one channel from equal
    // neighbours on both sides. A run check that skips ahead without comparing whole pixels would
    // miss it.
    row[13 * 3 + 1] = 41;
    setRows(picture, {row});
    ColorTable table;
    ASSERT_EQ(collectColors(picture.image(), table), 2);
    EXPECT_EQ(entries(table, 2), (std::vector<PaletteEntry>{{40, 40, 40, 255}, {40, 41, 40, 255}}));
}

TEST(CollectColors, TwoHundredFiftySeventhColorHiddenInARunGivesUp) {
    std::vector<PaletteEntry> colors;
    for (const PaletteEntry& color : shuffledColors(256)) colors.insert(colors.end(), 8, color);
    // Pixel 805 is the sixth of the eight that share colour 100. The other seven keep that colour
    // in the picture, so the total becomes 257 and not 256.
    colors[8 * 100 + 5] = {1, 2, 3, 255};
    OwnedImage picture(PF_BGRA32, static_cast<std::int32_t>(colors.size()), 1);
    paintBgra(picture, colors);
    ColorTable table;
    EXPECT_EQ(collectColors(picture.image(), table), -1);
}

TEST(CollectColors, AlphaAloneMakesEntriesHighestAlphaFirst) {
    OwnedImage picture(PF_RGBA32, 3, 1);
    setRows(picture, {{9, 9, 9, 0, 9, 9, 9, 128, 9, 9, 9, 255}});
    ColorTable table;
    ASSERT_EQ(collectColors(picture.image(), table), 3);
    EXPECT_EQ(entries(table, 3),
              (std::vector<PaletteEntry>{{9, 9, 9, 255}, {9, 9, 9, 128}, {9, 9, 9, 0}}));
}

TEST(CollectColors, ChannelOrderOfTheFormatDoesNotChangeTheTable) {
    OwnedImage rgb(PF_RGB24, 2, 1);
    setRows(rgb, {{10, 20, 30, 40, 50, 60}});
    OwnedImage bgr(PF_BGR24, 2, 1);
    setRows(bgr, {{30, 20, 10, 60, 50, 40}});
    OwnedImage rgba(PF_RGBA32, 2, 1);
    setRows(rgba, {{10, 20, 30, 255, 40, 50, 60, 255}});
    OwnedImage bgra(PF_BGRA32, 2, 1);
    setRows(bgra, {{30, 20, 10, 255, 60, 50, 40, 255}});
    // Red 10, green 20, blue 30 is written {30, 20, 10} as an entry. Its sum of 60 puts it before
    // the other colour, whose sum is 150.
    const std::vector<PaletteEntry> expected{{30, 20, 10, 255}, {60, 50, 40, 255}};
    for (OwnedImage* picture : {&rgb, &bgr, &rgba, &bgra}) {
        ColorTable table;
        ASSERT_EQ(collectColors(picture->image(), table), 2);
        EXPECT_EQ(entries(table, 2), expected) << "format " << picture->image().format;
    }
}

TEST(CollectColors, ReadsNoPaddingAndNoPixelOfAnEmptyImage) {
    // Two equal pixels with five bytes of padding after each row. A reader that ran the rows
    // together would take padding for pixels.
    OwnedImage padded(PF_BGR24, 1, 2, 5);
    setRows(padded, {{1, 2, 3}, {1, 2, 3}});
    ColorTable table;
    EXPECT_EQ(collectColors(padded.image(), table), 1);

    OwnedImage empty(PF_BGR24, 4, 4);
    // Only the width in the image's description changes; the 4 x 4 buffer stays. Code that read a
    // pixel in spite of the zero would count at least one colour.
    empty.image().width = 0;
    EXPECT_EQ(collectColors(empty.image(), table), 0);
    empty.image().width = 4;
    empty.image().height = 0;
    EXPECT_EQ(collectColors(empty.image(), table), 0);
}

TEST(CollectColors, RefusesGrayAndUnknownFormats) {
    OwnedImage gray(PF_GRAY8, 2, 1);
    ColorTable table;
    EXPECT_EQ(collectColors(gray.image(), table), -1);
    gray.image().format = 3;
    EXPECT_EQ(collectColors(gray.image(), table), -1);
}

TEST(CollectGrayLevels, TwoLevelsAscending) {
    OwnedImage picture(PF_GRAY8, 3, 2, 1);
    setRows(picture, {{200, 10, 200}, {10, 10, 200}});
    ColorTable table;
    ASSERT_EQ(collectGrayLevels(picture.image(), table), 2);
    EXPECT_EQ(entries(table, 2),
              (std::vector<PaletteEntry>{{10, 10, 10, 255}, {200, 200, 200, 255}}));
}

TEST(CollectGrayLevels, EveryLevel) {
    OwnedImage picture(PF_GRAY8, 256, 1);
    ByteRow row(256);
    // Levels run down from 255 to 0, so the ascending ramp expected below cannot come from the
    // order of first appearance.
    for (int i = 0; i < 256; ++i) row[i] = static_cast<std::uint8_t>(255 - i);
    setRows(picture, {row});
    ColorTable table;
    ASSERT_EQ(collectGrayLevels(picture.image(), table), 256);
    EXPECT_EQ(entries(table, 256), entries(test::grayRamp(256), 256));
}

TEST(CollectGrayLevels, EmptyImageHasNoLevels) {
    OwnedImage picture(PF_GRAY8, 2, 2);
    ColorTable table;
    picture.image().height = 0;
    EXPECT_EQ(collectGrayLevels(picture.image(), table), 0);
    picture.image().height = 2;
    picture.image().width = 0;
    EXPECT_EQ(collectGrayLevels(picture.image(), table), 0);
}

TEST(PaletteLookup, AgreesWithTheBinarySearch) {
    const std::vector<PaletteEntry> colors = shuffledColors(256);
    OwnedImage picture(PF_BGRA32, 16, 16);
    paintBgra(picture, colors);
    ColorTable table;
    const std::int32_t count = collectColors(picture.image(), table);
    ASSERT_EQ(count, 256);
    PaletteLookup lookup(table, count);
    for (std::int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(findPaletteIndex(table, count, table[i]), i);
        // Asked twice in a row because the lookup may answer a repeated pixel from what it
        // remembers of the one before. Both ways must give the same index.
        EXPECT_EQ(lookup.find(table[i]), i);
        EXPECT_EQ(lookup.find(table[i]), i) << "answered from the last pixel";
    }
    // The painted colours are all opaque, so an entry with alpha 4 cannot be in the table. The
    // miss is repeated as well: a remembered miss must stay -1 and not turn into an index.
    const PaletteEntry absent{1, 2, 3, 4};
    EXPECT_EQ(findPaletteIndex(table, count, absent), -1);
    EXPECT_EQ(lookup.find(absent), -1);
    EXPECT_EQ(lookup.find(absent), -1);
}

// Keys that share their home slot make the hash place every key again under other
// multipliers, and past its tries probe; every key keeps its value through both, and
// words 0 and 1, which mark the empty slots, are keys like any other.
TEST(PaletteHash, KeepsEveryValueThroughCollisions) {
    // Gives key i of one of four sets. Within a set the keys differ for i below 256; in the last
    // one this holds because multiplying by an odd number modulo 2^32 and then applying a fixed
    // XOR both keep different inputs different.
    const auto word = [](int set, std::uint32_t i) -> std::uint32_t {
        switch (set) {
            case 0: return i;                                 // 0 and 1 among them
            case 1: return i << 24;                           // alpha alone
            case 2: return i * 0x010101u | 0xFF000000u;       // grey levels
            default: return (i * 2654435761u) ^ 0x5A5A5A5Au;  // scattered
        }
    };
    for (int set = 0; set < 4; ++set) {
        PaletteHash hash;
        for (std::uint32_t i = 0; i < colorTableCapacity; ++i) {
            EXPECT_EQ(hash.find(word(set, i)), -1);
            // Values fall from colorTableCapacity - 1 while i rises, so an insertion count
            // returned in place of the stored value would not match.
            hash.insert(word(set, i), static_cast<std::int32_t>(colorTableCapacity - 1 - i));
            // Earlier keys are looked up again after each insertion, since an insertion may move
            // them. Checking only at the end would not show which key count broke the table.
            for (std::uint32_t j = 0; j <= i; ++j) {
                ASSERT_EQ(hash.find(word(set, j)),
                          static_cast<std::int32_t>(colorTableCapacity - 1 - j))
                    << "set " << set << ", key " << j << " after " << i + 1 << " keys";
            }
        }
        // One key per set that was never inserted: 256 lies past the largest i, 1 has bits below
        // the alpha byte, 0xFF000001 is not grey, and 0x5A5A5A5B would need i * 2654435761 to be 1
        // modulo 2^32, which no i below 256 gives.
        constexpr std::uint32_t absent[] = {256, 1, 0xFF000001u, 0x5A5A5A5Bu};
        EXPECT_EQ(hash.find(absent[set]), -1);
    }
}

TEST(PaletteLookup, EmptyTableFindsNothing) {
    const ColorTable table{};
    PaletteLookup lookup(table, 0);
    EXPECT_EQ(lookup.find(black), -1);
    EXPECT_EQ(findPaletteIndex(table, 0, black), -1);
}

using MapPaletteIndicesTest = test::HostTest;

TEST_F(MapPaletteIndicesTest, MapRowsRunBottomRowFirst) {
    OwnedImage picture(PF_GRAY8, 3, 2, 2);
    setRows(picture, {{0, 1, 2}, {3, 4, 5}});
    const ColorTable table = test::grayRamp(6);
    std::vector<std::uint8_t> map(6, 0xEE);
    ASSERT_TRUE(mapPaletteIndices(picture.image(), map.data(), table, 6));
    // In the ramp, level i sits at index i, so the map shows the pixels themselves: the bottom row
    // 3, 4, 5 comes first, and the two padding bytes of each row are left out.
    EXPECT_EQ(map, (std::vector<std::uint8_t>{3, 4, 5, 0, 1, 2}));
}

TEST_F(MapPaletteIndicesTest, RunsMapExactlyAsSinglePixels) {
    ByteRow levels;
    // Thirteen runs with lengths below, at and above 8 and 16, 98 pixels in all. Their levels are
    // 0, 19, 38 and so on up to 228, so no two runs share a level.
    const int lengths[] = {1, 9, 3, 16, 2, 8, 7, 1, 1, 17, 5, 24, 4};
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        levels.insert(levels.end(), lengths[i], static_cast<std::uint8_t>(i * 19));
    }
    const auto width = static_cast<std::int32_t>(levels.size());
    OwnedImage picture(PF_GRAY8, width, 2, 3);
    // The second row mirrors the first, so the same runs start at other offsets. It is the bottom
    // row of the picture, which is why the expected map begins with it.
    ByteRow reversed(levels.rbegin(), levels.rend());
    setRows(picture, {levels, reversed});
    ColorTable table;
    const std::int32_t count = collectGrayLevels(picture.image(), table);
    std::vector<std::uint8_t> map(levels.size() * 2);
    ASSERT_TRUE(mapPaletteIndices(picture.image(), map.data(), table, count));
    std::vector<std::uint8_t> expected;
    for (const ByteRow* row : {&reversed, &levels}) {
        for (std::uint8_t level : *row) {
            expected.push_back(static_cast<std::uint8_t>(
                findPaletteIndex(table, count, {level, level, level, 255})));
        }
    }
    EXPECT_EQ(map, expected);
}

TEST_F(MapPaletteIndicesTest, ColorPixelsMapThroughTheirKeys) {
    OwnedImage picture(PF_RGBA32, 2, 1);
    setRows(picture, {{255, 0, 0, 255, 0, 0, 0, 255}});
    ColorTable table;
    ASSERT_EQ(collectColors(picture.image(), table), 2);
    std::vector<std::uint8_t> map(2);
    ASSERT_TRUE(mapPaletteIndices(picture.image(), map.data(), table, 2));
    EXPECT_EQ(map, (std::vector<std::uint8_t>{1, 0}));  // black first, then red
}

TEST_F(MapPaletteIndicesTest, MissingLevelIsAnInvalidIndex) {
    OwnedImage picture(PF_GRAY8, 2, 2);
    setRows(picture, {{0, 1}, {1, 7}});
    const ColorTable table = test::grayRamp(2);
    std::vector<std::uint8_t> map(4, 0xEE);
    // The bottom row is mapped first: its 1 gets index 1, then its 7 has no entry among the levels
    // 0 and 1 and the call fails. The map is left partly written, so its contents mean nothing to
    // a caller after a failure.
    EXPECT_FALSE(mapPaletteIndices(picture.image(), map.data(), table, 2));
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (invalid index of the palette)");
    EXPECT_EQ(map[0], 1) << "the bottom row's first pixel was mapped before the failure";
}

TEST_F(MapPaletteIndicesTest, UnknownFormatWritesNothing) {
    OwnedImage picture(PF_GRAY8, 2, 1);
    picture.image().format = 12;
    const ColorTable table = test::grayRamp(2);
    std::vector<std::uint8_t> map(2, 0xEE);
    EXPECT_FALSE(mapPaletteIndices(picture.image(), map.data(), table, 2));
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (format=12?)");
    EXPECT_EQ(map, (std::vector<std::uint8_t>{0xEE, 0xEE}));
}

TEST_F(MapPaletteIndicesTest, EmptyImageSucceedsWithoutWriting) {
    OwnedImage picture(PF_GRAY8, 0, 3);
    const ColorTable table = test::grayRamp(1);
    // With a width of 0 the map has no bytes, so a single guard byte is enough to show a stray
    // write.
    std::uint8_t untouched = 0xEE;
    EXPECT_TRUE(mapPaletteIndices(picture.image(), &untouched, table, 1));
    EXPECT_EQ(untouched, 0xEE);
    EXPECT_TRUE(host().log().empty());
}

}  // namespace
}  // namespace kobmp
