// SPDX-License-Identifier: MIT
// A koImage whose pixel buffer the test owns, for calling a decoder without a host.
// Every byte starts as a fill pattern, so that bytes a decoder leaves alone stand out.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/image.h"
#include "codec/pixel_layout.h"

namespace kobmp::test {

inline constexpr std::uint8_t untouched = 0xCD;

class OwnedImage {
public:
    // Rows of width × bytes per pixel, followed by `padding` bytes each.
    OwnedImage(std::int32_t format, std::int32_t width, std::int32_t height, int padding = 0)
        : rowPixelBytes_(width * bytesPerPixel(format)),
          buffer_(static_cast<std::size_t>((rowPixelBytes_ + padding) * height), untouched) {
        image_.pixels = buffer_.empty() ? nullptr : buffer_.data();
        image_.bufferSize = static_cast<std::int32_t>(buffer_.size());
        image_.format = format;
        image_.width = width;
        image_.height = height;
        image_.bytesPerLine = rowPixelBytes_ + padding;
    }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;

    koImage& image() { return image_; }

    // The pixel bytes of row y, without its padding.
    std::vector<std::uint8_t> row(std::int32_t y) const {
        const auto* start = buffer_.data() + static_cast<std::ptrdiff_t>(y) * image_.bytesPerLine;
        return {start, start + rowPixelBytes_};
    }

    // The padding bytes of row y.
    std::vector<std::uint8_t> padding(std::int32_t y) const {
        const auto* start = buffer_.data() + static_cast<std::ptrdiff_t>(y) * image_.bytesPerLine;
        return {start + rowPixelBytes_, start + image_.bytesPerLine};
    }

    const std::vector<std::uint8_t>& bytes() const { return buffer_; }

private:
    std::int32_t rowPixelBytes_;
    std::vector<std::uint8_t> buffer_;
    koImage image_{};
};

}  // namespace kobmp::test
