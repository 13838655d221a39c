// SPDX-License-Identifier: MIT
#include "codec/deep_color_decoder.h"

#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"

namespace kobmp {
namespace {

// Four 16-bit channels make a pixel. At 64 bits a row is a whole number of 4-byte units, so BMP
// row padding adds nothing.
constexpr int deepPixelBytes = 8;
constexpr std::int32_t fullIntensity = 8192;

// The 16 bits are read as signed, so 0xFFFF is -1 and becomes 0, while anything above 8192 becomes
// 255. Adding half the divisor rounds to nearest: 4096 gives (1044480 + 4096) / 8192 = 128. The
// largest sum, 2093056, fits 32 bits.
std::uint8_t roundChannel(const std::uint8_t* at) {
    const auto value = static_cast<std::int16_t>(bmp::load16(at));
    const std::int32_t clamped = value < 0 ? 0 : (value > fullIntensity ? fullIntensity : value);
    return static_cast<std::uint8_t>((clamped * 255 + fullIntensity / 2) / fullIntensity);
}

// The layout is fixed at compile time, so the format is not tested per pixel. Grey is computed
// from channels already rounded to 8 bits, and layouts without alpha drop the fourth channel.
template <class Layout>
void decodeRow(std::uint8_t* out, const std::uint8_t* in, std::int32_t width, bool opaqueAlpha) {
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint8_t* source = in + std::ptrdiff_t{deepPixelBytes} * x;
        const std::uint8_t blue = roundChannel(source);
        const std::uint8_t green = roundChannel(source + 2);
        const std::uint8_t red = roundChannel(source + 4);
        std::uint8_t* pixel = out + std::ptrdiff_t{Layout::size} * x;
        if constexpr (Layout::isGray) {
            pixel[0] = grayLevel(red, green, blue);
        } else {
            pixel[Layout::red] = red;
            pixel[Layout::green] = green;
            pixel[Layout::blue] = blue;
            if constexpr (Layout::hasAlpha) {
                pixel[Layout::alpha] = opaqueAlpha ? opaque : roundChannel(source + 6);
            }
        }
    }
}

}  // namespace

bool readDeepColor(koImage& image, const std::uint8_t* pixelData, bool opaqueAlpha) noexcept {
    // A 64-bit stride keeps stride * k from overflowing on large images.
    const std::int64_t stride = bmp::rowSize(8 * deepPixelBytes, image.width);
    return withPixelLayout(image.format, [&](auto layout) {
        // k counts file rows: row 0 of the file lands in the image's last row.
        for (std::int32_t k = 0; k < image.height; ++k) {
            decodeRow<decltype(layout)>(imageRow(image, image.height - 1 - k),
                                        pixelData + stride * k, image.width, opaqueAlpha);
        }
    });
}

}  // namespace kobmp
