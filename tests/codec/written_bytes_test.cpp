// SPDX-License-Identifier: MIT
// Whole files and whole decoded pictures, pinned by a digest of their bytes: a change to
// how the codec is organised must leave every byte it writes and reads as it was. The
// table covers every kind of file the writers make (palette 1, 4 and 8 bits, RLE4,
// RLE8, 24 and 32 bits) from every codec format, and reads each file back into every
// codec format. The digests were taken from the code before it was reorganised.
#include <cinttypes>
#include <cstdio>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"
#include "tests/codec/writer_test_support.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using test::OwnedImage;

// 64-bit FNV-1a: short enough to write in a table, and any changed byte changes it.
std::uint64_t digest(const std::uint8_t* bytes, std::size_t count,
                     std::uint64_t hash = 0xCBF29CE484222325u) {
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

std::string hex(std::uint64_t value) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, value);
    return text;
}

struct Picture {
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
    int colors;  // distinct colours the picture uses, at most
    int run;     // pixels of one colour side by side
};

// Colour c of a picture: channels that differ between colours, and an alpha that does
// too, so that alpha formats reach translucent palette entries.
void paint(std::uint8_t* pixel, std::int32_t format, int c) {
    const auto blue = static_cast<std::uint8_t>(c * 37 + 3);
    const auto green = static_cast<std::uint8_t>(c * 91 + 17);
    const auto red = static_cast<std::uint8_t>(c * 53 + 5 + c / 256);
    const auto alpha = static_cast<std::uint8_t>(c % 3 == 0 ? 255 : c * 29);
    switch (format) {
        case PF_GRAY8: pixel[0] = static_cast<std::uint8_t>(c * 41); break;
        case PF_RGB24: pixel[0] = red, pixel[1] = green, pixel[2] = blue; break;
        case PF_BGR24: pixel[0] = blue, pixel[1] = green, pixel[2] = red; break;
        case PF_RGBA32: pixel[0] = red, pixel[1] = green, pixel[2] = blue, pixel[3] = alpha; break;
        case PF_BGRA32: pixel[0] = blue, pixel[1] = green, pixel[2] = red, pixel[3] = alpha; break;
        default: break;
    }
}

void fill(OwnedImage& owned, const Picture& p) {
    koImage& image = owned.image();
    image.xResolution = 2835;
    image.yResolution = 3780;
    const int size = bytesPerPixel(p.format);
    for (std::int32_t y = 0; y < p.height; ++y) {
        for (std::int32_t x = 0; x < p.width; ++x) {
            const int c = (x / p.run * 7 + y * 3) % p.colors;
            paint(imageRow(image, y) + static_cast<std::ptrdiff_t>(x) * size, p.format, c);
        }
    }
}

struct WrittenCase {
    const char* name;
    Picture picture;
    bool force24bpp;
    bool enableRle;
    std::uint16_t depth;  // of the file written
    std::int32_t compression;
    std::int32_t length;    // of the file
    std::uint64_t file;     // digest of the file
    std::uint64_t decoded;  // digest of the file read back into every codec format
};

void PrintTo(const WrittenCase& c, std::ostream* out) { *out << c.name; }

class WrittenBytesTest : public test::HostTest, public ::testing::WithParamInterface<WrittenCase> {
protected:
    void TearDown() override {
        for (koVariant* list : lists_) host().releaseValue(list);
        HostTest::TearDown();
    }

    koVariant* options(bool force24bpp, bool enableRle) {
        koVariant* list = host().createList();
        for (const auto& [id, value] :
             {std::pair{koOptionForce24bpp, force24bpp}, std::pair{koOptionEnableRle, enableRle}}) {
            koVariant* child = host().createInteger(id, value ? 1 : 0);
            host().addChild(list, child);
            host().releaseValue(child);
        }
        lists_.push_back(list);
        return list;
    }

    std::vector<std::uint8_t> save(koImage& image, koVariant* list) {
        void* output = nullptr;
        std::int32_t length = 0;
        koSaveRequest request{&image, &output, &length, 1, list};
        if (entry(koNoHandle, kofn::bmpSave, &request) != 1) return {};
        std::vector<std::uint8_t> file = test::bytesOf(output, length);
        host().freeBlock(output);
        return file;
    }

    // The pixel bytes of every row (not the host's row padding), format after format.
    std::uint64_t decodedDigest(const std::vector<std::uint8_t>& file) {
        std::uint64_t hash = digest(nullptr, 0);
        for (std::int32_t format : {PF_GRAY8, PF_RGB24, PF_BGR24, PF_RGBA32, PF_BGRA32}) {
            koImage* image = host().createImage();
            koLoadRequest request{image, file.data(), static_cast<std::int32_t>(file.size()),
                                  format};
            EXPECT_EQ(entry(koNoHandle, kofn::bmpLoad, &request), 1) << "format " << format;
            const auto rowBytes = static_cast<std::size_t>(image->width) * bytesPerPixel(format);
            for (std::int32_t y = 0; y < image->height; ++y) {
                hash = digest(imageRow(*image, y), rowBytes, hash);
            }
            host().releaseImage(image);
        }
        return hash;
    }

private:
    std::vector<koVariant*> lists_;
};

TEST_P(WrittenBytesTest, FileAndDecodedPixelsAreAsBefore) {
    const WrittenCase& c = GetParam();
    OwnedImage owned(c.picture.format, c.picture.width, c.picture.height, 3);
    fill(owned, c.picture);
    const std::vector<std::uint8_t> file = save(owned.image(), options(c.force24bpp, c.enableRle));
    ASSERT_GE(file.size(), static_cast<std::size_t>(bmp::headersSize));
    EXPECT_EQ(test::field16(file, bmp::biBitCount), c.depth);
    EXPECT_EQ(test::field32(file, bmp::biCompression), c.compression);
    EXPECT_EQ(static_cast<std::int32_t>(file.size()), c.length);
    EXPECT_EQ(hex(digest(file.data(), file.size())), hex(c.file));
    EXPECT_EQ(hex(decodedDigest(file)), hex(c.decoded));
}

// clang-format off
const WrittenCase writtenCases[] = {
    // Palette files: 1, 4 and 8 bits, from every codec format.
    {"Gray8ToPalette1", {PF_GRAY8, 13, 5, 2, 1}, false, false, 1, 0, 82,
     0xF1CF09C36E500A82u, 0xF542F1DE56C33EB7u},
    {"Gray8ToPalette4", {PF_GRAY8, 7, 4, 16, 1}, false, false, 4, 0, 134,
     0xB2C218CDDED315C7u, 0x1853B3EEF7EA83BDu},
    {"Gray8ToPalette8", {PF_GRAY8, 29, 9, 200, 1}, false, false, 8, 0, 1142,
     0xE3CFB3D74C277332u, 0xA417B06D11A7D5F3u},
    {"Rgb24ToPalette1", {PF_RGB24, 9, 3, 2, 2}, false, false, 1, 0, 74,
     0xA1EDEA2334AF9199u, 0x99671795003215F8u},
    {"Bgr24ToPalette4", {PF_BGR24, 11, 6, 16, 1}, false, false, 4, 0, 166,
     0xC4C9281A7B34F570u, 0xF73156C44ABE6BFBu},
    {"Rgba32ToPalette8", {PF_RGBA32, 23, 8, 100, 1}, false, false, 8, 0, 646,
     0xA775DB7727D7CCAFu, 0x0DE925AD0C120953u},
    {"Bgra32ToPalette4", {PF_BGRA32, 5, 5, 3, 1}, false, false, 4, 0, 86,
     0x3E4C79E4952EB5D3u, 0x40F930452143601Du},
    {"Bgra32ToPalette8", {PF_BGRA32, 31, 7, 256, 1}, false, false, 8, 0, 1146,
     0x88B8C49A5A8CFFDCu, 0xC8B6702CED713C9Cu},
    // Run-length files, and one whose runs are too short to pay, which falls back.
    {"Gray8ToRle4", {PF_GRAY8, 41, 6, 16, 9}, false, true, 4, 2, 216,
     0xE6E26D37CFD6BB92u, 0xF71F382321E29570u},
    {"Bgr24ToRle4", {PF_BGR24, 37, 5, 5, 12}, false, true, 4, 2, 126,
     0x01CEA27BBAA42479u, 0x80F4B3A19443BD3Eu},
    {"Rgba32ToRle4", {PF_RGBA32, 200, 4, 2, 50}, false, true, 4, 2, 104,
     0x47A5B895CE9F6CB9u, 0x66871341AE419585u},
    {"Gray8ToRle8", {PF_GRAY8, 300, 4, 100, 6}, false, true, 8, 1, 864,
     0x6EAE8086E291F8C1u, 0xC3120BC6B9C28F6Du},
    {"Bgra32ToRle8", {PF_BGRA32, 64, 5, 60, 20}, false, true, 8, 1, 206,
     0x6547E338CE7141EDu, 0x52BA3333F54DA805u},
    {"Rgb24ToRle8", {PF_RGB24, 45, 3, 30, 7}, false, true, 8, 1, 200,
     0x036944EECB2EFCD6u, 0x3D4F76783AE4898Bu},
    {"Rgb24ShortRunsFallBackToPalette8", {PF_RGB24, 33, 4, 200, 1}, false, true, 8, 0, 678,
     0x29EE2DE57B86B5F7u, 0xAA86DD1BF6930C45u},
    // 24 and 32 bits: asked for, or more than 256 colours.
    {"Gray8Forced24", {PF_GRAY8, 6, 3, 50, 1}, true, false, 24, 0, 114,
     0xE73200E333A7B45Fu, 0x9E6FDDC9ED3E3F50u},
    {"Rgb24Forced24", {PF_RGB24, 7, 3, 4, 1}, true, false, 24, 0, 126,
     0x2984201BC59062C0u, 0xCB7625A71DC7B58Bu},
    {"Bgr24ManyColorsTo24", {PF_BGR24, 60, 20, 300, 1}, false, false, 24, 0, 3654,
     0x0D993AB127E9C282u, 0x17D77977865973A6u},
    {"Rgba32Forced32", {PF_RGBA32, 5, 4, 9, 1}, true, true, 32, 0, 134,
     0x6E30C3C23047B49Du, 0x87EDF9ABCEC4CFF1u},
    {"Bgra32ManyColorsTo32", {PF_BGRA32, 60, 20, 320, 1}, false, true, 32, 0, 4854,
     0x82485A226E5D714Bu, 0x6A2B8CFBCA06C3A7u},
};
// clang-format on

// The writers make no 16-bit file: one built here pins the 5-5-5 decoders.
class ReadBytesTest : public WrittenBytesTest {};

TEST_F(ReadBytesTest, SixteenBitFileDecodesAsBefore) {
    std::vector<test::Bytes> rows;
    for (int y = 0; y < 3; ++y) {
        test::Bytes row;
        for (int x = 0; x < 7; ++x) {
            const unsigned word = (x * 4679u + y * 1237u) & 0xFFFF;
            row.push_back(static_cast<std::uint8_t>(word));
            row.push_back(static_cast<std::uint8_t>(word >> 8));
        }
        rows.push_back(row);
    }
    const test::Bytes file = test::BmpBuilder(16, 7, 3).rows(rows).build();
    EXPECT_EQ(hex(decodedDigest(file)), hex(0x8D3CE2F4F6BB6BD6u));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WrittenBytesTest, ::testing::ValuesIn(writtenCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kobmp
