// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;
using refhost::PF_GRAY16;
using refhost::PF_RGB565;
using Bytes = std::vector<std::uint8_t>;

// Converts small host images between pixel formats and checks the bytes, geometry, resolution and
// errors that come back. Most sources are single rows whose bytes are given outright; convert()
// sends the request through ko_call with the source's own size, and row() reads the result back
// without padding. Images from imageWith() and emptyImage() are collected in a list that teardown
// releases. One suite runs black and white through the pairs of listed formats, a second checks
// single pixels against the conversion rules, and the rest cover padding, foreign records, empty
// sources and refusals.
class HostConvertTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host().setPoison(0xCD);
    }
    void TearDown() override {
        for (koImage* image : images) host().releaseImage(image);
        HostTest::TearDown();
    }
    // A host image of `width` pixels by one row holding `pixels`.
    koImage* imageWith(std::int32_t format, std::int32_t width, const Bytes& pixels) {
        // The image is recorded before it is sized, so teardown releases it even if a check fails.
        // The bytes are copied without a bounds check, so they must not exceed the row the host
        // allots.
        koImage* image = host().createImage();
        images.push_back(image);
        EXPECT_TRUE(host().sizeImage(image, format, width, 1));
        std::copy(pixels.begin(), pixels.end(), image->pixels);
        return image;
    }
    koImage* emptyImage() {
        images.push_back(host().createImage());
        return images.back();
    }
    std::int32_t convert(koImage* destination, koImage* source, std::int32_t format) {
        // The size is taken from the source, so a mismatch cannot be asked for here, and the
        // source must not be null.
        koImageConvert record{destination, source, format, source->width, source->height, 0};
        return ko_call(koImageService, kofn::imageConvert, &record);
    }
    static Bytes row(const koImage* image, std::int32_t y, int bytesPerPixel) {
        const std::uint8_t* start =
            image->pixels + static_cast<std::ptrdiff_t>(y) * image->bytesPerLine;
        // Only width x bytesPerPixel bytes are taken, so poisoned padding after the pixels stays
        // out of the comparisons.
        return Bytes(start, start + image->width * bytesPerPixel);
    }

    std::vector<koImage*> images;
};

// One format with its bytes per pixel and the bytes of a black and a white pixel. Each format here
// can hold these two extremes exactly, so they must survive any conversion. The alpha formats
// carry 255 because a source without alpha comes out opaque.
struct FormatCase {
    std::int32_t format;
    int bytes;
    Bytes black;
    Bytes white;
};

const FormatCase allFormats[] = {
    {PF_GRAY8, 1, {0}, {255}},
    {PF_RGB24, 3, {0, 0, 0}, {255, 255, 255}},
    {PF_BGR24, 3, {0, 0, 0}, {255, 255, 255}},
    {PF_RGBA32, 4, {0, 0, 0, 255}, {255, 255, 255, 255}},
    {PF_BGRA32, 4, {0, 0, 0, 255}, {255, 255, 255, 255}},
    {PF_GRAY16, 2, {0, 0}, {255, 255}},
    {PF_RGB565, 2, {0, 0}, {255, 255}},
};

Bytes blackThenWhite(const FormatCase& format) {
    Bytes bytes = format.black;
    bytes.insert(bytes.end(), format.white.begin(), format.white.end());
    return bytes;
}

struct PairCase {
    FormatCase from;
    FormatCase to;
};

// GoogleTest picks this overload to print a parameter; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const PairCase& c, std::ostream* out) {
    *out << "format " << c.from.format << " to " << c.to.format;
}

// Seven formats give 49 ordered pairs, including each format to itself.
std::vector<PairCase> allPairs() {
    std::vector<PairCase> pairs;
    for (const FormatCase& from : allFormats) {
        for (const FormatCase& to : allFormats) pairs.push_back({from, to});
    }
    return pairs;
}

class ConvertPairTest : public HostConvertTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(ConvertPairTest, BlackAndWhiteSurviveIntoAnotherImage) {
    const PairCase& c = GetParam();
    koImage* source = imageWith(c.from.format, 2, blackThenWhite(c.from));
    source->xResolution = 2835;
    source->yResolution = 1417;
    // Set after the source is made, so only the destination gets two extra bytes a row. For a
    // 4-byte format the row is 2 x 4 + 2 = 10 bytes, and index 8 is the padding byte checked
    // below.
    host().setRowPadding(1, 2);
    koImage* destination = emptyImage();
    ASSERT_EQ(convert(destination, source, c.to.format), 1);
    EXPECT_EQ(destination->format, c.to.format);
    EXPECT_EQ(destination->width, 2);
    EXPECT_EQ(destination->height, 1);
    EXPECT_EQ(destination->bytesPerLine, 2 * c.to.bytes + 2)
        << "the destination follows the host's padding";
    EXPECT_EQ(destination->bufferSize, destination->bytesPerLine);
    EXPECT_EQ(row(destination, 0, c.to.bytes), blackThenWhite(c.to));
    EXPECT_EQ(destination->pixels[2 * c.to.bytes], 0xCD) << "padding is poisoned";
    EXPECT_EQ(destination->xResolution, 2835);
    EXPECT_EQ(destination->yResolution, 1417);
    EXPECT_EQ(row(source, 0, c.from.bytes), blackThenWhite(c.from)) << "the source is unchanged";
}

// With one image as both source and destination, the pixels may need more room than they had: two
// grey bytes become eight in BGRA32. The old pixels have to be read before their buffer is lost,
// and the resolution has to stay with the record.
TEST_P(ConvertPairTest, BlackAndWhiteSurviveInPlace) {
    const PairCase& c = GetParam();
    koImage* image = imageWith(c.from.format, 2, blackThenWhite(c.from));
    image->xResolution = 72;
    ASSERT_EQ(convert(image, image, c.to.format), 1);
    EXPECT_EQ(image->format, c.to.format);
    EXPECT_EQ(row(image, 0, c.to.bytes), blackThenWhite(c.to));
    EXPECT_EQ(image->xResolution, 72);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, ConvertPairTest, ::testing::ValuesIn(allPairs()),
                         [](const auto& testCase) {
                             // Format numbers keep the names unique and free of characters
                             // GoogleTest rejects, such as From1To9 for PF_GRAY8 to PF_BGRA32.
                             return "From" + std::to_string(testCase.param.from.format) + "To" +
                                    std::to_string(testCase.param.to.format);
                         });

struct RuleCase {
    const char* name;
    std::int32_t from;
    Bytes source;  // one pixel
    std::int32_t to;
    // Its length also tells the test how many bytes a destination pixel has.
    Bytes expected;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class ConvertRuleTest : public HostConvertTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ConvertRuleTest, GivesThePixelOfTheRule) {
    const RuleCase& c = GetParam();
    koImage* source = imageWith(c.from, 1, c.source);
    koImage* destination = emptyImage();
    ASSERT_TRUE(host().convertImage(destination, source, c.to));
    EXPECT_EQ(row(destination, 0, static_cast<int>(c.expected.size())), c.expected);
}

// Fractions are cut off, not rounded: red 255 gives 255 x 5 / 16 = 79.7, hence 79, and (10, 20,
// 30) gives (50 + 180 + 60) / 16 = 18.1, hence 18 or 0x12, which widens to 0x1212 in 16-bit grey.
// Two-byte pixels are stored low byte first, so {0x10, 0x84} is 0x8410: red 16, green 32, blue 16.
// Replication makes that 16 x 8 + 16 / 4 = 132 for red and blue and 32 x 4 + 32 / 16 = 130 for
// green.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConvertRuleTest,
    ::testing::Values(
        // Grey into colour copies the level into the three channels; alpha is opaque.
        RuleCase{"Gray8ToRgb24", PF_GRAY8, {0x80}, PF_RGB24, {0x80, 0x80, 0x80}},
        RuleCase{"Gray8ToBgra32", PF_GRAY8, {0x40}, PF_BGRA32, {0x40, 0x40, 0x40, 0xFF}},
        RuleCase{"Gray16ToRgba32", PF_GRAY16, {0xFF, 0xAB}, PF_RGBA32, {0xAB, 0xAB, 0xAB, 0xFF}},
        // 8 and 16-bit grey: v × 257 one way, v >> 8 the other.
        RuleCase{"Gray8ToGray16", PF_GRAY8, {0x12}, PF_GRAY16, {0x12, 0x12}},
        RuleCase{"Gray16ToGray8", PF_GRAY16, {0x34, 0x12}, PF_GRAY8, {0x12}},
        RuleCase{"Gray16ToGray16", PF_GRAY16, {0x34, 0x12}, PF_GRAY16, {0x34, 0x12}},
        // Colour into grey by the weights 5, 9 and 2 sixteenths, whatever the channel order.
        RuleCase{"Rgb24RedToGray8", PF_RGB24, {255, 0, 0}, PF_GRAY8, {79}},
        RuleCase{"Bgr24ToGray8", PF_BGR24, {30, 20, 10}, PF_GRAY8, {18}},
        RuleCase{"Rgba32GreenToGray8", PF_RGBA32, {0, 255, 0, 0x10}, PF_GRAY8, {143}},
        RuleCase{"Bgra32BlueToGray8", PF_BGRA32, {255, 0, 0, 0}, PF_GRAY8, {31}},
        RuleCase{"Rgb24ToGray16", PF_RGB24, {10, 20, 30}, PF_GRAY16, {0x12, 0x12}},
        RuleCase{"Rgba32ToGray16", PF_RGBA32, {10, 20, 30, 0}, PF_GRAY16, {0x12, 0x12}},
        // Channel order, alpha kept, dropped or made opaque.
        RuleCase{"Rgb24ToBgr24", PF_RGB24, {1, 2, 3}, PF_BGR24, {3, 2, 1}},
        RuleCase{"Rgba32ToBgra32", PF_RGBA32, {1, 2, 3, 0x80}, PF_BGRA32, {3, 2, 1, 0x80}},
        RuleCase{"Bgra32ToRgb24", PF_BGRA32, {1, 2, 3, 0x80}, PF_RGB24, {3, 2, 1}},
        RuleCase{"Bgr24ToRgba32", PF_BGR24, {1, 2, 3}, PF_RGBA32, {3, 2, 1, 0xFF}},
        RuleCase{"Bgra32ToBgra32", PF_BGRA32, {1, 2, 3, 4}, PF_BGRA32, {1, 2, 3, 4}},
        // 5-6-5: widened by bit replication, packed by truncation.
        RuleCase{"Rgb565RedToRgb24", PF_RGB565, {0x00, 0xF8}, PF_RGB24, {255, 0, 0}},
        RuleCase{"Rgb565GreenToBgr24", PF_RGB565, {0xE0, 0x07}, PF_BGR24, {0, 255, 0}},
        RuleCase{"Rgb565BlueToBgra32", PF_RGB565, {0x1F, 0x00}, PF_BGRA32, {255, 0, 0, 255}},
        RuleCase{"Rgb565Replicates", PF_RGB565, {0x10, 0x84}, PF_RGB24, {132, 130, 132}},
        RuleCase{"Rgb24ToRgb565", PF_RGB24, {132, 130, 132}, PF_RGB565, {0x10, 0x84}},
        RuleCase{"Rgb24ToRgb565Truncates", PF_RGB24, {7, 3, 7}, PF_RGB565, {0x00, 0x00}},
        RuleCase{"Rgb565RedToGray8", PF_RGB565, {0x00, 0xF8}, PF_GRAY8, {79}},
        RuleCase{"Gray8ToRgb565", PF_GRAY8, {0x80}, PF_RGB565, {0x10, 0x84}},
        RuleCase{"Gray16ToRgb565", PF_GRAY16, {0x00, 0x80}, PF_RGB565, {0x10, 0x84}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(HostConvertTest, PaddedRowsConvertPixelsOnly) {
    host().setRowPadding(8, 0);
    koImage* source = emptyImage();
    ASSERT_TRUE(host().sizeImage(source, PF_RGB24, 2, 2));
    const std::uint8_t picture[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    for (int y = 0; y < 2; ++y) {
        std::copy_n(picture[y], 6, source->pixels + y * source->bytesPerLine);
    }
    // The source rows still have 8 bytes, 6 of pixels and 2 of padding, while the new rows have 6.
    // Reading with the new row length would start the second row inside the first one's padding.
    host().setRowPadding(1, 0);
    ASSERT_EQ(convert(source, source, PF_BGR24), 1);
    EXPECT_EQ(source->bytesPerLine, 6);
    EXPECT_EQ(source->bufferSize, 12);
    EXPECT_EQ(row(source, 0, 3), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(row(source, 1, 3), (Bytes{9, 8, 7, 12, 11, 10}));
}

TEST_F(HostConvertTest, SourceMayBeARecordTheHostDidNotMake) {
    Bytes pixels = {10, 20, 30, 0xEE, 40, 50, 60, 0xEE};  // one byte of padding a row
    // The record lives on the stack and stays out of the list, which is for images the host made.
    koImage foreign{};
    foreign.pixels = pixels.data();
    foreign.bufferSize = 8;
    foreign.format = PF_RGB24;
    foreign.width = 1;
    foreign.height = 2;
    foreign.bytesPerLine = 4;
    koImage* destination = emptyImage();
    ASSERT_EQ(convert(destination, &foreign, PF_GRAY8), 1);
    EXPECT_EQ(row(destination, 0, 1), Bytes{18});
    // (40 x 5 + 50 x 9 + 60 x 2) / 16 = 48.1. The second row comes out right only if the source is
    // stepped by its 4-byte row length and not by its 3 pixel bytes.
    EXPECT_EQ(row(destination, 1, 1), Bytes{48});
}

TEST_F(HostConvertTest, EmptySourceGivesAnEmptyImageOfTheFormat) {
    koImage* source = emptyImage();
    ASSERT_TRUE(host().sizeImage(source, PF_BGR24, 0, 3));
    // The destination starts with pixels, so the test also shows that its old buffer goes.
    koImage* destination = imageWith(PF_GRAY8, 4, {1, 2, 3, 4});
    ASSERT_EQ(convert(destination, source, PF_GRAY16), 1);
    EXPECT_EQ(destination->pixels, nullptr);
    EXPECT_EQ(destination->bufferSize, 0);
    EXPECT_EQ(destination->format, PF_GRAY16);
    EXPECT_EQ(destination->width, 0);
    EXPECT_EQ(destination->height, 3);
}

TEST_F(HostConvertTest, RefusesWhatItCannotConvert) {
    koImage* source = imageWith(PF_BGR24, 2, Bytes(6, 0));
    koImage* destination = emptyImage();
    // It has width 0 and no format yet; its case asks for width 0 so that the format is what gets
    // refused, not the size.
    koImage* unsized = emptyImage();
    koImage foreign{};
    foreign.format = PF_GRAY8;
    foreign.width = 2;
    foreign.height = 2;
    foreign.bytesPerLine = 2;
    // Copied while pixels is still null, then given a single byte and 1-byte rows, too short for a
    // width of 2.
    koImage shortRows = foreign;
    std::uint8_t byte = 0;
    shortRows.pixels = &byte;
    shortRows.bytesPerLine = 1;
    const struct {
        koImage* destination;
        koImage* source;
        std::int32_t format;
        std::int32_t width;
        const char* message;
    } cases[] = {
        {destination, source, PF_GRAY8, 3,
         "refhost: image convert: 3 x 1 differs from the source's 2 x 1; the host converts, it "
         "does not scale"},
        {destination, source, 10, 2, "refhost: image convert: unknown pixel format 10"},
        {&foreign, source, PF_GRAY8, 2, "refhost: image convert: unknown destination image"},
        {destination, unsized, PF_GRAY8, 0,
         "refhost: image convert: the source has an unknown pixel format"},
        {destination, &foreign, PF_GRAY8, 2, "refhost: image convert: the source has no pixels"},
        {destination, &shortRows, PF_GRAY8, 2,
         "refhost: image convert: the source's rows are shorter than its width"},
        {destination, nullptr, PF_GRAY8, 2, "refhost: image convert: no source image"},
    };
    for (const auto& c : cases) {
        // The height follows the source, so a size mismatch can only come from the width; a null
        // source has no height to follow and gets 1.
        koImageConvert record{c.destination,
                              c.source,
                              c.format,
                              c.width,
                              c.source != nullptr ? c.source->height : 1,
                              0};
        EXPECT_EQ(ko_call(koImageService, kofn::imageConvert, &record), 0) << c.message;
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(host().currentError().narrowMessage, c.message);
        EXPECT_EQ(destination->pixels, nullptr) << "the destination is unchanged";
    }
}

TEST_F(HostConvertTest, HostImageRecordsMustLieWithinTheirBuffer) {
    koImage* source = imageWith(PF_GRAY8, 4, {1, 2, 3, 4});
    // Two rows of 4 bytes need 8, and the buffer has 4.
    source->height = 2;  // a module that wrote what only the host may write
    koImage* destination = emptyImage();
    EXPECT_EQ(convert(destination, source, PF_RGB24), 0);
    EXPECT_EQ(host().currentError().narrowMessage,
              "refhost: image convert: the source is larger than its pixel buffer");
    source->height = 1;
}

TEST_F(HostConvertTest, OversizedResultIsRefused) {
    koImage* source = imageWith(PF_GRAY8, 100, Bytes(100, 7));
    // 100 pixels of 4 bytes need 400 bytes, one more than this limit.
    host().setImageByteLimit(399);
    koImage* destination = emptyImage();
    EXPECT_EQ(convert(destination, source, PF_BGRA32), 0);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(destination->pixels, nullptr);
}

}  // namespace
}  // namespace kobmp
