// SPDX-License-Identifier: MIT
#include "codec/bmp_writer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "codec/pixel_layout.h"
#include "codec/rle_encoder.h"
#include "platform/heap.h"
#include "tests/codec/writer_test_support.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using test::ByteRow;
using test::field16;
using test::field32;
using test::loggedCodes;
using test::OwnedImage;
using test::setRows;

using Setting = std::pair<std::uint32_t, std::int32_t>;

// The outcome of one save. The file stays empty unless the result is 1, so a test asserts the
// result before it reads header fields out of the bytes.
struct Saved {
    std::int32_t result = 0;
    std::vector<std::uint8_t> file;
};

// Fixture of the save tests. Each test builds a picture, sends it through the module entry with
// save(), and checks the returned bytes, the host's call log or the error state. Option lists made
// on the way stay alive until TearDown, so one list can serve several saves in a test.
class WriteBmpTest : public test::HostTest {
protected:
    // The lists go back to the host before the base class tears down, while host() can still be
    // used.
    void TearDown() override {
        for (koVariant* list : lists_) host().releaseValue(list);
        HostTest::TearDown();
    }

    // An option list the test owns, with one integer child per setting.
    koVariant* options(std::initializer_list<Setting> settings) {
        // The test gives up its own hold on each child once the list has it, so releasing the list
        // in TearDown is the only cleanup left.
        koVariant* list = host().createList();
        for (const auto& [id, value] : settings) {
            koVariant* child = host().createInteger(id, value);
            host().addChild(list, child);
            host().releaseValue(child);
        }
        lists_.push_back(list);
        // Building the list makes host calls of its own. Clearing the log here lets the tests
        // compare logged calls with those of the save alone, but it also drops anything logged
        // earlier in the test.
        host().clearLog();
        return list;
    }

    // A save request through the module entry; without a buffer the host block that
    // holds the file is copied and given back.
    Saved save(koImage* image, koVariant* list = nullptr,
               std::vector<std::uint8_t>* buffer = nullptr,
               std::uint32_t code = kofn::bmpSaveDefault, std::int32_t fileFormat = 1) {
        // Output and length work in both directions. A caller buffer passes its address and
        // capacity in; a null pointer with length 0 leaves the allocation to the module. After a
        // save that returns 1, length is the size of the file.
        void* output = buffer != nullptr ? buffer->data() : nullptr;
        std::int32_t length = buffer != nullptr ? static_cast<std::int32_t>(buffer->size()) : 0;
        koSaveRequest request{image, &output, &length, fileFormat, list};
        Saved saved;
        saved.result = entry(koNoHandle, code, &request);
        if (saved.result == 1) {
            // The bytes are copied before the host block is freed, and only on success; after a
            // refused save nothing is read or freed.
            saved.file = test::bytesOf(output, length);
            if (buffer == nullptr) {
                host().freeBlock(output);
            } else {
                // A file written to the caller's buffer must leave the pointer as it was, with no
                // host block put in its place.
                EXPECT_EQ(output, buffer->data());
            }
        }
        return saved;
    }

    // Filters the call log down to the two error report codes, in logged order. An empty result
    // means that the save reported nothing, whatever other host calls it made.
    std::vector<std::uint32_t> reportsLogged() {
        std::vector<std::uint32_t> reports;
        for (std::uint32_t code : loggedCodes(host())) {
            if (code == kofn::errorReportWide || code == kofn::errorReportNarrow) {
                reports.push_back(code);
            }
        }
        return reports;
    }

private:
    // Holds what options() created, for release in TearDown.
    std::vector<koVariant*> lists_;
};

constexpr test::PaletteColor black{0, 0, 0, 255};
constexpr test::PaletteColor white{255, 255, 255, 255};

// Pixels of a BGR24 row: each entry one colour, as (blue, green, red).
ByteRow bgrRow(std::initializer_list<std::pair<int, ByteRow>> runs) {
    // Runs are laid end to end without row padding: {1, black}, {1, white} becomes the six bytes 0
    // 0 0 255 255 255.
    ByteRow row;
    for (const auto& [count, color] : runs) {
        for (int i = 0; i < count; ++i) row.insert(row.end(), color.begin(), color.end());
    }
    return row;
}

const ByteRow blackPixel{0, 0, 0};
const ByteRow whitePixel{255, 255, 255};

// The size adds up as 14 + 40 header bytes, two palette entries of 4 bytes, which puts the pixels
// at 62, and two rows of one byte padded to 4: 62 + 8 = 70.
TEST_F(WriteBmpTest, TwoColorPictureIsTheSeventyByteOneBitFile) {
    OwnedImage picture(PF_BGR24, 2, 2, 2);
    setRows(picture, {bgrRow({{1, blackPixel}, {1, whitePixel}}),
                      bgrRow({{1, whitePixel}, {1, blackPixel}})});
    const Saved saved = save(&picture.image());
    ASSERT_EQ(saved.result, 1);
    // Black is colour 0 and white colour 1, with the leftmost pixel in the top bit. Black then
    // white is 01 followed by zero bits, 0x40; white then black is 0x80.
    EXPECT_EQ(saved.file, test::BmpBuilder(1, 2, 2)
                              .palette({black, white})
                              .rows({{0x40}, {0x80}})
                              .field32(bmp::biClrImportant, 2)
                              .build());
    ASSERT_EQ(saved.file.size(), 70u);
    EXPECT_EQ(field32(saved.file, bmp::bfOffBits), 62);
    EXPECT_EQ(field32(saved.file, bmp::biSizeImage), 8);
    EXPECT_EQ(saved.file[62], 0x80) << "file row 0 is image row 1";
    EXPECT_EQ(saved.file[66], 0x40);
}

// A picture of `colors` distinct colours, one to a row of 64 pixels: long runs, so a
// run-length file is always shorter.
void paintRows(OwnedImage& picture, int colors) {
    koImage& image = picture.image();
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* pixel = imageRow(image, y);
        // The row number wraps at the colour count, so a picture needs at least that many rows to
        // show every colour.
        const int color = y % colors;
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (image.format == PF_GRAY8) {
                // Grey pixels keep only the low byte, so the count holds up to 256 levels; the
                // grey cases here use at most 17.
                pixel[x] = static_cast<std::uint8_t>(color);
                continue;
            }
            std::uint8_t* at = pixel + x * bytesPerPixel(image.format);
            at[0] = static_cast<std::uint8_t>(color);
            // The second byte carries the colour number past 255. Colour 256 becomes 0, 1 and so
            // differs from colour 0, which the 257-colour cases depend on.
            at[1] = static_cast<std::uint8_t>(color >> 8);
            at[2] = 7;
            // Alpha is the same in every pixel and adds no colours. As it is 200 and not 255, a
            // file that lost it would fail the comparison in expectLoadsBack.
            if (bytesPerPixel(image.format) == 4) at[3] = 200;
        }
    }
}

// One row of the choice table: the picture and settings that go in, then the header values
// expected out.
struct ChoiceCase {
    const char* name;
    std::int32_t format;
    // Also the height of the picture, since paintRows gives each colour its own row.
    int colors;
    bool force24bpp;
    bool enableRle;
    std::uint16_t bitCount;
    std::int32_t compression;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class ChoiceTest : public WriteBmpTest, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    // Loads a saved file back through the module into the picture's own format.
    void expectLoadsBack(const std::vector<std::uint8_t>& file, const koImage& original) {
        // The load asks for the original's pixel format, so rows can be compared byte for byte. A
        // failed ASSERT leaves only this helper, not the calling test, which is why the test calls
        // it last.
        koImage* loaded = host().createImage();
        koLoadRequest request{loaded, file.data(), static_cast<std::int32_t>(file.size()),
                              original.format};
        ASSERT_EQ(entry(koNoHandle, kofn::bmpLoad, &request), 1);
        ASSERT_EQ(loaded->width, original.width);
        ASSERT_EQ(loaded->height, original.height);
        // Only the pixel bytes of a row are compared. Any padding behind them is left out, as it
        // carries no picture data.
        const auto rowBytes =
            static_cast<std::size_t>(original.width) * bytesPerPixel(original.format);
        for (std::int32_t y = 0; y < original.height; ++y) {
            ASSERT_EQ(ByteRow(imageRow(*loaded, y), imageRow(*loaded, y) + rowBytes),
                      ByteRow(imageRow(original, y), imageRow(original, y) + rowBytes))
                << "row " << y;
        }
        host().releaseImage(loaded);
    }
};

TEST_P(ChoiceTest, ColorCountAndSettingsPickTheFile) {
    const ChoiceCase& c = GetParam();
    OwnedImage picture(c.format, 64, c.colors);
    paintRows(picture, c.colors);
    const Saved saved =
        save(&picture.image(),
             options({{koOptionForce24bpp, c.force24bpp}, {koOptionEnableRle, c.enableRle}}));
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), c.bitCount);
    EXPECT_EQ(field32(saved.file, bmp::biCompression), c.compression);
    // The palette holds just the colours in use, not the full 2, 16 or 256 entries. For 17 colours
    // biClrUsed is 17 and the pixels start at 54 + 4 * 17 = 122.
    const std::int32_t palette = c.bitCount <= 8 ? c.colors : 0;
    EXPECT_EQ(field32(saved.file, bmp::biClrUsed), palette);
    EXPECT_EQ(field32(saved.file, bmp::bfOffBits), 54 + 4 * palette);
    EXPECT_EQ(field32(saved.file, bmp::bfSize), static_cast<std::int32_t>(saved.file.size()));
    expectLoadsBack(saved.file, picture.image());
}

constexpr std::int32_t rgb = bmp::compressionRgb;
constexpr std::int32_t rle8 = bmp::compressionRle8;
constexpr std::int32_t rle4 = bmp::compressionRle4;

// The cases sit on both sides of each limit. Uncompressed, up to 2 colours take 1 bit, up to 16
// take 4 and up to 256 take 8; 257 need 24, or 32 with alpha. With run-length on, 1 to 16 colours
// give RLE4, 17 to 256 give RLE8, and 257 are written direct. Forcing wins over both the palette
// and run-length, and a forced grey picture becomes 24-bit.
INSTANTIATE_TEST_SUITE_P(
    Counts, ChoiceTest,
    ::testing::Values(
        ChoiceCase{"OneColour", PF_BGR24, 1, false, false, 1, rgb},
        ChoiceCase{"TwoColours", PF_BGR24, 2, false, false, 1, rgb},
        ChoiceCase{"ThreeColours", PF_RGB24, 3, false, false, 4, rgb},
        ChoiceCase{"SixteenColours", PF_BGR24, 16, false, false, 4, rgb},
        ChoiceCase{"SeventeenColours", PF_BGR24, 17, false, false, 8, rgb},
        ChoiceCase{"TwoHundredFiftySixColours", PF_BGRA32, 256, false, false, 8, rgb},
        ChoiceCase{"TwoHundredFiftySevenColours", PF_BGR24, 257, false, false, 24, rgb},
        ChoiceCase{"TwoHundredFiftySevenWithAlpha", PF_RGBA32, 257, false, false, 32, rgb},
        ChoiceCase{"OneColourRle", PF_BGR24, 1, false, true, 4, rle4},
        ChoiceCase{"TwoColoursRle", PF_BGR24, 2, false, true, 4, rle4},
        ChoiceCase{"SixteenColoursRle", PF_RGBA32, 16, false, true, 4, rle4},
        ChoiceCase{"SeventeenColoursRle", PF_BGR24, 17, false, true, 8, rle8},
        ChoiceCase{"TwoHundredFiftySixColoursRle", PF_BGR24, 256, false, true, 8, rle8},
        ChoiceCase{"TwoHundredFiftySevenColoursRle", PF_BGR24, 257, false, true, 24, rgb},
        ChoiceCase{"GreyLevels", PF_GRAY8, 17, false, false, 8, rgb},
        ChoiceCase{"GreyLevelsRle", PF_GRAY8, 3, false, true, 4, rle4},
        ChoiceCase{"ForcedWithAlpha", PF_BGRA32, 2, true, false, 32, rgb},
        ChoiceCase{"ForcedGrey", PF_GRAY8, 2, true, true, 24, rgb},
        ChoiceCase{"ForcedOverRle", PF_BGR24, 17, true, true, 24, rgb}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(WriteBmpTest, GrayPaletteHoldsExactlyTheLevelsInUseAscending) {
    OwnedImage picture(PF_GRAY8, 17, 1);
    ByteRow levels;
    // The pixels run from 240 down to 0 in steps of 15, so a palette kept in order of first
    // appearance would come out reversed and fail. Seventeen levels are also one too many for 4
    // bits.
    for (int i = 16; i >= 0; --i) levels.push_back(static_cast<std::uint8_t>(i * 15));
    setRows(picture, {levels});
    const Saved saved = save(&picture.image());
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), 8);
    for (int i = 0; i < 17; ++i) {
        const auto level = static_cast<std::uint8_t>(i * 15);
        // Entry i takes four bytes from 54 + 4 * i. Entry 2, for example, is bytes 62 to 65 and
        // holds 30, 30, 30, 255.
        EXPECT_EQ(ByteRow(saved.file.begin() + 54 + 4 * i, saved.file.begin() + 58 + 4 * i),
                  (ByteRow{level, level, level, 255}));
    }
}

TEST_F(WriteBmpTest, SettingsAreOffWithoutAList) {
    OwnedImage picture(PF_BGR24, 64, 2);
    paintRows(picture, 2);
    const Saved saved = save(&picture.image());
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), 1);
    EXPECT_EQ(field32(saved.file, bmp::biCompression), rgb);
    EXPECT_EQ(field32(saved.file, bmp::biClrUsed), 2);
    // Without a list the host is not asked for any setting at all.
    EXPECT_TRUE(test::loggedDecoded(host(), kofn::childFind).empty());
}

TEST_F(WriteBmpTest, AnyNonZeroValueTurnsASettingOnAndAMissingChildLeavesItOff) {
    OwnedImage picture(PF_BGR24, 64, 2);
    paintRows(picture, 2);
    // The list has no force child. Had the missing child counted as on, the file would be 24-bit
    // and uncompressed instead of RLE4.
    Saved saved = save(&picture.image(), options({{koOptionEnableRle, 7}}));
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field32(saved.file, bmp::biCompression), rle4);
    // Here both children exist but hold 0, which must give the same file type as having no list: 1
    // bit, uncompressed.
    saved = save(&picture.image(), options({{koOptionEnableRle, 0}, {koOptionForce24bpp, 0}}));
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field32(saved.file, bmp::biCompression), rgb);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), 1);
}

TEST_F(WriteBmpTest, EmptyPictureIsTheHeaderAlone) {
    koImage empty{};
    empty.format = PF_BGR24;
    // A height without a width is still an empty picture. It has no colours to count, and the file
    // keeps the 24 bits of its pixel format instead of getting a palette.
    empty.height = 3;
    const Saved saved = save(&empty);
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(saved.file.size(), 54u);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), 24);
}

// 40 × 1: 20 black then 20 white. RLE4 14 00 14 11 00 00 00 01 is 8 bytes, as long as the
// 1-bit rows: the tie keeps the run-length file.
TEST_F(WriteBmpTest, RunLengthFileAsLongAsTheUncompressedOneIsKept) {
    OwnedImage picture(PF_BGR24, 40, 1);
    setRows(picture, {bgrRow({{20, blackPixel}, {20, whitePixel}})});
    const Saved saved = save(&picture.image(), options({{koOptionEnableRle, 1}}));
    ASSERT_EQ(saved.result, 1);
    // Both candidates come to 54 + 2 * 4 + 8 = 70 bytes: 40 pixels at 1 bit are 5 bytes, padded to
    // 8. The size alone can't tell them apart, so the compression field and the stream are checked
    // too.
    EXPECT_EQ(saved.file.size(), 70u);
    EXPECT_EQ(field32(saved.file, bmp::biCompression), rle4);
    EXPECT_EQ(test::pixelData(saved.file),
              (ByteRow{0x14, 0x00, 0x14, 0x11, 0x00, 0x00, 0x00, 0x01}));
}

// 40 × 1 in four runs of 10: the RLE4 stream takes 12 bytes, the 1-bit rows 8.
class LongerRunLengthFileTest : public WriteBmpTest {
protected:
    // The pixels alternate every 10, which costs RLE4 two bytes for each of four runs plus four
    // bytes of end markers. With header and palette that is 74 bytes, against 70 uncompressed.
    LongerRunLengthFileTest() : picture(PF_BGR24, 40, 1) {
        setRows(picture,
                {bgrRow({{10, blackPixel}, {10, whitePixel}, {10, blackPixel}, {10, whitePixel}})});
    }
    std::vector<std::uint8_t> uncompressedFile() const {
        // The 40 bits are 10 zeros, 10 ones, 10 zeros, 10 ones, which cut into bytes are 00 3F F0
        // 03 FF. Three zero bytes of padding follow, and the comparison covers them as well.
        return test::BmpBuilder(1, 40, 1)
            .palette({black, white})
            .rows({{0x00, 0x3F, 0xF0, 0x03, 0xFF}})
            .field32(bmp::biClrImportant, 2)
            .build();
    }
    OwnedImage picture;
};

TEST_F(LongerRunLengthFileTest, IsOverwrittenInItsOwnBlockPaddingZero) {
    const Saved saved = save(&picture.image(), options({{koOptionEnableRle, 1}}));
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(saved.file, uncompressedFile()) << "no byte of the run-length file is left";
    // The block is sized for the run-length attempt, and the uncompressed file must fit in it too.
    // Exactly one memory call is expected, so a second allocation or a free during the save fails
    // the test.
    const std::int64_t workBlock = rleWorkBlockSize(40, 1, 2);
    EXPECT_EQ(test::loggedDecoded(host(), kofn::memory),
              std::vector<std::string>{"memory alloc size=" + std::to_string(workBlock)})
        << "the run-length writer's block is reused, not freed";
    EXPECT_TRUE(reportsLogged().empty());
}

TEST_F(LongerRunLengthFileTest, CallerBufferTooShortForItStillTakesTheUncompressedFile) {
    // Seventy bytes are exactly the uncompressed file and 4 short of the run-length one. The 0xAB
    // fill makes any byte the writer leaves untouched show up in the comparison.
    std::vector<std::uint8_t> buffer(70, 0xAB);
    const Saved saved = save(&picture.image(), options({{koOptionEnableRle, 1}}), &buffer);
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(saved.file, uncompressedFile());
    // A save can return 1 and still leave an error code behind, so the result decides whether it
    // worked, not the error state.
    EXPECT_EQ(errorCode(), koerr::noMemory) << "the run-length writer's report stays";
    EXPECT_EQ(host().currentError().narrowMessage, "[kobmp] (buffer=70 < 74)");
}

TEST_F(WriteBmpTest, RowsThatNeverRepeatFallBackWithoutAReport) {
    OwnedImage picture(PF_BGR24, 8000, 3);
    koImage& image = picture.image();
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* pixel = imageRow(image, y);
        for (std::int32_t x = 0; x < image.width; ++x, pixel += 3) {
            // Neighbouring pixels differ by 1 modulo 256, so no run is longer than one pixel,
            // while all 256 values occur and fill an 8-bit palette.
            pixel[0] = static_cast<std::uint8_t>(x + y);
            pixel[1] = pixel[2] = 0;
        }
    }
    const Saved saved = save(&image, options({{koOptionEnableRle, 1}}));
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), 8);
    EXPECT_EQ(field32(saved.file, bmp::biCompression), rgb);
    // The full palette is 256 * 4 = 1024 bytes. A row of 8000 bytes is already a multiple of 4 and
    // gets no padding.
    EXPECT_EQ(saved.file.size(), 54u + 1024 + 3 * 8000);
    // Unlike a caller buffer that is too short, a run-length attempt given up for its length is no
    // error and leaves no report.
    EXPECT_TRUE(reportsLogged().empty());
}

// Each case spoils one argument of an otherwise valid save of a 2 × 2 picture, so a refusal can be
// traced to that argument.
struct ArgumentCase {
    const char* name;
    bool nullOutput;
    bool nullLength;
    bool nullImage;
    std::int32_t fileFormat;
    std::int32_t width;
    std::int32_t height;
    bool nullPixels;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class ArgumentTest : public WriteBmpTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTest, IsRefusedWithTheBareTagAndNoOtherHostCall) {
    const ArgumentCase& c = GetParam();
    OwnedImage picture(PF_BGR24, 2, 2);
    // The record is copied and only the copy is changed; the picture keeps its own size and pixel
    // pointer.
    koImage image = picture.image();
    image.width = c.width;
    image.height = c.height;
    if (c.nullPixels) image.pixels = nullptr;
    std::uint8_t buffer[100];
    void* output = buffer;
    std::int32_t length = 100;
    koSaveRequest request{c.nullImage ? nullptr : &image, c.nullOutput ? nullptr : &output,
                          c.nullLength ? nullptr : &length, c.fileFormat, nullptr};
    // This needs the plain save code. The default save ignores the file format of the request, so
    // the two file format cases would not be refused there.
    EXPECT_EQ(entry(koNoHandle, kofn::bmpSave, &request), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp]");
    // The single wide report is the whole log: arguments are checked before any image, memory or
    // option call is made.
    EXPECT_EQ(loggedCodes(host()), std::vector<std::uint32_t>{kofn::errorReportWide});
    // A refused save must leave the caller's pointer and length as they were passed in.
    EXPECT_EQ(output, buffer);
    EXPECT_EQ(length, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ArgumentTest,
    ::testing::Values(ArgumentCase{"NullOutputPointer", true, false, false, 1, 2, 2, false},
                      ArgumentCase{"NullLength", false, true, false, 1, 2, 2, false},
                      ArgumentCase{"NullImage", false, false, true, 1, 2, 2, false},
                      ArgumentCase{"FileFormatTwo", false, false, false, 2, 2, 2, false},
                      ArgumentCase{"FileFormatZero", false, false, false, 0, 2, 2, false},
                      ArgumentCase{"NullPixels", false, false, false, 1, 2, 2, true},
                      ArgumentCase{"NegativeWidth", false, false, false, 1, -1, 2, false},
                      ArgumentCase{"NegativeHeight", false, false, false, 1, 2, -3, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(WriteBmpTest, NullPixelsWithAZeroSizeAreAnEmptyPicture) {
    koImage image{};
    image.format = PF_RGB24;
    // Height and pixel pointer stay zero. Null pixels are refused only when the picture has an
    // area, as in the NullPixels case with its 2 × 2 size; here the result is the bare 54-byte
    // header.
    image.width = 5;
    const Saved saved = save(&image);
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(saved.file.size(), 54u);
}

TEST_F(WriteBmpTest, DefaultSaveTakesFileFormatOneWhateverTheRecordSays) {
    OwnedImage picture(PF_GRAY8, 1, 1);
    // File format 2 is refused under the plain save code, yet passes here because the default save
    // does not look at it.
    const Saved saved = save(&picture.image(), nullptr, nullptr, kofn::bmpSaveDefault, 2);
    EXPECT_EQ(saved.result, 1);
    EXPECT_EQ(save(&picture.image(), nullptr, nullptr, kofn::bmpSave, 1).result, 1);
}

TEST_F(WriteBmpTest, ForcedDirectFileBeyondTwoGigabytesIsRefusedBeforeAnyPixel) {
    OwnedImage picture(PF_BGR24, 2, 2);
    koImage image = picture.image();
    // Only the record claims this size; the memory behind it still holds 2 × 2 pixels, so the save
    // must stop before reading them. A row would be 90,000 bytes and the file about 2.7 billion,
    // beyond the 2,147,483,647 a signed 32-bit length can hold.
    image.width = 30000;
    image.height = 30000;
    // Forcing the direct file means that no colours need counting, so the size can be refused from
    // the header numbers alone.
    const Saved saved = save(&image, options({{koOptionForce24bpp, 1}}));
    EXPECT_EQ(saved.result, 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (image too large: 30000 x 30000)");
    // The refusal also comes before any block is requested from the host.
    EXPECT_TRUE(test::loggedDecoded(host(), kofn::memory).empty());
}

class HostFormatTest : public WriteBmpTest {
protected:
    // A host image of format 11, 16-bit grey, holding the levels 0, 10 and 20 × 257.
    koImage* gray16() {
        koImage* image = host().createImage();
        // A helper that returns a value can't use ASSERT, which returns without one, so a failure
        // is recorded here and the function goes on.
        EXPECT_TRUE(host().sizeImage(image, refhost::PF_GRAY16, 3, 1));
        // A multiple of 257 has equal high and low bytes: 10 * 257 is 0x0A0A. It maps to the 8-bit
        // level 10 exactly, with no rounding to allow for in the palette check.
        const std::uint16_t levels[] = {0, 10 * 257, 20 * 257};
        std::memcpy(image->pixels, levels, sizeof levels);
        host().clearLog();
        return image;
    }
};

TEST_F(HostFormatTest, GrayHostFormatIsSavedThroughATemporaryGrayImage) {
    koImage* image = gray16();
    const Saved saved = save(image);
    ASSERT_EQ(saved.result, 1);
    // Three levels need 4 bits, and their palette fills the 12 bytes from 54 to 65.
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), 4);
    EXPECT_EQ(ByteRow(saved.file.begin() + 54, saved.file.begin() + 66),
              (ByteRow{0, 0, 0, 255, 10, 10, 10, 255, 20, 20, 20, 255}));
    const std::vector<std::uint32_t> codes = loggedCodes(host());
    // Guards the indexing below; the remaining calls between conversion and release are not
    // pinned.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], kofn::imageCreate);
    EXPECT_EQ(codes[1], kofn::imageConvert);
    EXPECT_EQ(codes.back(), kofn::imageRelease) << "released after the file is written";
    EXPECT_EQ(test::loggedDecoded(host(), kofn::imageConvert),
              std::vector<std::string>{"image convert format=1 width=3 height=1"});
    host().releaseImage(image);
}

TEST_F(HostFormatTest, OtherHostFormatsGoThroughBgr24) {
    koImage* image = host().createImage();
    ASSERT_TRUE(host().sizeImage(image, refhost::PF_RGB565, 2, 2));
    // Clearing the whole buffer makes every pixel the same colour, so the converted picture has
    // one colour and becomes a 1-bit file.
    std::memset(image->pixels, 0, static_cast<std::size_t>(image->bufferSize));
    host().clearLog();
    const Saved saved = save(image);
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), 1);
    EXPECT_EQ(test::loggedDecoded(host(), kofn::imageConvert),
              std::vector<std::string>{"image convert format=7 width=2 height=2"});
    host().releaseImage(image);
}

TEST_F(HostFormatTest, FailedTemporaryImageEndsTheSaveWithoutAReport) {
    koImage* image = gray16();
    host().failCode(kofn::imageCreate);
    EXPECT_EQ(save(image).result, 0);
    // When the temporary image can't be created there is nothing to convert or release, and the
    // module adds no error report of its own.
    EXPECT_EQ(loggedCodes(host()), std::vector<std::uint32_t>{kofn::imageCreate});
    host().clearFaults();
    host().releaseImage(image);
}

TEST_F(HostFormatTest, FailedConversionReleasesTheTemporaryImage) {
    koImage* image = gray16();
    host().failCode(kofn::imageConvert);
    EXPECT_EQ(save(image).result, 0);
    // The temporary image exists by the time the conversion fails, so it must be given back before
    // the save returns, again without a report.
    EXPECT_EQ(loggedCodes(host()), (std::vector<std::uint32_t>{
                                       kofn::imageCreate, kofn::imageConvert, kofn::imageRelease}));
    // The fault is lifted before the test's own cleanup call, so it can't reach past the save
    // under test.
    host().clearFaults();
    host().releaseImage(image);
}

// The colour numbers of a save are kept for the next one: a save of a picture of the
// same size or smaller allocates nothing, a larger one allocates anew, and the files
// stay the same.
TEST_F(WriteBmpTest, SavesReuseTheScratchMemoryOfTheSaveBefore) {
    const auto picture = [](std::int32_t width, std::int32_t height) {
        auto owned = std::make_unique<OwnedImage>(PF_BGR24, width, height);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                // Blue cycles through 40 values along diagonals. Both sizes show all of them,
                // since x + y reaches 48 even in the small picture.
                imageRow(owned->image(), y)[3 * x] = static_cast<std::uint8_t>((x + y) % 40);
            }
        }
        return owned;
    };
    const auto large = picture(300, 200);
    const auto small = picture(30, 20);
    koVariant* rle = options({{koOptionEnableRle, 1}});
    // Both ways of writing are covered: without a list for the uncompressed file, and with
    // run-length on.
    for (koVariant* list : {static_cast<koVariant*>(nullptr), rle}) {
        // Each pass must start with nothing kept. Otherwise the second would find the block left
        // from the large picture, and its first save would count no allocation.
        platform::heapReleaseScratch();
        const long live = platform::heapLiveAllocations();
        // Used as a counter: each later call gives the allocations since the call before, which is
        // how the expected 1, 0, 1, 0 belong to the saves just made.
        platform::heapFailAllocation(0);
        const Saved first = save(&small->image(), list);
        EXPECT_EQ(platform::heapFailAllocation(0), 1) << "the numbers";
        const Saved again = save(&small->image(), list);
        EXPECT_EQ(platform::heapFailAllocation(0), 0) << "the kept numbers";
        EXPECT_EQ(again.file, first.file);
        const Saved larger = save(&large->image(), list);
        EXPECT_EQ(platform::heapFailAllocation(0), 1) << "numbers for more pixels";
        // The block now kept was sized for 300 × 200 pixels. The small picture must fit in it
        // without a new allocation and not pick up numbers left from the large one.
        EXPECT_EQ(save(&small->image(), list).file, first.file);
        EXPECT_EQ(platform::heapFailAllocation(0), 0);
        // Dropping the kept memory and saving the large picture again compares a file made from a
        // fresh block with one made after smaller saves.
        platform::heapReleaseScratch();
        EXPECT_EQ(save(&large->image(), list).file, larger.file);
        // The last save has left its block in place, so this equality checks that kept memory
        // stays out of the live count as well as that nothing leaked.
        EXPECT_EQ(platform::heapLiveAllocations(), live) << "kept memory is not live";
    }
}

TEST_F(WriteBmpTest, UnreadableSettingsAreReleasedInsideTheBracketAndCountAsOff) {
    OwnedImage picture(PF_BGR24, 64, 2);
    paintRows(picture, 2);
    // Both children hold 1, so a setting that wrongly counted as on would show up as a 24-bit or a
    // run-length file.
    koVariant* list = options({{koOptionForce24bpp, 1}, {koOptionEnableRle, 1}});
    host().failCode(kofn::valueRead);
    const Saved saved = save(&picture.image(), list);
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), 1) << "neither setting is on";
    EXPECT_EQ(field32(saved.file, bmp::biCompression), rgb);
    // Each setting costs these five calls even when its value can't be read. The found child is
    // released between opening and closing the error bracket, and the second setting is still
    // looked up after the first one fails.
    const std::vector<std::uint32_t> oneSetting{kofn::childFind, kofn::valueRead,
                                                kofn::errorBracketOpen, kofn::valueRelease,
                                                kofn::errorBracketClose};
    std::vector<std::uint32_t> expected = oneSetting;
    expected.insert(expected.end(), oneSetting.begin(), oneSetting.end());
    const std::vector<std::uint32_t> codes = loggedCodes(host());
    ASSERT_GE(codes.size(), expected.size());
    // Two settings of five calls make the first ten entries; what the save logs afterwards is not
    // compared.
    EXPECT_EQ(std::vector<std::uint32_t>(codes.begin(), codes.begin() + 10), expected);
    EXPECT_EQ(test::loggedDecoded(host(), kofn::childFind),
              (std::vector<std::string>{"child find id=0x11050000", "child find id=0x11050001"}));
}

// The file whose alpha other readers see, pinned byte for byte: 14 + 124 header bytes
// (bit fields for B, G, R, A in that byte order, colour space 'sRGB', intent 4), then
// the rows bottom-up.
TEST_F(WriteBmpTest, AlphaOptionWritesTheBitFieldsFile) {
    OwnedImage picture(PF_BGRA32, 2, 2);
    // The first pixel has alpha 0 but a colour of its own, which must reach the file unchanged,
    // with no premultiplying or clearing.
    setRows(picture, {{1, 2, 3, 0, 4, 5, 6, 128}, {7, 8, 9, 255, 10, 11, 12, 64}});
    picture.image().xResolution = 2835;
    picture.image().yResolution = 3780;
    const Saved saved = save(&picture.image(), options({{koOptionAlphaV5, 1}}));
    ASSERT_EQ(saved.result, 1);
    // Numbers are little-endian: 9A is the file size 138 + 16 = 154, 8A the pixel offset 138 and
    // 7C the header size 124. The resolutions 2835 and 3780 appear as 130B and C40E.
    const std::string header =
        "424D9A000000000000008A0000007C00000002000000020000000100200003000000"
        "10000000130B0000C40E00000000000000000000"
        "0000FF0000FF0000FF000000000000FF42475273" +
        std::string(96, '0') + "04000000" + std::string(24, '0');
    std::string hex;
    for (std::uint8_t byte : saved.file) {
        static const char digits[] = "0123456789ABCDEF";
        // The high half of the byte comes first, so 128 becomes 80.
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    EXPECT_EQ(hex, header + "070809FF0A0B0C40" + "0102030004050680");
}

struct AlphaCase {
    const char* name;
    std::int32_t format;
    int colors;
    bool force24bpp;
    bool enableRle;
    bool alphaV5;
    std::uint16_t bitCount;
    std::int32_t compression;
    // Where the pixels start: 138 after the long header, otherwise 54 plus 4 bytes per palette
    // entry, such as 62 for two colours and 66 for three.
    std::int32_t pixelDataAt;
};

void PrintTo(const AlphaCase& c, std::ostream* out) { *out << c.name; }

class AlphaOptionTest : public WriteBmpTest, public ::testing::WithParamInterface<AlphaCase> {};

// With the option, a picture with alpha is never a palette file; other pictures, and
// pictures without the option, are written as ever.
TEST_P(AlphaOptionTest, PicksTheFile) {
    const AlphaCase& c = GetParam();
    OwnedImage picture(c.format, 64, c.colors);
    paintRows(picture, c.colors);
    const Saved saved = save(&picture.image(), options({{koOptionForce24bpp, c.force24bpp},
                                                        {koOptionEnableRle, c.enableRle},
                                                        {koOptionAlphaV5, c.alphaV5}}));
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(field16(saved.file, bmp::biBitCount), c.bitCount);
    EXPECT_EQ(field32(saved.file, bmp::biCompression), c.compression);
    EXPECT_EQ(field32(saved.file, bmp::bfOffBits), c.pixelDataAt);
    // The offset stands in for the header type here. That works for the listed cases, but a
    // palette of 21 colours would also start its pixels at 54 + 84 = 138, so such a case would
    // need its own field.
    EXPECT_EQ(field32(saved.file, bmp::biSize), c.pixelDataAt == 138 ? 124 : 40);
    EXPECT_EQ(field32(saved.file, bmp::bfSize), static_cast<std::int32_t>(saved.file.size()));
    if (c.compression == bmp::compressionBitFields) {
        const auto rowBytes = static_cast<std::size_t>(picture.image().width) * 4;
        // Rows of 4-byte pixels need no padding: two rows of 64 pixels give 138 + 2 * 256 = 650
        // bytes.
        EXPECT_EQ(saved.file.size(), 138 + rowBytes * c.colors);
        // Bottom row first, in the bytes blue, green, red, alpha.
        const koImage& image = picture.image();
        const std::uint8_t* top = imageRow(image, 0);
        // The file runs bottom-up, so the picture's top row is the last one in it.
        const std::uint8_t* last = saved.file.data() + 138 + rowBytes * (c.colors - 1);
        // Blue is byte 0 in one format and byte 2 in the other, and red is at 2 - blue. The top
        // row is painted 0, 0, 7, 200, so a missing or needless swap moves the 7 and fails.
        const int blue = c.format == PF_BGRA32 ? 0 : 2;
        EXPECT_EQ((ByteRow{last[0], last[1], last[2], last[3]}),
                  (ByteRow{top[blue], top[1], top[2 - blue], top[3]}));
    }
}

constexpr std::int32_t bitFields = bmp::compressionBitFields;

// With alpha in the picture the option wins over the palette, run-length and the forced setting
// alike. Without alpha it changes nothing: few colours keep their palette, and a forced picture
// stays 24-bit with the short header.
INSTANTIATE_TEST_SUITE_P(
    Choices, AlphaOptionTest,
    ::testing::Values(
        AlphaCase{"TwoColoursWithAlpha", PF_BGRA32, 2, false, false, true, 32, bitFields, 138},
        AlphaCase{"RedFirstWithAlpha", PF_RGBA32, 3, false, false, true, 32, bitFields, 138},
        AlphaCase{"ManyColoursWithAlpha", PF_BGRA32, 257, false, false, true, 32, bitFields, 138},
        AlphaCase{"OverRle", PF_BGRA32, 16, false, true, true, 32, bitFields, 138},
        AlphaCase{"OverForce24bpp", PF_RGBA32, 2, true, false, true, 32, bitFields, 138},
        AlphaCase{"OffKeepsThePalette", PF_BGRA32, 2, false, false, false, 1, rgb, 62},
        AlphaCase{"WithoutAlphaKeepsThePalette", PF_BGR24, 2, false, false, true, 1, rgb, 62},
        AlphaCase{"GreyKeepsThePalette", PF_GRAY8, 3, false, false, true, 4, rgb, 66},
        AlphaCase{"WithoutAlphaForced", PF_BGR24, 2, true, false, true, 24, rgb, 54}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Saves of pictures without alpha make the host calls they always made; with alpha the
// option is looked for after the classic two.
TEST_F(WriteBmpTest, AlphaOptionIsLookedForOnlyForPicturesWithAlpha) {
    // The two older settings are looked up in this order for each format, even though the list
    // holds neither of them.
    const std::vector<std::string> classic{"child find id=0x11050000", "child find id=0x11050001"};
    std::vector<std::string> withAlpha = classic;
    withAlpha.push_back("child find id=0x110500C0");
    for (const auto& [format, finds] : {std::pair{PF_BGR24, classic}, std::pair{PF_GRAY8, classic},
                                        std::pair{PF_RGBA32, withAlpha}}) {
        OwnedImage picture(format, 8, 2);
        paintRows(picture, 2);
        // The list holds the alpha option every time, so its missing lookup for the first two
        // formats follows from the picture and not from the list.
        const Saved saved = save(&picture.image(), options({{koOptionAlphaV5, 1}}));
        ASSERT_EQ(saved.result, 1);
        EXPECT_EQ(test::loggedDecoded(host(), kofn::childFind), finds) << "format " << format;
    }
}
}  // namespace
}  // namespace kobmp
