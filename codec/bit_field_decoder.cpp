// SPDX-License-Identifier: MIT
#include "codec/bit_field_decoder.h"

#include <cstring>

#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"
#include "codec/row_decoder.h"
#include "codec/row_shuffles.h"
#include "platform/heap.h"

namespace kobmp {
namespace {

// One channel cut out of a pixel's word and widened to 8 bits: through a table for up
// to 8 bits, by rounding for more.
struct ChannelReader {
    std::uint32_t mask;
    int shift;
    int bits;
    // Must stay below bits: members are initialised in the order they are declared, and the table
    // is built from bits.
    ChannelTable table;

    ChannelReader(const ChannelMask& channel, std::uint8_t absent)
        : mask(channel.mask), shift(channel.shift), bits(channel.bits), table(channelTable(bits)) {
        // A channel without bits has mask 0, so every word gives value 0 and reads this entry. One
        // store thus makes absent alpha opaque without a test for each pixel.
        if (bits == 0) table[0] = absent;
    }

    // For the red mask 0xF800, with shift 11, the word 0x8000 gives value 16 and the answer is
    // table[16]. Above 8 bits the value can pass 255 (up to 1023 for 10 bits), so it is computed
    // and not looked up.
    std::uint8_t operator()(std::uint32_t word) const {
        const std::uint32_t value = (word & mask) >> shift;
        return bits > 8 ? widenChannel(value, bits) : table[value];
    }
};

struct Readers {
    ChannelReader red;
    ChannelReader green;
    ChannelReader blue;
    ChannelReader alpha;

    explicit Readers(const ChannelMasks& masks)
        : red(masks.channel[0], 0),
          green(masks.channel[1], 0),
          blue(masks.channel[2], 0),
          alpha(masks.channel[3], opaque) {}
};

template <int Bytes>
std::uint32_t loadWord(const std::uint8_t* at) {
    if constexpr (Bytes == 2) {
        return bmp::load16(at);
    } else {
        return bmp::load32(at);
    }
}

// Serves whole rows, the tail of a row left by the shuffles, and single pixels when the word table
// is filled. A width of 0 writes nothing.
template <int Bytes, class Layout>
void decodeRow(std::uint8_t* out, const std::uint8_t* in, std::int32_t width, const Readers& read) {
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t word = loadWord<Bytes>(in + std::ptrdiff_t{Bytes} * x);
        std::uint8_t* pixel = out + std::ptrdiff_t{Layout::size} * x;
        if constexpr (Layout::isGray) {
            pixel[0] = grayLevel(read.red(word), read.green(word), read.blue(word));
        } else {
            pixel[Layout::red] = read.red(word);
            pixel[Layout::green] = read.green(word);
            pixel[Layout::blue] = read.blue(word);
            if constexpr (Layout::hasAlpha) pixel[Layout::alpha] = read.alpha(word);
        }
    }
}

// A large 16-bit picture pays once for the target pixel of every word, then looks each
// pixel up: a quarter of a megabyte of table against millions of pixels.
constexpr std::int64_t tabledPixels = std::int64_t{1} << 18;
constexpr std::size_t wordCount = 1 << 16;

// Returns false only when the table can't be allocated, before any pixel is written, so decodeRows
// can still go pixel by pixel.
template <class Layout>
bool decodeWordsTabled(koImage& image, const std::uint8_t* pixelData, const Readers& read) {
    auto* table =
        static_cast<std::uint32_t*>(platform::heapTakeScratch(wordCount * sizeof(std::uint32_t)));
    if (table == nullptr) return false;
    for (std::uint32_t word = 0; word < wordCount; ++word) {
        std::uint8_t pixel[4] = {};
        // The word is laid out low byte first, as in a file, so that decodeRow reads it back:
        // 0x1234 becomes 34 12. Filling the table through decodeRow keeps its entries equal to
        // what the pixel-by-pixel path gives.
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word),
                                       static_cast<std::uint8_t>(word >> 8)};
        decodeRow<2, Layout>(pixel, bytes, 1, read);
        std::memcpy(&table[word], pixel, sizeof pixel);
    }
    const std::int64_t stride = bmp::rowSize(16, image.width);
    for (std::int32_t k = 0; k < image.height; ++k) {
        std::uint8_t* out = imageRow(image, image.height - 1 - k);
        const std::uint8_t* in = pixelData + stride * k;
        for (std::int32_t x = 0; x < image.width; ++x) {
            // Only Layout::size bytes are copied out of the 4-byte entry; a full copy would run
            // past the last pixel of a row of 3-byte pixels.
            std::memcpy(out + std::ptrdiff_t{Layout::size} * x, &table[bmp::load16(in + 2 * x)],
                        Layout::size);
        }
    }
    platform::heapGiveBackScratch(table);
    return true;
}

// The green bits of the two common 16-bit layouts, 5-5-5 and 5-6-5, whose rows the
// shuffles of row_shuffles.h widen; 0 for any other masks.
int commonGreenBits(const ChannelMasks& masks) {
    const auto& c = masks.channel;
    // The alpha mask must be 0, because the shuffles are given no alpha channel: a 5-5-5 file with
    // alpha in 0x8000 answers 0 and is decoded through its masks.
    if (c[3].mask != 0 || c[2].mask != 0x001F) return 0;
    if (c[0].mask == 0x7C00 && c[1].mask == 0x03E0) return 5;
    if (c[0].mask == 0xF800 && c[1].mask == 0x07E0) return 6;
    return 0;
}

template <class Layout>
void decodeCommonWords(koImage& image, const std::uint8_t* pixelData, const Readers& read,
                       int greenBits) {
    const std::int64_t stride = bmp::rowSize(16, image.width);
    for (std::int32_t k = 0; k < image.height; ++k) {
        std::uint8_t* out = imageRow(image, image.height - 1 - k);
        const std::uint8_t* in = pixelData + stride * k;
        // The shuffles may stop short of the row's end, and decodeRow finishes it: with done = 16
        // of 21 pixels, it takes 5 more from byte 32 of the stored row. Both must widen alike, or
        // the change would show within a row.
        const std::int32_t done = replicateWords<Layout>(greenBits, out, in, image.width);
        decodeRow<2, Layout>(out + std::ptrdiff_t{Layout::size} * done, in + 2 * done,
                             image.width - done, read);
    }
}

template <int Bytes>
bool decodeRows(koImage& image, const std::uint8_t* pixelData, const ChannelMasks& masks) {
    const Readers read(masks);
    const std::int64_t stride = bmp::rowSize(8 * Bytes, image.width);
    // Multiplied in 64 bits, as the product may not fit in 32. A picture of 600 x 500 has 300,000
    // pixels and qualifies for the table; 500 x 500 makes 250,000, under the limit of 262,144, and
    // does not.
    const bool tabled = Bytes == 2 && std::int64_t{image.width} * image.height >= tabledPixels;
    const int greenBits = Bytes == 2 ? commonGreenBits(masks) : 0;
    return withPixelLayout(image.format, [&](auto layout) {
        using Layout = decltype(layout);
        if constexpr (!Layout::isGray) {
            if (greenBits != 0) {
                decodeCommonWords<Layout>(image, pixelData, read, greenBits);
                return;
            }
        }
        // Without memory for the table, pixel by pixel.
        if (tabled && decodeWordsTabled<Layout>(image, pixelData, read)) return;
        for (std::int32_t k = 0; k < image.height; ++k) {
            decodeRow<Bytes, Layout>(imageRow(image, image.height - 1 - k), pixelData + stride * k,
                                     image.width, read);
        }
    });
}

// Masks that pick the bytes of a 32-bit pixel as blue, green, red and alpha: the file's
// pixels are those of a classic 32-bit file, which the direct decoders read fastest.
bool isBgraMasks(const ChannelMasks& masks) {
    const auto& c = masks.channel;
    // Alpha has to match too: with an alpha mask of 0 the fourth byte is not alpha, and decodeRows
    // must write opaque instead of copying it.
    return c[0].mask == 0x00FF0000 && c[1].mask == 0x0000FF00 && c[2].mask == 0x000000FF &&
           c[3].mask == 0xFF000000;
}

bool readDirect32(koImage& image, const std::uint8_t* pixelData) {
    const std::int64_t stride = bmp::rowSize(32, image.width);
    constexpr int bytes = 4;
    switch (image.format) {
        case PF_GRAY8: return readDirectGray(image, pixelData, stride, bytes);
        case PF_RGB24: return readDirectRgb(image, pixelData, stride, bytes);
        case PF_BGR24: return readDirectBgr(image, pixelData, stride, bytes);
        case PF_RGBA32: return readDirectRgba(image, pixelData, stride, bytes);
        case PF_BGRA32: return readDirectBgra(image, pixelData, stride, bytes);
        default: return false;
    }
}

}  // namespace

// The BGRA test has to come before the general 32-bit path, which would accept those masks as
// well. A depth other than 16 or 32 returns false with nothing written.
bool readBitFields(koImage& image, const std::uint8_t* pixelData, int depth,
                   const ChannelMasks& masks) noexcept {
    if (depth == 32 && isBgraMasks(masks)) return readDirect32(image, pixelData);
    if (depth == 16) return decodeRows<2>(image, pixelData, masks);
    if (depth == 32) return decodeRows<4>(image, pixelData, masks);
    return false;
}

}  // namespace kobmp
