// The codec's helpers over the host's image record and pixel formats (both defined by
// the host interface), and its one colour-to-grey rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include <kobmp/kobmp.hpp>

inline constexpr bool isCodecFormat(std::int32_t format) {
    return format == PF_GRAY8 || format == PF_RGB24 || format == PF_BGR24 || format == PF_RGBA32 ||
           format == PF_BGRA32;
}

// Bytes per pixel of a codec format; 0 for any other code.
inline constexpr int bytesPerPixel(std::int32_t format) {
    switch (format) {
        case PF_GRAY8: return 1;
        case PF_RGB24:
        case PF_BGR24: return 3;
        case PF_RGBA32:
        case PF_BGRA32: return 4;
        default: return 0;
    }
}

// The weights add up to 16, so the result needs no clamping and grey stays grey.
inline constexpr std::uint8_t grayLevel(unsigned red, unsigned green, unsigned blue) {
    return static_cast<std::uint8_t>((5 * red + 9 * green + 2 * blue) >> 4);
}

inline std::uint8_t* imageRow(const koImage& image, std::int32_t y) {
    return image.pixels + static_cast<std::ptrdiff_t>(y) * image.bytesPerLine;
}

inline bool hasPixels(const koImage& image) {
    return image.pixels != nullptr && image.width > 0 && image.height > 0;
}
