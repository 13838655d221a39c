// The host's image record as the codec reads and fills it, the pixel formats the codec
// knows (their byte orders are in codec/pixel_layout.h), and its one colour-to-grey rule.
#pragma once

#include <cstddef>
#include <cstdint>

// The host allocates and owns the record and its pixels; the codec uses the first 44
// bytes, and whatever follows belongs to the host. Row 0 is the top row.
struct koImage {
    std::uint64_t hostReserved;
    std::uint8_t* pixels;       // first byte of row 0; may be null
    std::int32_t bufferSize;    // bytes from pixels on
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bytesPerLine;  // sign-extended before it is added to an address
    std::int32_t xResolution;   // pixels per metre, as in the file
    std::int32_t yResolution;
};

static_assert(offsetof(koImage, pixels) == 8);
static_assert(offsetof(koImage, bufferSize) == 16);
static_assert(offsetof(koImage, format) == 20);
static_assert(offsetof(koImage, width) == 24);
static_assert(offsetof(koImage, height) == 28);
static_assert(offsetof(koImage, bytesPerLine) == 32);
static_assert(offsetof(koImage, xResolution) == 36);
static_assert(offsetof(koImage, yResolution) == 40);

// Pixel formats the decoders produce and the writers consume. Every channel is a byte.
inline constexpr std::int32_t PF_GRAY8 = 1;   // grey
inline constexpr std::int32_t PF_RGB24 = 6;   // red, green, blue
inline constexpr std::int32_t PF_BGR24 = 7;   // blue, green, red: BMP's 24-bit order
inline constexpr std::int32_t PF_RGBA32 = 8;  // red, green, blue, alpha
inline constexpr std::int32_t PF_BGRA32 = 9;  // blue, green, red, alpha: BMP's 32-bit order

// A host format that saves convert to PF_GRAY8 rather than PF_BGR24.
inline constexpr std::int32_t PF_HOST_GRAY = 11;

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
