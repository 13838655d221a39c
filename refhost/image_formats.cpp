// SPDX-License-Identifier: MIT
#include "refhost/image_formats.h"

#include <kobmp/refhost.h>

namespace refhost::detail {
namespace {

// Maps a pixel format's code to its layout through a fixed table, searched in order.
constexpr int noAlpha = -1;

// Offsets matter for the channels kind alone; the other rows hold 0 as filler.
constexpr PixelFormat formats[] = {
    {PF_GRAY8, 1, PixelKind::gray8, 0, 0, 0, noAlpha},
    {PF_RGB24, 3, PixelKind::channels, 0, 1, 2, noAlpha},
    {PF_BGR24, 3, PixelKind::channels, 2, 1, 0, noAlpha},
    {PF_RGBA32, 4, PixelKind::channels, 0, 1, 2, 3},
    {PF_BGRA32, 4, PixelKind::channels, 2, 1, 0, 3},
    {PF_GRAY16, 2, PixelKind::gray16, 0, 0, 0, noAlpha},
    {PF_RGB565, 2, PixelKind::rgb565, 0, 0, 0, noAlpha},
};

}  // namespace

// The result points into the static table, so callers keep it without owning it.
const PixelFormat* findPixelFormat(std::int32_t code) {
    for (const PixelFormat& format : formats) {
        if (format.code == code) return &format;
    }
    return nullptr;
}

}  // namespace refhost::detail
