// The two run-length decoders: one walk over the stream's codes, which keeps the
// position and drops pixels outside the picture, and a painter per target: grey levels
// straight into the picture, colour through a row of indices.
#include "codec/rle_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/bmp_layout.h"
#include "codec/index_colors.h"
#include "codec/row_decoder.h"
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
    if (rle8) {
        paint.copy(span, bytes);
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

// Each row is decoded in two passes: the stream's runs go into a row of indices, the
// encoded ones by memset and RLE8's absolute ones by memcpy, and the finished row then
// goes through the palette with the palette decoders' 8-bit row lookup. The pixels the
// stream skips (by a delta, an end of line or its end) get index 0 when the painting
// passes them or at the finish, which leaves what a pre-fill with entry 0 followed by
// the stream's codes would; an index without an entry shows entry 0 for the same reason,
// and without any entry every pixel is opaque black, so that nothing of the host's buffer
// shows. A row wider than the index buffer goes in segments: the position only moves
// right within a row, so a segment is final once a run starts past it.
class IndexRowPainter {
public:
    static constexpr std::int32_t segment = 4096;

    static IndexPixels pixelsOf(const IndexColors& colors) {
        IndexPixels pixels{};
        for (unsigned i = 0; i < paletteIndexCount; ++i) {
            std::memcpy(&pixels[i], colors.pixel[colors.hasEntry(i) ? i : 0].data(), 4);
        }
        return pixels;
    }

    IndexRowPainter(const koImage& image, const IndexPixels& pixels, int step, bool streams)
        : image_(image), pixels_(&pixels), step_(step), streams_(streams) {}

    void fill(const Span& span, unsigned index) {
        put(span, [index](std::uint8_t* at, std::int32_t, std::int32_t count) {
            std::memset(at, static_cast<int>(index), static_cast<std::size_t>(count));
        });
    }
    void copy(const Span& span, const std::uint8_t* indices) {
        put(span, [indices](std::uint8_t* at, std::int32_t first, std::int32_t count) {
            std::memcpy(at, indices + first, static_cast<std::size_t>(count));
        });
    }
    template <class IndexAt>
    void paint(const Span& span, IndexAt indexAt) {
        put(span, [&indexAt](std::uint8_t* at, std::int32_t first, std::int32_t count) {
            for (std::int32_t i = 0; i < count; ++i) {
                at[i] = static_cast<std::uint8_t>(indexAt(first + i));
            }
        });
    }

    static constexpr bool paintsShortRuns = true;

    // RLE8 runs of up to four pixels that start inside the row at `at`, one after the
    // other, as long as they come: the bytes of stream taken, `at` moved past them. Four
    // indices are stored whatever the run's length, those past it being written again by
    // what follows, or lying past the row's end where nothing reads them.
    std::int64_t shortRuns(const std::uint8_t* code, std::int64_t left, Position& at) {
        if (code[0] > shortRun) return 0;
        auto x = static_cast<std::int32_t>(at.x);
        reach(static_cast<std::int32_t>(at.up), x);
        const std::int32_t last = std::min(image_.width - 1, base_ + segment - shortRun);
        const std::uint8_t* next = code;
        for (; left >= 2 && next[0] - 1u < unsigned{shortRun} && x <= last; next += 2, left -= 2) {
            const std::uint32_t four = next[1] * 0x01010101u;
            std::memcpy(indices_ + (x - base_), &four, sizeof four);
            x += next[0];
        }
        doneX_ = std::max(doneX_, x);
        at.x = x;
        return next - code;
    }

    void finish() {
        while (rowUp_ < image_.height) nextRow();
        if (streams_) finishStreaming();
    }

private:
    static constexpr int shortRun = 4;

    // write(at, first, count) stores the run's indices first to first + count - 1 at `at`.
    template <class Write>
    void put(const Span& span, Write write) {
        std::int32_t first = 0;
        while (first < span.count) {
            const std::int32_t x = span.x + first;
            reach(span.up, x);
            const std::int32_t count = std::min(span.count - first, base_ + segment - x);
            write(indices_ + (x - base_), first, count);
            first += count;
            doneX_ = x + count;
        }
    }

    // Makes column x of row `up` part of the segment in the buffer, every row and column
    // before it finished or given index 0.
    void reach(std::int32_t up, std::int32_t x) {
        while (rowUp_ < up) nextRow();
        while (x >= base_ + segment) flushSegment();
        if (doneX_ < x) {
            std::memset(indices_ + (doneX_ - base_), 0, static_cast<std::size_t>(x - doneX_));
            doneX_ = x;
        }
    }
    void nextRow() {
        while (base_ < image_.width) flushSegment();
        ++rowUp_;
        base_ = 0;
        doneX_ = 0;
    }
    // The segment's indices not yet written become 0; then the segment goes out.
    void flushSegment() {
        const std::int32_t end = std::min(image_.width, base_ + segment);
        if (doneX_ < end) {
            std::memset(indices_ + (doneX_ - base_), 0, static_cast<std::size_t>(end - doneX_));
        }
        std::uint8_t* out = imageRow(image_, image_.height - 1 - rowUp_) +
                            static_cast<std::ptrdiff_t>(step_) * base_;
        const std::int32_t count = end - base_;
        if (streams_) {
            const auto streamed = [this](std::uint8_t* chunk, std::int32_t first,
                                         std::int32_t pixels) {
                lookUpIndexRow(chunk, indices_ + first, pixels, *pixels_, step_);
            };
            if (step_ == 3) {
                streamRow<3>(out, count, streamed);
            } else {
                streamRow<4>(out, count, streamed);
            }
        } else {
            lookUpIndexRow(out, indices_, count, *pixels_, step_);
        }
        base_ += segment;
        doneX_ = std::max(doneX_, base_);
    }

    koImage image_;
    const IndexPixels* pixels_;
    int step_;
    bool streams_;
    std::int32_t rowUp_ = 0;  // the row in the buffer, counted from the bottom
    std::int32_t base_ = 0;   // the column of the buffer's first index
    std::int32_t doneX_ = 0;  // every index of the row before this column is written
    // Three bytes past the segment take the four-index stores of short runs at its end.
    alignas(16) std::uint8_t indices_[segment + shortRun];
};

struct GrayPainter {
    static constexpr bool paintsShortRuns = false;
    std::int64_t shortRuns(const std::uint8_t*, std::int64_t, Position&) { return 0; }
    const GrayTable& gray;
    void fill(const Span& span, unsigned index) const {
        std::memset(span.row + span.x, gray[index], static_cast<std::size_t>(span.count));
    }
    template <class IndexAt>
    void paint(const Span& span, IndexAt indexAt) const {
        for (std::int32_t i = 0; i < span.count; ++i) span.row[span.x + i] = gray[indexAt(i)];
    }
    void copy(const Span& span, const std::uint8_t* indices) const {
        paint(span, [indices](std::int32_t i) { return unsigned{indices[i]}; });
    }
    void finish() const {}
};

void decodeColor(koImage& image, const std::uint8_t* data, bool rle8, std::int32_t budget,
                 const IndexColors& colors) {
    if (image.width <= 0 || image.height <= 0) return;
    const IndexPixels pixels = IndexRowPainter::pixelsOf(colors);
    decodeStream(image, data, rle8, budget,
                 IndexRowPainter(image, pixels, colors.step, streamsRows(image)))
        .finish();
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
    decodeColor(image, data, depth == 8, budget, colors);
    return true;
}

}  // namespace kobmp
