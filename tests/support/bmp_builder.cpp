// SPDX-License-Identifier: MIT
#include "tests/support/bmp_builder.h"

#include <algorithm>

#include "codec/bmp_layout.h"

namespace kobmp::test {

// Builds BMP files in memory. The chained setters record values and return the same builder;
// build() then works out the layout, writes headers, palette and pixels, and applies the overrides
// last. rows() relies on the depth and width given to the constructor, and it and pixelData()
// replace the same buffer, so the later call wins.
std::vector<PaletteColor> grayPalette(int count, int step) {
    std::vector<PaletteColor> entries;
    for (int i = 0; i < count; ++i) {
        // The cast keeps the low 8 bits: i = 2 with step 200 gives 400, stored as 144.
        const auto level = static_cast<std::uint8_t>(i * step);
        entries.push_back({level, level, level, 0});
    }
    return entries;
}

BmpBuilder::BmpBuilder(int depth, std::int32_t width, std::int32_t height)
    : depth_(depth), width_(width), height_(height) {}

BmpBuilder& BmpBuilder::compression(std::int32_t value) {
    compression_ = value;
    return *this;
}

BmpBuilder& BmpBuilder::palette(std::vector<PaletteColor> entries) {
    palette_ = std::move(entries);
    return *this;
}

BmpBuilder& BmpBuilder::rows(const std::vector<Bytes>& topDown) {
    const auto rowBytes = static_cast<std::size_t>(bmp::rowSize(depth_, width_));
    pixels_.clear();
    for (auto row = topDown.rbegin(); row != topDown.rend(); ++row) {
        Bytes stored = *row;
        // A 24-bit row 13 pixels wide has 39 bytes and grows to 40; a row already longer than that
        // keeps its length, since max() stops resize from cutting it.
        stored.resize(std::max(rowBytes, stored.size()), 0);
        pixels_.insert(pixels_.end(), stored.begin(), stored.end());
    }
    return *this;
}

BmpBuilder& BmpBuilder::pixelData(Bytes bytes) {
    pixels_ = std::move(bytes);
    return *this;
}

BmpBuilder& BmpBuilder::colorsUsed(std::int32_t value) {
    colorsUsedSet_ = true;
    colorsUsed_ = value;
    return *this;
}

BmpBuilder& BmpBuilder::infoSize(std::uint32_t value) {
    infoSize_ = value;
    return *this;
}

BmpBuilder& BmpBuilder::resolution(std::int32_t x, std::int32_t y) {
    xResolution_ = x;
    yResolution_ = y;
    return *this;
}

BmpBuilder& BmpBuilder::field16(int offset, std::uint16_t value) {
    fields16_.emplace_back(offset, value);
    return *this;
}

BmpBuilder& BmpBuilder::field32(int offset, std::uint32_t value) {
    fields32_.emplace_back(offset, value);
    return *this;
}

Bytes BmpBuilder::build() const {
    // A stated size under 40 still reserves a full info header, so the field writes below have
    // room; a size of 64 puts the palette at 14 + 64 = 78.
    const std::size_t headerBytes =
        bmp::fileHeaderSize + std::max<std::size_t>(infoSize_, bmp::infoHeaderSize);
    const std::size_t pixelOffset = headerBytes + bmp::paletteEntrySize * palette_.size();
    Bytes file(pixelOffset, 0);
    file.insert(file.end(), pixels_.begin(), pixels_.end());

    const auto put16 = [&file](int at, std::uint16_t value) { bmp::store16(&file[at], value); };
    const auto put32 = [&file](int at, auto value) {
        bmp::store32(&file[at], static_cast<std::uint32_t>(value));
    };
    put16(bmp::bfType, bmp::fileType);
    put32(bmp::bfSize, file.size());
    put32(bmp::bfOffBits, pixelOffset);
    put32(bmp::biSize, infoSize_);
    put32(bmp::biWidth, width_);
    put32(bmp::biHeight, height_);
    put16(bmp::biPlanes, 1);
    put16(bmp::biBitCount, static_cast<std::uint16_t>(depth_));
    put32(bmp::biCompression, compression_);
    put32(bmp::biSizeImage, pixels_.size());
    put32(bmp::biXPelsPerMeter, xResolution_);
    put32(bmp::biYPelsPerMeter, yResolution_);
    // The flag tells an explicit colorsUsed(0) from no call at all: with 2 palette entries the
    // first writes 0, the second 2.
    put32(bmp::biClrUsed,
          colorsUsedSet_ ? colorsUsed_ : static_cast<std::int32_t>(palette_.size()));
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        std::uint8_t* entry = &file[headerBytes + i * bmp::paletteEntrySize];
        entry[0] = palette_[i].blue;
        entry[1] = palette_[i].green;
        entry[2] = palette_[i].red;
        entry[3] = palette_[i].reserved;
    }
    // Overrides change bytes but not the layout, and an offset must leave room for its whole field
    // inside the file. The 32-bit ones come second, so they win an overlap whatever the call
    // order.
    for (const auto& [at, value] : fields16_) put16(at, value);
    for (const auto& [at, value] : fields32_) put32(at, value);
    return file;
}

}  // namespace kobmp::test
