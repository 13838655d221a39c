// SPDX-License-Identifier: MIT
#include "codec/rle_encoder.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "platform/heap.h"
#include "tests/codec/writer_test_support.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using test::ByteRow;
using test::field32;
using test::loggedCodes;
using test::OwnedImage;
using test::setRows;

// Encodes small grey pictures with writeRle4 and writeRle8 and compares the stream, the header
// fields and the host calls with expected values. The shared fixture saves into a block supplied
// by the host, copies the file out and frees the block. Row cases pin the choice between encoded
// and absolute runs, and whole-file cases pin the layout and who owns the block. The failure cases
// check that the output slot stays as it was, and in what order blocks are freed and errors
// reported. The last ones probe the size of the work block from both sides.
constexpr std::uint8_t stale = 0xAB;

ByteRow times(std::size_t count, std::uint8_t index) { return ByteRow(count, index); }

ByteRow join(std::initializer_list<ByteRow> parts) {
    ByteRow joined;
    for (const ByteRow& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// first, first + 1, ..., last
ByteRow ascending(int first, int last) {
    // Both ends are included, so 0 to 255 gives 256 values. The last index must not exceed 255, or
    // the byte counter of iota would wrap.
    ByteRow row(static_cast<std::size_t>(last - first + 1));
    std::iota(row.begin(), row.end(), static_cast<std::uint8_t>(first));
    return row;
}

using RleWriter = bool (*)(const OutputSlot&, const koImage&, const Palette&,
                           const IndexSource&) noexcept;

class RleEncoderTest : public test::HostTest {
protected:
    // Saves a grey picture whose levels are its indices into a host block, and returns
    // the file; the block is given back.
    std::vector<std::uint8_t> save(RleWriter write, const std::vector<ByteRow>& rows,
                                   std::int32_t count) {
        // The first row sets the width for the whole picture, so rows must be equally long; the
        // test for empty keeps rows[0] from being read when there is none.
        const auto width = static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size());
        OwnedImage picture(PF_GRAY8, width, static_cast<std::int32_t>(rows.size()), 1);
        setRows(picture, rows);
        const ColorTable table = test::grayRamp(count);
        // A null output asks the writer for a host block, which this method then has to free.
        void* output = nullptr;
        std::int32_t length = 0;
        if (!write({&output, &length}, picture.image(), {table, count}, {})) {
            // ASSERT macros need a void function, so the failure is recorded here and an empty
            // file returned. Callers that go on to read header fields check for that first.
            ADD_FAILURE() << "the writer gave up";
            return {};
        }
        // The bytes are copied into the vector before the block goes back to the host, so the
        // returned file doesn't depend on it.
        std::vector<std::uint8_t> file = test::bytesOf(output, length);
        host().freeBlock(output);
        return file;
    }
};

struct StreamCase {
    const char* name;
    int depth;
    ByteRow row;
    ByteRow stream;  // with the row's end of line and the end of bitmap
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class RowStreamTest : public RleEncoderTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(RowStreamTest, GreedyScanGivesTheStream) {
    const StreamCase& c = GetParam();
    const bool four = c.depth == 4;
    // The palette has the full 16 or 256 entries, so every index the depth can hold has a key and
    // no row fails on a missing one.
    const std::vector<std::uint8_t> file =
        save(four ? writeRle4 : writeRle8, {c.row}, four ? 16 : 256);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(test::pixelData(file), c.stream);
    // The image size in the header counts the closing codes too, not only the runs.
    EXPECT_EQ(field32(file, bmp::biSizeImage), static_cast<std::int32_t>(c.stream.size()));
    EXPECT_EQ(field32(file, bmp::bfSize), static_cast<std::int32_t>(file.size()));
}

// 00 00 ends the row and 00 01 the bitmap; the last row keeps its own end of line. This must stay
// defined above rowStreams, whose initialisers read it through rle8 and rle4.
const ByteRow endOfRowAndBitmap{0x00, 0x00, 0x00, 0x01};

// The codes argument covers the runs alone, since the closing codes are appended here.
StreamCase rle8(const char* name, ByteRow row, ByteRow codes) {
    return {name, 8, std::move(row), join({codes, endOfRowAndBitmap})};
}

StreamCase rle4(const char* name, ByteRow row, ByteRow codes) {
    return {name, 4, std::move(row), join({codes, endOfRowAndBitmap})};
}

// Inside a row, an encoded run needs five equal pixels in RLE8 and eight in RLE4; shorter repeats
// join the literals, as with four 7s before six 8s. Absolute runs need at least three pixels, so
// shorter stretches become encoded runs: {1, 2} gives 01 01 01 02 in RLE8 and 02 12 in RLE4.
// Counts stop at 255. Of 257 nines and a one, FF 09 takes 255, and the remaining 9, 9, 1 form an
// absolute run of three with a filler byte.
const StreamCase rowStreams[] = {
    rle8("Rle8TenEqual", times(10, 5), {0x0A, 0x05}),
    rle8("Rle8AlternatingPairs", join({{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}}),
         {0x00, 0x0A, 0x01, 0x02, 0x01, 0x02, 0x01, 0x02, 0x01, 0x02, 0x01, 0x02}),
    rle8("Rle8LiteralRunSingle", join({{1, 2, 3, 4}, times(5, 5), {6}}),
         {0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x05, 0x01, 0x06}),
    rle8("Rle8FourThenSix", join({times(4, 7), times(6, 8)}),
         {0x00, 0x04, 0x07, 0x07, 0x07, 0x07, 0x06, 0x08}),
    rle8("Rle8FourEqualStayLiteral", {4, 4, 4, 4, 6},
         {0x00, 0x05, 0x04, 0x04, 0x04, 0x04, 0x06, 0x00}),
    rle8("Rle8EqualPairThenRun", join({{3, 3}, times(5, 4)}), {0x02, 0x03, 0x05, 0x04}),
    rle8("Rle8One", {1}, {0x01, 0x01}),
    rle8("Rle8TwoDifferent", {1, 2}, {0x01, 0x01, 0x01, 0x02}),
    rle8("Rle8TwoEqual", {1, 1}, {0x02, 0x01}),
    rle8("Rle8Three", {1, 2, 3}, {0x00, 0x03, 0x01, 0x02, 0x03, 0x00}),
    rle8("Rle8ThreeHundred", times(300, 9), {0xFF, 0x09, 0x2D, 0x09}),
    rle8("Rle8TwoHundredFiftySixThenOne", join({times(256, 9), {1}}),
         {0xFF, 0x09, 0x01, 0x09, 0x01, 0x01}),
    rle8("Rle8TwoHundredFiftySevenThenOne", join({times(257, 9), {1}}),
         {0xFF, 0x09, 0x00, 0x03, 0x09, 0x09, 0x01, 0x00}),
    rle8("Rle8EveryIndexThenZero", join({ascending(0, 255), {0}}),
         join({{0x00, 0xFF}, ascending(0, 254), {0x00}, {0x01, 0xFF, 0x01, 0x00}})),
    rle4("Rle4TenEqual", times(10, 5), {0x0A, 0x55}),
    rle4("Rle4AlternatingPairs", join({{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}}),
         {0x00, 0x0A, 0x12, 0x12, 0x12, 0x12, 0x12, 0x00}),
    rle4("Rle4LiteralRunSingle", join({{1, 2, 3, 4}, times(8, 5), {6}}),
         {0x00, 0x04, 0x12, 0x34, 0x08, 0x55, 0x01, 0x60}),
    rle4("Rle4EightEqual", times(8, 4), {0x08, 0x44}),
    rle4("Rle4SevenEqualStayLiteral", times(7, 4), {0x00, 0x07, 0x44, 0x44, 0x44, 0x40}),
    rle4("Rle4SevenThenOther", join({times(7, 1), {2}}), {0x00, 0x08, 0x11, 0x11, 0x11, 0x12}),
    rle4("Rle4SevenThenPair", join({times(7, 2), {3, 3}}),
         {0x00, 0x09, 0x22, 0x22, 0x22, 0x23, 0x30, 0x00}),
    rle4("Rle4One", {1}, {0x01, 0x10}),
    rle4("Rle4Two", {1, 2}, {0x02, 0x12}),
    rle4("Rle4Three", {1, 2, 3}, {0x00, 0x03, 0x12, 0x30}),
    rle4("Rle4Five", {1, 2, 3, 4, 5}, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00}),
    rle4("Rle4ThreeHundred", times(300, 9), {0xFF, 0x99, 0x2D, 0x99}),
    rle4("Rle4TwoHundredFiftySixThenOne", join({times(256, 9), {1}}), {0xFF, 0x99, 0x02, 0x91}),
    rle4("Rle4TwoHundredFiftySevenThenOne", join({times(257, 9), {1}}),
         {0xFF, 0x99, 0x00, 0x03, 0x99, 0x10}),
};

// Test names must be unique within the suite, so the Rle8 and Rle4 prefixes keep cases such as
// TenEqual apart.
INSTANTIATE_TEST_SUITE_P(Rows, RowStreamTest, ::testing::ValuesIn(rowStreams),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Every index once, then index 0 again: the longest absolute run (255 indices and its
// pad byte), then two single runs. The header gives the stream's length and the file's.
TEST_F(RleEncoderTest, EveryIndexRowTakesTwoHundredSixtySixBytesOfStream) {
    const std::vector<std::uint8_t> file = save(writeRle8, {join({ascending(0, 255), {0}})}, 256);
    ASSERT_FALSE(file.empty());
    // 2 bytes of escape and count, 255 indices, 1 filler, 4 for the two single runs and 4 closing
    // bytes make 266.
    EXPECT_EQ(field32(file, bmp::biSizeImage), 266);
    EXPECT_EQ(field32(file, bmp::bfSize), 54 + 4 * 256 + 266);
    EXPECT_EQ(file.size(), 54u + 4 * 256 + 266);
}

std::vector<test::PaletteColor> opaqueGrays(int count) {
    std::vector<test::PaletteColor> entries;
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        // The fourth byte of each palette entry in a written file is 255, not 0, so the expected
        // files need it as well.
        entries.push_back({level, level, level, 255});
    }
    return entries;
}

TEST_F(RleEncoderTest, TwoByTwoRle4FileBottomRowFirst) {
    const std::vector<std::uint8_t> file = save(writeRle4, {{3, 3}, {1, 2}}, 4);
    // The bottom row {1, 2} comes first as 02 12, then {3, 3} as 02 33, each with its end of line.
    const ByteRow stream{0x02, 0x12, 0x00, 0x00, 0x02, 0x33, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(file, test::BmpBuilder(4, 2, 2)
                        .compression(bmp::compressionRle4)
                        .palette(opaqueGrays(4))
                        .pixelData(stream)
                        .field32(bmp::biClrImportant, 4)
                        .build());
    EXPECT_EQ(file.size(), 80u);
    // 54 bytes of headers and four palette entries of 4 bytes put the pixels at 70; the 10 stream
    // bytes end the file at 80.
    EXPECT_EQ(field32(file, bmp::bfOffBits), 70);
    EXPECT_EQ(field32(file, bmp::biSizeImage), 10);
    // One allocation and no free in the log: the work block itself became the output. The
    // fixture's own freeBlock adds no entry.
    EXPECT_EQ(test::loggedDecoded(host(), kofn::memory),
              std::vector<std::string>{"memory alloc size=276"});
}

TEST_F(RleEncoderTest, TwoByTwoRle8File) {
    const std::vector<std::uint8_t> file = save(writeRle8, {{3, 3}, {1, 2}}, 4);
    EXPECT_EQ(test::pixelData(file),
              (ByteRow{0x01, 0x01, 0x01, 0x02, 0x00, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(test::field16(file, bmp::biBitCount), 8);
    EXPECT_EQ(field32(file, bmp::biCompression), bmp::compressionRle8);
    EXPECT_EQ(field32(file, bmp::biSizeImage), 12);
}

class TenPixelRle8Test : public RleEncoderTest {
protected:
    TenPixelRle8Test() : picture(PF_GRAY8, 10, 1), table(test::grayRamp(17)) {
        // Two different values, so that swapped resolution fields would show in the header.
        picture.image().xResolution = 11;
        picture.image().yResolution = 12;
        setRows(picture, {times(10, 5)});
    }
    std::vector<std::uint8_t> expectedFile() const {
        return test::BmpBuilder(8, 10, 1)
            .compression(bmp::compressionRle8)
            .palette(opaqueGrays(17))
            .pixelData({0x0A, 0x05, 0x00, 0x00, 0x00, 0x01})
            .resolution(11, 12)
            .field32(bmp::biClrImportant, 17)
            .build();
    }
    OwnedImage picture;
    ColorTable table;
};

TEST_F(TenPixelRle8Test, CallerBufferOfTheFileSizeTakesACopy) {
    // 54 header bytes, 17 entries of 4 and 6 stream bytes make 128, so the buffer has no room to
    // spare. The stale fill makes any byte the writer skips differ from the expected file.
    std::vector<std::uint8_t> buffer(128, stale);
    void* output = buffer.data();
    std::int32_t length = 128;
    ASSERT_TRUE(writeRle8({&output, &length}, picture.image(), {table, 17}));
    EXPECT_EQ(output, buffer.data());
    EXPECT_EQ(length, 128);
    EXPECT_EQ(buffer, expectedFile());
    // The file is built in a 266-byte work block even when the caller brings a buffer; it is
    // copied over and the block is freed.
    EXPECT_EQ(test::loggedDecoded(host(), kofn::memory),
              (std::vector<std::string>{"memory alloc size=266", "memory free"}));
}

TEST_F(TenPixelRle8Test, WithoutABufferTheWorkBlockIsHandedOver) {
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeRle8({&output, &length}, picture.image(), {table, 17}));
    EXPECT_EQ(length, 128);
    // There is no free here because the caller now owns the block. The block keeps its 266 bytes,
    // while the length reports only the 128 of the file.
    EXPECT_EQ(test::loggedDecoded(host(), kofn::memory),
              std::vector<std::string>{"memory alloc size=266"});
    EXPECT_EQ(test::bytesOf(output, length), expectedFile());
    host().freeBlock(output);
}

TEST_F(RleEncoderTest, NoRowsIsTheEndOfBitmapAlone) {
    OwnedImage picture(PF_GRAY8, 4, 0);
    const ColorTable table = test::grayRamp(3);
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeRle4({&output, &length}, picture.image(), {table, 3}));
    const std::vector<std::uint8_t> file = test::bytesOf(output, length);
    host().freeBlock(output);
    // 54 header bytes and the 2-byte end of bitmap make the 56; the palette of three entries is
    // written even without rows.
    EXPECT_EQ(length, 56 + 4 * 3);
    EXPECT_EQ(test::pixelData(file), (ByteRow{0x00, 0x01}));
}

TEST_F(RleEncoderTest, RowsWithoutPixelsAreEndsOfLine) {
    OwnedImage picture(PF_GRAY8, 0, 2);
    const ColorTable table = test::grayRamp(1);
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeRle8({&output, &length}, picture.image(), {table, 1}));
    const std::vector<std::uint8_t> file = test::bytesOf(output, length);
    host().freeBlock(output);
    // Each of the two empty rows still writes its end of line, followed by the end of bitmap.
    EXPECT_EQ(test::pixelData(file), (ByteRow{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

class RleFailureTest : public RleEncoderTest, public ::testing::WithParamInterface<RleWriter> {
protected:
    RleFailureTest() : picture(PF_GRAY8, 2, 2), table(test::grayRamp(2)) {
        setRows(picture, {{0, 1}, {1, 1}});
    }
    bool write() { return GetParam()({&output, &length}, picture.image(), {table, 2}, {}); }
    void expectSlotUntouched() {
        EXPECT_EQ(output, nullptr);
        // The slot starts at -7, which no successful save would store, so an early write to the
        // length is noticed, even one of 0.
        EXPECT_EQ(length, -7);
    }
    OwnedImage picture;
    ColorTable table;
    void* output = nullptr;
    std::int32_t length = -7;
};

TEST_P(RleFailureTest, MissingKeyFreesBothBlocksAfterItsReport) {
    // Index 9 has no entry in the two-colour table. It sits in the bottom row, which is encoded
    // first.
    setRows(picture, {{0, 1}, {1, 9}});
    EXPECT_FALSE(write());
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (invalid index of the palette)");
    // Allocation, report, free: here the host block is released after the report. The index map
    // isn't host memory, so its release leaves no entry in this log.
    EXPECT_EQ(loggedCodes(host()),
              (std::vector<std::uint32_t>{kofn::memory, kofn::errorReportWide, kofn::memory}));
    expectSlotUntouched();
}

TEST_P(RleFailureTest, UnknownFormatIsReportedByTheIndexMap) {
    picture.image().format = 4;
    EXPECT_FALSE(write());
    EXPECT_EQ(errorMessage(), L"[kobmp] (format=4?)");
    expectSlotUntouched();
}

TEST_P(RleFailureTest, FailedHostMemoryAddsNoReport) {
    host().failCode(kofn::memory);
    EXPECT_FALSE(write());
    // The failed request is the only call: the writer adds no report of its own, and there is no
    // block to free.
    EXPECT_EQ(loggedCodes(host()), std::vector<std::uint32_t>{kofn::memory});
    expectSlotUntouched();
}

TEST_P(RleFailureTest, IndexMapWithoutMemoryGivesTheBlockBack) {
    platform::heapReleaseScratch();  // so that the map needs a new allocation
    platform::heapFailAllocation(1);
    EXPECT_FALSE(write());
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(errorMessage(), L"[kobmp]");
    // The order differs from the missing key: the host block is freed first and the error reported
    // afterwards.
    EXPECT_EQ(loggedCodes(host()),
              (std::vector<std::uint32_t>{kofn::memory, kofn::memory, kofn::errorReportWide}));
    expectSlotUntouched();
}

// Sizes beyond 2^31 - 1 give the attempt up before any host call or pixel read: the
// picture has a few real bytes behind its huge width and height.
TEST_P(RleFailureTest, WorkBlockBeyondTwoGigabytesGivesUpSilently) {
    // The block would need 50068 * 50000 bytes for the rows alone, about 2.5 billion against a
    // limit of 2147483647.
    picture.image().width = 50000;
    picture.image().height = 50000;
    EXPECT_FALSE(write());
    EXPECT_TRUE(host().log().empty());
    expectSlotUntouched();
}

TEST_P(RleFailureTest, NegativeSizesGiveUpSilently) {
    picture.image().height = -2;
    EXPECT_FALSE(write());
    // The height is restored so that the width is tested alone. A negative width has to be refused
    // as such: with a row share of width + 68, the size for -2 would still come out positive.
    picture.image().height = 2;
    picture.image().width = -2;
    EXPECT_FALSE(write());
    EXPECT_TRUE(host().log().empty());
    expectSlotUntouched();
}

INSTANTIATE_TEST_SUITE_P(Writers, RleFailureTest, ::testing::Values(writeRle4, writeRle8),
                         [](const auto& testCase) {
                             return std::string(testCase.param == writeRle4 ? "Rle4" : "Rle8");
                         });

// 256 colours cycling: no index ever repeats, so every row is one literal stretch of
// full absolute runs, 8098 bytes with its end of line against a share of 8068.
void paintCycling(OwnedImage& picture, int colors) {
    koImage& image = picture.image();
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = imageRow(image, y);
        for (std::int32_t x = 0; x < image.width; ++x) {
            // Neighbouring pixels differ whenever there are at least two colours, and each row
            // starts one index later. More than 256 colours would not fit the byte.
            row[x] = static_cast<std::uint8_t>((x + y) % colors);
        }
    }
}

TEST_F(RleEncoderTest, Rle8StreamThatWouldOverrunItsBlockGivesUpSilently) {
    // A row of 8000 takes 31 full absolute runs of 258 bytes, one of 95 pixels in 98 bytes and the
    // end of line, 8098 in all. Each row exceeds its share by 30, and by the third row the block's
    // fixed reserve is used up.
    OwnedImage picture(PF_GRAY8, 8000, 3);
    paintCycling(picture, 256);
    const ColorTable table = test::grayRamp(256);
    void* output = nullptr;
    std::int32_t length = -7;
    EXPECT_FALSE(writeRle8({&output, &length}, picture.image(), {table, 256}));
    // The two memory calls are the allocation and the free, so the block isn't leaked when the
    // attempt is given up.
    EXPECT_EQ(loggedCodes(host()), (std::vector<std::uint32_t>{kofn::memory, kofn::memory}))
        << "no report: the dispatch falls back";
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(length, -7);
}

TEST_F(RleEncoderTest, Rle8StreamThatJustFitsItsBlockIsWritten) {
    OwnedImage picture(PF_GRAY8, 8000, 2);
    paintCycling(picture, 256);
    const ColorTable table = test::grayRamp(256);
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeRle8({&output, &length}, picture.image(), {table, 256}));
    const std::vector<std::uint8_t> file = test::bytesOf(output, length);
    host().freeBlock(output);
    EXPECT_EQ(field32(file, bmp::biSizeImage), 2 * 8098 + 2);
    // 1078 is the pixel offset, 54 header bytes and 256 entries of 4. What remains is 17280 - 1078
    // = 16202 bytes for a stream of 16198.
    EXPECT_EQ(rleWorkBlockSize(8000, 2, 256) - 1078, 2 * 8098 + 2 + 4) << "four bytes to spare";
}

TEST_F(RleEncoderTest, Rle4StreamsOfRowsThatNeverRepeatStillFit) {
    // Two indices share a byte, so a row takes 31 runs of 130 bytes, one of 50 and its end of
    // line: 4082 bytes, about half the share of 8068. Thirty rows therefore cause no overrun.
    OwnedImage picture(PF_GRAY8, 8000, 30);
    paintCycling(picture, 16);
    const ColorTable table = test::grayRamp(16);
    void* output = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(writeRle4({&output, &length}, picture.image(), {table, 16}));
    host().freeBlock(output);
}

TEST(RleWorkBlockSize, IsFormedInSixtyFourBits) {
    // The three results fit (width + 68) * height + 4 * count + 120. For 2, 2 and 4 that is 140 +
    // 16 + 120 = 276.
    EXPECT_EQ(rleWorkBlockSize(2, 2, 4), 276);
    EXPECT_EQ(rleWorkBlockSize(10, 1, 17), 266);
    // The braces make the first factor 64 bits wide; the product of two 32-bit ints would overflow
    // in the expected value itself.
    EXPECT_EQ(rleWorkBlockSize(50000, 50000, 256), std::int64_t{50068} * 50000 + 1144);
}

}  // namespace
}  // namespace kobmp
