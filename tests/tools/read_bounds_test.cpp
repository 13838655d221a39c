// SPDX-License-Identifier: MIT
// The bounds of a read: the picture is charged to the budget at the size its decoder
// reports, a reader's buffers while the read lasts; a buffer out of proportion to the
// picture is refused.
#include "tools/kohost/formats/read_bounds.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tools/kohost/formats/picture_file.h"
#include "tools/kohost/limits/memory_budget.h"

namespace kohost {
namespace {

// Three copies of four bytes a pixel: the decoded rows, the host image, the encoded file.
constexpr std::uint64_t charged(std::uint64_t width, std::uint64_t height) {
    return 3 * 4 * width * height;
}

TEST(ReadBoundsTest, BuffersAreChargedWhileTheReadLastsAndThePictureUntilItGoes) {
    MemoryBudget budget(std::uint64_t{1} << 40);
    {
        Reservation memory(&budget, 0);
        {
            ReadBounds bounds(&memory);
            std::string error;
            ASSERT_TRUE(picture::dimensionsAllowed(100, 50, &error)) << error;
            // A second report of the size, as a reader that states it twice, charges once.
            ASSERT_TRUE(picture::dimensionsAllowed(100, 50, &error)) << error;
            ASSERT_TRUE(picture::bufferAllowed(40000, "its 16-bit rows", &error)) << error;
            EXPECT_EQ(budget.inFlight(), charged(100, 50) + 40000);
        }
        EXPECT_EQ(budget.inFlight(), charged(100, 50));
    }
    EXPECT_EQ(budget.inFlight(), 0u);
}

TEST(ReadBoundsTest, ABufferOutOfProportionIsRefusedAndNotCharged) {
    MemoryBudget budget(std::uint64_t{1} << 40);
    Reservation memory(&budget, 0);
    ReadBounds bounds(&memory);
    std::string error;
    ASSERT_TRUE(picture::dimensionsAllowed(2000, 1000, &error)) << error;
    // Sixteen bytes a pixel, or 16 MiB for a small picture, whichever is more.
    EXPECT_TRUE(picture::bufferAllowed(16 * 2000 * 1000, "its strips of 1000 rows", &error));
    EXPECT_FALSE(picture::bufferAllowed(16 * 2000 * 1000 + 1, "its tiles of 9 x 9 pixels", &error));
    EXPECT_EQ(error,
              "its tiles of 9 x 9 pixels are out of proportion to its picture of 2000 x 1000 "
              "pixels: 32,000,001 bytes, where kohost allows 32,000,000");
    EXPECT_EQ(budget.inFlight(), charged(2000, 1000) + 16 * 2000 * 1000);
}

TEST(ReadBoundsTest, DataMustBeAbleToFillThePictureToTheLastByte) {
    ReadBounds bounds;
    std::string error;
    ASSERT_TRUE(picture::dimensionsAllowed(300, 200, &error)) << error;
    struct Case {
        std::uint64_t data, mostPerByte, needed;
        bool enough;
    };
    for (const Case& c :
         {Case{10, 1032, 10320, true}, Case{10, 1032, 10321, false}, Case{0, 4096, 0, true},
          Case{0, 1, 1, false}, Case{1, 1, UINT64_MAX / 2, false}}) {
        SCOPED_TRACE(c.needed);
        EXPECT_EQ(picture::dataSuffices(c.data, c.mostPerByte, c.needed, &error), c.enough);
    }
    EXPECT_EQ(error,
              "too little data for its picture of 300 x 200 pixels: it needs at least "
              "9,223,372,036,854,775,807 bytes of compressed data, and the file has 1");
}

// The bytes of a JPEG of width x height with one stray byte before its frame header.
std::vector<std::uint8_t> strayByteJpeg(int width, int height) {
    Picture picture;
    picture::allocate(&picture, width, height, 3);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writePicture(PictureType::jpeg, picture, {}, &bytes, &error)) << error;
    for (std::size_t at = 2; at + 1 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xC0) {
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 0x00);
            break;
        }
    }
    return bytes;
}

TEST(ReadBoundsTest, APictureIsChargedAtTheSizeItsDecoderReports) {
    const std::vector<std::uint8_t> file = strayByteJpeg(64, 48);
    MemoryBudget budget(std::uint64_t{1} << 40);
    Reservation memory(&budget, 0);
    Picture picture;
    std::string error;
    {
        ReadBounds bounds(&memory);
        ASSERT_TRUE(readPicture(PictureType::jpeg, file, {}, &picture, &error)) << error;
    }
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(budget.inFlight(), charged(64, 48));
}

}  // namespace
}  // namespace kohost
