// SPDX-License-Identifier: MIT
// The load of every kind and inspect, through the module entry as a host sends them, on
// small files built here: the pixels of each kind the classic load refuses, the kinds
// refused with their codes and messages (the same from inspect as from the load), and
// inspect's answer, whole and from every prefix of real files.
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <kobmp/refhost.h>
#include "codec/bmp_layout.h"
#include "codec/channel_masks.h"
#include "module/module_entry.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp::test {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
// What a load into RGBA is expected to leave where a run-length stream skips a pixel: black with
// alpha 0, unlike the opaque black of a palette entry.
constexpr Rgba clear = {0, 0, 0, 0};

// An OS/2 1.x file: a 12-byte header with 16-bit sizes, 3-byte palette entries.
Bytes os2File(int depth, std::uint16_t width, std::uint16_t height,
              const std::vector<std::array<std::uint8_t, 3>>& palette, const Bytes& pixels) {
    // The pixel data follows the palette directly. With two entries that is 14 + 12 + 3 × 2 = byte
    // 32. The pixels are appended as given, so the caller supplies whole rows with their padding
    // to 4 bytes.
    const std::size_t offset = bmp::fileHeaderSize + bmp::info::os2v1Size + 3 * palette.size();
    Bytes file(bmp::fileHeaderSize + bmp::info::os2v1Size, 0);
    bmp::store16(&file[bmp::bfType], bmp::fileType);
    bmp::store32(&file[bmp::bfOffBits], static_cast<std::uint32_t>(offset));
    bmp::store32(&file[bmp::biSize], bmp::info::os2v1Size);
    // This pointer goes into the vector's own storage, so the header is filled in before the
    // push_back calls below, which may reallocate it.
    std::uint8_t* header = &file[bmp::fileHeaderSize];
    bmp::store16(header + bmp::info::os2v1Width, width);
    bmp::store16(header + bmp::info::os2v1Height, height);
    bmp::store16(header + bmp::info::os2v1Planes, 1);
    bmp::store16(header + bmp::info::os2v1BitCount, static_cast<std::uint16_t>(depth));
    for (const auto& entry : palette) {
        for (std::uint8_t byte : entry) file.push_back(byte);
    }
    for (std::uint8_t byte : pixels) file.push_back(byte);
    return file;
}

// A header larger than 40 bytes holds its masks from byte 54 on; written as a 40-byte
// header, the same bytes are the masks that follow it. Alpha's mask is written only when
// given: a 52-byte header has none, and its byte 66 is the first pixel's.
BmpBuilder& withMasks(BmpBuilder& builder, std::uint32_t red, std::uint32_t green,
                      std::uint32_t blue, std::optional<std::uint32_t> alpha = std::nullopt) {
    // The fields lie at fixed file offsets, so the callers first choose an information header long
    // enough to hold them: 52 bytes end at byte 66, after blue, and 56 bytes end at byte 70, after
    // alpha.
    builder.field32(54, red).field32(58, green).field32(62, blue);
    return alpha ? builder.field32(66, *alpha) : builder;
}

// Negative words keep their two's complement bytes: -1 becomes FF FF, and 8192 (0x2000) becomes 00
// 20.
Bytes le16s(std::initializer_list<int> words) {
    Bytes bytes;
    for (int word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

// Entries are blue, green, red and a fourth byte, so index 0 is red and index 1 is green.
const std::vector<PaletteColor> redGreen = {{0, 0, 255, 0}, {0, 255, 0, 0}};
// White comes first because the Huffman cases map white runs to index 0 and black runs to index 1.
const std::vector<PaletteColor> whiteBlack = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// The file is laid out with a 52-byte header, masks inside it, and only then is biSize overwritten
// with 40. The same 12 bytes thereby become masks after a 40-byte header, and the pixels still
// start at 66.
Bytes masks565() {
    BmpBuilder b(16, 4, 1);
    withMasks(b.infoSize(52).compression(3), 0xF800, 0x07E0, 0x001F);
    // The words are F800, 07E0, 001F and 0821. The last holds 1 in each channel: 5 bits widen to 1
    // << 3 = 8, the 6 bits of green to 1 << 2 = 4, hence {8, 4, 8}.
    return b.rows({{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x21, 0x08}})
        .field32(bmp::biSize, 40)
        .build();
}

// The second pixel's alpha is 0 and has to stay 0, since a mask in the header declares the alpha.
// The classic 32-bit layout in the cases below treats alpha bytes that are all zero as absent.
Bytes alphaMasksV5() {
    BmpBuilder b(32, 2, 1);
    withMasks(b.infoSize(124).compression(3), 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    return b.rows({{1, 2, 3, 0x80, 4, 5, 6, 0}}).build();
}

// Compression 6, masks after a 40-byte header, in red-green-blue-alpha byte order.
Bytes alphaBitFields() {
    BmpBuilder b(32, 1, 1);
    withMasks(b.infoSize(56).compression(6), 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    return b.rows({{1, 2, 3, 0x80}}).field32(bmp::biSize, 40).build();
}

// The second word is 0x60000000. Its top two bits are 01, which repeat to 01010101 = 85 for alpha.
// Its red bits are 0x200 = 512 of 1023, and 512 × 255 / 1023 = 127.6 rounds to 128.
Bytes masks1010102() {
    BmpBuilder b(32, 2, 1);
    withMasks(b.infoSize(124).compression(3), 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000);
    return b.rows({{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x60}}).build();
}

// One file and what a load of it into PF_RGBA32 has to give. The pixels are listed without row
// padding, in the order AnyKindTest::pixels() reads them.
struct PixelCase {
    const char* name;
    Bytes file;
    std::vector<Rgba> pixels;  // RGBA, top row first
};

// In these cases rows() takes the picture's rows from the top, while pixelData() takes the bytes
// as they are stored, padding included. A 64-bit pixel is four signed words in blue, green, red,
// alpha order, where 8192 stands for full intensity: 4096 gives 127.5, rounded to 128, while -1
// and 9000 are clamped to 0 and 255.
std::vector<PixelCase> pixelCases() {
    const Rgba red = {255, 0, 0, 255};
    const Rgba green = {0, 255, 0, 255};
    const Rgba white = {255, 255, 255, 255};
    const Rgba black = {0, 0, 0, 255};
    // The RLE8 stream draws one pixel of index 1, moves one to the right, draws another and ends,
    // so the bottom row is green, clear, green and the top row stays clear. The RLE24 stream
    // starts with a run of two, leaving the third pixel clear, then takes nine literal bytes and
    // one of padding for the row above. In the last case 00 18 E0 is the 12-bit end-of-line code
    // 000000000001, then the runs 1000 11 1000.
    return {
        {"BitFields565AfterA40ByteHeader",
         masks565(),
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {8, 4, 8, 255}}},
        {"Classic555Replicated",
         BmpBuilder(16, 2, 1).rows({{0xFF, 0x7F, 0x01, 0x00}}).build(),
         {white, {0, 0, 8, 255}}},
        {"AlphaMaskInAV5Header", alphaMasksV5(), {{3, 2, 1, 128}, {6, 5, 4, 0}}},
        {"AlphaBitFieldsAfterA40ByteHeader", alphaBitFields(), {{1, 2, 3, 128}}},
        {"TenBitChannelsRoundedTwoBitAlphaReplicated", masks1010102(), {white, {128, 0, 0, 85}}},
        {"Classic32BitAlphaAllZeroIsOpaque",
         BmpBuilder(32, 2, 1).rows({{1, 2, 3, 0, 4, 5, 6, 0}}).build(),
         {{3, 2, 1, 255}, {6, 5, 4, 255}}},
        {"Classic32BitAlphaKept",
         BmpBuilder(32, 2, 1).rows({{1, 2, 3, 0x40, 4, 5, 6, 0}}).build(),
         {{3, 2, 1, 64}, {6, 5, 4, 0}}},
        {"TopDown24Bit",
         BmpBuilder(24, 1, -2).pixelData({1, 2, 3, 0, 4, 5, 6, 0}).build(),
         {{3, 2, 1, 255}, {6, 5, 4, 255}}},
        {"TopDownPalette",
         BmpBuilder(8, 2, -2).palette(redGreen).pixelData({0, 1, 0, 0, 1, 0, 0, 0}).build(),
         {red, green, green, red}},
        {"Os2PaletteOfThreeByteEntries",
         os2File(8, 2, 1, {{0, 0, 255}, {255, 0, 0}}, {1, 0, 0, 0}),
         {{0, 0, 255, 255}, red}},
        {"TwoBitPalette",
         BmpBuilder(2, 5, 1)
             .palette({{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {9, 9, 9, 0}})
             .rows({{0x1B, 0x40}})
             .build(),
         {red, green, {0, 0, 255, 255}, {9, 9, 9, 255}, green}},
        {"SixtyFourBitRoundedAndClamped",
         BmpBuilder(64, 2, 1).rows({le16s({8192, 4096, 0, 8192, -1, 9000, 2, 0})}).build(),
         {{0, 128, 255, 255}, {0, 255, 0, 0}}},
        {"Rle8SkippedPixelsAreTransparent",
         BmpBuilder(8, 3, 2)
             .compression(1)
             .palette(redGreen)
             .pixelData({0x01, 0x01, 0x00, 0x02, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01})
             .build(),
         {clear, clear, clear, green, clear, green}},
        {"Os2Rle24",
         BmpBuilder(24, 3, 2)
             .infoSize(64)
             .compression(4)
             .pixelData({0x02, 10, 20, 30, 0x00, 0x00, 0x00, 0x03, 1,    2,
                         3,    4,  5,  6,  7,    8,    9,    0,    0x00, 0x01})
             .build(),
         {{3, 2, 1, 255},
          {6, 5, 4, 255},
          {9, 8, 7, 255},
          {30, 20, 10, 255},
          {30, 20, 10, 255},
          clear}},
        // White 3, black 2, white 3: 1000 11 1000.
        {"Os2Huffman1d",
         BmpBuilder(1, 8, 1)
             .infoSize(64)
             .compression(3)
             .palette(whiteBlack)
             .pixelData({0x8E, 0})
             .build(),
         {white, white, white, black, black, white, white, white}},
        {"Os2Huffman1dAfterAnEndOfLine",
         BmpBuilder(1, 8, 1)
             .infoSize(64)
             .compression(3)
             .palette(whiteBlack)
             .pixelData({0x00, 0x18, 0xE0})
             .build(),
         {white, white, white, black, black, white, white, white}},
    };
}

// Each test gets one image of the reference host and may load into it several times; load() and
// pixels() both work on that image.
class AnyKindTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The poison is set before any picture is sized, so a byte that a decoder forgets to write
        // shows up as 0xCD instead of a plausible 0.
        host().setPoison(0xCD);
        image_ = host().createImage();
    }
    void TearDown() override {
        // The image belongs to the host, so it is given back before the base class tears down.
        host().releaseImage(image_);
        HostTest::TearDown();
    }

    // Returns 1 for a loaded file and 0 for a refused one. Format 0 leaves the choice to the
    // reader, which takes the file's natural format.
    std::int32_t load(const Bytes& file, std::int32_t format,
                      refhost::BmpLoad kind = refhost::BmpLoad::everyKind) {
        return refhost::loadBmp(&moduleEntry, kind, file, image_, format);
    }

    // Reads four bytes a pixel whatever the image's format is, so it may be called only after a
    // successful load into a 32-bit format.
    std::vector<Rgba> pixels() const {
        std::vector<Rgba> out;
        for (std::int32_t y = 0; y < image_->height; ++y) {
            // Rows are bytesPerLine apart, which may exceed 4 × width. The row number is widened
            // first so that the product is not computed in 32 bits.
            const std::uint8_t* row = image_->pixels + std::ptrdiff_t{y} * image_->bytesPerLine;
            for (std::int32_t x = 0; x < image_->width; ++x) {
                const std::uint8_t* p = row + 4 * x;
                out.push_back({p[0], p[1], p[2], p[3]});
            }
        }
        return out;
    }

    koImage* image_ = nullptr;
};

TEST_F(AnyKindTest, EveryKindGivesItsPixels) {
    for (const PixelCase& c : pixelCases()) {
        SCOPED_TRACE(c.name);
        // An assertion that stops the test, because pixels() would otherwise read whatever the
        // failed load left in the image.
        ASSERT_EQ(load(c.file, PF_RGBA32), 1) << errorCode();
        EXPECT_EQ(pixels(), c.pixels);
        koBmpInfo info{};
        // Inspect has to accept each file that the load accepts, whatever its kind.
        EXPECT_EQ(refhost::inspectBmp(&moduleEntry, c.file, &info), 1);
    }
}

// The stream skips pixel 0, draws index 1 at pixel 1 and ends. PF_BGR24 cannot express a
// transparent pixel, so the skipped one shows palette entry 0, red, where a load into RGBA leaves
// it clear.
TEST_F(AnyKindTest, RunLengthFilesWithoutAlphaKeepTheClassicPrefill) {
    const Bytes file = BmpBuilder(8, 2, 1)
                           .compression(1)
                           .palette(redGreen)
                           .pixelData({0x00, 0x02, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01})
                           .build();
    ASSERT_EQ(load(file, PF_BGR24), 1);
    const std::uint8_t* row = image_->pixels;
    EXPECT_EQ(Bytes(row, row + 6), (Bytes{0, 0, 255, 0, 255, 0}));  // entry 0, then entry 1
}

TEST_F(AnyKindTest, TheClassicLoadStillRefusesWhatItRefused) {
    ASSERT_EQ(load(masks565(), 0, refhost::BmpLoad::classic), 0);
    EXPECT_EQ(errorCode(), koerr::invalidData);
    EXPECT_EQ(errorMessage(), L"[kobmp] (biCompression=3; supported: 0,1,2)");
    // The same file into the same image: the refusal above does not stand in the way of a later
    // load by the other function.
    ASSERT_EQ(load(masks565(), 0), 1);
    EXPECT_EQ(image_->format, PF_BGR24);
}

// A channel's bits repeated from the top down until 8 are full.
std::uint8_t replicate(unsigned value, int bits) {
    // The width has to be at least 1: with 0 bits the loop below would never advance. The channel
    // lambda in the next test answers for absent channels itself and does not call this.
    unsigned out = 0;
    // With 5 bits the shifts are 3 and then -2: 10000 becomes 10000000 | 00000100 = 132. With 1
    // bit they run from 7 to 0, so a set bit gives 255.
    for (int shift = 8 - bits; shift > -bits; shift -= bits) {
        out |= shift >= 0 ? value << shift : value >> -shift;
    }
    return static_cast<std::uint8_t>(out);
}

// An alpha of 0 means that the layout has none, and its pixels are expected to be opaque.
struct WordMasks {
    const char* name;
    std::uint32_t red, green, blue, alpha;
};

// Rows of the two common 16-bit layouts go through shuffles, large pictures of other
// masks through a table of every word: each gives what replication gives word by word,
// in a format of 3 bytes and one of 4, past the shuffles' blocks.
TEST_F(AnyKindTest, SixteenBitRowsGiveWhatEachWordGives) {
    constexpr std::int32_t side = 512;  // large enough for the table
    // A row of 512 words is 1024 bytes, a multiple of 4, so the words serve as pixel data without
    // any row padding.
    Bytes words;
    for (std::int32_t i = 0; i < side * side; ++i) {
        // Neighbouring words differ by 131, and each row starts 512 × 131 + 7919 = 74991, or 9455
        // in 16 bits, past the row before, so rows differ as well. The largest sum is about 38
        // million, well inside an int.
        const auto word = static_cast<std::uint16_t>(i * 131 + i / side * 7919);
        words.push_back(static_cast<std::uint8_t>(word));
        words.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    const WordMasks cases[] = {{"5-6-5", 0xF800, 0x07E0, 0x001F, 0},
                               {"5-5-5", 0x7C00, 0x03E0, 0x001F, 0},
                               {"1-5-5-5", 0x7C00, 0x03E0, 0x001F, 0x8000},
                               {"4-4-4-4", 0x0F00, 0x00F0, 0x000F, 0xF000}};
    for (const WordMasks& m : cases) {
        BmpBuilder b(16, side, side);
        // A 56-byte header has room for four masks, so alpha's is written even when it is 0, and
        // the pixels start at byte 70.
        withMasks(b.infoSize(56).compression(3), m.red, m.green, m.blue, m.alpha);
        const Bytes file = b.pixelData(words).build();
        // Shift and width of each channel come from the codec's own ChannelMasks; widening to 8
        // bits is done apart from it, by replicate().
        const ChannelMasks masks = ChannelMasks::of(m.red, m.green, m.blue, m.alpha);
        const auto channel = [&](unsigned word, int i, std::uint8_t absent) {
            const ChannelMask& c = masks.channel[i];
            return c.bits == 0 ? absent : replicate((word & c.mask) >> c.shift, c.bits);
        };
        for (const std::int32_t format : {PF_BGR24, PF_RGBA32}) {
            SCOPED_TRACE(std::string(m.name) + " in format " + std::to_string(format));
            ASSERT_EQ(load(file, format), 1);
            const int size = format == PF_BGR24 ? 3 : 4;
            // Image row 0 is the last row in the file, at 70 + 1024 × 511 = 523334.
            for (std::int32_t y = 0; y < side; ++y) {
                const std::uint8_t* row = image_->pixels + std::ptrdiff_t{y} * image_->bytesPerLine;
                // Stored bottom row first, after a 56-byte header.
                const std::uint8_t* in =
                    file.data() + 70 + std::ptrdiff_t{2} * side * (side - 1 - y);
                for (std::int32_t x = 0; x < side; ++x) {
                    const unsigned word = bmp::load16(in + 2 * x);
                    const std::uint8_t red = channel(word, 0, 0), green = channel(word, 1, 0),
                                       blue = channel(word, 2, 0), alpha = channel(word, 3, 255);
                    const std::uint8_t* p = row + size * x;
                    const Bytes wanted = format == PF_BGR24 ? Bytes{blue, green, red}
                                                            : Bytes{red, green, blue, alpha};
                    // Stops at the first wrong pixel, as a fault in one shuffle could otherwise
                    // report a large part of 262144 pixels.
                    ASSERT_EQ(Bytes(p, p + size), wanted) << "at " << x << "," << y;
                }
            }
        }
    }
}

// The code tells a known kind that is not read from damaged data, and the message is compared
// whole, for the load and for inspect.
struct RefusalCase {
    const char* name;
    Bytes file;
    std::int32_t code;
    std::wstring message;
};

// Takes the file by value and patches the copy, so that one small file can serve several cases.
Bytes withField16(Bytes file, int at, std::uint16_t value) {
    bmp::store16(&file[at], value);
    return file;
}

std::vector<RefusalCase> refusalCases() {
    const Bytes small24 = BmpBuilder(24, 1, 1).rows({{1, 2, 3}}).build();
    BmpBuilder scattered(16, 1, 1);
    // Red 0x0005 is bits 0 and 2 with a gap between them: a mask that no single shift and width
    // describe.
    withMasks(scattered.infoSize(52).compression(3), 0x0005, 0x00F0, 0x0F00);
    BmpBuilder overlapping(16, 1, 1);
    // Red 0xF800 and green 0x0FE0 share bit 0x0800.
    withMasks(overlapping.infoSize(52).compression(3), 0xF800, 0x0FE0, 0x001F);
    // Compression 4 means JPEG here because the header has 40 bytes; with the 64-byte header of
    // the pixel cases it means RLE24. In PixelDataCut two rows of 6 bytes are padded to 8, so 16
    // bytes are needed, but the file ends at 54 + 3 = 57. PaletteWithoutEntries moves the pixel
    // offset back to 54, which leaves no room between header and pixels.
    return {
        {"Jpeg", BmpBuilder(24, 1, 1).compression(4).pixelData({0xFF, 0xD8, 0xFF, 0xD9}).build(),
         koerr::embeddedJpeg, L"[kobmp] a JPEG stream inside a BMP file (4 bytes at 54)"},
        {"Png", BmpBuilder(0, 1, 1).compression(5).pixelData({0x89, 'P', 'N', 'G'}).build(),
         koerr::embeddedPng, L"[kobmp] a PNG stream inside a BMP file (4 bytes at 54)"},
        {"ScatteredMasks", scattered.rows({{0, 0}}).build(), koerr::unsupportedKind,
         L"[kobmp] bit fields whose masks are not contiguous (00000005 000000f0 00000f00 "
         L"00000000)"},
        {"Cmyk", BmpBuilder(24, 1, 1).compression(11).rows({{1, 2, 3}}).build(),
         koerr::unsupportedKind, L"[kobmp] CMYK compression (11) is not read"},
        {"UnknownCompression", BmpBuilder(24, 1, 1).compression(9).rows({{1, 2, 3}}).build(),
         koerr::unsupportedKind,
         L"[kobmp] compression 9, which no kind of BMP file read here names"},
        {"Os2BitmapArray", withField16(small24, bmp::bfType, 0x4142), koerr::unsupportedKind,
         L"[kobmp] an OS/2 bitmap array is not read"},
        {"Os2Icon", withField16(small24, bmp::bfType, 0x4349), koerr::unsupportedKind,
         L"[kobmp] an OS/2 icon or pointer is not read"},
        {"NotBmp", withField16(small24, bmp::bfType, 0x5089), koerr::invalidData,
         L"[kobmp] (header.bfType != 0x4D42)"},
        {"OverlappingMasks", overlapping.rows({{0, 0}}).build(), koerr::invalidData,
         L"[kobmp] (masks 0000f800 00000fe0 0000001f 00000000 overlap or pass 16 bits)"},
        {"BitFieldsOf8Bits",
         BmpBuilder(8, 1, 1).compression(3).palette(redGreen).rows({{0}}).build(),
         koerr::invalidData, L"[kobmp] (bit fields with 8 bits a pixel)"},
        {"TopDownRunLength",
         BmpBuilder(8, 1, -1).compression(1).palette(redGreen).pixelData({0, 1}).build(),
         koerr::invalidData, L"[kobmp] (RLE8 in a top-down file)"},
        {"HeaderOf66Bytes", BmpBuilder(24, 1, 1).infoSize(66).rows({{1, 2, 3}}).build(),
         koerr::invalidData,
         L"[kobmp] (an information header of 66 bytes: no kind of BMP file has it)"},
        {"Depth3", BmpBuilder(3, 1, 1).rows({{0}}).build(), koerr::invalidData,
         L"[kobmp] (3 bits a pixel: no kind of BMP file has them)"},
        {"TwoPlanes", withField16(small24, bmp::biPlanes, 2), koerr::invalidData,
         L"[kobmp] (biPlanes=2; a BMP file has 1)"},
        {"NegativeWidth", BmpBuilder(24, -1, 1).rows({{1, 2, 3}}).build(), koerr::invalidData,
         L"[kobmp] (width=-1)"},
        {"PixelDataCut", BmpBuilder(24, 2, 2).pixelData({1, 2, 3}).build(), koerr::invalidData,
         L"[kobmp] (the pixel data needs 16 bytes from 54; the file has 57)"},
        {"PaletteWithoutEntries",
         BmpBuilder(8, 1, 1).palette(redGreen).rows({{0}}).field32(bmp::bfOffBits, 54).build(),
         koerr::invalidData, L"[kobmp] (a palette file without a palette)"},
        {"HeadersCut", Bytes(small24.begin(), small24.begin() + 40), koerr::invalidData,
         L"[kobmp] (the file ends inside its headers: 40 of 54 bytes)"},
    };
}

TEST_F(AnyKindTest, KindsNotReadAreRefusedApartFromDamagedData) {
    for (const RefusalCase& c : refusalCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.file, 0), 0);
        EXPECT_EQ(errorCode(), c.code);
        EXPECT_EQ(errorMessage(), c.message);
        koBmpInfo info{};
        EXPECT_EQ(refhost::inspectBmp(&moduleEntry, c.file, &info), 0);
        EXPECT_EQ(errorCode(), c.code);
        EXPECT_EQ(errorMessage(), c.message);
    }
}

TEST_F(AnyKindTest, InspectAnswersWithoutAnImage) {
    // A V5 header naming an embedded profile of 8 bytes after the pixels.
    Bytes file = BmpBuilder(24, 1, 1)
                     .infoSize(124)
                     .resolution(2835, 3000)
                     .pixelData({1, 2, 3, 0, 'p', 'r', 'o', 'f', 'i', 'l', 'e', '!'})
                     .field32(bmp::fileHeaderSize + bmp::info::colorSpace, bmp::colorSpaceEmbedded)
                     .field32(bmp::fileHeaderSize + bmp::info::profileData, 142 - 14)
                     .field32(bmp::fileHeaderSize + bmp::info::profileSize, 8)
                     .build();
    // In this file the headers end at 14 + 124 = 138, the padded row takes bytes 138 to 141 and
    // the profile starts at 142. The header field counts from the information header, hence 142 -
    // 14 = 128.
    koBmpInfo info{};
    ASSERT_EQ(refhost::inspectBmp(&moduleEntry, file, &info), 1);
    EXPECT_EQ(info.headerKind, KO_BMP_HEADER_WINDOWS);
    EXPECT_EQ(info.headerSize, 124u);
    EXPECT_EQ(info.depth, 24);
    EXPECT_EQ(info.coding, KO_BMP_CODING_NONE);
    EXPECT_EQ(info.naturalFormat, PF_BGR24);
    EXPECT_EQ(info.xResolution, 2835);
    EXPECT_EQ(info.yResolution, 3000);
    EXPECT_EQ(info.profileKind, KO_BMP_PROFILE_EMBEDDED);
    // Inspect gives the position in the file, 14 more than the value stored in the header.
    EXPECT_EQ(info.profileOffset, 142);
    EXPECT_EQ(info.profileLength, 8);
    EXPECT_EQ(info.pixelDataOffset, 138);
    EXPECT_EQ(info.pixelDataLength, 4);
    EXPECT_EQ(info.headerBytes, 138);
    // The count ends with the pixel data, 138 + 4, and leaves out the profile that follows.
    EXPECT_EQ(info.fileBytes, 142);

    ASSERT_EQ(refhost::inspectBmp(&moduleEntry, masks565(), &info), 1);
    EXPECT_EQ(info.coding, KO_BMP_CODING_BIT_FIELDS);
    EXPECT_EQ(info.redMask, 0xF800u);
    EXPECT_EQ(info.greenMask, 0x07E0u);
    EXPECT_EQ(info.blueMask, 0x001Fu);
    EXPECT_EQ(info.alpha, KO_BMP_ALPHA_NONE);
    // The three masks after the 40-byte header count as header bytes: 14 + 40 + 12.
    EXPECT_EQ(info.headerBytes, 66);
    ASSERT_EQ(refhost::inspectBmp(&moduleEntry, alphaMasksV5(), &info), 1);
    EXPECT_EQ(info.alpha, KO_BMP_ALPHA_MASK);
    EXPECT_EQ(info.naturalFormat, PF_BGRA32);
}

// A palette's fourth bytes all 0 (most writers) or all 255 (the module's own saves of an
// opaque picture) are no alpha: such files load opaque in their own colour format.
TEST_F(AnyKindTest, PaletteFourthBytesAllZeroOrAll255AreNoAlpha) {
    // The fourth bytes of a two-entry palette, and the alpha kind and natural format inspect has
    // to name for them.
    struct Case {
        std::uint8_t first, second;
        std::uint32_t alpha;
        std::int32_t natural;
    };
    // A single entry that breaks the pattern is enough: 255 with 128, or 0 with 128, makes the
    // fourth bytes an alpha channel and the natural format 32-bit.
    for (const Case c :
         {Case{0, 0, KO_BMP_ALPHA_NONE, PF_BGR24}, Case{255, 255, KO_BMP_ALPHA_NONE, PF_BGR24},
          Case{255, 128, KO_BMP_ALPHA_PALETTE, PF_BGRA32},
          Case{0, 128, KO_BMP_ALPHA_PALETTE, PF_BGRA32}}) {
        const Bytes file = BmpBuilder(8, 2, 1)
                               .palette({{10, 20, 30, c.first}, {40, 50, 60, c.second}})
                               .rows({{0, 1}})
                               .build();
        koBmpInfo info{};
        ASSERT_EQ(refhost::inspectBmp(&moduleEntry, file, &info), 1);
        EXPECT_EQ(info.alpha, c.alpha) << int{c.first} << " " << int{c.second};
        EXPECT_EQ(info.naturalFormat, c.natural) << int{c.first} << " " << int{c.second};
    }
}

// A missing file yields no bytes rather than an error, so callers check that the result is not
// empty.
Bytes suiteFile(const char* name) {
    std::ifstream in(std::filesystem::path(KOBMP_TEST_DATA) / "bmpsuite" / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Until the headers and palette are in, inspect names a larger count of bytes it needs,
// never more than the headers take; from then on it answers as on the whole file.
// Of a file of unknown length, the end of a picture's data too large to state saturates.
TEST_F(AnyKindTest, InspectOfAHugePictureOfUnknownLengthSaturatesItsEnd) {
    // Each row would take nearly 2^33 bytes and there are nearly 2^31 of them, so the size
    // approaches 2^64 and does not fit a signed 64-bit count.
    const Bytes file = BmpBuilder(32, 1, 1)
                           .field32(bmp::biWidth, 0x7FFFFFFF)
                           .field32(bmp::biHeight, 0x7FFFFFFF)
                           .build();
    koBmpInfo info{};
    // Only the 54 header bytes are handed over. That is enough, since a plain 32-bit file has
    // neither masks nor a palette to wait for.
    ASSERT_EQ(refhost::inspectBmpPrefix(&moduleEntry, file, bmp::headersSize, &info), 1);
    EXPECT_EQ(info.pixelDataLength, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(info.fileBytes, std::numeric_limits<std::int64_t>::max());
}

TEST_F(AnyKindTest, InspectOnEveryPrefixAnswersOnceTheHeadersAreIn) {
    for (const char* name : {"g/pal8v5.bmp", "g/pal8os2.bmp", "g/rgb16-565.bmp", "q/rgba32h56.bmp",
                             "q/pal1huffmsb.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes file = suiteFile(name);
        ASSERT_FALSE(file.empty());
        koBmpInfo whole{};
        ASSERT_EQ(refhost::inspectBmpPrefix(&moduleEntry, file, file.size(), &whole), 1);
        const auto headerBytes = static_cast<std::size_t>(whole.headerBytes);
        // Runs a few bytes past the end of the headers, so that the change from asking for more to
        // answering is seen at its exact byte.
        for (std::size_t prefix = 0; prefix <= headerBytes + 8; ++prefix) {
            koBmpInfo info{};
            const std::int32_t result =
                refhost::inspectBmpPrefix(&moduleEntry, file, prefix, &info);
            if (prefix < headerBytes) {
                ASSERT_EQ(result, 0) << prefix;
                ASSERT_EQ(errorCode(), koerr::needMoreData) << prefix;
                // The count named has to exceed what was given, or a caller that reads up to it
                // and asks again would never get on.
                ASSERT_GT(info.headerBytes, static_cast<std::int64_t>(prefix));
                ASSERT_LE(info.headerBytes, whole.headerBytes);
            } else {
                ASSERT_EQ(result, 1) << prefix;
                // Compares the records byte by byte, so a field that depended on bytes beyond the
                // prefix would show.
                ASSERT_EQ(std::memcmp(&info, &whole, sizeof info), 0) << prefix;
            }
        }
    }
}

}  // namespace
}  // namespace kobmp::test
