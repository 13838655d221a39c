// SPDX-License-Identifier: MIT
#include "codec/uncompressed_writer.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tests/codec/writer_test_support.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using test::BmpBuilder;
using test::ByteRow;
using test::field16;
using test::field32;
using test::loggedCodes;
using test::OwnedImage;
using test::setRows;

constexpr std::uint8_t stale = 0xAB;  // what a caller buffer held before the save

// Adds to the host fixture a way to take over writer output. A writer given a null output pointer
// gets its block from the host, and the test must hand that block back.
class UncompressedWriterTest : public test::HostTest {
protected:
    // Copies a host block that a writer obtained, and gives it back.
    std::vector<std::uint8_t> takeBlock(void* block, std::int32_t length) {
        // The bytes are copied first, because the block may not be read once it has been given
        // back.
        std::vector<std::uint8_t> file = test::bytesOf(block, length);
        host().freeBlock(block);
        return file;
    }
};

TEST_F(UncompressedWriterTest, GrayPixelsBecomeATwentyFourBitFileWithZeroPadding) {
    OwnedImage picture(PF_GRAY8, 2, 1);
    setRows(picture, {{7, 200}});
    // One positive and one negative value show that the resolution reaches the header as a signed
    // number, unchanged.
    picture.image().xResolution = 3780;
    picture.image().yResolution = -5;
    // A null pointer asks the writer to obtain a block from the host; the pointer and the length
    // are both set on return.
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeDirect({&output, &length}, picture.image()));
    // The size is the 54 header bytes plus one row of 6 pixel bytes padded to 8. It is asserted
    // because takeBlock reads as many bytes as length says.
    ASSERT_EQ(length, 62);
    // Exactly one request for the whole file is expected, with no growing or second block.
    EXPECT_EQ(test::loggedDecoded(host(), kofn::memory),
              std::vector<std::string>{"memory alloc size=62"});
    const std::vector<std::uint8_t> file = takeBlock(output, length);
    EXPECT_EQ(file,
              BmpBuilder(24, 2, 1).rows({{7, 7, 7, 200, 200, 200}}).resolution(3780, -5).build());
    EXPECT_EQ(file[60], 0) << "row padding is written, not left as the host block held it";
    EXPECT_EQ(file[61], 0);
}

TEST_F(UncompressedWriterTest, CallerBufferOfTheFileSizeTakesTheFile) {
    OwnedImage picture(PF_GRAY8, 2, 1);
    setRows(picture, {{7, 200}});
    std::vector<std::uint8_t> buffer(62, stale);
    void* output = buffer.data();
    // On entry the length is the capacity of the caller's buffer, here an exact fit; on return it
    // is the size of the file.
    std::int32_t length = 62;
    ASSERT_TRUE(writeDirect({&output, &length}, picture.image()));
    // The writer must fill the buffer it was given and leave the pointer alone.
    EXPECT_EQ(output, buffer.data());
    EXPECT_EQ(length, 62);
    EXPECT_EQ(buffer, BmpBuilder(24, 2, 1).rows({{7, 7, 7, 200, 200, 200}}).build());
    EXPECT_TRUE(host().log().empty()) << "a caller buffer needs no host call";
}

struct DirectCase {
    const char* name;
    std::int32_t format;
    ByteRow top;     // one pixel
    ByteRow bottom;  // one pixel
    std::uint16_t bitCount;
    // Holds both rows. Its size also gives the expected file size, as these files have no palette.
    ByteRow pixelData;  // bottom row first, rows padded with 0
};

void PrintTo(const DirectCase& c, std::ostream* out) { *out << c.name; }

class DirectPixelsTest : public UncompressedWriterTest,
                         public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectPixelsTest, ChannelsGoBlueGreenRedAlphaBottomRowFirst) {
    const DirectCase& c = GetParam();
    OwnedImage picture(c.format, 1, 2, 3);  // image padding holds the fill pattern
    setRows(picture, {c.top, c.bottom});
    // The buffer is larger than the file and filled with a nonzero value, so the length must
    // shrink to the real size and padding that was not written would show up as 0xAB.
    std::vector<std::uint8_t> buffer(100, stale);
    void* output = buffer.data();
    std::int32_t length = 100;
    ASSERT_TRUE(writeDirect({&output, &length}, picture.image()));
    // These cases have 8 bytes of pixel data, so the file is 62 bytes long and biSizeImage is 8.
    const auto size = static_cast<std::int32_t>(54 + c.pixelData.size());
    ASSERT_EQ(length, size);
    const std::vector<std::uint8_t> file = test::bytesOf(output, length);
    EXPECT_EQ(field16(file, bmp::biBitCount), c.bitCount);
    EXPECT_EQ(field32(file, bmp::biCompression), bmp::compressionRgb);
    EXPECT_EQ(field32(file, bmp::bfSize), size);
    EXPECT_EQ(field32(file, bmp::bfOffBits), 54);
    EXPECT_EQ(field32(file, bmp::biSizeImage), static_cast<std::int32_t>(c.pixelData.size()));
    EXPECT_EQ(field32(file, bmp::biClrUsed), 0);
    EXPECT_EQ(test::pixelData(file), c.pixelData);
}

// At width 1 a 24-bit row is 3 bytes and one zero, while a 32-bit row needs no padding. For Rgba32
// the bottom pixel 5, 6, 7, 8 comes first and is stored as 7, 6, 5, 8.
INSTANTIATE_TEST_SUITE_P(
    Formats, DirectPixelsTest,
    ::testing::Values(
        DirectCase{"Gray8", PF_GRAY8, {9}, {200}, 24, {200, 200, 200, 0, 9, 9, 9, 0}},
        DirectCase{"Rgb24", PF_RGB24, {1, 2, 3}, {4, 5, 6}, 24, {6, 5, 4, 0, 3, 2, 1, 0}},
        DirectCase{"Bgr24", PF_BGR24, {1, 2, 3}, {4, 5, 6}, 24, {4, 5, 6, 0, 1, 2, 3, 0}},
        DirectCase{"Rgba32", PF_RGBA32, {1, 2, 3, 4}, {5, 6, 7, 8}, 32, {7, 6, 5, 8, 3, 2, 1, 4}},
        DirectCase{"Bgra32", PF_BGRA32, {1, 2, 3, 4}, {5, 6, 7, 8}, 32, {5, 6, 7, 8, 1, 2, 3, 4}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Red-first pixels are swapped by shuffles in blocks, and by the plain loop for the rest
// of a row (and on processors without the shuffles): every width across the blocks'
// ends gives the file of the same picture in blue-first order.
TEST_F(UncompressedWriterTest, RedFirstPixelsAtEveryWidthMatchTheBlueFirstFile) {
    // Returns the file cut to the reported length, so comparing two results compares their sizes
    // as well. The check inside is an EXPECT because ASSERT needs a function that returns void.
    const auto fileOf = [](koImage& image) {
        // Has room for two rows of 48 four-byte pixels, more than the widest picture of 40 needs.
        std::vector<std::uint8_t> buffer(54 + 2 * 4 * 48);
        void* output = buffer.data();
        auto length = static_cast<std::int32_t>(buffer.size());
        EXPECT_TRUE(writeDirect({&output, &length}, image));
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    };
    for (const auto& [redFirst, blueFirst] :
         {std::pair{PF_RGB24, PF_BGR24}, {PF_RGBA32, PF_BGRA32}}) {
        const int size = bytesPerPixel(redFirst);
        for (std::int32_t width = 1; width <= 40; ++width) {
            // The image padding changes with the width, so the second row starts at varying
            // distances from the first.
            OwnedImage red(redFirst, width, 2, width % 4);
            OwnedImage blue(blueFirst, width, 2);
            std::vector<ByteRow> redRows(2), blueRows(2);
            for (std::int32_t y = 0; y < 2; ++y) {
                // The step of 7 keeps the bytes of a row distinct: a row has at most 160 bytes,
                // and values repeat only after 256. A byte moved to the wrong place therefore
                // changes the file.
                for (std::int32_t i = 0; i < width * size; ++i)
                    redRows[y].push_back(static_cast<std::uint8_t>(y * 131 + i * 7 + 1));
                blueRows[y] = redRows[y];
                // Swapping bytes 0 and 2 of each pixel turns red-first into blue-first; green and
                // any alpha stay where they are.
                for (std::int32_t x = 0; x < width; ++x)
                    std::swap(blueRows[y][x * size], blueRows[y][x * size + 2]);
            }
            setRows(red, redRows);
            setRows(blue, blueRows);
            ASSERT_EQ(fileOf(red.image()), fileOf(blue.image()))
                << bytesPerPixel(redFirst) << " bytes a pixel, " << width << " wide";
        }
    }
}

TEST_F(UncompressedWriterTest, AlphaImageIsFourBytesAPixelWithoutPadding) {
    OwnedImage picture(PF_RGBA32, 3, 2);
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeDirect({&output, &length}, picture.image()));
    // Twelve bytes a row is already a multiple of 4, so the pixel data is exactly 24 bytes.
    EXPECT_EQ(length, 54 + 4 * 3 * 2);
    const std::vector<std::uint8_t> file = takeBlock(output, length);
    EXPECT_EQ(field16(file, bmp::biBitCount), 32);
    EXPECT_EQ(field32(file, bmp::biCompression), bmp::compressionRgb);
}

struct PackingCase {
    const char* name;
    int depth;
    std::int32_t count;  // grey ramp entries; pixel level i has index i
    ByteRow indices;     // the top row; the bottom row is all index 0
    ByteRow storedRow;   // the top row as stored, padding included
};

void PrintTo(const PackingCase& c, std::ostream* out) { *out << c.name; }

class IndexedPackingTest : public UncompressedWriterTest,
                           public ::testing::WithParamInterface<PackingCase> {};

// Lets the tests choose the writer by depth at run time. The default branch takes 8 and any other
// value, so a new depth needs its own case.
bool writeIndexed(int depth, void** output, std::int32_t* length, const koImage& image,
                  const ColorTable& table, std::int32_t count) {
    switch (depth) {
        case 1: return writeIndexed1({output, length}, image, {table, count});
        case 4: return writeIndexed4({output, length}, image, {table, count});
        default: return writeIndexed8({output, length}, image, {table, count});
    }
}

TEST_P(IndexedPackingTest, LeftmostPixelInTheHighBitsUnusedBitsAndPaddingZero) {
    const PackingCase& c = GetParam();
    const auto width = static_cast<std::int32_t>(c.indices.size());
    OwnedImage picture(PF_GRAY8, width, 2, 1);
    // The bottom row of index 0 is stored first and must come out as zero bytes, which separates
    // it clearly from the row under test.
    setRows(picture, {c.indices, ByteRow(c.indices.size(), 0)});
    const ColorTable table = test::grayRamp(c.count);
    // Large enough for the biggest case, 54 + 1024 + 8 = 1086 bytes. The nonzero fill makes unused
    // bits and padding visible if the writer does not clear them.
    std::vector<std::uint8_t> buffer(2000, stale);
    void* output = buffer.data();
    std::int32_t length = 2000;
    ASSERT_TRUE(writeIndexed(c.depth, &output, &length, picture.image(), table, c.count));
    const auto rowBytes = c.storedRow.size();
    // The palette takes 4 bytes for each entry in use, so its size follows the count and not the
    // depth.
    ASSERT_EQ(length, static_cast<std::int32_t>(54 + 4 * c.count + 2 * rowBytes));
    const std::vector<std::uint8_t> file = test::bytesOf(output, length);
    EXPECT_EQ(field16(file, bmp::biBitCount), c.depth);
    EXPECT_EQ(field32(file, bmp::biSizeImage), static_cast<std::int32_t>(2 * rowBytes));
    ByteRow expected(rowBytes, 0);
    expected.insert(expected.end(), c.storedRow.begin(), c.storedRow.end());
    EXPECT_EQ(test::pixelData(file), expected);
}

// The widths leave a last byte partly used or a row that needs padding. Nine one-bit pixels 1 0 1
// 1 0 0 1 0 1 fill 0xB2 and leave the last one as the top bit of 0x80, followed by two padding
// bytes.
INSTANTIATE_TEST_SUITE_P(
    OddWidths, IndexedPackingTest,
    ::testing::Values(
        PackingCase{"OneBitWidthOne", 1, 2, {1}, {0x80, 0, 0, 0}},
        PackingCase{"OneBitWidthNine", 1, 2, {1, 0, 1, 1, 0, 0, 1, 0, 1}, {0xB2, 0x80, 0, 0}},
        PackingCase{"OneBitWidthThirtyThree",
                    1,
                    2,
                    ByteRow(33, 1),
                    {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}},
        PackingCase{"FourBitWidthThree", 4, 16, {1, 2, 3}, {0x12, 0x30, 0, 0}},
        PackingCase{"FourBitWidthNine",
                    4,
                    16,
                    {1, 2, 3, 4, 5, 6, 7, 8, 15},
                    {0x12, 0x34, 0x56, 0x78, 0xF0, 0, 0, 0}},
        PackingCase{"EightBitWidthThree", 8, 256, {17, 0, 255}, {17, 0, 255, 0}},
        PackingCase{"EightBitWidthFive", 8, 17, {16, 1, 2, 3, 4}, {16, 1, 2, 3, 4, 0, 0, 0}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Pixel by pixel, as the packing is defined: a pixel that starts a byte assigns it, the
// others are ORed in.
ByteRow packOneByOne(int depth, const ByteRow& indices) {
    const int perByte = 8 / depth;
    // Rounds the bits of a row up to whole 32-bit words: nine 4-bit pixels are 36 bits, which take
    // two words or 8 bytes.
    const std::size_t rowBytes = ((indices.size() * depth + 31) / 32) * 4;
    ByteRow row(rowBytes, 0);
    for (std::size_t x = 0; x < indices.size(); ++x) {
        // The first pixel of a byte gets the largest shift. At depth 4 the shifts are 4 and 0; at
        // depth 1 they run from 7 down to 0.
        const int shift = depth * (perByte - 1 - static_cast<int>(x % perByte));
        // ORing every pixel, the first of a byte included, works because the row starts as zeros.
        // An index must fit into depth bits, or it would spill into its neighbours.
        row[x / perByte] |= static_cast<std::uint8_t>(indices[x] << shift);
    }
    return row;
}

// Runs of every length around the eight pixels that are taken at once, at every offset.
ByteRow runsOfIndices(std::int32_t colors) {
    ByteRow indices;
    const int lengths[] = {1, 9, 3, 16, 2, 8, 7, 1, 1, 17, 5, 24, 4};
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        // Neighbouring runs differ by 5 modulo the number of colours, which is never 0 for 2, 16
        // or 256, so two runs cannot merge into a longer one. The lengths add up to 98 pixels.
        indices.insert(indices.end(), lengths[i], static_cast<std::uint8_t>((i * 5 + 3) % colors));
    }
    return indices;
}

TEST_F(UncompressedWriterTest, RunsPackExactlyAsSinglePixels) {
    for (const int depth : {1, 4, 8}) {
        const std::int32_t colors = depth == 8 ? 256 : 1 << depth;
        const ByteRow indices = runsOfIndices(colors);
        // Dropping three pixels moves the same runs to other positions within the packed bytes.
        // The resize below fills the end with index 0 to restore the width.
        ByteRow shifted(indices.begin() + 3, indices.end());
        const auto width = static_cast<std::int32_t>(indices.size());
        OwnedImage picture(PF_GRAY8, width, 2);
        shifted.resize(indices.size(), 0);
        setRows(picture, {indices, shifted});
        const ColorTable table = test::grayRamp(colors);
        void* output = nullptr;
        std::int32_t length = 0;
        ASSERT_TRUE(writeIndexed(depth, &output, &length, picture.image(), table, colors));
        const std::vector<std::uint8_t> file = takeBlock(output, length);
        // The shifted row is the lower image row, so it comes first in the expected pixel data.
        ByteRow expected = packOneByOne(depth, shifted);
        const ByteRow top = packOneByOne(depth, indices);
        expected.insert(expected.end(), top.begin(), top.end());
        EXPECT_EQ(test::pixelData(file), expected) << depth << " bits";
    }
}

// Seventeen is the first count that 4 bits cannot index. The palette must still hold just the 17
// entries in use and not 256.
TEST_F(UncompressedWriterTest, SeventeenColorsMakeASeventeenEntryPalette) {
    OwnedImage picture(PF_GRAY8, 17, 1);
    ByteRow levels(17);
    for (int i = 0; i < 17; ++i) levels[i] = static_cast<std::uint8_t>(i);
    setRows(picture, {levels});
    const ColorTable table = test::grayRamp(17);
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeIndexed8({&output, &length}, picture.image(), {table, 17}));
    const std::vector<std::uint8_t> file = takeBlock(output, length);
    // The offset is 54 + 17 * 4 = 122. The single row of 17 bytes is padded to 20, which gives the
    // total of 142 checked below.
    EXPECT_EQ(field32(file, bmp::bfOffBits), 122);
    EXPECT_EQ(field32(file, bmp::biClrUsed), 17);
    EXPECT_EQ(field32(file, bmp::biClrImportant), 17);
    EXPECT_EQ(length, 122 + 20);
    EXPECT_EQ(ByteRow(file.begin() + 54, file.begin() + 122), test::bytesOf(table.data(), 17 * 4));
}

TEST_F(UncompressedWriterTest, NoRowsLeaveHeaderAndPalette) {
    // A height of 0 is valid, unlike a negative one: the writers succeed and produce a file
    // without pixel data.
    OwnedImage picture(PF_GRAY8, 5, 0);
    const ColorTable table = test::grayRamp(3);
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeIndexed8({&output, &length}, picture.image(), {table, 3}));
    const std::vector<std::uint8_t> file = takeBlock(output, length);
    EXPECT_EQ(length, 54 + 12);
    EXPECT_EQ(field32(file, bmp::biSizeImage), 0);
    EXPECT_EQ(field32(file, bmp::biHeight), 0);

    // takeBlock has already given the first block back. Without this reset the writer would take
    // the old pointer for a caller buffer.
    output = nullptr;
    ASSERT_TRUE(writeDirect({&output, &length}, picture.image()));
    EXPECT_EQ(length, 54);
    host().freeBlock(output);
}

TEST_F(UncompressedWriterTest, DirectWriterRefusesAnUnknownFormatFirst) {
    OwnedImage picture(PF_GRAY8, 2, 1);
    picture.image().format = 3;
    void* output = nullptr;
    // A value that no file size can have shows whether the writer touched the length.
    std::int32_t length = -7;
    EXPECT_FALSE(writeDirect({&output, &length}, picture.image()));
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(host().currentError().narrowMessage, "[kobmp] (format=3?)");
    // The error report is the only host call, so the format is checked before memory is requested;
    // the pointer and the length stay as they were.
    EXPECT_EQ(loggedCodes(host()), std::vector<std::uint32_t>{kofn::errorReportNarrow});
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(length, -7);
}

TEST_F(UncompressedWriterTest, IndexedWriterReportsAnUnknownFormatAfterTheHeader) {
    OwnedImage picture(PF_GRAY8, 2, 1);
    picture.image().format = 3;
    const ColorTable table = test::grayRamp(2);
    void* output = nullptr;
    std::int32_t length = 0;
    EXPECT_FALSE(writeIndexed1({&output, &length}, picture.image(), {table, 2}));
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (format=3?)");
    // The order differs from the direct writer: memory is obtained first and the format is
    // reported afterwards, through the wide error call.
    EXPECT_EQ(loggedCodes(host()),
              (std::vector<std::uint32_t>{kofn::memory, kofn::errorReportWide}));
    // Despite the failure the block stays with the caller, who has to free it. The pointer is
    // asserted because takeBlock reads from it.
    ASSERT_NE(output, nullptr);
    // The length already counts the header, two palette entries and one padded row, although the
    // pixels could not be converted.
    EXPECT_EQ(length, 54 + 8 + 4);
    const std::vector<std::uint8_t> file = takeBlock(output, length);
    EXPECT_EQ(field16(file, bmp::bfType), bmp::fileType);
    EXPECT_EQ(field32(file, bmp::biClrUsed), 2);
}

TEST_F(UncompressedWriterTest, IndexedWriterReportsAPixelMissingFromTheTable) {
    OwnedImage picture(PF_GRAY8, 2, 1);
    // The ramp of two entries holds levels 0 and 1, so the first pixel finds its index and the
    // second, level 5, has none.
    setRows(picture, {{0, 5}});
    const ColorTable table = test::grayRamp(2);
    std::vector<std::uint8_t> buffer(100, stale);
    void* output = buffer.data();
    std::int32_t length = 100;
    EXPECT_FALSE(writeIndexed4({&output, &length}, picture.image(), {table, 2}));
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (invalid index of the palette)");
    EXPECT_EQ(length, 54 + 8 + 4) << "the length is set before the rows";
}

// Gives the four writers one signature, so the tests on failures common to them are written once.
struct WriterCase {
    const char* name;
    std::function<bool(void**, std::int32_t*, const koImage&)> write;
    // A format the writer accepts, so the failure a test sees is the one it provokes.
    std::int32_t format;
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

// Kept at namespace scope so that the lambdas below can use it without a capture.
const ColorTable twoGrays = test::grayRamp(2);

const WriterCase writers[] = {
    {"Direct",
     [](void** o, std::int32_t* l, const koImage& i) {
         return writeDirect({o, l}, i);
     },
     PF_BGR24},
    {"Indexed1",
     [](void** o, std::int32_t* l, const koImage& i) {
         return writeIndexed1({o, l}, i, {twoGrays, 2});
     },
     PF_GRAY8},
    {"Indexed4",
     [](void** o, std::int32_t* l, const koImage& i) {
         return writeIndexed4({o, l}, i, {twoGrays, 2});
     },
     PF_GRAY8},
    {"Indexed8",
     [](void** o, std::int32_t* l, const koImage& i) {
         return writeIndexed8({o, l}, i, {twoGrays, 2});
     },
     PF_GRAY8},
};

class EveryWriterTest : public UncompressedWriterTest,
                        public ::testing::WithParamInterface<WriterCase> {};

TEST_P(EveryWriterTest, FailedHostMemoryLeavesThePointerNullWithoutAReport) {
    OwnedImage picture(GetParam().format, 2, 2);
    // Makes the host's memory call fail. The call is still logged, so the log holds that one code
    // and no report from the writer.
    host().failCode(kofn::memory);
    void* output = nullptr;
    std::int32_t length = -7;
    EXPECT_FALSE(GetParam().write(&output, &length, picture.image()));
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(length, -7);
    EXPECT_EQ(loggedCodes(host()), std::vector<std::uint32_t>{kofn::memory})
        << "the host's own error stands";
}

// A file beyond 2^31 - 1 bytes is refused before any pixel is read: the picture below
// has a few real bytes behind its huge width and height.
TEST_P(EveryWriterTest, FileBeyondTwoGigabytesIsRefusedBeforeAnyPixel) {
    OwnedImage picture(GetParam().format, 2, 2);
    // Even at 1 bit a pixel the file is too large: a row takes 25000 bytes, and 100000 rows make
    // 2,500,000,000 bytes, above the limit of 2,147,483,647. The writers with more bits exceed it
    // as well.
    picture.image().width = 200000;
    picture.image().height = 100000;
    void* output = nullptr;
    std::int32_t length = -7;
    EXPECT_FALSE(GetParam().write(&output, &length, picture.image()));
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (image too large: 200000 x 100000)");
    // No memory request appears in the log, so the size is checked before the host is asked for a
    // block.
    EXPECT_EQ(loggedCodes(host()), std::vector<std::uint32_t>{kofn::errorReportWide});
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(length, -7);
}

// Negative sizes would make a file shorter than its own header.
TEST_P(EveryWriterTest, NegativeSizesAreRefusedBeforeTheOutputIsTouched) {
    OwnedImage picture(GetParam().format, 2, 2);
    // Each pass makes one dimension negative and leaves the other valid.
    for (const auto& [width, height] : {std::pair{2, -1}, std::pair{-40, 2}}) {
        picture.image().width = width;
        picture.image().height = height;
        // The pointer is not null but the capacity is 0, so neither the byte nor the length may
        // change.
        std::vector<std::uint8_t> buffer(1, stale);
        void* output = buffer.data();
        std::int32_t length = 0;
        EXPECT_FALSE(GetParam().write(&output, &length, picture.image()));
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), L"[kobmp]");
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buffer[0], stale);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryWriterTest, ::testing::ValuesIn(writers),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct FileSizeCase {
    int depth;
    std::int32_t width;
    std::int32_t height;
    // Number of palette entries, each 4 bytes in the file; 0 for files without a palette.
    std::int32_t count;
    std::int64_t size;
};

TEST(UncompressedFileSize, IsFormedInSixtyFourBits) {
    // The expected sizes are 54 + 4 * count + padded row * height. For 8 bits, width 10 and 17
    // entries that is 54 + 68 + 12 = 134. In the last case the row alone rounds up to 0x80000000,
    // which no longer fits a signed 32-bit value, while the whole product still fits 64 bits.
    const FileSizeCase cases[] = {
        {24, 2, 1, 0, 62},
        {1, 2, 2, 2, 70},
        {1, 9, 1, 2, 66},
        {4, 3, 1, 16, 122},
        {8, 10, 1, 17, 134},
        {32, 3, 2, 0, 78},
        {24, 30000, 30000, 0, 54 + std::int64_t{90000} * 30000},
        {8, 0x7FFFFFFF, 0x7FFFFFFF, 256, 1078 + std::int64_t{0x80000000} * 0x7FFFFFFF},
    };
    for (const FileSizeCase& c : cases) {
        EXPECT_EQ(uncompressedFileSize(c.depth, c.width, c.height, c.count), c.size)
            << c.depth << " bits, " << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace kobmp
