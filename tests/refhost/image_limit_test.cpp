// SPDX-License-Identifier: MIT
// The host's image limit in pixels: sizes and conversions beyond it are refused before
// anything is allocated, and a module's load passes the refusal on. Images without
// pixels take a picture's shape under the same limits and allocate nothing.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include <kobmp/kobmp.hpp>
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp::test {
namespace {

using refhost::ko_call;

// Sets a pixel limit on the host, then asks for sizes, conversions and module loads on either side
// of it. create() makes an empty image and keeps it for teardown to release, and size() sends one
// size request through ko_call. A refusal shows as a result of 0, and an image that had no buffer
// must still have null pixels afterwards. Images without pixels come from the host directly and
// are put in the same list by the tests that use them.
class ImageLimitTest : public HostTest {
protected:
    void TearDown() override {
        for (koImage* made : images) host().releaseImage(made);
        HostTest::TearDown();
    }
    koImage* create() {
        images.push_back(host().createImage());
        return images.back();
    }
    std::int32_t size(koImage* target, std::int32_t format, std::int32_t width,
                      std::int32_t height) {
        koImageSize record{target, format, width, height, 0};
        return ko_call(koImageService, kofn::imageSize, &record);
    }

    std::vector<koImage*> images;
};

// 0 stands for no limit, both before one is set and after a reset.
TEST_F(ImageLimitTest, NoLimitUntilOneIsSetAndResetClearsIt) {
    EXPECT_EQ(host().imageLimit(), 0u);
    host().setImageLimit(12);
    EXPECT_EQ(host().imageLimit(), 12u);
    host().reset();
    EXPECT_EQ(host().imageLimit(), 0u);
}

struct LimitCase {
    const char* name;
    // In pixels, not bytes; 0 means no limit.
    std::uint64_t limit;
    std::int32_t width;
    std::int32_t height;
    bool sized;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class ImageLimitSizeTest : public ImageLimitTest,
                           public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ImageLimitSizeTest, SizesUpToTheLimit) {
    const LimitCase& c = GetParam();
    host().setImageLimit(c.limit);
    koImage* image = create();
    EXPECT_EQ(size(image, PF_BGR24, c.width, c.height), c.sized ? 1 : 0);
    if (c.sized) {
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    } else {
        EXPECT_EQ(errorCode(), koerr::noMemory);
        EXPECT_EQ(image->pixels, nullptr) << "nothing is allocated for a refused size";
        // The image was never sized before, so width 0 shows that a refusal does not leave the
        // requested shape behind.
        EXPECT_EQ(image->width, 0);
    }
}

// 4 x 3 is 12 pixels: allowed at 12, refused at 11. A width of 0 makes no pixels whatever the
// height, so it passes, and a limit of 0 lets 100 x 100 through where a real limit of zero pixels
// would refuse it.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageLimitSizeTest,
    ::testing::Values(LimitCase{"ExactlyTheLimit", 12, 4, 3, true},
                      LimitCase{"OnePixelOver", 11, 4, 3, false},
                      LimitCase{"ZeroWidthWithHugeHeight", 12, 0, 0x7FFFFFFF, true},
                      LimitCase{"NoLimit", 0, 100, 100, true},
                      // Far beyond 32 bits, the count must not wrap under the limit.
                      LimitCase{"ProductBeyond32Bits", 100, 65536, 65537, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ImageLimitTest, RefusalNamesTheSizeAndTheLimit) {
    // The product is about twice this limit, and the message has to carry the pixel count as well
    // as both sides.
    host().setImageLimit(178956970);
    koImage* image = create();
    EXPECT_EQ(size(image, PF_BGR24, 18900, 18900), 0);
    EXPECT_EQ(host().currentError().narrowMessage,
              "refhost: image size: 18900 x 18900 is 357210000 pixels, more than the image "
              "limit of 178956970");
}

TEST_F(ImageLimitTest, ConversionsAreHeldToTheLimit) {
    koImage* source = create();
    ASSERT_EQ(size(source, PF_GRAY8, 4, 4), 1);
    // The limit comes after the source is sized, because the source's own 16 pixels would be
    // refused too. The conversion then needs 16 pixels against 15.
    host().setImageLimit(15);
    koImage* destination = create();
    koImageConvert record{destination, source, PF_BGR24, 4, 4, 0};
    EXPECT_EQ(ko_call(koImageService, kofn::imageConvert, &record), 0);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(destination->pixels, nullptr);
}

// A 60-byte RLE8 file that claims 18900 x 18900 pixels: the module's load passes the
// host's refusal on, adding no report of its own.
TEST_F(ImageLimitTest, ModuleLoadPassesTheRefusalOn) {
    const Bytes bomb = BmpBuilder(8, 18900, 18900)
                           .compression(1)
                           .palette({{0, 0, 0, 0}, {255, 255, 255, 0}})
                           .pixelData({0, 1})
                           .build();
    host().setImageLimit(178956970);
    koImage* image = create();
    // The request only points at the file's bytes, so bomb has to outlive the call.
    koLoadRequest request{image, bomb.data(), static_cast<std::int32_t>(bomb.size()), 0};
    EXPECT_EQ(entry(koNoHandle, kofn::bmpLoad, &request), 0);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message is left open.
    EXPECT_EQ(host().currentError().narrowMessage.rfind("refhost: image size: 18900 x 18900", 0),
              0u);
    EXPECT_EQ(image->pixels, nullptr);
}

TEST_F(ImageLimitTest, ImageWithoutPixelsTakesTheShapeButNoBuffer) {
    images.push_back(host().createImageWithoutPixels());
    koImage* outline = images.back();
    ASSERT_EQ(size(outline, PF_BGR24, 5, 3), 1);
    EXPECT_EQ(outline->pixels, nullptr);
    EXPECT_EQ(outline->bufferSize, 0);
    EXPECT_EQ(outline->format, PF_BGR24);
    EXPECT_EQ(outline->width, 5);
    EXPECT_EQ(outline->height, 3);
    // 5 pixels of 3 bytes are 15, rounded up to 16 by the default padding, even though there is no
    // buffer.
    EXPECT_EQ(outline->bytesPerLine, 16);
    // The shape has 15 pixels, one more than this.
    host().setImageLimit(14);
    EXPECT_EQ(size(outline, PF_BGR24, 5, 3), 0) << "the limit holds for the shape too";
    EXPECT_EQ(errorCode(), koerr::noMemory);
}

// The module checks the file and reports the picture without decoding it: the size
// and natural format of even a huge picture, at no cost.
TEST_F(ImageLimitTest, ModuleLoadIntoAnImageWithoutPixelsGivesThePicturesShape) {
    const Bytes bomb = BmpBuilder(8, 18900, 18900)
                           .compression(1)
                           .palette({{16, 32, 48, 0}, {255, 255, 255, 0}})
                           .pixelData({0, 1})
                           .resolution(2835, 2836)
                           .build();
    images.push_back(host().createImageWithoutPixels());
    koImage* outline = images.back();
    // No pixel limit is set here. At 3 bytes a pixel the picture would take 56700 x 18900 =
    // 1071630000 bytes, just under the default limit of one GiB, so the shape is accepted.
    koLoadRequest request{outline, bomb.data(), static_cast<std::int32_t>(bomb.size()), 0};
    ASSERT_EQ(entry(koNoHandle, kofn::bmpLoad, &request), 1);
    EXPECT_EQ(outline->pixels, nullptr);
    EXPECT_EQ(outline->width, 18900);
    EXPECT_EQ(outline->height, 18900);
    EXPECT_EQ(outline->format, PF_BGR24);
    // The file gives 2835 and 2836, so a swap of the two would show.
    EXPECT_EQ(outline->yResolution, 2836);
}

}  // namespace
}  // namespace kobmp::test
