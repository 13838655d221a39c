// SPDX-License-Identifier: MIT
// The two run-length decoders: one walk over the stream's codes, which keeps the
// position and drops pixels outside the picture, and a painter per target that turns
// indices into image bytes, or into a row of indices that the wide lookup turns into
// pixels.
#include "codec/rle_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/bmp_layout.h"
#include "codec/index_colors.h"
#include "codec/index_lookup_avx512.h"
#include "codec/streamed_rows.h"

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
    std::int32_t up = 0;
};

Span visibleSpan(const koImage& image, Position at, std::int64_t count) {
    if (at.up >= image.height || at.x >= image.width) return {};
    const auto visible = static_cast<std::int32_t>(std::min(count, image.width - at.x));
    const auto up = static_cast<std::int32_t>(at.up);
    return {imageRow(image, image.height - 1 - up), static_cast<std::int32_t>(at.x), visible, up};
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
void paintEncodedRun(const Span& span, unsigned value, bool rle8, Painter& paint) {
    if (span.count == 0) return;  // no row to paint in
    const unsigned high = value >> 4;
    const unsigned low = value & 0x0F;
    if (rle8 || high == low) {
        paint.fill(span, rle8 ? value : high);
        return;
    }
    paint.paint(span, [high, low](std::int32_t i) { return (i & 1) ? low : high; });
}

template <class Painter>
void paintAbsoluteRun(const Span& span, const std::uint8_t* bytes, bool rle8, Painter& paint) {
    if (span.count == 0) return;
    if constexpr (Painter::looksUpWide) {
        if (paint.paintWide(span, bytes, rle8)) return;
    }
    if (rle8) {
        paint.paint(span, [bytes](std::int32_t i) { return unsigned{bytes[i]}; });
    } else {
        paint.paint(span, [bytes](std::int32_t i) { return absoluteIndex(bytes, i, false); });
    }
}

// The painter is held by value, and the picture's record is copied, so that neither is
// read back from memory after every pixel byte written (a byte store may alias anything).
// Carries out the codes until the end of bitmap, the end of the budget, a code that does
// not fit in what is left of it, or a delta that leaves the picture. A delta that lands
// exactly on the right edge or just above the top row goes on: what follows is dropped.
template <class Painter>
Painter decodeStream(const koImage& record, const std::uint8_t* code, bool rle8,
                     std::int32_t budget, Painter paint) {
    const koImage image = record;
    Position at;
    std::int64_t left = budget;
    while (left >= 2) {
        const unsigned first = code[0];
        const unsigned second = code[1];
        if (first != bmp::rleEscape) {
            if constexpr (Painter::paintsShortRuns) {
                if (rle8 && at.up < image.height && at.x < image.width) {
                    const std::int64_t taken = paint.shortRuns(code, left, at);
                    if (taken > 0) {
                        code += taken;
                        left -= taken;
                        continue;
                    }
                }
            }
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
            case bmp::rleEndOfBitmap: return paint;
            case bmp::rleDelta:
                if (left < 4) return paint;
                at.x += code[2];
                at.up += code[3];
                code += 4;
                left -= 4;
                if (at.x > image.width || at.up > image.height) return paint;
                break;
            default: {
                const std::int64_t length = absoluteLength(second, rle8);
                if (left - 2 < length) return paint;
                paintAbsoluteRun(visibleSpan(image, at, second), code + 2, rle8, paint);
                at.x += second;
                code += 2 + length;
                left -= 2 + length;
                break;
            }
        }
    }
    return paint;
}

// `count` copies of a Step-byte pixel, 8 at a time where they fit. The repeating
// pattern is formed in registers: stored bytes read back as a wider block would stall
// the loads on the stores.
template <int Step>
void fillPixels(std::uint8_t* out, const std::uint8_t* pixel, std::int32_t count) {
    std::uint32_t one = 0;
    std::memcpy(&one, pixel, Step);  // little-endian hosts: the first byte lowest
    const std::uint64_t p = one;
    std::int32_t i = 0;
    if constexpr (Step == 3) {
        const std::uint64_t words[3] = {p | p << 24 | p << 48, p >> 16 | p << 8 | p << 32 | p << 56,
                                        p >> 8 | p << 16 | p << 40};
        for (; i + 8 <= count; i += 8)
            std::memcpy(out + std::ptrdiff_t{3} * i, words, sizeof words);
    } else {
        const std::uint64_t two = p | p << 32;
        for (; i + 2 <= count; i += 2) std::memcpy(out + std::ptrdiff_t{4} * i, &two, sizeof two);
    }
    for (; i < count; ++i) std::memcpy(out + std::ptrdiff_t{Step} * i, pixel, Step);
}

// Paints every pixel of the picture exactly once, in stream order: the pixels the stream
// skips (by a delta, an end of line or its end) get entry 0 when the painting passes
// them or at the finish, which leaves what a pre-fill with entry 0 followed by the
// stream's codes would. An index without an entry shows entry 0 for the same reason;
// without any entry every pixel is opaque black, so that nothing of the host's buffer
// shows.
// Because every pixel is written later in any case, a 3-byte pixel goes out as 4 bytes
// whenever another pixel of its row follows: the next one overwrites the fourth.
template <int Step>
class ColorPainter {
public:
    using Pixels = std::array<std::uint32_t, paletteIndexCount>;

    static Pixels pixelsOf(const IndexColors& colors) {
        Pixels pixels{};
        for (unsigned i = 0; i < paletteIndexCount; ++i) {
            std::memcpy(&pixels[i], colors.pixel[colors.hasEntry(i) ? i : 0].data(), 4);
        }
        return pixels;
    }

    // With a row buffer (null: none), each row is painted there and streamed out once
    // finished; the buffer holds a row and 4 bytes more. With planes (null: none), long
    // absolute runs are looked up 64 indices at a time.
    ColorPainter(const koImage& image, const Pixels& pixels, std::uint8_t* rowBuffer,
                 const IndexPlanes* planes)
        : image_(image), pixels_(&pixels), rowBuffer_(rowBuffer), planes_(planes) {}

    void fill(const Span& span, unsigned index) {
        reach(span);
        const std::uint32_t pixel = (*pixels_)[index];
        std::uint8_t* out = rowOf(span.up) + std::ptrdiff_t{Step} * span.x;
        // Most runs of a photo are one or two pixels long, in no order a branch could
        // foresee: four pixels are written whatever the length, those past the run
        // being painted again later. A 3-byte pixel's fourth byte needs a pixel after it.
        if (span.count <= shortRun && span.x + shortRun + (Step == 3 ? 1 : 0) <= image_.width) {
            for (int i = 0; i < shortRun; ++i) std::memcpy(out + Step * i, &pixel, 4);
        } else if (span.count >= 16) {
            fillPixels<Step>(out, reinterpret_cast<const std::uint8_t*>(&pixel), span.count);
        } else {
            for (std::int32_t i = 0; i + 1 < span.count; ++i) {
                std::memcpy(out + std::ptrdiff_t{Step} * i, &pixel, 4);
            }
            store(rowOf(span.up), span.x + span.count - 1, pixel);
        }
        passed(span);
    }
    static constexpr bool paintsShortRuns = true;

    // RLE8 runs of up to four pixels that end inside the row at `at`, one after the
    // other, as long as they come: the bytes of stream taken, `at` moved past them.
    std::int64_t shortRuns(const std::uint8_t* code, std::int64_t left, Position& at) {
        const auto up = static_cast<std::int32_t>(at.up);
        auto x = static_cast<std::int32_t>(at.x);
        const std::int32_t last = image_.width - shortRun - (Step == 3 ? 1 : 0);
        if (x > last || code[0] > shortRun) return 0;
        if (up != doneUp_ || x != doneX_) fillUpTo(up, x);
        std::uint8_t* row = rowOf(up);
        const std::uint8_t* next = code;
        for (; left >= 2 && next[0] - 1u < unsigned{shortRun} && x <= last; next += 2, left -= 2) {
            const std::uint32_t pixel = (*pixels_)[next[1]];
            std::uint8_t* out = row + std::ptrdiff_t{Step} * x;
            for (int i = 0; i < shortRun; ++i) std::memcpy(out + Step * i, &pixel, 4);
            x += next[0];
        }
        doneX_ = x;
        at.x = x;
        return next - code;
    }

    // Every pixel goes out as 4 bytes but a 3-byte one that ends the row.
    template <class IndexAt>
    void paint(const Span& span, IndexAt indexAt) {
        reach(span);
        std::uint8_t* out = rowOf(span.up) + std::ptrdiff_t{Step} * span.x;
        const bool endsRow = Step == 3 && span.x + span.count >= image_.width;
        const std::int32_t wide = endsRow ? span.count - 1 : span.count;
        for (std::int32_t i = 0; i < wide; ++i) {
            std::memcpy(out + std::ptrdiff_t{Step} * i, &(*pixels_)[indexAt(i)], 4);
        }
        if (endsRow) store(rowOf(span.up), span.x + wide, (*pixels_)[indexAt(wide)]);
        passed(span);
    }
    static constexpr bool looksUpWide = true;
    bool paintWide(const Span& span, const std::uint8_t* bytes, bool rle8) {
        if (planes_ == nullptr || span.count < wideRun) return false;
        reach(span);
        lookUpIndicesWide(Step, !rle8, rowOf(span.up) + std::ptrdiff_t{Step} * span.x, bytes,
                          span.count, *planes_);
        passed(span);
        return true;
    }
    void finish() {
        fillUpTo(image_.height, 0);
        if (rowBuffer_ != nullptr) finishStreaming();
    }

private:
    static constexpr int shortRun = 4;
    // Below this many pixels the plain loop is as fast as a round of 64.
    static constexpr std::int32_t wideRun = 16;

    void store(std::uint8_t* row, std::int32_t x, std::uint32_t pixel) const {
        std::uint8_t* at = row + std::ptrdiff_t{Step} * x;
        if (Step == 4 || x + 1 < image_.width) {
            std::memcpy(at, &pixel, 4);
        } else {
            std::memcpy(at, &pixel, Step);
        }
    }
    void reach(const Span& span) {
        if (span.up != doneUp_ || span.x != doneX_) fillUpTo(span.up, span.x);
    }
    void passed(const Span& span) {
        doneUp_ = span.up;
        doneX_ = span.x + span.count;
    }
    // Entry 0 from where the painting stands to row `up`, column x, in stream order.
    void fillUpTo(std::int32_t up, std::int32_t x) {
        const std::uint8_t* pixel = reinterpret_cast<const std::uint8_t*>(pixels_->data());
        while (doneUp_ < up && doneUp_ < image_.height) {
            fillPixels<Step>(rowOf(doneUp_) + std::ptrdiff_t{Step} * doneX_, pixel,
                             image_.width - doneX_);
            if (rowBuffer_ != nullptr) {
                streamBytes(
                    imageRow(image_, image_.height - 1 - doneUp_), rowBuffer_,
                    static_cast<std::size_t>(Step) * static_cast<std::size_t>(image_.width));
            }
            ++doneUp_;
            doneX_ = 0;
        }
        if (doneUp_ == up && doneUp_ < image_.height && doneX_ < x) {
            fillPixels<Step>(rowOf(doneUp_) + std::ptrdiff_t{Step} * doneX_, pixel, x - doneX_);
            doneX_ = x;
        }
    }
    // The row being painted is always the one the painting stands in.
    std::uint8_t* rowOf(std::int32_t up) const {
        return rowBuffer_ != nullptr ? rowBuffer_ : imageRow(image_, image_.height - 1 - up);
    }

    koImage image_;
    const Pixels* pixels_;
    std::uint8_t* rowBuffer_;
    const IndexPlanes* planes_;
    std::int32_t doneUp_ = 0;  // every pixel before this row and column is painted
    std::int32_t doneX_ = 0;
};

struct GrayPainter {
    static constexpr bool paintsShortRuns = false;
    static constexpr bool looksUpWide = false;
    std::int64_t shortRuns(const std::uint8_t*, std::int64_t, Position&) { return 0; }
    const GrayTable& gray;
    void fill(const Span& span, unsigned index) const {
        std::memset(span.row + span.x, gray[index], static_cast<std::size_t>(span.count));
    }
    template <class IndexAt>
    void paint(const Span& span, IndexAt indexAt) const {
        for (std::int32_t i = 0; i < span.count; ++i) span.row[span.x + i] = gray[indexAt(i)];
    }
    void finish() const {}
};

// With the wide lookup, the codes only write indices into a row of them, which the
// lookup turns into the row's pixels once the stream leaves the row: a code becomes a
// few byte stores, and the lookup runs over whole rows in full rounds of 64, where a
// photo's absolute runs, cut short by its runs of one, would leave most rounds part
// empty. The row stands for a pre-fill with index 0, which shows entry 0 as the
// painting does: the indices before doneX_ are the stream's; from doneX_ on they are
// unwritten, or written past a run's end, and become 0 when the stream passes them.
template <int Step>
class IndexRowPainter {
public:
    // Bytes the row of indices holds past the picture's width, for whole-word stores.
    static constexpr std::int32_t slack = 8;

    // With a row buffer (null: none), each row's pixels are put together there and
    // streamed out once finished; the buffer holds a row and 4 bytes more.
    IndexRowPainter(const koImage& image, const IndexPlanes& planes,
                    const typename ColorPainter<Step>::Pixels& pixels, std::uint8_t* indices,
                    std::uint8_t* rowBuffer)
        : image_(image),
          planes_(&planes),
          pixels_(&pixels),
          indices_(indices),
          rowBuffer_(rowBuffer) {}

    static constexpr bool paintsShortRuns = true;
    static constexpr bool looksUpWide = true;

    // A long run goes out as pixels at once, faster than the lookup of its indices.
    void fill(const Span& span, unsigned index) {
        std::uint8_t* at = reach(span.up, span.x);
        if (span.count >= longRun) {
            lookUpUpTo(span.x);
            fillPixels<Step>(pixelRow() + std::ptrdiff_t{Step} * span.x,
                             reinterpret_cast<const std::uint8_t*>(&(*pixels_)[index]), span.count);
            doneX_ = lookedUp_ = span.x + span.count;
            return;
        }
        if (span.count <= slack) {
            storeRun(at, index);
        } else {
            std::memset(at, static_cast<int>(index), static_cast<std::size_t>(span.count));
        }
        doneX_ = span.x + span.count;
    }
    template <class IndexAt>
    void paint(const Span& span, IndexAt indexAt) {
        std::uint8_t* at = reach(span.up, span.x);
        for (std::int32_t i = 0; i < span.count; ++i) at[i] = static_cast<std::uint8_t>(indexAt(i));
        doneX_ = span.x + span.count;
    }
    // An RLE8 absolute run's indices are the stream's bytes.
    bool paintWide(const Span& span, const std::uint8_t* bytes, bool rle8) {
        if (!rle8) return false;
        std::memcpy(reach(span.up, span.x), bytes, static_cast<std::size_t>(span.count));
        doneX_ = span.x + span.count;
        return true;
    }
    // RLE8 runs of up to `slack` pixels that start inside the row at `at`, one after the
    // other, as long as they come: the bytes of stream taken, `at` moved past them.
    std::int64_t shortRuns(const std::uint8_t* code, std::int64_t left, Position& at) {
        if (code[0] > slack) return 0;
        auto x = static_cast<std::int32_t>(at.x);
        std::uint8_t* row = reach(static_cast<std::int32_t>(at.up), x) - x;
        const std::uint8_t* next = code;
        for (; left >= 2 && next[0] - 1u < unsigned{slack} && x < image_.width;
             next += 2, left -= 2) {
            storeRun(row + x, next[1]);
            x += next[0];
        }
        at.x = x;
        doneX_ = std::min(x, image_.width);
        return next - code;
    }
    void finish() {
        moveUpTo(image_.height);
        if (rowBuffer_ != nullptr) finishStreaming();
    }

private:
    // `slack` copies of an index; those past the run are unwritten by the invariant.
    static void storeRun(std::uint8_t* at, unsigned index) {
        const std::uint64_t word = 0x0101010101010101ull * index;
        std::memcpy(at, &word, sizeof word);
    }
    std::uint8_t* reach(std::int32_t up, std::int32_t x) {
        if (up != doneUp_) moveUpTo(up);
        if (x > doneX_) std::memset(indices_ + doneX_, 0, static_cast<std::size_t>(x - doneX_));
        return indices_ + x;
    }
    // Rows from the painting's up to row `up` go out, those the stream skipped as index 0.
    void moveUpTo(std::int32_t up) {
        for (; doneUp_ < up && doneUp_ < image_.height; ++doneUp_, doneX_ = lookedUp_ = 0) {
            finishRow();
        }
    }
    std::uint8_t* pixelRow() const {
        return rowBuffer_ != nullptr ? rowBuffer_ : imageRow(image_, image_.height - 1 - doneUp_);
    }
    // The indices from the last looked up to column x, which the stream has passed.
    void lookUpUpTo(std::int32_t x) {
        if (x <= lookedUp_) return;
        lookUpIndicesWide(Step, false, pixelRow() + std::ptrdiff_t{Step} * lookedUp_,
                          indices_ + lookedUp_, x - lookedUp_, *planes_);
        lookedUp_ = x;
    }
    void finishRow() {
        const std::int32_t width = image_.width;
        if (doneX_ < width) {
            std::memset(indices_ + doneX_, 0, static_cast<std::size_t>(width - doneX_));
        }
        lookUpUpTo(width);
        if (rowBuffer_ != nullptr) {
            streamBytes(imageRow(image_, image_.height - 1 - doneUp_), rowBuffer_,
                        static_cast<std::size_t>(Step) * static_cast<std::size_t>(width));
        }
    }

    static constexpr std::int32_t longRun = 64;

    koImage image_;
    const IndexPlanes* planes_;
    const typename ColorPainter<Step>::Pixels* pixels_;
    std::uint8_t* indices_;
    std::uint8_t* rowBuffer_;
    std::int32_t doneUp_ = 0;
    std::int32_t doneX_ = 0;
    std::int32_t lookedUp_ = 0;  // the row's pixels before this column are out
};

// Rows of up to 4095 pixels of 4 bytes are streamed through a buffer on the stack; rows
// of indices of up to this many bytes and the slack are put together in another.
inline constexpr std::int32_t rowBufferBytes = 16384;
inline constexpr std::int32_t indexRowBytes = 8192;

template <int Step>
void decodeColor(koImage& image, const std::uint8_t* data, bool rle8, std::int32_t budget,
                 const IndexColors& colors, bool wide) {
    if (image.width <= 0 || image.height <= 0) return;
    const typename ColorPainter<Step>::Pixels pixels = ColorPainter<Step>::pixelsOf(colors);
    alignas(16) std::uint8_t rowBuffer[rowBufferBytes];
    const bool streams =
        streamsRows(image) && std::int64_t{Step} * image.width + 4 <= std::int64_t{rowBufferBytes};
    const IndexPlanes planes = wide ? indexPlanes(pixels) : IndexPlanes{};
    // RLE4's absolute runs, two indices a byte and seldom cut short, go faster through
    // the wide lookup of each run.
    if (wide && rle8 && image.width + IndexRowPainter<Step>::slack <= indexRowBytes &&
        (streams || !streamsRows(image))) {
        alignas(16) std::uint8_t indexRow[indexRowBytes];
        decodeStream(
            image, data, rle8, budget,
            IndexRowPainter<Step>(image, planes, pixels, indexRow, streams ? rowBuffer : nullptr))
            .finish();
        return;
    }
    decodeStream(
        image, data, rle8, budget,
        ColorPainter<Step>(image, pixels, streams ? rowBuffer : nullptr, wide ? &planes : nullptr))
        .finish();
}

bool readRleColorWith(bool wide, koImage& image, const PixelOrder& order, const std::uint8_t* data,
                      int depth, std::int32_t budget, const std::uint8_t* palette, std::int32_t n) {
    if (!isValidOrder(order)) return false;
    const IndexColors colors = buildIndexColors(order, palette, n);
    if (order.size == 3) {
        decodeColor<3>(image, data, depth == 8, budget, colors, wide);
    } else {
        decodeColor<4>(image, data, depth == 8, budget, colors, wide);
    }
    return true;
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

bool readRleColor(koImage& image, const PixelOrder& order, const std::uint8_t* data, int depth,
                  std::int32_t budget, const std::uint8_t* palette, std::int32_t n) noexcept {
    return readRleColorWith(hasWideIndexLookup(), image, order, data, depth, budget, palette, n);
}

bool readRleColorPlain(koImage& image, const PixelOrder& order, const std::uint8_t* data, int depth,
                       std::int32_t budget, const std::uint8_t* palette, std::int32_t n) noexcept {
    return readRleColorWith(false, image, order, data, depth, budget, palette, n);
}

}  // namespace kobmp
