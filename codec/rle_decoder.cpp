// The two run-length decoders: one walk over the stream's codes, which keeps the
// position and drops pixels outside the picture, and a painter per target that turns
// indices into image bytes.
#include "codec/rle_decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/bmp_layout.h"
#include "codec/index_colors.h"

namespace kobmp {
namespace {

// The stream starts at the leftmost pixel of the bottom row, because rows are stored
// bottom-up; `up` counts the rows moved up since. x grows until an end of line and `up`
// never shrinks, so a long stream takes both far past any picture: they are kept wide.
struct Position {
    std::int64_t x = 0;
    std::int64_t up = 0;
};

// The pixels of a run that lie inside the picture; count 0 when none does.
struct Span {
    std::uint8_t* row = nullptr;
    std::int32_t x = 0;
    std::int32_t count = 0;
};

Span visibleSpan(const koImage& image, Position at, std::int64_t count) {
    if (at.up >= image.height || at.x >= image.width) return {};
    const auto visible = static_cast<std::int32_t>(std::min(count, image.width - at.x));
    return {imageRow(image, static_cast<std::int32_t>(image.height - 1 - at.up)),
            static_cast<std::int32_t>(at.x), visible};
}

// Index i of an absolute run's data bytes; RLE4 packs two, high nibble first.
unsigned absoluteIndex(const std::uint8_t* bytes, std::int32_t i, bool rle8) {
    if (rle8) return bytes[i];
    return (bytes[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F;
}

// Data bytes of an absolute run of `count` pixels, padded so that codes stay even.
std::int64_t absoluteLength(unsigned count, bool rle8) {
    const std::int64_t bytes = rle8 ? count : (count + 1) >> 1;
    return bytes + (bytes & 1);
}

template <class Painter>
void paintEncodedRun(const Span& span, unsigned value, bool rle8, const Painter& paint) {
    if (span.count == 0) return;  // no row to paint in
    const unsigned high = value >> 4;
    const unsigned low = value & 0x0F;
    if (rle8 || high == low) {
        paint.fill(span.row, span.x, span.count, rle8 ? value : high);
        return;
    }
    for (std::int32_t i = 0; i < span.count; ++i) {
        paint.put(span.row, span.x + i, (i & 1) ? low : high);
    }
}

template <class Painter>
void paintAbsoluteRun(const Span& span, const std::uint8_t* bytes, bool rle8,
                      const Painter& paint) {
    for (std::int32_t i = 0; i < span.count; ++i) {
        paint.put(span.row, span.x + i, absoluteIndex(bytes, i, rle8));
    }
}

// Carries out the codes until the end of bitmap, the end of the budget, a code that does
// not fit in what is left of it, or a delta that leaves the picture. A delta that lands
// exactly on the right edge or just above the top row goes on: what follows is dropped.
template <class Painter>
void decodeStream(const koImage& image, const std::uint8_t* code, bool rle8, std::int32_t budget,
                  const Painter& paint) {
    Position at;
    std::int64_t left = budget;
    while (left >= 2) {
        const unsigned first = code[0];
        const unsigned second = code[1];
        if (first != bmp::rleEscape) {
            paintEncodedRun(visibleSpan(image, at, first), second, rle8, paint);
            at.x += first;
            code += 2;
            left -= 2;
            continue;
        }
        switch (second) {
            case bmp::rleEndOfLine:
                at.x = 0;
                ++at.up;
                code += 2;
                left -= 2;
                break;
            case bmp::rleEndOfBitmap: return;
            case bmp::rleDelta:
                if (left < 4) return;
                at.x += code[2];
                at.up += code[3];
                code += 4;
                left -= 4;
                if (at.x > image.width || at.up > image.height) return;
                break;
            default: {
                const std::int64_t length = absoluteLength(second, rle8);
                if (left - 2 < length) return;
                paintAbsoluteRun(visibleSpan(image, at, second), code + 2, rle8, paint);
                at.x += second;
                code += 2 + length;
                left -= 2 + length;
                break;
            }
        }
    }
}

struct GrayPainter {
    const GrayTable& gray;
    void fill(std::uint8_t* row, std::int32_t x, std::int32_t count, unsigned index) const {
        std::memset(row + x, gray[index], static_cast<std::size_t>(count));
    }
    void put(std::uint8_t* row, std::int32_t x, unsigned index) const { row[x] = gray[index]; }
};

// `count` copies of a Step-byte pixel, written as blocks of 8 pixels where they fit.
template <int Step>
void fillPixels(std::uint8_t* out, const std::uint8_t* pixel, std::int32_t count) {
    constexpr int blockPixels = 8;
    std::uint8_t block[Step * blockPixels];
    for (int i = 0; i < blockPixels; ++i) std::memcpy(block + Step * i, pixel, Step);
    std::int32_t i = 0;
    for (; i + blockPixels <= count; i += blockPixels) {
        std::memcpy(out + std::ptrdiff_t{Step} * i, block, sizeof block);
    }
    for (; i < count; ++i) std::memcpy(out + std::ptrdiff_t{Step} * i, pixel, Step);
}

// An index without a palette entry writes nothing, so its pixel keeps the pre-fill.
template <int Step>
struct ColorPainter {
    const IndexColors& colors;
    void fill(std::uint8_t* row, std::int32_t x, std::int32_t count, unsigned index) const {
        if (!colors.hasEntry(index)) return;
        fillPixels<Step>(row + std::ptrdiff_t{Step} * x, colors.pixel[index].data(), count);
    }
    void put(std::uint8_t* row, std::int32_t x, unsigned index) const {
        if (!colors.hasEntry(index)) return;
        std::memcpy(row + std::ptrdiff_t{Step} * x, colors.pixel[index].data(), Step);
    }
};

template <int Step>
void decodeColor(koImage& image, const std::uint8_t* data, bool rle8, std::int32_t budget,
                 const IndexColors& colors) {
    const ColorPainter<Step> paint{colors};
    // The pre-fill: entry 0 in every pixel (none without an entry 0), padding untouched.
    for (std::int32_t y = 0; y < image.height; ++y) {
        paint.fill(imageRow(image, y), 0, image.width, 0);
    }
    decodeStream(image, data, rle8, budget, paint);
}

}  // namespace

bool readRleGray(koImage& image, const std::uint8_t* data, int depth, std::int32_t budget,
                 const std::uint8_t* palette, std::int32_t n) noexcept {
    const GrayTable gray = buildGrayTable(palette, n);
    if (image.pixels != nullptr && image.bufferSize > 0) {
        std::memset(image.pixels, gray[0], static_cast<std::size_t>(image.bufferSize));
    }
    decodeStream(image, data, depth == 8, budget, GrayPainter{gray});
    return true;
}

bool readRleColor(koImage& image, int redOffset, int greenOffset, int blueOffset, int step,
                  const std::uint8_t* data, int depth, std::int32_t budget,
                  const std::uint8_t* palette, std::int32_t n) noexcept {
    const ChannelLayout layout{redOffset, greenOffset, blueOffset, step};
    if (!isValidLayout(layout)) return false;
    const IndexColors colors = buildIndexColors(layout, palette, n);
    if (step == 3) {
        decodeColor<3>(image, data, depth == 8, budget, colors);
    } else {
        decodeColor<4>(image, data, depth == 8, budget, colors);
    }
    return true;
}

}  // namespace kobmp
