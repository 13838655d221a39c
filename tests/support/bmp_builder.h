// SPDX-License-Identifier: MIT
// BMP files for tests and fuzz seeds, built from what a case cares about: the headers
// are filled in from the depth, size, palette and pixel bytes given, and any field can
// be overridden afterwards to make a file malformed on purpose.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kobmp::test {

using Bytes = std::vector<std::uint8_t>;

// A palette entry in file order.
struct PaletteColor {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

// `count` grey entries 0, step, 2 × step, ...
std::vector<PaletteColor> grayPalette(int count, int step = 1);

class BmpBuilder {
public:
    BmpBuilder(int depth, std::int32_t width, std::int32_t height);

    BmpBuilder& compression(std::int32_t value);
    BmpBuilder& palette(std::vector<PaletteColor> entries);
    // Picture rows from the top, each the packed pixel bytes of one row; they are padded
    // to whole 4-byte units and stored bottom row first.
    BmpBuilder& rows(const std::vector<Bytes>& topDown);
    // The pixel data exactly as stored: a run-length stream, or rows laid out by hand.
    BmpBuilder& pixelData(Bytes bytes);
    // biClrUsed; by default the number of palette entries given.
    BmpBuilder& colorsUsed(std::int32_t value);
    // biSize; a header longer than 40 bytes is padded with zeros and the palette follows
    // it. For a value beyond the file's end, override the field instead.
    BmpBuilder& infoSize(std::uint32_t value);
    BmpBuilder& resolution(std::int32_t x, std::int32_t y);
    // Written over the finished headers, last of all.
    BmpBuilder& field16(int offset, std::uint16_t value);
    BmpBuilder& field32(int offset, std::uint32_t value);

    Bytes build() const;

private:
    int depth_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t compression_ = 0;
    std::vector<PaletteColor> palette_;
    Bytes pixels_;
    bool colorsUsedSet_ = false;
    std::int32_t colorsUsed_ = 0;
    std::uint32_t infoSize_ = 40;
    std::int32_t xResolution_ = 0;
    std::int32_t yResolution_ = 0;
    std::vector<std::pair<int, std::uint16_t>> fields16_;
    std::vector<std::pair<int, std::uint32_t>> fields32_;
};

}  // namespace kobmp::test
