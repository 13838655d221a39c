// SPDX-License-Identifier: MIT
// The codec's fast paths against straightforward versions written here, over many
// random pictures and streams: odd widths, every row padding, runs that cross row ends
// and the picture's edges, palettes with missing entries. The straightforward versions
// read and write one pixel at a time exactly as the file layout describes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "codec/bmp_layout.h"
#include "codec/bmp_writer.h"
#include "codec/color_table.h"
#include "codec/pixel_layout.h"
#include "codec/rle_decoder.h"
#include "codec/row_decoder.h"
#include "platform/heap.h"
#include "tests/codec/writer_test_support.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"
#include "tests/support/owned_image.h"

namespace kobmp {
namespace {

using test::Bytes;
using test::OwnedImage;
using Random = std::mt19937;

// Runs the codec's loaders and savers beside plain counterparts and demands equal bytes. A load
// test draws a size, format, palette and data, gives both decoders pictures built alike, and
// compares the whole buffers, so a stray write into row padding shows too. A save test paints a
// picture, writes it through writeBmp and compares the file with one assembled here, or decodes it
// again. Each test seeds its own generator and passes it through the helpers; since each draw
// advances it, adding or moving one changes the cases after it.
int uniform(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

Bytes randomBytes(Random& random, std::size_t count) {
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(uniform(random, 0, 255));
    return bytes;
}

// An absolute run of `count` random indices of `depth` bits (8 or 4), padded to a whole
// number of 16-bit words as the stream requires.
void appendAbsoluteRun(Bytes& stream, Random& random, int depth, int count) {
    // The count must be 3 to 255: after a zero byte, the values 0, 1 and 2 mean end of line, end
    // of bitmap and delta instead.
    stream.push_back(0);
    stream.push_back(static_cast<std::uint8_t>(count));
    // Five 4-bit indices take 3 bytes and are padded to 4; five 8-bit indices take 5 and are
    // padded to 6. The padding is random like the rest, so a decoder that drew it as pixels would
    // differ.
    std::size_t bytes = depth == 8 ? count : (count + 1) / 2;
    bytes += bytes & 1;
    const Bytes data = randomBytes(random, bytes);
    stream.insert(stream.end(), data.begin(), data.end());
}

// Grey has to stay first: tests that want colour formats only draw their index from 1 to 4.
constexpr std::int32_t codecFormats[] = {PF_GRAY8, PF_RGB24, PF_BGR24, PF_RGBA32, PF_BGRA32};

// ---------------------------------------------------------------------------------------
// Straightforward pixels: where each format keeps its channels.

struct Rgba {
    // Red comes first here, unlike the literals of PaletteEntry, which start with blue.
    // Conversions between the two have to reorder the channels.
    std::uint8_t red, green, blue, alpha;
};

// Grey goes through the codec's own grayLevel, so the comparisons show that the right pixel got
// the right level, not that the weighting itself is right. The formats without alpha drop it.
void storePixel(std::uint8_t* at, std::int32_t format, Rgba c) {
    switch (format) {
        case PF_GRAY8: at[0] = grayLevel(c.red, c.green, c.blue); break;
        case PF_RGB24:
            at[0] = c.red;
            at[1] = c.green;
            at[2] = c.blue;
            break;
        case PF_BGR24:
            at[0] = c.blue;
            at[1] = c.green;
            at[2] = c.red;
            break;
        case PF_RGBA32:
            at[0] = c.red;
            at[1] = c.green;
            at[2] = c.blue;
            at[3] = c.alpha;
            break;
        case PF_BGRA32:
            at[0] = c.blue;
            at[1] = c.green;
            at[2] = c.red;
            at[3] = c.alpha;
            break;
        // FAIL returns from the function without a value, so GoogleTest allows it only in
        // functions that return void. This is a reason to keep the result in `at` rather than
        // return it.
        default: FAIL() << "format " << format;
    }
}

// Grey and the 24-bit formats read back as opaque. A format not named here is read as BGRA32, so
// callers must pass one of codecFormats.
Rgba loadPixel(const std::uint8_t* at, std::int32_t format) {
    switch (format) {
        case PF_GRAY8: return {at[0], at[0], at[0], 255};
        case PF_RGB24: return {at[0], at[1], at[2], 255};
        case PF_BGR24: return {at[2], at[1], at[0], 255};
        case PF_RGBA32: return {at[0], at[1], at[2], at[3]};
        default: return {at[2], at[1], at[0], at[3]};
    }
}

// A palette entry as a colour; alpha is the reserved byte.
Rgba entryColor(const Bytes& palette, unsigned index) {
    // Entries are four bytes in the order blue, green, red, reserved: index 3 is at bytes 12 to
    // 15. The caller must know that the palette is long enough, since nothing is checked here.
    const std::uint8_t* entry = &palette[index * 4];
    return {entry[2], entry[1], entry[0], entry[3]};
}

// An index without an entry is black, opaque in the formats with alpha.
void storeIndex(std::uint8_t* at, std::int32_t format, const Bytes& palette, std::int32_t n,
                unsigned index) {
    // The test for n > 0 has to come first. A negative n cast to unsigned is huge, so without it
    // -3 would make any index count as present. Above 256 the length is cut, as an index is at
    // most 8 bits.
    const bool present = n > 0 && index < static_cast<unsigned>(std::min(n, 256));
    if (format == PF_GRAY8) {
        at[0] = present
                    ? grayLevel(palette[index * 4 + 2], palette[index * 4 + 1], palette[index * 4])
                    : 0;
        return;
    }
    storePixel(at, format, present ? entryColor(palette, index) : Rgba{0, 0, 0, 255});
}

std::uint8_t* pixelAt(koImage& image, std::int32_t x, std::int32_t y) {
    // The row comes from imageRow, so padding is stepped over. Nothing checks x and y: callers
    // must keep them inside the picture.
    return imageRow(image, y) + std::ptrdiff_t{bytesPerPixel(image.format)} * x;
}

// ---------------------------------------------------------------------------------------
// Uncompressed loads.

Rgba fileColor(const std::uint8_t* at, int sourceBytes) {
    if (sourceBytes == 2) {
        // The word is stored low byte first and holds 5 bits per channel; its top bit is ignored.
        // Shifting by 3 fills the low bits with zeros: 0x7C1F has red 31 and blue 31, which become
        // 248 and not 255, and green 0.
        const unsigned word = at[0] | at[1] << 8;
        return {static_cast<std::uint8_t>(((word >> 10) & 31) << 3),
                static_cast<std::uint8_t>(((word >> 5) & 31) << 3),
                static_cast<std::uint8_t>((word & 31) << 3), 255};
    }
    // Only a 32-bit file has a byte for alpha, and it is taken as it stands, even when it is 0. A
    // 24-bit pixel becomes opaque.
    return {at[2], at[1], at[0], sourceBytes == 4 ? at[3] : std::uint8_t{255}};
}

// Picks the loader that belongs to the format. BGRA32 is the default branch, so a format added to
// codecFormats needs a case here or it would be loaded in the wrong layout.
bool readDirectAs(koImage& image, const Bytes& data, std::int64_t stride, int sourceBytes) {
    switch (image.format) {
        case PF_GRAY8: return readDirectGray(image, data.data(), stride, sourceBytes);
        case PF_RGB24: return readDirectRgb(image, data.data(), stride, sourceBytes);
        case PF_BGR24: return readDirectBgr(image, data.data(), stride, sourceBytes);
        case PF_RGBA32: return readDirectRgba(image, data.data(), stride, sourceBytes);
        default: return readDirectBgra(image, data.data(), stride, sourceBytes);
    }
}

// The direct load as the layout reads: image row y from file row height - 1 - y, one
// pixel at a time.
void readDirectPlainly(koImage& image, const Bytes& data, std::int64_t stride, int sourceBytes) {
    for (std::int32_t y = 0; y < image.height; ++y) {
        // The file stores its bottom row first: in a picture of height 3, image row 0 comes from
        // file row 2 and image row 2 from file row 0.
        const std::uint8_t* fileRow = data.data() + stride * (image.height - 1 - y);
        for (std::int32_t x = 0; x < image.width; ++x) {
            storePixel(pixelAt(image, x, y), image.format,
                       fileColor(fileRow + sourceBytes * x, sourceBytes));
        }
    }
}

TEST(FastPathEquivalence, DirectLoadsMatchPixelByPixelReading) {
    Random random(1);
    for (int round = 0; round < 600; ++round) {
        const int sourceBytes = uniform(random, 2, 4);
        const std::int32_t format = codecFormats[uniform(random, 0, 4)];
        // The first 500 rounds stay at 40 pixels or fewer, where the ends of rows weigh most; the
        // last 100 go up to 300 for longer stretches in between.
        const std::int32_t width = uniform(random, 1, round < 500 ? 40 : 300);
        const std::int32_t height = uniform(random, 1, 6);
        const int padding = uniform(random, 0, 7);
        // Rows in a file are filled up to a multiple of four bytes: five 24-bit pixels take 15
        // bytes and the row 16. Both readers must step by this stride and not by the bytes of the
        // pixels.
        const std::int64_t stride = bmp::rowSize(sourceBytes * 8, width);
        const Bytes data = randomBytes(random, static_cast<std::size_t>(stride * height));
        OwnedImage fast(format, width, height, padding);
        // Built exactly like the fast picture, padding included. The plain reader touches pixels
        // only, so a difference outside them means that the fast one wrote too far.
        OwnedImage plain(format, width, height, padding);
        ASSERT_TRUE(readDirectAs(fast.image(), data, stride, sourceBytes));
        readDirectPlainly(plain.image(), data, stride, sourceBytes);
        ASSERT_EQ(fast.bytes(), plain.bytes())
            << sourceBytes * 8 << "-bit to format " << format << ", " << width << " x " << height
            << " with padding " << padding;
    }
}

// Every width across the ends of the shuffled blocks of 3-byte pixels, with every row
// padding: the padding stays as it was and the last pixels are exact.
TEST(FastPathEquivalence, ThreeBytePixelsSwappedAtEveryWidthAndPadding) {
    Random random(5);
    for (std::int32_t width = 1; width <= 70; ++width) {
        for (int padding = 0; padding <= 7; ++padding) {
            // With two rows the first one's padding lies between pixels, so both a row in the
            // middle of the buffer and the last row are covered.
            const std::int32_t height = 2;
            const std::int64_t stride = bmp::rowSize(24, width);
            const Bytes data = randomBytes(random, static_cast<std::size_t>(stride * height));
            OwnedImage fast(PF_RGB24, width, height, padding);
            OwnedImage plain(PF_RGB24, width, height, padding);
            ASSERT_TRUE(readDirectAs(fast.image(), data, stride, 3));
            readDirectPlainly(plain.image(), data, stride, 3);
            ASSERT_EQ(fast.bytes(), plain.bytes()) << width << " wide, padding " << padding;
        }
    }
}

// A palette of 256 random entries; n of them are used.
std::int32_t randomPaletteLength(Random& random, int depth) {
    const int maximum = bmp::paletteMaximum(depth);
    // One draw in five gives a length of 0 or less, which means no entries; one gives a length
    // from 1 to the depth's maximum, so that some indices may lack an entry; the other three give
    // the full palette.
    switch (uniform(random, 0, 4)) {
        case 0: return uniform(random, -3, 0);
        case 1: return uniform(random, 1, maximum);
        default: return maximum;
    }
}

// The palette load as the layout reads: each file row that starts inside the budget,
// one index at a time, the leftmost pixel in the highest bits of its byte.
void readIndexedPlainly(koImage& image, const Bytes& data, std::int64_t stride, int depth,
                        std::int64_t budget, const Bytes& palette, std::int32_t n) {
    // The budget decides which rows start, not where they stop. With a stride of 8 and a budget of
    // 9, rows 0 and 1 are both read in full, so `data` must hold the whole of the last started
    // row. Rows that do not start keep what the picture held before.
    for (std::int32_t k = 0; k < image.height && k * stride < budget; ++k) {
        const std::uint8_t* fileRow = data.data() + stride * k;
        for (std::int32_t x = 0; x < image.width; ++x) {
            const int bit = x * depth;
            // The shift brings the wanted bits to the bottom of the byte. At depth 4, x = 3 gives
            // bit 12: byte 1, shift 0, the low half. At depth 1, x = 10 is in byte 1 with a shift
            // of 5.
            const unsigned index =
                (fileRow[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
            storeIndex(pixelAt(image, x, image.height - 1 - k), image.format, palette, n, index);
        }
    }
}

TEST(FastPathEquivalence, IndexedLoadsMatchPixelByPixelReading) {
    Random random(2);
    for (int round = 0; round < 900; ++round) {
        const int depth = std::vector<int>{1, 4, 8}[uniform(random, 0, 2)];
        const std::int32_t format = codecFormats[uniform(random, 0, 4)];
        const std::int32_t width = uniform(random, 1, round < 800 ? 40 : 300);
        const std::int32_t height = uniform(random, 1, 6);
        const int padding = uniform(random, 0, 7);
        // The palette is always 256 random entries, however many n allows. A loader that ignored n
        // would pick up random colours instead of black and so differ from the plain one.
        const Bytes palette = randomBytes(random, 256 * 4);
        const std::int32_t n = randomPaletteLength(random, depth);
        const std::int64_t stride = bmp::rowSize(depth, width);
        const Bytes data = randomBytes(random, static_cast<std::size_t>(stride * height));
        // One round in four cuts the budget at a random point, 0 included, which may lie in the
        // middle of a row. The data itself stays complete.
        const std::int64_t budget = uniform(random, 0, 3) == 0
                                        ? uniform(random, 0, static_cast<int>(stride * height))
                                        : stride * height;
        OwnedImage fast(format, width, height, padding);
        OwnedImage plain(format, width, height, padding);
        // Grey has a loader of its own. The colour loader takes the order of the channels, and the
        // dereference relies on findPixelOrder knowing the format, which here is one of the four
        // colour formats.
        if (format == PF_GRAY8) {
            ASSERT_TRUE(
                readIndexedGray(fast.image(), data.data(), depth, budget, palette.data(), n));
        } else {
            ASSERT_TRUE(readIndexedColor(fast.image(), *findPixelOrder(format), data.data(), depth,
                                         budget, palette.data(), n));
        }
        readIndexedPlainly(plain.image(), data, stride, depth, budget, palette, n);
        ASSERT_EQ(fast.bytes(), plain.bytes())
            << depth << "-bit to format " << format << ", " << width << " x " << height
            << " with padding " << padding << ", n " << n << ", budget " << budget;
    }
}

// Pictures past the size from which rows are decoded into a buffer and copied out:
// rows longer than the buffer, odd widths and paddings, both colour steps.
TEST(FastPathEquivalence, LargeIndexedLoadsMatchPixelByPixelReading) {
    Random random(4);
    struct Case {
        int depth;
        std::int32_t format, width;
        int padding;
        std::int32_t n;
    };
    for (const Case c : {Case{8, PF_BGR24, 2049, 1, 256}, Case{8, PF_RGBA32, 1500, 0, 200},
                         Case{8, PF_RGB24, 1025, 3, 256}, Case{8, PF_BGRA32, 1023, 5, 256},
                         Case{4, PF_BGR24, 2051, 2, 16}, Case{4, PF_RGBA32, 1031, 0, 11},
                         Case{1, PF_RGB24, 1029, 1, 2}, Case{1, PF_BGRA32, 2047, 3, 1}}) {
        const std::int64_t rowBytes = std::int64_t{bytesPerPixel(c.format)} * c.width + c.padding;
        // Enough rows to pass 9 MiB. For the first case a row has 3 * 2049 + 1 = 6148 bytes;
        // 9437184 / 6148 is 1535 after rounding down, and one more row makes 1536 rows with
        // 9443328 bytes.
        const auto height = static_cast<std::int32_t>((std::int64_t{9} << 20) / rowBytes + 1);
        const Bytes palette = randomBytes(random, 256 * 4);
        const std::int64_t stride = bmp::rowSize(c.depth, c.width);
        const Bytes data = randomBytes(random, static_cast<std::size_t>(stride * height));
        OwnedImage fast(c.format, c.width, height, c.padding);
        OwnedImage plain(c.format, c.width, height, c.padding);
        ASSERT_TRUE(readIndexedColor(fast.image(), *findPixelOrder(c.format), data.data(), c.depth,
                                     stride * height, palette.data(), c.n));
        readIndexedPlainly(plain.image(), data, stride, c.depth, stride * height, palette, c.n);
        ASSERT_TRUE(fast.bytes() == plain.bytes())
            << c.depth << "-bit to format " << c.format << ", " << c.width << " x " << height
            << " with padding " << c.padding << ", n " << c.n;
    }
}

// Pictures past the size from which rows are stored past the cache: copied rows and
// converted ones, odd widths and paddings, every source depth.
TEST(FastPathEquivalence, LargeDirectLoadsMatchPixelByPixelReading) {
    Random random(7);
    struct Case {
        int sourceBytes;
        std::int32_t format, width;
        int padding;
    };
    // The first three cases keep the file's own pixel size and channel order, so their rows can be
    // copied. The others swap channels, add or drop alpha, widen 16-bit pixels or reduce to grey.
    for (const Case c :
         {Case{3, PF_BGR24, 2049, 1}, Case{4, PF_BGRA32, 1023, 0}, Case{4, PF_BGRA32, 1025, 4},
          Case{3, PF_RGB24, 1601, 3}, Case{4, PF_RGBA32, 1500, 0}, Case{3, PF_BGRA32, 1027, 2},
          Case{2, PF_BGR24, 2050, 2}, Case{2, PF_RGBA32, 1031, 1}, Case{3, PF_GRAY8, 4099, 1},
          Case{4, PF_RGB24, 1030, 0}}) {
        const std::int64_t rowBytes = std::int64_t{bytesPerPixel(c.format)} * c.width + c.padding;
        const auto height = static_cast<std::int32_t>((std::int64_t{9} << 20) / rowBytes + 1);
        const std::int64_t stride = bmp::rowSize(c.sourceBytes * 8, c.width);
        const Bytes data = randomBytes(random, static_cast<std::size_t>(stride * height));
        OwnedImage fast(c.format, c.width, height, c.padding);
        OwnedImage plain(c.format, c.width, height, c.padding);
        ASSERT_TRUE(readDirectAs(fast.image(), data, stride, c.sourceBytes));
        readDirectPlainly(plain.image(), data, stride, c.sourceBytes);
        ASSERT_TRUE(fast.bytes() == plain.bytes())
            << c.sourceBytes * 8 << "-bit to format " << c.format << ", " << c.width << " x "
            << height << " with padding " << c.padding;
    }
}

// ---------------------------------------------------------------------------------------
// Run-length loads.

// Codes of every kind, biased to short runs: runs crossing the right edge, absolute runs
// cut off by the budget, deltas onto and past the edges, rows left unfinished.
Bytes randomStream(Random& random, int depth, std::int32_t width) {
    Bytes stream;
    const int codes = uniform(random, 0, 60);
    for (int i = 0; i < codes; ++i) {
        const int kind = uniform(random, 0, 19);
        // Of twenty equally likely kinds, ten are encoded runs, five absolute runs, three ends of
        // line, one a delta and one an end of bitmap.
        if (kind < 10) {
            // One run in four may have any length up to 255; the rest stay near half the width so
            // that a row holds several. The floor of 3 keeps the range valid for a width of 1,
            // where half the width would be 0.
            const int count = uniform(random, 0, 3) == 0
                                  ? uniform(random, 1, 255)
                                  : uniform(random, 1, std::max(3, width / 2));
            stream.push_back(static_cast<std::uint8_t>(count));
            stream.push_back(static_cast<std::uint8_t>(uniform(random, 0, 255)));
        } else if (kind < 15) {
            appendAbsoluteRun(stream, random, depth,
                              uniform(random, 3, uniform(random, 0, 3) == 0 ? 255 : 12));
        } else if (kind < 18) {
            stream.insert(stream.end(), {0, 0});
        } else if (kind < 19) {
            // A step of width + 1 always leaves the picture, while smaller steps may end inside
            // it, on its edge or beyond, depending on where the stream stands.
            stream.insert(stream.end(),
                          {0, 2, static_cast<std::uint8_t>(uniform(random, 0, width + 1)),
                           static_cast<std::uint8_t>(uniform(random, 0, 2))});
        } else {
            // Generation goes on after an end of bitmap. The codes that follow must be ignored, so
            // a decoder that missed the end would draw them.
            stream.insert(stream.end(), {0, 1});
        }
    }
    return stream;
}

// The decoder as its description reads: pre-fill, then one code at a time, one pixel
// at a time, every pixel outside the picture dropped.
void decodeRlePlainly(koImage& image, const Bytes& stream, std::int32_t budget, int depth,
                      const Bytes& palette, std::int32_t n) {
    const bool rle8 = depth == 8;
    if (image.format == PF_GRAY8) {
        std::uint8_t level[1];
        storeIndex(level, PF_GRAY8, palette, n, 0);
        // The grey pre-fill covers the whole buffer, row padding included, while the colour one
        // below sets pixels only. As whole buffers are compared, the codec's decoder has to treat
        // the padding the same way.
        std::memset(image.pixels, level[0], static_cast<std::size_t>(image.bufferSize));
    } else {
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x) {
                storeIndex(pixelAt(image, x, y), image.format, palette, n, 0);
            }
        }
    }
    // Rows are counted upwards from the bottom, as the stream stores them. Both positions are
    // 64-bit because runs beyond the right edge keep adding to x until an end of line.
    std::int64_t x = 0, up = 0;
    // In colour, an index without an entry keeps the pre-fill of entry 0 (black when
    // there is no entry at all); in grey it is black.
    const bool keepsPreFill = image.format != PF_GRAY8 && n > 0;
    // Draws one index and moves on. With no palette at all keepsPreFill is false; a negative n
    // then makes `present` true by the cast, but storeIndex checks n again and still writes black.
    const auto put = [&](unsigned index) {
        const bool present = index < static_cast<unsigned>(std::min(n, 256));
        if (up < image.height && x < image.width && (present || !keepsPreFill)) {
            storeIndex(pixelAt(image, static_cast<std::int32_t>(x),
                               static_cast<std::int32_t>(image.height - 1 - up)),
                       image.format, palette, n, index);
        }
        // The position moves even when the pixel was dropped or kept its pre-fill. A run past the
        // right edge therefore does not continue in the next row.
        ++x;
    };
    std::int64_t at = 0;
    // A code needs at least two bytes. A single byte left over ends the load just as an end of
    // bitmap does, and what was drawn so far stays.
    while (budget - at >= 2) {
        const unsigned first = stream[at], second = stream[at + 1];
        if (first != 0) {
            for (unsigned i = 0; i < first; ++i) {
                // In the 4-bit stream the second byte holds two indices that take turns, the high
                // half first: 5, 0x12 draws 1, 2, 1, 2, 1.
                put(rle8 ? second : (i % 2 == 0 ? second >> 4 : second & 15));
            }
            at += 2;
        } else if (second == 0) {
            x = 0;
            ++up;
            at += 2;
        } else if (second == 1) {
            return;
        } else if (second == 2) {
            // A delta is four bytes long. When the budget ends inside it, the load stops before
            // moving.
            if (budget - at < 4) return;
            x += stream[at + 2];
            up += stream[at + 3];
            at += 4;
            // Landing exactly on the right or top edge goes on, and pixels there are dropped; one
            // step further ends the load. As x may already be past the edge after a long run, even
            // a delta of 0, 0 can end it.
            if (x > image.width || up > image.height) return;
        } else {
            // Five 4-bit indices take 3 bytes and are stored in 4, so the whole code takes 6. The
            // rounding has to match the stream's, or the next code would be read from the wrong
            // place.
            std::int64_t bytes = rle8 ? second : (second + 1) / 2;
            bytes += bytes & 1;
            // An absolute run that does not fit the budget is dropped as a whole: none of its
            // pixels is drawn, not even those whose bytes are present.
            if (budget - at - 2 < bytes) return;
            for (unsigned i = 0; i < second; ++i) {
                const unsigned byte = stream[at + 2 + (rle8 ? i : i / 2)];
                put(rle8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 15));
            }
            at += 2 + bytes;
        }
    }
}

// The colour decoder as this processor runs it, and as one without the wide lookup does.
const decltype(&readRleColor) colorRleReaders[] = {readRleColor, readRleColorPlain};

TEST(FastPathEquivalence, RunLengthLoadsMatchPlainDecoding) {
    Random random(3);
    for (int round = 0; round < 3000; ++round) {
        const int depth = uniform(random, 0, 1) == 0 ? 8 : 4;
        const std::int32_t format = codecFormats[uniform(random, 0, 4)];
        const std::int32_t width = uniform(random, 1, round < 2500 ? 24 : 300);
        const std::int32_t height = uniform(random, 1, 6);
        const int padding = uniform(random, 0, 7);
        const Bytes palette = randomBytes(random, 256 * 4);
        const std::int32_t n = randomPaletteLength(random, depth);
        const Bytes stream = randomStream(random, depth, width);
        // One stream in four is cut at a random byte, often inside a code. An empty stream or a
        // budget of 0 leaves nothing but the pre-fill.
        const auto budget = static_cast<std::int32_t>(
            uniform(random, 0, 3) == 0 ? uniform(random, 0, static_cast<int>(stream.size()))
                                       : stream.size());
        // Held in exactly `budget` bytes, so that a read beyond them shows under the
        // address sanitizer.
        const Bytes held(stream.begin(), stream.begin() + budget);
        // The plain picture is decoded once per round, and both colour readers are held to it. In
        // a grey round the loop runs readRleGray twice with the same input.
        OwnedImage plain(format, width, height, padding);
        decodeRlePlainly(plain.image(), stream, budget, depth, palette, n);
        for (const auto readColor : colorRleReaders) {
            OwnedImage fast(format, width, height, padding);
            if (format == PF_GRAY8) {
                ASSERT_TRUE(
                    readRleGray(fast.image(), held.data(), depth, budget, palette.data(), n));
            } else {
                ASSERT_TRUE(readColor(fast.image(), *findPixelOrder(format), held.data(), depth,
                                      budget, palette.data(), n));
            }
            ASSERT_EQ(fast.bytes(), plain.bytes())
                << "RLE" << depth << " to format " << format << ", " << width << " x " << height
                << " with padding " << padding << ", n " << n << ", round " << round;
        }
    }
}

// Row after row of short and long runs, absolute runs and now and then a delta, each row
// ended before, at or past its right edge, over `rows` rows and one more; at random an
// end of bitmap.
Bytes rowByRowStream(Random& random, int depth, std::int32_t width, std::int32_t rows) {
    Bytes stream;
    // The additional row lies above the top of the picture, so a decoder has to drop its pixels
    // instead of writing outside the buffer.
    for (std::int32_t row = 0; row < rows + 1; ++row) {
        // A row goes on until it is 8 pixels beyond the edge, so some codes start outside the
        // picture. A delta may add 0 to x, yet the loop ends because the other kinds always
        // advance.
        for (std::int32_t x = 0; x < width + 8;) {
            const int kind = uniform(random, 0, 9);
            int count = 0;
            if (kind < 6) {
                count =
                    uniform(random, 0, 2) == 0 ? uniform(random, 1, 255) : uniform(random, 1, 5);
                stream.push_back(static_cast<std::uint8_t>(count));
                stream.push_back(static_cast<std::uint8_t>(uniform(random, 0, 255)));
            } else if (kind < 9) {
                count = uniform(random, 3, uniform(random, 0, 3) == 0 ? 255 : 12);
                appendAbsoluteRun(stream, random, depth, count);
            } else {
                // Inside the row: a delta out of the picture would end the stream.
                count = std::max(0, std::min(uniform(random, 0, 20), width - 1 - x));
                // One delta in four also moves up a row, which leaves the rest of the current row
                // at its pre-fill.
                stream.insert(stream.end(),
                              {0, 2, static_cast<std::uint8_t>(count),
                               static_cast<std::uint8_t>(uniform(random, 0, 3) == 0)});
            }
            x += count;
            // About one code in 200 ends the row early, so that now and then a row stays
            // unfinished on its right side.
            if (uniform(random, 0, 200) == 0) break;
        }
        stream.insert(stream.end(), {0, 0});
    }
    // Half of the streams close with an end of bitmap; the others simply run out, which must end
    // the load in the same way.
    if (uniform(random, 0, 1) == 0) stream.insert(stream.end(), {0, 1});
    return stream;
}

// Pictures past the size from which finished rows are streamed out of a row buffer,
// and one whose rows are too long for the buffer: streams of random codes over all of
// their rows, ending early or at the end of bitmap.
TEST(FastPathEquivalence, LargeRunLengthLoadsMatchPlainDecoding) {
    Random random(5);
    struct Case {
        std::int32_t format, width;
        int padding, depth;
    };
    for (const Case c : {Case{PF_BGR24, 2047, 1, 8}, Case{PF_BGRA32, 1500, 0, 8},
                         Case{PF_RGB24, 1201, 3, 4}, Case{PF_RGBA32, 4500, 2, 8}}) {
        const std::int64_t rowBytes = std::int64_t{bytesPerPixel(c.format)} * c.width + c.padding;
        // As in the other large tests, the height is chosen so that the picture passes 9 MiB. At
        // 4500 pixels of four bytes and 2 of padding a row has 18002 bytes, which gives 525 rows.
        const auto height = static_cast<std::int32_t>((std::int64_t{9} << 20) / rowBytes + 1);
        const Bytes palette = randomBytes(random, 256 * 4);
        const Bytes stream = rowByRowStream(random, c.depth, c.width, height);
        const auto budget = static_cast<std::int32_t>(stream.size());
        OwnedImage plain(c.format, c.width, height, c.padding);
        decodeRlePlainly(plain.image(), stream, budget, c.depth, palette, 256);
        for (const auto readColor : colorRleReaders) {
            OwnedImage fast(c.format, c.width, height, c.padding);
            ASSERT_TRUE(readColor(fast.image(), *findPixelOrder(c.format), stream.data(), c.depth,
                                  budget, palette.data(), 256));
            ASSERT_TRUE(fast.bytes() == plain.bytes())
                << "RLE" << c.depth << " to format " << c.format << ", " << c.width << " x "
                << height << " with padding " << c.padding;
        }
    }
}

// Rows wider than the row buffer of streamed pictures, in pictures too small to be
// streamed: runs, short runs and absolute runs over rows of several thousand pixels, in
// both steps and depths.
TEST(FastPathEquivalence, WideRunLengthRowsMatchPlainDecoding) {
    Random random(7);
    for (const std::int32_t width : {4095, 4096, 4097, 4100, 8192, 8195, 9000, 16376, 16377}) {
        for (const std::int32_t format : {PF_BGR24, PF_RGBA32}) {
            for (const int depth : {8, 4}) {
                // Keeps even the widest case small: 16377 pixels of four bytes and one of padding
                // make 65509 bytes a row, or 3144432 in 48 rows, well under the 9 MiB of the large
                // tests.
                constexpr std::int32_t height = 48;
                const Bytes palette = randomBytes(random, 256 * 4);
                const Bytes stream = rowByRowStream(random, depth, width, height);
                const auto budget = static_cast<std::int32_t>(stream.size());
                OwnedImage plain(format, width, height, 1);
                // With 200 entries, the 8-bit streams also hold indices from 200 to 255 that have
                // none. In these colour formats such pixels keep the pre-fill of entry 0.
                decodeRlePlainly(plain.image(), stream, budget, depth, palette, 200);
                for (const auto readColor : colorRleReaders) {
                    OwnedImage fast(format, width, height, 1);
                    ASSERT_TRUE(readColor(fast.image(), *findPixelOrder(format), stream.data(),
                                          depth, budget, palette.data(), 200));
                    ASSERT_TRUE(fast.bytes() == plain.bytes())
                        << "RLE" << depth << " to format " << format << ", " << width << " wide";
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Palette saves.

struct RandomPicture {
    std::int32_t format;
    std::int32_t colors;  // distinct pixel values drawn from
};

// Pixels drawn from `colors` random values in runs of random length, which cross row
// ends; for formats with alpha some values differ in alpha alone.
void paintRandom(OwnedImage& owned, Random& random, std::int32_t colors) {
    koImage& image = owned.image();
    const int size = bytesPerPixel(image.format);
    std::vector<Bytes> values;
    for (int i = 0; i < colors; ++i) {
        // Values are drawn independently and may coincide, above all in grey. `colors` is
        // therefore an upper limit and not the exact number of different pixels; callers must pass
        // at least 1.
        Bytes value = randomBytes(random, static_cast<std::size_t>(size));
        if (size == 4 && i > 0 && uniform(random, 0, 3) == 0) {
            value = values[i - 1];
            // The copy differs from its neighbour in alpha alone, and 255 wraps to 0. Code that
            // compared only the three colour channels would merge the two.
            value[3] = static_cast<std::uint8_t>(value[3] + 1);
        }
        values.push_back(value);
    }
    int left = 0;
    const Bytes* value = &values[0];
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            // A drawn length of 2 paints three pixels: the current one, then two more while `left`
            // counts down to 0. Runs are therefore 1 to 3 pixels long, or in one draw out of four
            // 1 to 41.
            if (left-- <= 0) {
                value = &values[uniform(random, 0, colors - 1)];
                left = uniform(random, 0, 3) == 0 ? uniform(random, 0, 40) : uniform(random, 0, 2);
            }
            std::memcpy(pixelAt(image, x, y), value->data(), static_cast<std::size_t>(size));
        }
    }
}

// The distinct keys in the comparator's order, or none past 256.
std::vector<PaletteEntry> plainColors(koImage& image) {
    std::vector<PaletteEntry> keys;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const Rgba c = loadPixel(pixelAt(image, x, y), image.format);
            const PaletteEntry key{c.blue, c.green, c.red, c.alpha};
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
    }
    // An empty list stands for too many colours, and plainFile then writes a file without a
    // palette. A picture without pixels would give the same answer, but the tests always draw at
    // least one.
    if (keys.size() > 256) return {};
    std::sort(keys.begin(), keys.end(), [](const PaletteEntry& a, const PaletteEntry& b) {
        return comparePaletteEntries(a, b) < 0;
    });
    return keys;
}

std::vector<std::vector<int>> plainIndices(koImage& image, const std::vector<PaletteEntry>& keys) {
    std::vector<std::vector<int>> rows;
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::vector<int> row;
        for (std::int32_t x = 0; x < image.width; ++x) {
            const Rgba c = loadPixel(pixelAt(image, x, y), image.format);
            const PaletteEntry key{c.blue, c.green, c.red, c.alpha};
            // A key missing from the list would come out as keys.size(), one past the last index.
            // The callers pass the keys of the same picture, so each search succeeds.
            row.push_back(
                static_cast<int>(std::find(keys.begin(), keys.end(), key) - keys.begin()));
        }
        rows.push_back(row);
    }
    return rows;
}

// The uncompressed file a palette save writes: header, the keys as the palette, rows of
// indices packed leftmost pixel first; or a 24- or 32-bit file past 256 colours.
Bytes plainFile(koImage& image) {
    const std::vector<PaletteEntry> keys = plainColors(image);
    std::vector<Bytes> rows;
    if (keys.empty()) {
        // Past 256 colours the file keeps alpha only when the picture has it: the two 32-bit
        // formats give a 32-bit file, the two 24-bit ones a 24-bit file. Grey cannot get here, as
        // it has at most 256 levels.
        const int size = bytesPerPixel(image.format) == 4 ? 4 : 3;
        for (std::int32_t y = 0; y < image.height; ++y) {
            Bytes row(static_cast<std::size_t>(image.width * size));
            for (std::int32_t x = 0; x < image.width; ++x) {
                storePixel(&row[static_cast<std::size_t>(x * size)],
                           size == 4 ? PF_BGRA32 : PF_BGR24,
                           loadPixel(pixelAt(image, x, y), image.format));
            }
            rows.push_back(row);
        }
        return test::BmpBuilder(size * 8, image.width, image.height)
            .rows(rows)
            .resolution(image.xResolution, image.yResolution)
            .build();
    }
    // The smallest depth that can number the colours: up to 2 take one bit, 3 to 16 take four, and
    // 17 to 256 take eight.
    const int depth = keys.size() <= 2 ? 1 : keys.size() <= 16 ? 4 : 8;
    for (const std::vector<int>& indices : plainIndices(image, keys)) {
        Bytes row(static_cast<std::size_t>(bmp::rowSize(depth, image.width)), 0);
        for (std::size_t x = 0; x < indices.size(); ++x) {
            const std::size_t bit = x * depth;
            // Indices are merged with OR, so the row has to start as zeros. At depth 4, index 5 at
            // x = 2 is shifted by 4 and gives 0x50; an index 6 at x = 3 is not shifted and makes
            // it 0x56.
            row[bit / 8] |= static_cast<std::uint8_t>(indices[x] << (8 - depth - bit % 8));
        }
        rows.push_back(row);
    }
    std::vector<test::PaletteColor> palette;
    for (const PaletteEntry& key : keys)
        palette.push_back({key.blue, key.green, key.red, key.alpha});
    // A palette file also records its number of colours as the important ones. The comparison
    // covers the whole file, header included, so this field has to be set as the writer sets it.
    return test::BmpBuilder(depth, image.width, image.height)
        .palette(palette)
        .rows(rows)
        .resolution(image.xResolution, image.yResolution)
        .field32(bmp::biClrImportant, static_cast<std::uint32_t>(keys.size()))
        .build();
}

// Where two files first differ, for the message of a failed comparison.
std::string firstDifference(const Bytes& a, const Bytes& b) {
    // If one file is the start of the other, the position reported is the shorter length.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(at);
}

std::int32_t randomColorCount(Random& random) {
    // The numbers lie on both sides of the steps where the depth changes: 2 and 3, 16 and 17, 256
    // and 257. The upper limit of the draw below must stay the last index of this list.
    const std::int32_t counts[] = {1, 2, 3, 15, 16, 17, 100, 255, 256, 257, 400};
    return counts[uniform(random, 0, 10)];
}

class FastPathSaves : public test::HostTest {
protected:
    // The save into a caller buffer: the file, or nothing when it failed.
    Bytes save(koImage& image, bool enableRle) {
        // Without run-length coding no option list is passed at all, so those saves also cover a
        // null options argument.
        koVariant* options = nullptr;
        if (enableRle) {
            options = host().createList();
            koVariant* child = host().createInteger(koOptionEnableRle, 1);
            host().addChild(options, child);
            host().releaseValue(child);
        }
        // Four bytes per pixel hold the largest uncompressed rows, and the 4096 more leave room
        // for the headers, a full palette and row padding. The filler makes a byte visible that
        // the writer counted but never wrote.
        Bytes buffer(static_cast<std::size_t>(image.width) * image.height * 4 + 4096, 0xAB);
        void* output = buffer.data();
        // Passed in as the size of the buffer and read back as the length of the file, to which
        // the buffer is then cut.
        auto length = static_cast<std::int32_t>(buffer.size());
        const bool saved = writeBmp(&output, &length, &image, 1, options);
        // The list is given back only after the save has read it, and before the result is
        // checked, so that a failed save does not leak it.
        if (options != nullptr) host().releaseValue(options);
        if (!saved) return {};
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }
};

TEST_F(FastPathSaves, UncompressedSavesMatchPlainCountingAndPacking) {
    Random random(4);
    for (int round = 0; round < 700; ++round) {
        const std::int32_t format = codecFormats[uniform(random, 0, 4)];
        const std::int32_t width = uniform(random, 1, round < 600 ? 40 : 300);
        const std::int32_t height = uniform(random, 1, 6);
        const int padding = uniform(random, 0, 7);
        // A grey picture has only 256 possible pixel values, so asking for more would merely
        // repeat some.
        const std::int32_t colors =
            format == PF_GRAY8 ? std::min(randomColorCount(random), 256) : randomColorCount(random);
        OwnedImage picture(format, width, height, padding);
        paintRandom(picture, random, colors);
        // Set before both files are made, since the plain one takes the resolution from the
        // picture as well. The range includes 0 and negative values.
        picture.image().xResolution = uniform(random, -5, 5000);
        const Bytes file = save(picture.image(), false);
        const Bytes expected = plainFile(picture.image());
        ASSERT_EQ(file, expected) << firstDifference(file, expected) << "; format " << format
                                  << ", " << width << " x " << height << " with padding " << padding
                                  << ", " << colors << " colours, round " << round;
    }
}

// Without memory for the colour numbers, a save looks every pixel up again, to the
// same file.
TEST_F(FastPathSaves, SavesWithoutMemoryForNumbersWriteTheSameFiles) {
    Random random(6);
    for (int round = 0; round < 100; ++round) {
        // Starts at 1 to leave grey out. The limit of 256 colours on the next line makes sure that
        // the file has a palette and so needs the pixels' indices.
        const std::int32_t format = codecFormats[uniform(random, 1, 4)];
        const std::int32_t colors = std::min(randomColorCount(random), 256);
        OwnedImage picture(format, uniform(random, 1, 60), uniform(random, 1, 6),
                           uniform(random, 0, 7));
        paintRandom(picture, random, colors);
        for (const bool enableRle : {false, true}) {
            // The ordinary save comes first and serves as the reference. The failure is armed just
            // before the second save and cleared right after it, so that neither the next pass nor
            // another test runs with it.
            const Bytes file = save(picture.image(), enableRle);
            platform::heapReleaseScratch();  // so that the numbers need a new allocation
            platform::heapFailAllocation(1);
            const Bytes fallback = save(picture.image(), enableRle);
            platform::heapFailAllocation(0);
            // A failed save returns an empty result, so two failures would compare as equal. This
            // check rules that out.
            ASSERT_FALSE(file.empty());
            ASSERT_EQ(fallback, file)
                << firstDifference(fallback, file) << "; format " << format << ", " << colors
                << " colours, round " << round << (enableRle ? ", run-length" : "");
        }
    }
}

// The run-length files hold the same indices as the uncompressed ones.
TEST_F(FastPathSaves, RunLengthSavesMatchPlainIndices) {
    Random random(5);
    for (int round = 0; round < 500; ++round) {
        const std::int32_t format = codecFormats[uniform(random, 0, 4)];
        const std::int32_t width = uniform(random, 1, round < 400 ? 40 : 300);
        const std::int32_t height = uniform(random, 1, 6);
        const int padding = uniform(random, 0, 7);
        // With no more than 256 colours plainColors never gives up, so `keys` is never empty here
        // and fits into the table below.
        const std::int32_t colors = std::min(randomColorCount(random), 256);
        OwnedImage picture(format, width, height, padding);
        paintRandom(picture, random, colors);
        const std::vector<PaletteEntry> keys = plainColors(picture.image());
        ColorTable table{};
        std::copy(keys.begin(), keys.end(), table.begin());
        const auto count = static_cast<std::int32_t>(keys.size());
        Bytes map(static_cast<std::size_t>(width * height), 0xAB);
        ASSERT_TRUE(mapPaletteIndices(picture.image(), map.data(), table, count));
        Bytes expected;
        const auto indices = plainIndices(picture.image(), keys);
        // The map begins with the bottom row while plainIndices begins with the top one, so its
        // rows are taken in reverse.
        for (auto row = indices.rbegin(); row != indices.rend(); ++row) {
            for (const int index : *row) expected.push_back(static_cast<std::uint8_t>(index));
        }
        ASSERT_EQ(map, expected) << "format " << format << ", " << width << " x " << height << ", "
                                 << colors << " colours, round " << round;

        const Bytes file = save(picture.image(), true);
        ASSERT_FALSE(file.empty());
        const std::int32_t compression = test::field32(file, bmp::biCompression);
        // Allowing run-length coding does not force it: the file may still be uncompressed. It
        // then has to equal the plain file byte for byte, and there is no stream to decode.
        if (compression == bmp::compressionRgb) {
            const Bytes plain = plainFile(picture.image());
            ASSERT_EQ(file, plain) << firstDifference(file, plain);
            continue;
        }
        // Decoded plainly into BGRA32 with the file's palette, the stream gives back
        // every pixel of the picture.
        const int depth = test::field16(file, bmp::biBitCount);
        // The palette follows the headers with four bytes for each colour. The length is taken
        // from the keys counted here, so a file with fewer entries would give wrong colours below.
        const Bytes palette(file.begin() + bmp::headersSize,
                            file.begin() + bmp::headersSize + 4 * count);
        const Bytes stream = test::pixelData(file);
        OwnedImage decoded(PF_BGRA32, width, height);
        decodeRlePlainly(decoded.image(), stream, static_cast<std::int32_t>(stream.size()), depth,
                         palette, count);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                // The original is read in its own format and the decoded one as BGRA32. Where the
                // original has no alpha, loadPixel gives 255, and the stored palette entry must
                // have brought back the same value.
                const Rgba want = loadPixel(pixelAt(picture.image(), x, y), format);
                const Rgba got = loadPixel(pixelAt(decoded.image(), x, y), PF_BGRA32);
                ASSERT_TRUE(want.red == got.red && want.green == got.green &&
                            want.blue == got.blue && want.alpha == got.alpha)
                    << "pixel " << x << ", " << y << " round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace kobmp
