// SPDX-License-Identifier: MIT
// No byte of a host's picture survives a load: every file of every depth and compression,
// in every format, is loaded twice into one picture of the reference host, its buffer
// poisoned with 0x00 before the first load and with 0xFF before the second. A pixel byte
// a decoder never writes shows the poison, so the two pictures differ there. Files with
// indices beyond their palette, without a palette, with run-length streams that skip,
// stop early or run past the picture, and pictures whose width leaves row padding.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "codec/pixel_layout.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp::test {
namespace {

constexpr std::int32_t width = 7;
constexpr std::int32_t height = 3;

struct FileCase {
    const char* name;
    int depth;
    std::int32_t compression;
    int paletteEntries;       // given in the file
    std::int32_t colorsUsed;  // biClrUsed: 0 for the depth's maximum, negative for none
    Bytes pixelData;          // as stored; empty: rows of indices or pixels 0x00, 0x11, ...
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// Entries that are never grey, so that the file is a colour file.
std::vector<PaletteColor> colorPalette(int entries) {
    std::vector<PaletteColor> palette;
    for (int i = 0; i < entries; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i * 9), static_cast<std::uint8_t>(i * 5 + 1),
                           static_cast<std::uint8_t>(200 - i), static_cast<std::uint8_t>(i)});
    }
    return palette;
}

// Rows whose bytes run through every value, so that palette files hold every index.
std::vector<Bytes> countingRows(int depth) {
    const std::size_t rowBytes = static_cast<std::size_t>((width * depth + 7) / 8);
    std::vector<Bytes> rows;
    for (std::int32_t y = 0; y < height; ++y) {
        Bytes row(rowBytes);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            row[i] = static_cast<std::uint8_t>((y * rowBytes + i) * 0x11 + y * 37);
        }
        rows.push_back(row);
    }
    return rows;
}

Bytes fileOf(const FileCase& c) {
    BmpBuilder builder(c.depth, width, height);
    builder.compression(c.compression);
    if (c.paletteEntries > 0) builder.palette(colorPalette(c.paletteEntries));
    if (c.depth <= 8) builder.colorsUsed(c.colorsUsed);
    if (c.pixelData.empty()) {
        builder.rows(countingRows(c.depth));
    } else {
        builder.pixelData(c.pixelData);
    }
    return builder.build();
}

// clang-format off
const FileCase fileCases[] = {
    // name, depth, compression, palette entries, biClrUsed, pixel data
    {"OneBit", 1, 0, 2, 0, {}},
    {"OneBitOneEntry", 1, 0, 1, 1, {}},
    {"FourBit", 4, 0, 16, 0, {}},
    {"FourBitThreeEntries", 4, 0, 3, 3, {}},
    {"EightBit", 8, 0, 256, 0, {}},
    {"EightBitTwoEntries", 8, 0, 2, 2, {}},
    {"EightBitWithoutPalette", 8, 0, 2, -1, {}},
    {"FourBitWithoutPalette", 4, 0, 2, -7, {}},
    {"SixteenBit", 16, 0, 0, 0, {}},
    {"TwentyFourBit", 24, 0, 0, 0, {}},
    {"ThirtyTwoBit", 32, 0, 0, 0, {}},
    // A run past the right edge, an absolute run, a delta, an end of line left early,
    // then the end of bitmap before the top row.
    {"Rle8", 8, 1, 256, 0, {9, 1, 0, 0, 0, 3, 4, 5, 6, 0, 0, 2, 2, 0, 2, 7, 0, 0, 1, 200, 0, 1}},
    {"Rle8BeyondItsPalette", 8, 1, 2, 2, {3, 1, 2, 5, 0, 4, 0, 1, 9, 7, 0, 0, 7, 250, 0, 1}},
    {"Rle8WithoutPalette", 8, 1, 2, -2, {3, 1, 0, 0, 7, 0, 0, 1}},
    {"Rle8CutOff", 8, 1, 256, 0, {2, 1, 0, 5, 1, 2}},
    {"Rle8DeltaOutOfThePicture", 8, 1, 256, 0, {2, 3, 0, 2, 9, 0, 4, 4}},
    {"Rle4", 4, 2, 16, 0, {5, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 2, 1, 1, 3, 0x77, 0, 1}},
    {"Rle4BeyondItsPalette", 4, 2, 3, 3, {7, 0x1F, 0, 0, 0, 5, 0xE2, 0x1D, 0xC0, 0, 0, 1}},
    {"Rle4WithoutPalette", 4, 2, 2, -1, {7, 0x12, 0, 1}},
};
// clang-format on

// The natural format, the five codec formats and a host format the host converts into.
const std::int32_t wantedFormats[] = {0,         PF_GRAY8,  PF_RGB24,          PF_BGR24,
                                      PF_RGBA32, PF_BGRA32, refhost::PF_GRAY16};

class EveryPixelWritten : public HostTest,
                          public ::testing::WithParamInterface<std::tuple<FileCase, std::int32_t>> {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host().setRowPadding(8, 3);  // rows with padding after their pixels
        image_ = host().createImage();
    }
    void TearDown() override {
        host().releaseImage(image_);
        HostTest::TearDown();
    }

    // The picture's pixel bytes, row padding left out, after a load into a buffer that
    // was poisoned with `poison`.
    Bytes loadPoisoned(const Bytes& file, std::int32_t wanted, std::uint8_t poison) {
        host().setPoison(poison);
        koLoadRequest request{image_, file.data(), static_cast<std::int32_t>(file.size()), wanted};
        EXPECT_EQ(entry(koNoHandle, kofn::bmpLoad, &request), 1);
        const int pixelBytes =
            image_->format == refhost::PF_GRAY16 ? 2 : bytesPerPixel(image_->format);
        Bytes pixels;
        for (std::int32_t y = 0; y < image_->height; ++y) {
            const std::uint8_t* row = image_->pixels + std::ptrdiff_t{y} * image_->bytesPerLine;
            pixels.insert(pixels.end(), row, row + std::ptrdiff_t{pixelBytes} * image_->width);
        }
        return pixels;
    }

    koImage* image_ = nullptr;
};

TEST_P(EveryPixelWritten, NoPoisonSurvivesTheLoad) {
    const auto& [fileCase, wanted] = GetParam();
    const Bytes file = fileOf(fileCase);
    const Bytes first = loadPoisoned(file, wanted, 0x00);
    const std::uint8_t* kept = image_->pixels;
    const Bytes second = loadPoisoned(file, wanted, 0xFF);
    // A host format is reached by the host's conversion, into a buffer of its own.
    if (wanted != refhost::PF_GRAY16) {
        ASSERT_EQ(image_->pixels, kept) << "the host keeps the picture's buffer";
    }
    ASSERT_EQ(image_->width, width);
    ASSERT_EQ(image_->height, height);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i], second[i]) << "byte " << i << " of the pixels was never written";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EveryPixelWritten,
                         ::testing::Combine(::testing::ValuesIn(fileCases),
                                            ::testing::ValuesIn(wantedFormats)),
                         [](const auto& testCase) {
                             return std::string(std::get<0>(testCase.param).name) + "To" +
                                    std::to_string(std::get<1>(testCase.param));
                         });

}  // namespace
}  // namespace kobmp::test
