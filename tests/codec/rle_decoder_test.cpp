// SPDX-License-Identifier: MIT
#include "codec/rle_decoder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/bmp_builder.h"
#include "tests/support/owned_image.h"

namespace kobmp::test {
namespace {

// Runs RLE streams through readRleColor and readRleGray and compares the picture left behind with
// rows worked out beforehand. A numbered palette makes its entries recognisable by their bytes, so
// a wrong index, channel order or column shows up in the row. Streams paint from the bottom row
// upwards while the expected rows are listed from the top. Pixels the stream doesn't reach keep
// the pre-fill, which is entry 0 or, without palette entries, black. Colour decoding must leave
// the row padding alone, whereas grey decoding fills it too.
constexpr int rle8 = 8;
constexpr int rle4 = 4;

// Entry i: blue 10 + i, green 20 + i, red 30 + i, reserved 40 + i.
Bytes numberedPalette(int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        // The push order is the palette's byte order: blue, green, red, reserved. Sums stay within
        // a byte up to entry 215; the tests here ask for 16 entries at most.
        for (const int base : {10, 20, 30, 40})
            bytes.push_back(static_cast<std::uint8_t>(base + i));
    }
    return bytes;
}

constexpr int black = -1;  // an index without a palette entry

// A row of PF_BGR24 pixels holding the given palette entries.
Bytes bgrRow(const std::vector<int>& entries) {
    Bytes bytes;
    for (const int i : entries) {
        // The marker has to be caught before the sums below, which would turn -1 into 9, 19, 29
        // instead of zeros.
        if (i == black) {
            bytes.insert(bytes.end(), {0, 0, 0});
            continue;
        }
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(10 + i), static_cast<std::uint8_t>(20 + i),
                      static_cast<std::uint8_t>(30 + i)});
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Streams into PF_BGR24: which palette entry each pixel ends up with.

struct StreamCase {
    const char* name;
    int depth;
    std::int32_t width;
    std::int32_t height;
    // Entry count passed to the decoder. The palette behind it always has 16 entries, so a smaller
    // n tests the index limit and not the end of the palette's memory.
    std::int32_t n;
    Bytes stream;
    // Stream bytes the decoder may use, which can cut a code in half. After the delta 00 02 01 01,
    // a budget of 6 lets the run 01 02 paint one pixel, while 5 leaves only its count byte and
    // nothing is painted.
    std::int32_t budget;
    std::vector<std::vector<int>> entries;  // image rows from the top; 0 is also the pre-fill
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class RleStream : public ::testing::TestWithParam<StreamCase> {};

// The stream is held in exactly `budget` bytes, so that a read beyond it is caught by
// the address sanitizer.
TEST_P(RleStream, PaintsExpectedEntries) {
    const StreamCase& c = GetParam();
    const Bytes palette = numberedPalette(16);
    Bytes data(c.stream.begin(),
               c.stream.begin() + std::min<std::ptrdiff_t>(c.budget, std::ssize(c.stream)));
    // Copying stops at the shorter of budget and stream; this then sets the length to the budget
    // exactly, with zeros for any shortfall. A budget of 0 leaves an empty vector whose data() may
    // be null, and the decoder still has to succeed with the pre-fill.
    data.resize(static_cast<std::size_t>(c.budget), 0);
    // One padding byte per row makes the stride differ from the row's pixel bytes, so a write
    // running over the right edge lands in a byte that is checked.
    OwnedImage owned(PF_BGR24, c.width, c.height, 1);

    ASSERT_TRUE(readRleColor(owned.image(), BgrLayout::order, data.data(), c.depth, c.budget,
                             palette.data(), c.n));
    // Both indices count from the top. In TwoByThreePicture the first code, 02 01, therefore
    // appears in the last expected row, and row 0, which the stream never reaches, holds entry 0.
    for (std::int32_t y = 0; y < c.height; ++y) {
        EXPECT_EQ(owned.row(y), bgrRow(c.entries[y])) << "row " << y;
        EXPECT_EQ(owned.padding(y), Bytes(1, untouched)) << "row " << y;
    }
}

// clang-format off
const StreamCase streamCases[] = {
    // name, depth, width, height, n, stream, budget, entries
    {"TwoByThreePicture", rle8, 2, 3, 4,
     {0x02, 0x01, 0x00, 0x00, 0x01, 0x02, 0x01, 0x03, 0x00, 0x01}, 10, {{0, 0}, {2, 3}, {1, 1}}},
    {"DeltaThenRunWithBudget6", rle8, 2, 3, 4,
     {0x00, 0x02, 0x01, 0x01, 0x01, 0x02}, 6, {{0, 0}, {0, 2}, {0, 0}}},
    {"DeltaThenCutOffRunWithBudget5", rle8, 2, 3, 4,
     {0x00, 0x02, 0x01, 0x01, 0x01, 0x02}, 5, {{0, 0}, {0, 0}, {0, 0}}},
    {"Budget0IsPreFillOnly", rle8, 2, 3, 4, {0x02, 0x01}, 0, {{0, 0}, {0, 0}, {0, 0}}},
    {"Budget1IsPreFillOnly", rle8, 2, 3, 4, {0x02, 0x01}, 1, {{0, 0}, {0, 0}, {0, 0}}},
    {"CutOffDelta", rle8, 2, 2, 4, {0x00, 0x02, 0x01}, 3, {{0, 0}, {0, 0}}},
    {"EndOfBitmapStops", rle8, 2, 1, 4, {0x01, 0x01, 0x00, 0x01, 0x01, 0x02}, 6, {{1, 0}}},
    {"RunPastRightEdgeIsClipped", rle8, 2, 2, 4, {0x04, 0x01}, 2, {{0, 0}, {1, 1}}},
    {"AbsoluteRunPastRightEdgeIsClipped", rle8, 2, 2, 4,
     {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01}, 10, {{1, 0}, {1, 2}}},
    {"AbsoluteRunThatDoesNotFit", rle8, 3, 1, 4,
     {0x00, 0x03, 0x01, 0x02, 0x03, 0x00}, 5, {{0, 0, 0}}},
    {"AbsoluteRunThatJustFits", rle8, 3, 1, 4,
     {0x00, 0x03, 0x01, 0x02, 0x03, 0x00}, 6, {{1, 2, 3}}},
    {"DeltaPastRightEdgeEndsDecoding", rle8, 2, 2, 4,
     {0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01}, 8, {{0, 0}, {0, 0}}},
    {"DeltaOntoRightEdgeGoesOn", rle8, 2, 2, 4,
     {0x00, 0x02, 0x02, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01}, 10, {{1, 0}, {0, 0}}},
    {"DeltaIntoTopRow", rle8, 2, 3, 4,
     {0x00, 0x02, 0x00, 0x02, 0x02, 0x01}, 6, {{1, 1}, {0, 0}, {0, 0}}},
    {"DeltaAboveTopRowWritesNothingAfter", rle8, 2, 3, 4,
     {0x00, 0x02, 0x00, 0x03, 0x02, 0x01}, 6, {{0, 0}, {0, 0}, {0, 0}}},
    {"ThreeEndsOfLineLeaveThePicture", rle8, 2, 3, 4,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}, 8, {{0, 0}, {0, 0}, {0, 0}}},
    {"WritersStream", rle8, 2, 2, 4,
     {0x02, 0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x01}, 10, {{2, 2}, {1, 1}}},
    {"IndexBeyondPaletteKeepsPreFill", rle8, 2, 1, 2, {0x01, 0x05, 0x01, 0x01}, 4, {{0, 1}}},
    {"WithoutPaletteEverythingIsBlack", rle8, 3, 2, 0, {0x01, 0x05, 0x00, 0x00, 0x00, 0x01}, 6,
     {{black, black, black}, {black, black, black}}},
    {"Rle4EncodedRunAlternatesNibbles", rle4, 5, 1, 16, {0x05, 0x12}, 2, {{1, 2, 1, 2, 1}}},
    {"Rle4AbsoluteRunOfFive", rle4, 5, 1, 16,
     {0x00, 0x05, 0x12, 0x31, 0x20, 0x00}, 6, {{1, 2, 3, 1, 2}}},
    {"Rle4AbsoluteRunOfThree", rle4, 3, 1, 16, {0x00, 0x03, 0x12, 0x30}, 4, {{1, 2, 3}}},
    {"Rle4RunPastRightEdge", rle4, 3, 2, 16, {0x07, 0x45}, 2, {{0, 0, 0}, {4, 5, 4}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Codes, RleStream, ::testing::ValuesIn(streamCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---------------------------------------------------------------------------------------
// Targets, pre-fill and palette lengths.

TEST(RleGray, PreFillsWholeBufferWithGrayOfEntryZero) {
    const Bytes palette = {30, 20, 10, 0, 60, 60, 60, 0};  // entry 0 is grey 18
    // One pixel of entry 1, one of index 7, then end of bitmap, so the third pixel of the bottom
    // row is left to the pre-fill.
    const Bytes stream = {0x01, 0x01, 0x01, 0x07, 0x00, 0x01};
    OwnedImage owned(PF_GRAY8, 3, 2, 2);
    ASSERT_TRUE(
        readRleGray(owned.image(), stream.data(), rle8, std::ssize(stream), palette.data(), 2));
    EXPECT_EQ(owned.row(0), (Bytes{18, 18, 18}));
    // A grey target paints 0 for an index beyond the palette. The colour decoder differs: in
    // IndexBeyondPaletteKeepsPreFill such a pixel keeps entry 0.
    EXPECT_EQ(owned.row(1), (Bytes{60, 0, 18})) << "index 7 lies beyond the palette";
    // The grey pre-fill covers the buffer including its padding, so these bytes take grey 18,
    // unlike the padding of colour targets.
    EXPECT_EQ(owned.padding(0), (Bytes{18, 18}));
    EXPECT_EQ(owned.padding(1), (Bytes{18, 18}));
}

TEST(RleGray, WithoutPaletteEntriesEverythingIsBlack) {
    const Bytes palette = numberedPalette(2);
    const Bytes stream = {0x02, 0x01, 0x00, 0x01};
    // A negative count must act like zero, although the palette passed in does hold two entries.
    for (const std::int32_t n : {0, -1}) {
        SCOPED_TRACE(n);
        OwnedImage owned(PF_GRAY8, 2, 2, 1);
        ASSERT_TRUE(
            readRleGray(owned.image(), stream.data(), rle8, std::ssize(stream), palette.data(), n));
        // The comparison takes in the padding byte of each row as well, so the black pre-fill has
        // to cover the whole buffer.
        EXPECT_EQ(owned.bytes(), Bytes(owned.bytes().size(), 0));
    }
}

// Found by the load fuzzer: a run with no pixel inside the picture has no row to fill.
TEST(RleGray, RunsWhollyOutsideThePictureWriteNothing) {
    const Bytes palette = numberedPalette(2);
    // The delta moves to column 2, just past the two-pixel row, where the run of three falls
    // outside. The end of line then leaves the only row, so the run of two lies above the picture.
    const Bytes stream = {0x00, 0x02, 0x02, 0x00, 0x03, 0x01, 0x00, 0x00, 0x02, 0x01};
    OwnedImage owned(PF_GRAY8, 2, 1);
    ASSERT_TRUE(
        readRleGray(owned.image(), stream.data(), rle8, std::ssize(stream), palette.data(), 2));
    // Entry 0 is blue 10, green 20, red 30. The usual weights 0.114, 0.587 and 0.299 give 21.85,
    // and the expected level is 21, so the fraction is dropped.
    EXPECT_EQ(owned.row(0), Bytes(2, 21));
}

TEST(RleGray, Rle4AbsoluteRunOfGrayEntries) {
    const Bytes palette = numberedPalette(4);
    // An absolute run of three packs its indices as nibbles 1, 2, 3; the last nibble only fills
    // the byte. If it were painted too, it could not be told from the pre-fill here, since both
    // are entry 0.
    const Bytes stream = {0x00, 0x03, 0x12, 0x30};
    OwnedImage owned(PF_GRAY8, 4, 1);
    ASSERT_TRUE(
        readRleGray(owned.image(), stream.data(), rle4, std::ssize(stream), palette.data(), 4));
    EXPECT_EQ(owned.row(0), (Bytes{22, 23, 24, 21}));
}

struct RleFormatCase {
    const char* name;
    std::int32_t format;
    // Bytes of one pixel of palette entry 0 as they lie in the target format; the length is also
    // the pixel size.
    Bytes entry0;
    Bytes entry1;
};

void PrintTo(const RleFormatCase& c, std::ostream* out) { *out << c.name; }

class RleColorFormat : public ::testing::TestWithParam<RleFormatCase> {};

// Pre-filled pixels take entry 0, alpha included; padding is never touched.
TEST_P(RleColorFormat, WritesEntriesInTargetOrder) {
    const RleFormatCase& c = GetParam();
    const Bytes palette = numberedPalette(2);
    // A single pixel of entry 1 at the bottom left, then end of bitmap. The other three pixels
    // show the pre-fill, so both ways of writing a pixel are checked for channel order.
    const Bytes stream = {0x01, 0x01, 0x00, 0x01};
    OwnedImage owned(c.format, 2, 2, 3);
    // The dereference needs a format that has a pixel order, so a new row in the case table must
    // name one that findPixelOrder knows.
    ASSERT_TRUE(readRleColor(owned.image(), *findPixelOrder(c.format), stream.data(), rle8,
                             std::ssize(stream), palette.data(), 2));
    Bytes topRow = c.entry0;
    topRow.insert(topRow.end(), c.entry0.begin(), c.entry0.end());
    Bytes bottomRow = c.entry1;
    bottomRow.insert(bottomRow.end(), c.entry0.begin(), c.entry0.end());
    EXPECT_EQ(owned.row(0), topRow);
    EXPECT_EQ(owned.row(1), bottomRow);
    EXPECT_EQ(owned.padding(0), Bytes(3, untouched));
    EXPECT_EQ(owned.padding(1), Bytes(3, untouched));
}

// The alpha of the 32-bit formats is the palette's reserved byte, 40 or 41, and not a constant
// 255.
const RleFormatCase rleFormatCases[] = {
    {"Rgb24", PF_RGB24, {30, 20, 10}, {31, 21, 11}},
    {"Bgr24", PF_BGR24, {10, 20, 30}, {11, 21, 31}},
    {"Rgba32", PF_RGBA32, {30, 20, 10, 40}, {31, 21, 11, 41}},
    {"Bgra32", PF_BGRA32, {10, 20, 30, 40}, {11, 21, 31, 41}},
};

INSTANTIATE_TEST_SUITE_P(Formats, RleColorFormat, ::testing::ValuesIn(rleFormatCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// No byte of the host's buffer shows through: without palette entries every pixel,
// painted by the stream or skipped, is opaque black; the padding stays as it was.
TEST(RleColor, WithoutPaletteEntriesThePictureIsOpaqueBlack) {
    const Bytes palette = numberedPalette(2);
    // Two runs fill the bottom and middle rows and the stream ends without an end of bitmap. The
    // top row is never reached, so it shows the pre-fill alone.
    const Bytes stream = {0x02, 0x01, 0x00, 0x00, 0x02, 0x00};
    for (const std::int32_t n : {0, -5}) {
        SCOPED_TRACE(n);
        OwnedImage owned(PF_BGRA32, 2, 3, 2);
        ASSERT_TRUE(readRleColor(owned.image(), BgraLayout::order, stream.data(), rle8,
                                 std::ssize(stream), palette.data(), n));
        for (std::int32_t y = 0; y < 3; ++y) {
            EXPECT_EQ(owned.row(y), (Bytes{0, 0, 0, 255, 0, 0, 0, 255})) << "row " << y;
            EXPECT_EQ(owned.padding(y), Bytes(2, untouched)) << "row " << y;
        }
    }
}

TEST(RleColor, PixelStepOtherThan3Or4FailsAndTouchesNothing) {
    const Bytes palette = numberedPalette(2);
    const Bytes stream = {0x02, 0x01};
    OwnedImage owned(PF_BGRA32, 2, 2);
    // The second member, 5, is the pixel step under test. The refusal must come before the
    // pre-fill, since the whole buffer is compared with its initial bytes.
    EXPECT_FALSE(readRleColor(owned.image(), PixelOrder{PF_BGRA32, 5, 0, 1, 2, 3}, stream.data(),
                              rle8, 2, palette.data(), 2));
    EXPECT_EQ(owned.bytes(), Bytes(owned.bytes().size(), untouched));
}

// A long stream of runs without ends of line keeps moving right; nothing past the
// picture is written however far it goes.
TEST(RleColor, EndlessRunsStayInsideTheRow) {
    const Bytes palette = numberedPalette(2);
    Bytes stream;
    // A thousand runs of 255 move the column to 255000, beyond what 16 bits hold, so a column
    // counter that narrow would wrap.
    for (int i = 0; i < 1000; ++i) stream.insert(stream.end(), {0xFF, 0x01});
    OwnedImage owned(PF_BGR24, 3, 2, 1);
    ASSERT_TRUE(readRleColor(owned.image(), BgrLayout::order, stream.data(), rle8,
                             std::ssize(stream), palette.data(), 2));
    // The top row keeps entry 0: a run that passes the right edge is dropped there and doesn't
    // continue on the next row.
    EXPECT_EQ(owned.row(0), bgrRow({0, 0, 0}));
    EXPECT_EQ(owned.row(1), bgrRow({1, 1, 1}));
    EXPECT_EQ(owned.padding(1), Bytes(1, untouched));
}

// RLE8 absolute runs of every length from 3 to 40, from the row's start, inside it, up to
// its right edge and across it: every pixel of the run in the row takes its own entry,
// the pixels past the edge are dropped, and the padding is left as it was.
TEST(RleColor, AbsoluteRunsOfEveryLengthKeepTheirPixels) {
    constexpr std::int32_t width = 48;
    const Bytes palette = numberedPalette(16);
    for (int count = 3; count <= 40; ++count) {
        // For a count of 40 the starts are 0, 5, 8 and 14, the last reaching six pixels past the
        // edge. For a count of 3 the last start is 51, so the whole run lies outside the row.
        for (const std::int32_t start : {0, 5, width - count, width - count + 6}) {
            Bytes stream;
            std::vector<int> entries;
            // A start of 0 must emit nothing, because a zero count byte is an escape and 00 02
            // would be read as a delta.
            if (start > 0) {
                stream.insert(stream.end(), {static_cast<std::uint8_t>(start), 2});
                entries.assign(static_cast<std::size_t>(start), 2);
            }
            stream.insert(stream.end(), {0, static_cast<std::uint8_t>(count)});
            for (int i = 0; i < count; ++i) {
                // Entries 3 to 15 differ from the lead-in 2, the closing run 1 and the pre-fill 0.
                // Their period of 13 matches no power of two, so pixels copied from a neighbouring
                // block of 8 or 16 would show.
                stream.push_back(static_cast<std::uint8_t>(3 + i % 13));
                entries.push_back(3 + i % 13);
            }
            // Absolute runs are padded to an even number of bytes, so an odd count needs one
            // filler byte before the next code.
            if (count % 2 != 0) stream.push_back(0);
            // The run of three after the literals shows that the decoder skipped the filler and
            // kept the right column; the end of bitmap follows.
            stream.insert(stream.end(), {3, 1, 0, 1});
            entries.insert(entries.end(), 3, 1);
            // Cuts off what lies past the edge or fills the rest with the pre-fill entry. A start
            // of 14 with 40 literals and the closing 3 makes 57 entries, cut to 48.
            entries.resize(width, 0);
            OwnedImage owned(PF_BGR24, width, 1, 1);
            ASSERT_TRUE(readRleColor(owned.image(), BgrLayout::order, stream.data(), rle8,
                                     std::ssize(stream), palette.data(), 16));
            ASSERT_EQ(owned.row(0), bgrRow(entries)) << count << " pixels from column " << start;
            ASSERT_EQ(owned.padding(0), Bytes(1, untouched));
        }
    }
}

}  // namespace
}  // namespace kobmp::test
