// SPDX-License-Identifier: MIT
#include "hostcheck/image_geometry.h"

#include <cstring>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"

namespace hostcheck {
namespace {

// The bytes that rows of width x height pixels take, from the first row's start.
std::int64_t rowsExtent(std::int32_t format, std::int32_t width, std::int32_t height,
                        std::int32_t bytesPerLine) {
    // With height 0 the formula below would count minus one row and give a negative extent.
    if (width <= 0 || height <= 0) return 0;
    // The last row needs no padding: 3 x 2 pixels of BGR24 with 12 bytes per line take 12 * 1 + 3
    // * 3 = 21 bytes, not 24. The sum is done in 64 bits because the product can exceed an int32.
    return std::int64_t{bytesPerLine} * (height - 1) + std::int64_t{width} * bytesPerPixel(format);
}

}  // namespace

// geometryFault takes 0 as the sign that row sizes cannot be computed.
int bytesPerPixel(std::int32_t format) {
    switch (format) {
        case PF_GRAY8: return 1;
        case PF_RGB24:
        case PF_BGR24: return 3;
        case PF_RGBA32:
        case PF_BGRA32: return 4;
        default: return 0;
    }
}

std::string formatName(std::int32_t format) {
    switch (format) {
        case PF_GRAY8: return "format 1 (GRAY8)";
        case PF_RGB24: return "format 6 (RGB24)";
        case PF_BGR24: return "format 7 (BGR24)";
        case PF_RGBA32: return "format 8 (RGBA32)";
        case PF_BGRA32: return "format 9 (BGRA32)";
        default: return fileutil::formatText("host format %d", format);
    }
}

std::string geometryFault(const koImage& image, std::int32_t format, std::int32_t width,
                          std::int32_t height) {
    // Comes first, since the later checks compute from the requested values and mean nothing for
    // an image of another shape.
    if (image.format != format || image.width != width || image.height != height) {
        return fileutil::formatText("the image came back as %d x %d pixels of %s", image.width,
                                    image.height, formatName(image.format).c_str());
    }
    // Has to precede the null test, because an image without pixels may have a null pointer.
    if (width == 0 || height == 0) return "";  // an image without pixels
    if (image.pixels == nullptr) return "the image has no pixels (pixels is null)";
    const int bytes = bytesPerPixel(format);
    if (bytes == 0) {
        return image.bufferSize > 0 ? ""
                                    : fileutil::formatText("bufferSize is %d", image.bufferSize);
    }
    const std::int64_t rowBytes = std::int64_t{width} * bytes;
    // For a positive width this also catches a zero or negative bytesPerLine.
    if (image.bytesPerLine < rowBytes) {
        return fileutil::formatText(
            "bytesPerLine is %d, less than width x %d bytes (%lld): rows would overlap",
            image.bytesPerLine, bytes, static_cast<long long>(rowBytes));
    }
    const std::int64_t extent = rowsExtent(format, width, height, image.bytesPerLine);
    // In the 21-byte example a bufferSize of 20 is a fault and 21 is enough.
    if (image.bufferSize < extent) {
        return fileutil::formatText(
            "bufferSize is %d, less than the %lld bytes the rows take ((height - 1) x "
            "bytesPerLine + width x %d)",
            image.bufferSize, static_cast<long long>(extent), bytes);
    }
    return "";
}

// Overwrites the picture and relies on bufferSize being true, so geometryFault should have passed
// first. An image with nothing to fill counts as success.
bool fillsWhole(koImage& image, std::uint8_t seed) {
    if (image.pixels == nullptr || image.bufferSize <= 0) return true;
    std::memset(image.pixels, seed, static_cast<std::size_t>(image.bufferSize));
    return stillFilled(image, seed);
}

// Also used on its own, to see whether writing to another image changed this one.
bool stillFilled(const koImage& image, std::uint8_t seed) {
    if (image.pixels == nullptr || image.bufferSize <= 0) return true;
    for (std::int32_t at = 0; at < image.bufferSize; ++at) {
        if (image.pixels[at] != seed) return false;
    }
    return true;
}

}  // namespace hostcheck
