// SPDX-License-Identifier: MIT
#include "codec/rle_with_alpha.h"

#include <cstring>

#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"
#include "codec/rle_decoder.h"
#include "codec/scratch_rows.h"

namespace kobmp {
namespace {

// A grey palette whose every entry's level is `level(i)`: the grey decoder then writes
// level(index) for each pixel the stream reaches.
template <class Level>
FilePalette grayLevels(Level level) {
    FilePalette palette;
    palette.length = static_cast<std::int32_t>(palette.entries.size() / bmp::paletteEntrySize);
    for (int i = 0; i < palette.length; ++i) {
        const auto value = static_cast<std::uint8_t>(level(i));
        std::memset(palette.entries.data() + bmp::paletteEntrySize * i, value, 3);
    }
    return palette;
}

// An 8-bit picture over scratch rows, bottom row last as in the image, with nothing for
// the grey decoder's pre-fill to cover: the rows keep the zeros they start with.
koImage grayMap(const koImage& image, const ScratchRows& rows) {
    koImage map{};
    map.pixels = rows.data();
    map.bufferSize = 0;
    map.format = PF_GRAY8;
    map.width = image.width;
    map.height = image.height;
    map.bytesPerLine = static_cast<std::int32_t>(rows.rowBytes());
    return map;
}

}  // namespace

bool readRleWithAlpha(koImage& image, const std::uint8_t* data, int depth, std::int32_t budget,
                      const FilePalette& palette) noexcept {
    const PixelOrder* order = findPixelOrder(image.format);
    if (order == nullptr || !order->hasAlpha()) return false;
    // Two runs of the stream: one gives each reached pixel's index (grey level i for
    // entry i), the other marks the reached pixels (level 1 for every entry, 0 where
    // the stream never writes). The same index with and without a mark tells a pixel of
    // entry 0 from one the stream skipped.
    const ScratchRows indices(image.width, image.height);
    const ScratchRows reached(image.width, image.height);
    if (!indices.ok() || !reached.ok()) return false;
    koImage indexMap = grayMap(image, indices);
    koImage reachedMap = grayMap(image, reached);
    const FilePalette identity = grayLevels([](int i) { return i; });
    const FilePalette marks = grayLevels([](int) { return 1; });
    readRleGray(indexMap, data, depth, budget, identity.bytes(), identity.length);
    readRleGray(reachedMap, data, depth, budget, marks.bytes(), marks.length);

    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* index = imageRow(indexMap, y);
        const std::uint8_t* mark = imageRow(reachedMap, y);
        std::uint8_t* out = imageRow(image, y);
        for (std::int32_t x = 0; x < image.width; ++x) {
            std::uint8_t* pixel = out + std::ptrdiff_t{order->size} * x;
            if (mark[x] == 0 || index[x] >= palette.length) {
                std::memset(pixel, 0, static_cast<std::size_t>(order->size));
                continue;
            }
            const std::uint8_t* entry = palette.bytes() + bmp::paletteEntrySize * index[x];
            pixel[order->blue] = entry[0];
            pixel[order->green] = entry[1];
            pixel[order->red] = entry[2];
            pixel[order->alpha] = entry[3];
        }
    }
    return true;
}

}  // namespace kobmp
