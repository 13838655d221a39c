/*
 * Tests and rewrites the alpha bytes of four-byte pixels; both public functions check hasAlpha
 * first, then pass their own test to everyAlpha.
 */
#include "tools/kohost/conversion/alpha.h"

namespace kohost {
namespace {

// Both formats with alpha keep it in the fourth byte of each pixel.
constexpr int alphaOffset = 3;

bool hasAlpha(const koImage& image) {
    return hasPixels(image) && (image.format == PF_RGBA32 || image.format == PF_BGRA32);
}

// Stops at the first pixel that visit rejects. A visitor taking a reference can change the byte.
template <typename Visit>
bool everyAlpha(const koImage& image, Visit visit) {
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = imageRow(image, y);
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (!visit(row[std::size_t{4} * static_cast<std::size_t>(x) + alphaOffset]))
                return false;
        }
    }
    return true;
}

}  // namespace

bool hasTranslucentPixels(const koImage& image) {
    return hasAlpha(image) && !everyAlpha(image, [](std::uint8_t a) { return a == 255; });
}

bool makeUnusedAlphaOpaque(koImage& image) {
    // The test pass finishes before any write, so alphas 0, 0, 7 return false with the image
    // unchanged.
    if (!hasAlpha(image) || !everyAlpha(image, [](std::uint8_t a) { return a == 0; })) return false;
    everyAlpha(image, [](std::uint8_t& a) {
        a = 255;
        return true;
    });
    return true;
}

}  // namespace kohost
