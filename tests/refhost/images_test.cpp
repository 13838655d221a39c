// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;

// Creates, sizes, resizes and releases images through the host's image service, and checks row
// lengths, buffer contents, limits and error messages. The fixture turns on poisoning with this
// byte, so a freshly sized buffer can be told from one that still holds earlier pixels. Most tests
// assign the result of create() to the image member, which size() then works on and teardown
// releases. Tests that release an image themselves or use a foreign record leave that member null.
constexpr std::uint8_t poison = 0xCD;

class HostImagesTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host().setPoison(poison);
    }
    void TearDown() override {
        if (image != nullptr) host().releaseImage(image);
        HostTest::TearDown();
    }
    // The caller has to keep the result; teardown releases only an image stored in the member.
    koImage* create() {
        koImageCreate record{nullptr};
        EXPECT_EQ(ko_call(koImageService, kofn::imageCreate, &record), 1);
        return record.image;
    }
    std::int32_t size(std::int32_t format, std::int32_t width, std::int32_t height) {
        koImageSize record{image, format, width, height, 0};
        return ko_call(koImageService, kofn::imageSize, &record);
    }

    koImage* image = nullptr;
};

TEST_F(HostImagesTest, CreateGivesAnEmptyImage) {
    // Only the difference is compared, so images alive before the test do not matter.
    const long before = host().live().images;
    image = create();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(image->bufferSize, 0);
    EXPECT_EQ(image->format, 0);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    EXPECT_EQ(image->bytesPerLine, 0);
    EXPECT_EQ(host().live().images, before + 1);
}

// One size request with the padding in force and the row length expected from it: the pixel bytes
// rounded up to a multiple of alignment, then extra added. For BGR24 at width 5, alignment 8 and
// extra 5, 15 bytes become 16 and then 21; adding extra before rounding would give 24.
struct SizeCase {
    const char* name;
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
    int alignment;
    int extra;
    std::int32_t bytesPerLine;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class ImageSizeTest : public HostImagesTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ImageSizeTest, RowsFollowThePaddingAndTheBufferIsPoisoned) {
    const SizeCase& c = GetParam();
    host().setRowPadding(c.alignment, c.extra);
    image = create();
    ASSERT_EQ(size(c.format, c.width, c.height), 1);
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->bytesPerLine, c.bytesPerLine);
    // The last row counts with its padding as well.
    EXPECT_EQ(image->bufferSize, c.bytesPerLine * c.height);
    ASSERT_NE(image->pixels, nullptr);
    // Padding is poisoned too, so the loop covers the whole buffer and not just the pixels. ASSERT
    // stops at the first wrong byte instead of reporting each one.
    for (std::int32_t i = 0; i < image->bufferSize; ++i) ASSERT_EQ(image->pixels[i], poison) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageSizeTest,
    ::testing::Values(SizeCase{"Gray8Default", PF_GRAY8, 5, 3, 4, 0, 8},
                      SizeCase{"Rgb24Default", PF_RGB24, 5, 2, 4, 0, 16},
                      SizeCase{"Bgr24Exact", PF_BGR24, 4, 2, 4, 0, 12},
                      SizeCase{"Rgba32Default", PF_RGBA32, 3, 2, 4, 0, 12},
                      SizeCase{"Bgra32Aligned16", PF_BGRA32, 3, 2, 16, 0, 16},
                      SizeCase{"Gray16Default", refhost::PF_GRAY16, 3, 2, 4, 0, 8},
                      SizeCase{"Rgb565Packed", refhost::PF_RGB565, 3, 2, 1, 0, 6},
                      SizeCase{"Gray8PackedWithExtra", PF_GRAY8, 5, 2, 1, 3, 8},
                      SizeCase{"Bgr24AlignedWithExtra", PF_BGR24, 5, 2, 8, 5, 21}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(HostImagesTest, EmptySizesHaveNoPixels) {
    host().setRowPadding(4, 0);
    image = create();
    // Gives the image a buffer first, so the empty size has one to drop.
    ASSERT_EQ(size(PF_BGR24, 4, 4), 1);
    ASSERT_EQ(size(PF_BGR24, 0, 7), 1);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(image->bufferSize, 0);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 7);
    ASSERT_EQ(size(PF_GRAY8, 5, 0), 1);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(image->bufferSize, 0);
    // Even without rows the row length is worked out: 5 bytes rounded up to 8.
    EXPECT_EQ(image->bytesPerLine, 8);
}

TEST_F(HostImagesTest, ResizingReplacesTheBufferAndKeepsTheResolution) {
    image = create();
    ASSERT_EQ(size(PF_GRAY8, 2, 2), 1);
    image->xResolution = 2835;
    // Marks the old buffer; the poison read after resizing shows that this pixel was not carried
    // over.
    image->pixels[0] = 1;
    ASSERT_EQ(size(PF_BGRA32, 3, 3), 1);
    EXPECT_EQ(image->pixels[0], poison);
    EXPECT_EQ(image->bufferSize, 36);
    EXPECT_EQ(image->xResolution, 2835);
}

// A picture sized again to what it has keeps its buffer and, without poisoning, the
// pixels in it; any other format, size or row length gets a new buffer.
struct ResizeCase {
    const char* name;
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
    // Applied between the two sizings, so it can change the row length alone.
    int alignment;
    bool keeps;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class ResizeTest : public HostImagesTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, KeepsTheBufferOnlyForTheSameGeometry) {
    const ResizeCase& c = GetParam();
    // Poisoning would overwrite the buffer even when it is kept, and hide whether the 7 survived.
    host().setPoison(std::nullopt);
    image = create();
    ASSERT_EQ(size(PF_BGR24, 5, 3), 1);
    std::uint8_t* pixels = image->pixels;
    pixels[0] = 7;
    host().setRowPadding(c.alignment, 0);
    ASSERT_EQ(size(c.format, c.width, c.height), 1);
    EXPECT_EQ(image->pixels == pixels, c.keeps);
    if (c.keeps) {
        EXPECT_EQ(image->pixels[0], 7) << "kept pixels stay as they were";
    }
    EXPECT_EQ(image->bufferSize, image->bytesPerLine * c.height);
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->width, c.width);
}

// The first sizing is 5 x 3 in BGR24 with 16-byte rows. RGB24 needs the same 48 bytes and still
// counts as different, and alignment 32 changes only the row length, from 16 to 32.
INSTANTIATE_TEST_SUITE_P(Geometries, ResizeTest,
                         ::testing::Values(ResizeCase{"Same", PF_BGR24, 5, 3, 4, true},
                                           ResizeCase{"SameBytesOtherFormat", PF_RGB24, 5, 3, 4,
                                                      false},
                                           ResizeCase{"Narrower", PF_BGR24, 4, 3, 4, false},
                                           ResizeCase{"Lower", PF_BGR24, 5, 2, 4, false},
                                           ResizeCase{"OtherRowLength", PF_BGR24, 5, 3, 32, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(HostImagesTest, AKeptBufferIsPoisonedAgain) {
    image = create();
    ASSERT_EQ(size(PF_GRAY8, 4, 2), 1);
    std::uint8_t* pixels = image->pixels;
    pixels[5] = 1;
    // The buffer is expected to be kept in spite of this value, so the field must not decide
    // whether the geometry is the same.
    image->bufferSize = 1;  // a module may not change it; the host sets it again
    ASSERT_EQ(size(PF_GRAY8, 4, 2), 1);
    EXPECT_EQ(image->pixels, pixels);
    EXPECT_EQ(image->bufferSize, 8);
    EXPECT_EQ(image->pixels[5], poison);
}

// Large buffers are mappings of their own, 2 MB-aligned on Linux so that they can lie
// on 2 MB pages; every byte is usable and given back, poisoned or not, on huge pages
// or not.
TEST_F(HostImagesTest, LargeBuffersAreWholeAndPoisoned) {
    image = create();
    // 1031 x 4 x 1021 is 4210604 bytes, a little more than two pages of 2 MB.
    ASSERT_EQ(size(PF_BGRA32, 1031, 1021), 1);
#ifndef _WIN32
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->pixels) % (std::uintptr_t{2} << 20), 0u);
#endif
    EXPECT_EQ(image->pixels[0], poison);
    EXPECT_EQ(image->pixels[image->bufferSize - 1], poison);
    host().setPoison(std::nullopt);
    ASSERT_EQ(size(PF_BGR24, 1500, 1000), 1);
    // Writing every byte could fault if the mapping were shorter than bufferSize.
    std::memset(image->pixels, 0x3C, static_cast<std::size_t>(image->bufferSize));
    host().setHugePages(false);  // the mappings of a host without huge pages
    // One pixel wider than before, so the buffer cannot be kept and a new one is made under the
    // changed setting.
    ASSERT_EQ(size(PF_BGR24, 1501, 1000), 1);
    std::memset(image->pixels, 0x3C, static_cast<std::size_t>(image->bufferSize));
    host().setHugePages(true);
    // The buffer replaced here was made with huge pages off, so it is given back after the setting
    // has changed.
    ASSERT_EQ(size(PF_GRAY8, 5000, 1000), 1);
    std::memset(image->pixels, 0x3C, static_cast<std::size_t>(image->bufferSize));
}

struct BadSizeCase {
    const char* name;
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
    // In bytes, and set only after the image has its first size.
    std::int64_t limit;
    std::int32_t code;
    const char* message;
};

void PrintTo(const BadSizeCase& c, std::ostream* out) { *out << c.name; }

class BadImageSizeTest : public HostImagesTest,
                         public ::testing::WithParamInterface<BadSizeCase> {};

// A 2 x 2 image is sized first so that there is something to lose. After the refusal it must have
// the same buffer, format and width, which means the request has to be checked before the old
// buffer is given up.
TEST_P(BadImageSizeTest, IsRefusedAndTheImageKept) {
    const BadSizeCase& c = GetParam();
    image = create();
    ASSERT_EQ(size(PF_GRAY8, 2, 2), 1);
    std::uint8_t* pixels = image->pixels;
    host().setImageByteLimit(c.limit);
    EXPECT_EQ(size(c.format, c.width, c.height), 0);
    EXPECT_EQ(errorCode(), c.code);
    EXPECT_EQ(host().currentError().narrowMessage, c.message);
    EXPECT_EQ(image->pixels, pixels);
    EXPECT_EQ(image->format, PF_GRAY8);
    EXPECT_EQ(image->width, 2);
}

constexpr std::int64_t gib = std::int64_t{1} << 30;

// The limit in force is the smaller of the byte limit and 2147483647, the largest 32-bit signed
// value. 32768 x 4 x 16384 = 2147483648 is one byte over that, although the set limit is far
// higher. A row of 2147483647 x 4 = 8589934588 bytes is refused by itself, even at height 1. With
// the largest height too, the row is still what gets reported; multiplying first would overflow a
// signed 64-bit value. In the last case 65536 x 16385 = 1073807360 exceeds one GiB by a single
// row.
INSTANTIATE_TEST_SUITE_P(
    Requests, BadImageSizeTest,
    ::testing::Values(BadSizeCase{"UnknownFormat", 10, 2, 2, gib, koerr::invalidArgument,
                                  "refhost: image size: unknown pixel format 10"},
                      BadSizeCase{"NoFormat", 0, 2, 2, gib, koerr::invalidArgument,
                                  "refhost: image size: unknown pixel format 0"},
                      BadSizeCase{"NegativeWidth", PF_GRAY8, -1, 2, gib, koerr::invalidArgument,
                                  "refhost: image size: negative size -1 x 2"},
                      BadSizeCase{"NegativeHeight", PF_GRAY8, 2, -2, gib, koerr::invalidArgument,
                                  "refhost: image size: negative size 2 x -2"},
                      BadSizeCase{"OverTheLimit", PF_GRAY8, 100, 11, 1100 - 1, koerr::noMemory,
                                  "refhost: image size: 100 x 11 pixels of format 1 need 1100 "
                                  "bytes, more than the 1099 an image may have"},
                      BadSizeCase{"OverInt32", PF_BGRA32, 32768, 16384, std::int64_t{1} << 40,
                                  koerr::noMemory,
                                  "refhost: image size: 32768 x 16384 pixels of format 9 need "
                                  "2147483648 bytes, more than the "
                                  "2147483647 an image may have"},
                      BadSizeCase{"RowOverInt32", PF_BGRA32, 0x7FFFFFFF, 1, std::int64_t{1} << 40,
                                  koerr::noMemory,
                                  "refhost: image size: rows of 8589934588 bytes for 2147483647 "
                                  "pixels of format 9 are too long"},
                      BadSizeCase{"RowAndHeightOverInt32", PF_BGRA32, 0x7FFFFFFF, 0x7FFFFFFF,
                                  std::int64_t{1} << 40, koerr::noMemory,
                                  "refhost: image size: rows of 8589934588 bytes for 2147483647 "
                                  "pixels of format 9 are too long"},
                      BadSizeCase{"OverOneGiB", PF_BGRA32, 16384, 16385, gib, koerr::noMemory,
                                  "refhost: image size: 16384 x 16385 pixels of format 9 need "
                                  "1073807360 bytes, more than the "
                                  "1073741824 an image may have"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(HostImagesTest, DefaultLimitIsOneGiB) {
    image = create();
    // The same size as in OverOneGiB, here without a limit set by the test.
    EXPECT_EQ(size(PF_BGRA32, 16384, 16385), 0);
    EXPECT_EQ(errorCode(), koerr::noMemory);
}

TEST_F(HostImagesTest, LimitAllowsExactlyItsBytes) {
    host().setImageByteLimit(1100);
    image = create();
    // 100 x 11 bytes equal the limit, which is inclusive; rows of 100 bytes need no rounding.
    EXPECT_EQ(size(PF_GRAY8, 100, 11), 1);
}

TEST_F(HostImagesTest, SizingAnUnknownImageFails) {
    // Its fields are all zero, like those of a new image, but the host did not make it.
    koImage foreign{};
    koImageSize record{&foreign, PF_GRAY8, 2, 2, 0};
    EXPECT_EQ(ko_call(koImageService, kofn::imageSize, &record), 0);
    EXPECT_EQ(errorMessage(), L"refhost: image size: unknown image");
    EXPECT_EQ(foreign.pixels, nullptr);
}

TEST_F(HostImagesTest, ReleaseRemovesTheImageAndRefusesUnknownOnes) {
    const long before = host().live().images;
    // Held in a local and not in the member, since teardown would otherwise release it again.
    koImage* made = create();
    koImageSize record{made, PF_BGR24, 4, 4, 0};
    ASSERT_EQ(ko_call(koImageService, kofn::imageSize, &record), 1);
    EXPECT_EQ(ko_call(koImageService, kofn::imageRelease, made), 1);
    EXPECT_EQ(host().live().images, before);
    EXPECT_EQ(ko_call(koImageService, kofn::imageRelease, made), 0) << "released twice";
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"refhost: image release: unknown image");
    // Null is refused too, rather than taken as nothing to do.
    EXPECT_EQ(ko_call(koImageService, kofn::imageRelease, nullptr), 0);
}

}  // namespace
}  // namespace kobmp
