// SPDX-License-Identifier: MIT
#include "codec/rle24_decoder.h"

#include "codec/bit_field_decoder.h"
#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"
#include "codec/scratch_rows.h"

namespace kobmp {
namespace {

// Decodes in two passes: decodeStream walks the codes and puts their colours into 32-bit scratch
// rows through Rle24Rows, which keeps the position, then readBitFields converts those rows to the
// image's own format. The image is not touched before the second pass, so a failed scratch
// allocation leaves it as it was.
constexpr int colorBytes = 3;

// The stream's pixels go into rows of blue, green, red, alpha, bottom row first, as a
// 32-bit file stores them; what the stream never writes stays 0, transparent black.
class Rle24Rows {
public:
    Rle24Rows(const ScratchRows& rows, std::int32_t width, std::int32_t height)
        : rows_(rows), width_(width), height_(height) {}

    void put(const std::uint8_t* color) {
        // Pixels outside the picture are dropped, yet x_ still advances below, so a later delta
        // counts from the stream's own position.
        if (x_ < width_ && up_ < height_) {
            std::uint8_t* pixel = rows_.row(up_) + std::ptrdiff_t{bmp::paletteEntrySize} * x_;
            pixel[0] = color[0];
            pixel[1] = color[1];
            pixel[2] = color[2];
            pixel[3] = opaque;
        }
        ++x_;
    }
    void endLine() {
        x_ = 0;
        ++up_;
    }
    // False when the move leaves the picture, which ends decoding.
    bool move(int dx, int dy) {
        x_ += dx;
        up_ += dy;
        // Landing exactly on the right edge is no failure: put drops what follows until an end of
        // line resets x_.
        return x_ <= width_ && up_ <= height_;
    }

private:
    const ScratchRows& rows_;
    std::int64_t width_;
    std::int64_t height_;
    std::int64_t x_ = 0;
    std::int64_t up_ = 0;
};

void decodeStream(Rle24Rows& out, const std::uint8_t* data, std::int64_t budget) {
    std::int64_t at = 0;
    while (budget - at >= 2) {
        const unsigned count = data[at];
        const unsigned code = data[at + 1];
        if (count != bmp::rleEscape) {
            // The loop condition vouches for two bytes only; a run takes four.
            if (budget - at < 1 + colorBytes) return;
            for (unsigned i = 0; i < count; ++i) out.put(data + at + 1);
            at += 1 + colorBytes;
        } else if (code == bmp::rleEndOfLine) {
            out.endLine();
            at += 2;
        } else if (code == bmp::rleEndOfBitmap) {
            return;
        } else if (code == bmp::rleDelta) {
            if (budget - at < 4) return;
            if (!out.move(data[at + 2], data[at + 3])) return;
            at += 4;
        } else {
            // Rounded up to even: a code of 3 has 9 colour bytes and takes 10, a code of 4 has 12
            // and takes 12.
            const std::int64_t length = (std::int64_t{code} * colorBytes + 1) / 2 * 2;
            if (budget - at - 2 < length) return;
            for (unsigned i = 0; i < code; ++i) out.put(data + at + 2 + colorBytes * i);
            at += 2 + length;
        }
    }
}

}  // namespace

bool readRle24(koImage& image, const std::uint8_t* data, std::int64_t budget) noexcept {
    if (!isCodecFormat(image.format)) return false;
    const ScratchRows rows(bmp::rowSize(32, image.width), image.height);
    if (!rows.ok()) return false;
    Rle24Rows out(rows, image.width, image.height);
    decodeStream(out, data, budget);
    // The masks match the bytes put writes, read as a little-endian word: blue lowest, alpha on
    // top.
    return readBitFields(image, rows.data(), 32,
                         ChannelMasks::of(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
}

}  // namespace kobmp
