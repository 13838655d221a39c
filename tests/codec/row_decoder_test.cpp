// SPDX-License-Identifier: MIT
#include "codec/row_decoder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/owned_image.h"

namespace kobmp::test {
namespace {

using Pixel = std::vector<std::uint8_t>;

// `count` copies of a pixel.
Bytes repeated(const Pixel& pixel, int count) {
    // Pixels follow each other without row padding, and a count of zero or less gives an empty
    // result.
    Bytes bytes;
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

// Packs palette rows the way the file stores them: file row 0 is the bottom image row.
Bytes bottomUp(int depth, std::int32_t width, const std::vector<Bytes>& topDown) {
    // The stride comes from the same bmp::rowSize that the direct tests pass to the decoder, so
    // data and stride cannot disagree. At 24 bits and width 3, a row has 9 pixel bytes and is
    // stored in 12.
    Bytes data;
    const auto rowBytes = static_cast<std::size_t>(bmp::rowSize(depth, width));
    for (auto row = topDown.rbegin(); row != topDown.rend(); ++row) {
        // The row is copied because padding it must not change the caller's list. A row that
        // brings its own padding, as the one-bit case of width 9 does, keeps those bytes; a row
        // longer than rowBytes would be cut.
        Bytes stored = *row;
        stored.resize(rowBytes, 0);
        data.insert(data.end(), stored.begin(), stored.end());
    }
    return data;
}

using DirectDecoder = bool (*)(koImage&, const std::uint8_t*, std::int64_t, int) noexcept;

// Maps a target format to the decoder under test. The default branch serves PF_BGRA32 but also
// takes any value not listed, so a new format needs its own case or its tests would run the BGRA
// decoder.
DirectDecoder directDecoderFor(std::int32_t format) {
    switch (format) {
        case PF_GRAY8: return readDirectGray;
        case PF_RGB24: return readDirectRgb;
        case PF_BGR24: return readDirectBgr;
        case PF_RGBA32: return readDirectRgba;
        default: return readDirectBgra;
    }
}

// ---------------------------------------------------------------------------------------
// Direct colour: one file pixel into each target format.

struct DirectCase {
    // Becomes the last part of the GoogleTest name, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    // Must be a multiple of 8, since the test passes depth / 8 as the size of a source pixel.
    int depth;
    Pixel source;  // one file pixel as stored
    std::int32_t format;
    // Bytes in the order of the target format. The grey values fit (5 * red + 9 * green + 2 *
    // blue) / 16 rounded down: (240 + 288 + 32) / 16 = 35, and pure red 248 gives 77.5, stored as
    // 77.
    Pixel expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const DirectCase& c, std::ostream* out) { *out << c.name; }

class DirectPixel : public ::testing::TestWithParam<DirectCase> {};

// Every pixel of a 3 x 2 file is the case's pixel; every image pixel must come out as
// expected and the 2 padding bytes of each image row stay as they were.
TEST_P(DirectPixel, DecodesEveryPixelAndLeavesPaddingAlone) {
    const DirectCase& c = GetParam();
    constexpr std::int32_t width = 3;
    constexpr std::int32_t height = 2;
    // Three pixels are 6, 9 or 12 bytes at 16, 24 and 32 bits, stored in 8, 12 and 12. The first
    // two therefore have file padding, and a decoder that did not step by the stride would read
    // the second file row from the wrong place.
    const Bytes fileRow = repeated(c.source, width);
    const Bytes data = bottomUp(c.depth, width, {fileRow, fileRow});
    // The last argument is the number of padding bytes after each image row, which is independent
    // of the padding in the file.
    OwnedImage owned(c.format, width, height, 2);

    // A refusal ends the test here, because comparing rows that were not decoded would only add
    // noise.
    ASSERT_TRUE(directDecoderFor(c.format)(owned.image(), data.data(), bmp::rowSize(c.depth, width),
                                           c.depth / 8));
    for (std::int32_t y = 0; y < height; ++y) {
        EXPECT_EQ(owned.row(y), repeated(c.expected, width)) << "row " << y;
        EXPECT_EQ(owned.padding(y), Bytes(2, untouched)) << "row " << y;
    }
}

// 24- and 32-bit pixel: blue 0x10, green 0x20, red 0x30, alpha 0x80 (grey 35).
// 16-bit words are little-endian: bit 15 unused, then red, green, blue in 5 bits each.
const DirectCase directCases[] = {
    {"Bgr24ToGray", 24, {0x10, 0x20, 0x30}, PF_GRAY8, {35}},
    {"Bgr24ToRgb", 24, {0x10, 0x20, 0x30}, PF_RGB24, {0x30, 0x20, 0x10}},
    {"Bgr24ToBgr", 24, {0x10, 0x20, 0x30}, PF_BGR24, {0x10, 0x20, 0x30}},
    {"Bgr24ToRgbaIsOpaque", 24, {0x10, 0x20, 0x30}, PF_RGBA32, {0x30, 0x20, 0x10, 0xFF}},
    {"Bgr24ToBgraIsOpaque", 24, {0x10, 0x20, 0x30}, PF_BGRA32, {0x10, 0x20, 0x30, 0xFF}},
    {"Bgra32ToGrayDropsAlpha", 32, {0x10, 0x20, 0x30, 0x80}, PF_GRAY8, {35}},
    {"Bgra32ToRgbDropsAlpha", 32, {0x10, 0x20, 0x30, 0x80}, PF_RGB24, {0x30, 0x20, 0x10}},
    {"Bgra32ToBgrDropsAlpha", 32, {0x10, 0x20, 0x30, 0x80}, PF_BGR24, {0x10, 0x20, 0x30}},
    {"Bgra32ToRgbaKeepsAlpha", 32, {0x10, 0x20, 0x30, 0x80}, PF_RGBA32, {0x30, 0x20, 0x10, 0x80}},
    {"Bgra32ToBgraKeepsAlpha", 32, {0x10, 0x20, 0x30, 0x80}, PF_BGRA32, {0x10, 0x20, 0x30, 0x80}},
    {"Word7FFFToGray", 16, {0xFF, 0x7F}, PF_GRAY8, {248}},
    {"Word7FFFToRgb", 16, {0xFF, 0x7F}, PF_RGB24, {248, 248, 248}},
    {"Word7FFFToBgra", 16, {0xFF, 0x7F}, PF_BGRA32, {248, 248, 248, 0xFF}},
    {"WordFFFFIgnoresBit15", 16, {0xFF, 0xFF}, PF_BGR24, {248, 248, 248}},
    {"Word8000IsBlack", 16, {0x00, 0x80}, PF_BGR24, {0, 0, 0}},
    {"Word8000ToGrayIsBlack", 16, {0x00, 0x80}, PF_GRAY8, {0}},
    {"Word7C00IsRed", 16, {0x00, 0x7C}, PF_BGR24, {0, 0, 248}},
    {"Word7C00ToGray", 16, {0x00, 0x7C}, PF_GRAY8, {77}},
    {"Word7C00ToRgbaIsOpaque", 16, {0x00, 0x7C}, PF_RGBA32, {248, 0, 0, 0xFF}},
    {"Word03E0IsGreen", 16, {0xE0, 0x03}, PF_RGB24, {0, 248, 0}},
    {"Word001FIsBlue", 16, {0x1F, 0x00}, PF_RGB24, {0, 0, 248}},
    {"Word5AB3Channels", 16, {0xB3, 0x5A}, PF_BGR24, {0x98, 0xA8, 0xB0}},
};

// The 16-bit expectations are the 5-bit channels times 8, with the low bits left at zero, so full
// intensity 31 becomes 248 and not 255. Word 0x5AB3 splits into red 22, green 21 and blue 19,
// which gives 0xB0, 0xA8 and 0x98.
INSTANTIATE_TEST_SUITE_P(Formats, DirectPixel, ::testing::ValuesIn(directCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---------------------------------------------------------------------------------------
// Direct colour: row order, for the block-copy and the pixel-by-pixel paths.

struct RowOrderCase {
    const char* name;
    int depth;
    std::int32_t format;
};

void PrintTo(const RowOrderCase& c, std::ostream* out) { *out << c.name; }

class DirectRowOrder : public ::testing::TestWithParam<RowOrderCase> {};

// Each file row holds one grey level; the first file row is the bottom image row.
TEST_P(DirectRowOrder, LastFileRowIsTopImageRow) {
    const RowOrderCase& c = GetParam();
    constexpr std::int32_t width = 2;
    constexpr std::int32_t height = 3;
    // Serves both as the decoder's pixel size and to fill the rows below.
    const int sourceBytes = c.depth / 8;
    // With the same value in every byte of a row, any channel order and the grey conversion give
    // that value back, so the result depends on the row order alone. The list is top row first;
    // bottomUp then puts the row of 10s at the start of the file.
    const std::vector<Bytes> topDown = {Bytes(width * sourceBytes, 30),
                                        Bytes(width * sourceBytes, 20),
                                        Bytes(width * sourceBytes, 10)};
    const Bytes data = bottomUp(c.depth, width, topDown);
    OwnedImage owned(c.format, width, height, 1);

    ASSERT_TRUE(directDecoderFor(c.format)(owned.image(), data.data(), bmp::rowSize(c.depth, width),
                                           sourceBytes));
    for (std::int32_t y = 0; y < height; ++y) {
        // One byte is enough, as the whole source row holds one value. Image row 0 must show 30,
        // which is the last row in the file.
        EXPECT_EQ(owned.row(y)[0], topDown[y][0]) << "row " << y;
        EXPECT_EQ(owned.padding(y), Bytes(1, untouched)) << "row " << y;
    }
}

// In the first two cases the file pixel and the image pixel have the same bytes in the same order,
// so rows can be copied whole. The other two need each pixel reordered or reduced to grey.
const RowOrderCase rowOrderCases[] = {
    {"Bgr24CopiedRows", 24, PF_BGR24},
    {"Bgra32CopiedRows", 32, PF_BGRA32},
    {"Bgr24PixelRows", 24, PF_RGB24},
    {"Bgra32ToGray", 32, PF_GRAY8},
};

INSTANTIATE_TEST_SUITE_P(Paths, DirectRowOrder, ::testing::ValuesIn(rowOrderCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Passes a source pixel of 1 byte. The decoder must return false before it writes, so the whole
// image, including any padding, is compared with the fill pattern.
TEST(DirectDecoder, SourcePixelSizeOtherThan2To4WritesNothing) {
    const Bytes data(16, 0x55);
    OwnedImage owned(PF_BGR24, 2, 2);
    EXPECT_FALSE(readDirectBgr(owned.image(), data.data(), 4, 1));
    EXPECT_EQ(owned.bytes(), Bytes(owned.bytes().size(), untouched));
}

// ---------------------------------------------------------------------------------------
// Palette files: where each index sits in its row.

struct IndexCase {
    const char* name;
    int depth;
    std::int32_t width;
    // Given without padding, which bottomUp adds, unless the case supplies its own to show that
    // the decoder ignores it.
    Bytes fileRow;
    // One entry per pixel, so its length equals the width even where the file row holds more bits
    // than that.
    Bytes indices;
};

void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.name; }

class IndexPacking : public ::testing::TestWithParam<IndexCase> {};

// A palette whose entry i is grey level i makes the grey output the index itself.
TEST_P(IndexPacking, FindsEveryIndex) {
    const IndexCase& c = GetParam();
    // Entries are laid out as in the file: blue, green, red and a reserved byte. Equal channels
    // keep their value in the grey conversion, so no two indices give the same output.
    const Bytes palette = [] {
        Bytes bytes;
        for (const PaletteColor& e : grayPalette(256))
            bytes.insert(bytes.end(), {e.blue, e.green, e.red, 0});
        return bytes;
    }();
    const Bytes data = bottomUp(c.depth, c.width, {c.fileRow});
    OwnedImage owned(PF_GRAY8, c.width, 1, 3);

    // The budget is the full data size, so no row is held back, and the entry count is what
    // bmp::paletteMaximum gives for the depth.
    ASSERT_TRUE(readIndexedGray(owned.image(), data.data(), c.depth, std::ssize(data),
                                palette.data(), bmp::paletteMaximum(c.depth)));
    EXPECT_EQ(owned.row(0), c.indices);
    // Catches a decoder that unpacks whole bytes past the width: in the FourBitWidth3 case the
    // unused nibble 0xF would land in the first padding byte.
    EXPECT_EQ(owned.padding(0), Bytes(3, untouched));
}

const IndexCase indexCases[] = {
    // Width 9 takes 4 bytes a row; pixel 8 is the top bit of the second byte.
    {"OneBitWidth9", 1, 9, {0b10100000, 0b10000000, 0xFF, 0xFF}, {1, 0, 1, 0, 0, 0, 0, 0, 1}},
    {"OneBitWholeByte", 1, 8, {0b01101001}, {0, 1, 1, 0, 1, 0, 0, 1}},
    // Pixel 2 is the high nibble of the second byte; its low nibble is ignored.
    {"FourBitWidth3", 4, 3, {0x12, 0x3F}, {1, 2, 3}},
    {"FourBitWidth4", 4, 4, {0xAB, 0xCD}, {0xA, 0xB, 0xC, 0xD}},
    {"EightBit", 8, 5, {7, 200, 0, 255, 1}, {7, 200, 0, 255, 1}},
};

INSTANTIATE_TEST_SUITE_P(Depths, IndexPacking, ::testing::ValuesIn(indexCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---------------------------------------------------------------------------------------
// Palette files into the colour formats.

struct ColorFormatCase {
    const char* name;
    std::int32_t format;
    // The reserved byte is expected as alpha in the 32-bit formats and is dropped in the 24-bit
    // ones.
    Pixel expected;  // entry blue 1, green 2, red 3, reserved 4
};

void PrintTo(const ColorFormatCase& c, std::ostream* out) { *out << c.name; }

class IndexedColorFormat : public ::testing::TestWithParam<ColorFormatCase> {};

TEST_P(IndexedColorFormat, WritesEntryInTargetOrder) {
    const ColorFormatCase& c = GetParam();
    // Entry 0 is filled with 9s, so a pixel decoded as index 0 cannot pass for the expected entry
    // 1.
    const Bytes palette = {9, 9, 9, 9, 1, 2, 3, 4};
    for (const int depth : {1, 4, 8}) {
        // Adds the depth to a failure message, since the three depths share one test name.
        SCOPED_TRACE(depth);
        // Index 1 everywhere: the first byte of every 1-, 4- and 8-bit row has it in front.
        const Bytes fileRow = depth == 1 ? Bytes{0xC0} : depth == 4 ? Bytes{0x11} : Bytes{1, 1};
        const Bytes data = bottomUp(depth, 2, {fileRow, fileRow});
        OwnedImage owned(c.format, 2, 2, 2);
        // The pixel order is looked up and dereferenced directly, so a format put into this table
        // must be one that findPixelOrder knows.
        ASSERT_TRUE(readIndexedColor(owned.image(), *findPixelOrder(c.format), data.data(), depth,
                                     std::ssize(data), palette.data(), 2));
        for (std::int32_t y = 0; y < 2; ++y) {
            EXPECT_EQ(owned.row(y), repeated(c.expected, 2)) << "row " << y;
            EXPECT_EQ(owned.padding(y), Bytes(2, untouched)) << "row " << y;
        }
    }
}

const ColorFormatCase colorFormatCases[] = {
    {"Rgb24", PF_RGB24, {3, 2, 1}},
    {"Bgr24", PF_BGR24, {1, 2, 3}},
    {"Rgba32AlphaFromReserved", PF_RGBA32, {3, 2, 1, 4}},
    {"Bgra32AlphaFromReserved", PF_BGRA32, {1, 2, 3, 4}},
};

INSTANTIATE_TEST_SUITE_P(Formats, IndexedColorFormat, ::testing::ValuesIn(colorFormatCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---------------------------------------------------------------------------------------
// Palette lengths and the byte budget.

// Entry i: blue 10 + i, green 20 + i, red 30 + i, reserved 0.
Bytes numberedPalette(int count) {
    // Filled in place: gcc 12 at -O3 takes an insert into the empty vector for an overflow.
    Bytes bytes(static_cast<std::size_t>(count) * 4, 0);
    // The channels differ within an entry, so a swapped order shows. Red passes 255 and wraps from
    // entry 226 on, far above the 16 entries used here. The reserved byte keeps the 0 it was
    // created with.
    for (int i = 0; i < count; ++i) {
        bytes[4 * i] = static_cast<std::uint8_t>(10 + i);
        bytes[4 * i + 1] = static_cast<std::uint8_t>(20 + i);
        bytes[4 * i + 2] = static_cast<std::uint8_t>(30 + i);
    }
    return bytes;
}

// An 8-bit index can name 256 entries, but this palette has 16. Index 200 must give black instead
// of reading past the palette, while index 3 still finds its entry.
TEST(IndexedDecoder, IndexBeyondSixteenEntriesIsBlackInGrayAndInColor) {
    const Bytes palette = numberedPalette(16);
    const Bytes data = bottomUp(8, 2, {{200, 3}});
    OwnedImage gray(PF_GRAY8, 2, 1);
    ASSERT_TRUE(
        readIndexedGray(gray.image(), data.data(), 8, std::ssize(data), palette.data(), 16));
    // Entry 3 is blue 13, green 23, red 33, so its grey is (165 + 207 + 26) / 16 = 24.875, stored
    // as 24.
    EXPECT_EQ(gray.row(0), (Bytes{0, 24}));

    OwnedImage color(PF_BGR24, 2, 1);
    ASSERT_TRUE(readIndexedColor(color.image(), *findPixelOrder(PF_BGR24), data.data(), 8,
                                 std::ssize(data), palette.data(), 16));
    EXPECT_EQ(color.row(0), (Bytes{0, 0, 0, 13, 23, 33}));

    OwnedImage alpha(PF_RGBA32, 2, 1);
    ASSERT_TRUE(readIndexedColor(alpha.image(), *findPixelOrder(PF_RGBA32), data.data(), 8,
                                 std::ssize(data), palette.data(), 16));
    // The two alphas have different sources: the black that replaces a missing entry has alpha
    // 255, while entry 3 passes on its reserved byte 0.
    EXPECT_EQ(alpha.row(0), (Bytes{0, 0, 0, 255, 33, 23, 13, 0})) << "black is opaque";
}

// The bits 0, 1, 0 select the only entry, a missing one and the only entry again. The palette
// vector is just 4 bytes long, so a lookup of entry 1 would leave its memory.
TEST(IndexedDecoder, OneEntryPaletteMakesIndexOneBlack) {
    const Bytes palette = numberedPalette(1);
    const Bytes data = bottomUp(1, 3, {{0b01000000}});
    OwnedImage gray(PF_GRAY8, 3, 1);
    ASSERT_TRUE(readIndexedGray(gray.image(), data.data(), 1, std::ssize(data), palette.data(), 1));
    EXPECT_EQ(gray.row(0), (Bytes{21, 0, 21}));
}

TEST(IndexedDecoder, NoUsableEntryGivesBlackGrayAndOpaqueBlackColor) {
    // Two real entries lie in memory although the count passed below is 0 or negative. The count
    // decides, so neither of them may reach the image.
    const Bytes palette = numberedPalette(2);
    const Bytes data = bottomUp(8, 2, {{0, 1}, {1, 0}});
    // A negative count must behave as zero does: the call still succeeds, and the rows are filled
    // with black instead of being left as they were.
    for (const std::int32_t n : {0, -3}) {
        SCOPED_TRACE(n);
        OwnedImage gray(PF_GRAY8, 2, 2, 1);
        ASSERT_TRUE(
            readIndexedGray(gray.image(), data.data(), 8, std::ssize(data), palette.data(), n));
        EXPECT_EQ(gray.row(0), Bytes(2, 0));
        EXPECT_EQ(gray.row(1), Bytes(2, 0));
        EXPECT_EQ(gray.padding(1), Bytes(1, untouched));

        OwnedImage color(PF_RGBA32, 2, 2, 1);
        ASSERT_TRUE(readIndexedColor(color.image(), *findPixelOrder(PF_RGBA32), data.data(), 8,
                                     std::ssize(data), palette.data(), n));
        for (std::int32_t y = 0; y < 2; ++y) {
            EXPECT_EQ(color.row(y), (Bytes{0, 0, 0, 255, 0, 0, 0, 255})) << "row " << y;
            EXPECT_EQ(color.padding(y), Bytes(1, untouched)) << "row " << y;
        }
    }
}

// The single pixel is the top bit of 0x80 and selects entry 1. Its reserved byte 0 must come out
// as alpha 0, with no fallback to opaque when the palette carries no alpha.
TEST(IndexedDecoder, ZeroReservedBytesGiveZeroAlpha) {
    const Bytes palette = numberedPalette(2);
    const Bytes data = bottomUp(1, 1, {{0x80}});
    OwnedImage owned(PF_BGRA32, 1, 1);
    ASSERT_TRUE(readIndexedColor(owned.image(), *findPixelOrder(PF_BGRA32), data.data(), 1,
                                 std::ssize(data), palette.data(), 2));
    EXPECT_EQ(owned.row(0), (Bytes{11, 21, 31, 0}));
}

// Rows of 4 bytes with a budget of 5: file rows 0 and 1 start inside it (image rows 2
// and 1), file row 2 would start at 8 and is not decoded.
TEST(IndexedDecoder, SmallBudgetFillsFromTheBottomUntilARowStartsBeyondIt) {
    const Bytes palette = numberedPalette(4);
    // From the top the rows hold indices 3, 2 and 1, so the file starts with the row of 1s at
    // offset 0, followed by the 2s at 4 and the 3s at 8.
    const Bytes data = bottomUp(8, 4, {Bytes(4, 3), Bytes(4, 2), Bytes(4, 1)});
    OwnedImage gray(PF_GRAY8, 4, 3);
    ASSERT_TRUE(readIndexedGray(gray.image(), data.data(), 8, 5, palette.data(), 4));
    EXPECT_EQ(gray.row(0), Bytes(4, untouched));
    // The row that starts at 4 is decoded in full although a budget of 5 covers just its first
    // byte. The budget is therefore compared with a row's start and not its end, and the caller's
    // data must hold the complete row.
    EXPECT_EQ(gray.row(1), Bytes(4, 23));
    EXPECT_EQ(gray.row(2), Bytes(4, 22));

    OwnedImage color(PF_RGB24, 4, 3);
    // With a budget of 4 the second file row starts exactly at the limit and is left out, so a
    // row's start must be less than the budget. The call still returns true for the partly filled
    // image.
    ASSERT_TRUE(readIndexedColor(color.image(), *findPixelOrder(PF_RGB24), data.data(), 8, 4,
                                 palette.data(), 4));
    EXPECT_EQ(color.row(0), Bytes(12, untouched));
    EXPECT_EQ(color.row(1), Bytes(12, untouched));
    EXPECT_EQ(color.row(2), repeated({31, 21, 11}, 4));
}

TEST(IndexedDecoder, FirstFileRowIsBottomImageRow) {
    const Bytes palette = numberedPalette(4);
    // One 4-bit pixel sits in the high nibble, so the stored rows give indices 1, 2 and 3 from the
    // bottom of the image to its top.
    const Bytes data = bottomUp(4, 1, {{0x30}, {0x20}, {0x10}});
    OwnedImage owned(PF_BGR24, 1, 3);
    ASSERT_TRUE(readIndexedColor(owned.image(), *findPixelOrder(PF_BGR24), data.data(), 4,
                                 std::ssize(data), palette.data(), 4));
    EXPECT_EQ(owned.row(0), (Bytes{13, 23, 33}));
    EXPECT_EQ(owned.row(1), (Bytes{12, 22, 32}));
    EXPECT_EQ(owned.row(2), (Bytes{11, 21, 31}));
}

TEST(IndexedDecoder, UnknownDepthOrLayoutWritesNothing) {
    const Bytes palette = numberedPalette(4);
    // The zero bytes are valid indices into the palette, so a refusal below can come only from the
    // layout or the depth.
    const Bytes data(8, 0);
    OwnedImage owned(PF_BGR24, 2, 2);
    // Orders that fill no whole pixel: 5 bytes, and red where alpha goes.
    const PixelOrder fiveBytes{0, 5, 0, 1, 2, -1};
    const PixelOrder redOnAlpha{0, 4, 0, 1, 3, 3};
    EXPECT_FALSE(readIndexedColor(owned.image(), fiveBytes, data.data(), 8, 8, palette.data(), 4));
    EXPECT_FALSE(readIndexedColor(owned.image(), redOnAlpha, data.data(), 8, 8, palette.data(), 4));
    EXPECT_FALSE(readIndexedColor(owned.image(), *findPixelOrder(PF_BGR24), data.data(), 2, 8,
                                  palette.data(), 4));
    // One comparison covers the three refused calls above, since none of them may write to the
    // image they share.
    EXPECT_EQ(owned.bytes(), Bytes(owned.bytes().size(), untouched));

    OwnedImage gray(PF_GRAY8, 2, 2);
    EXPECT_FALSE(readIndexedGray(gray.image(), data.data(), 16, 8, palette.data(), 4));
    EXPECT_EQ(gray.bytes(), Bytes(gray.bytes().size(), untouched));
}

}  // namespace
}  // namespace kobmp::test
