// SPDX-License-Identifier: MIT
// The header scan reads the size and the resolution statement of files it has never
// seen, before any library does: every field it needs, and never a byte past the end.
#include "tools/kohost/formats/header_scan.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace kohost {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes a std::string so that zeros inside the text survive, provided the caller builds it with an
// explicit length; a bare literal ends at its first zero.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Byte by byte: gcc 12 at -O3 takes the range insert for a copy out of bounds.
void append(Bytes& to, const Bytes& more) {
    for (const std::uint8_t byte : more) to.push_back(byte);
}

// Most significant byte first, the order PNG uses: 2835 is 0x0B13 and becomes 00 00 0B 13.
Bytes big32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// A PNG chunk; the scan reads no CRC, so it is left 0.
Bytes chunk(const std::string& type, const Bytes& data) {
    // The length counts the data alone, without the type or the CRC, so an empty IDAT states 0 and
    // still takes 12 bytes.
    Bytes out = big32(static_cast<std::uint32_t>(data.size()));
    append(out, bytes(type));
    append(out, data);
    append(out, big32(0));
    return out;
}

// The chunks follow IHDR in the order given, which lets a case put pHYs before or after IDAT. No
// IEND is added.
Bytes png(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& chunks) {
    Bytes out = bytes("\x89PNG\r\n\x1a\n");
    Bytes header = big32(width);
    append(header, big32(height));
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods of 0; with
    // the two dimensions this makes the 13 bytes of an IHDR.
    append(header, {8, 2, 0, 0, 0});
    append(out, chunk("IHDR", header));
    for (const Bytes& each : chunks) append(out, each);
    return out;
}

// The same density on both axes. Unit 1 means pixels per metre, where 2835 is about 72 dots per
// inch; unit 0 gives only the pixel's aspect ratio, which is no resolution.
Bytes pHYs(std::uint8_t unit) {
    Bytes data = big32(2835);
    append(data, big32(2835));
    data.push_back(unit);
    return chunk("pHYs", data);
}

// SOI, a JFIF APP0 with a density unit, a comment, then a start of frame.
Bytes jpeg(std::uint8_t unit, std::uint8_t frameMarker, std::uint16_t width, std::uint16_t height) {
    // The segment length 16 includes its own two bytes: 2, then 5 for the identifier and 9 for the
    // version, unit, densities and thumbnail size.
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    append(out, bytes(std::string("JFIF\0", 5)));
    append(out, {1, 2, unit, 0, 72, 0, 72, 0, 0});
    append(out, {0xFF, 0xFF, 0xFE, 0, 4, 'h', 'i'});  // a fill byte before the comment
    // A frame header states the height before the width, high byte first: 640 is stored as 02 80.
    // Its length 11 covers one component.
    append(out, {0xFF, frameMarker, 0, 11, 8, static_cast<std::uint8_t>(height >> 8),
                 static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                 static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
    return out;
}

// A GIF with a global table of 4 colours and a graphic control block before its image.
Bytes gif(std::uint16_t width, std::uint16_t height) {
    Bytes out = bytes("GIF89a");
    // The logical screen is 1 x 1, unlike the image, so the expected size can only come from the
    // image descriptor. In 0x81 the top bit announces a global table and the low bits, 1, give
    // 2^(1+1) = 4 colours, hence the 12 bytes that follow.
    append(out, {1, 0, 1, 0, 0x81, 0, 0});
    append(out, Bytes(12, 0));
    append(out, {0x21, 0xF9, 4, 1, 0, 0, 0, 0});
    // After the separator come the left and top offsets, then the size with the low byte first:
    // 300 is stored as 2C 01.
    append(out, {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(width),
                 static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(height),
                 static_cast<std::uint8_t>(height >> 8), 0});
    return out;
}

// A classic TIFF with one directory of the given (tag, type, value) entries.
Bytes tiff(bool little, const std::vector<std::array<std::uint32_t, 3>>& entries) {
    // Writes the low `size` bytes of v in the file's byte order. For 640 in two bytes,
    // little-endian shifts by 0 and then 8 (80 02), big-endian by 8 and then 0 (02 80).
    auto put = [&](Bytes& to, std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (little ? i : size - 1 - i);
            to.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    Bytes out = little ? bytes(std::string("II*\0", 4)) : bytes(std::string("MM\0*", 4));
    // The directory starts at offset 8, directly after this header.
    put(out, 8, 4);
    put(out, static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& [tag, type, value] : entries) {
        put(out, tag, 2);
        put(out, type, 2);
        put(out, 1, 4);
        // A short sits in the first two bytes of the four-byte value field in either byte order.
        // Written as a big-endian long, 1 would become 00 00 00 01 and read as the short 0.
        if (type == 3) {
            put(out, value, 2);
            put(out, 0, 2);
        } else {
            // A long is stored here itself. A rational takes eight bytes and does not fit, so for
            // it this field is an offset to the value.
            put(out, value, 4);
        }
    }
    // An offset of 0 says that no further directory follows.
    put(out, 0, 4);
    return out;
}

constexpr std::uint32_t shortType = 3, longType = 4, rationalType = 5;

// The width and height are compared only where `sized` is true, so the values in the other cases
// are not checked.
struct Case {
    const char* name;
    PictureType type;
    Bytes file;
    bool sized;
    std::uint64_t width, height;
    bool statesResolution;
};

// The TIFF tags are 256 for the width, 257 for the height, 282 for the horizontal resolution and
// 296 for its unit: 1 is no unit, 3 the centimetre. Without tag 296 the unit is the inch, so the
// first TIFF case does state a resolution.
std::vector<Case> cases() {
    return {
        {"png without pHYs", PictureType::png, png(30000, 20000, {chunk("IDAT", {})}), true, 30000,
         20000, false},
        {"png pHYs in metres", PictureType::png, png(7, 5, {pHYs(1), chunk("IDAT", {})}), true, 7,
         5, true},
        {"png pHYs as an aspect only", PictureType::png, png(7, 5, {pHYs(0)}), true, 7, 5, false},
        {"png pHYs after the data", PictureType::png, png(7, 5, {chunk("IDAT", {}), pHYs(1)}), true,
         7, 5, false},
        {"png largest dimensions", PictureType::png, png(0xFFFFFFFF, 0xFFFFFFFF, {}), true,
         0xFFFFFFFF, 0xFFFFFFFF, false},
        {"jpeg baseline, dots per inch", PictureType::jpeg, jpeg(1, 0xC0, 640, 480), true, 640, 480,
         true},
        {"jpeg progressive, aspect only", PictureType::jpeg, jpeg(0, 0xC2, 65535, 1), true, 65535,
         1, false},
        {"jpeg per centimetre", PictureType::jpeg, jpeg(2, 0xC1, 3, 4), true, 3, 4, true},
        {"gif", PictureType::gif, gif(300, 200), true, 300, 200, false},
        {"tiff little-endian, shorts", PictureType::tiff,
         tiff(true, {{256, shortType, 640}, {257, shortType, 480}, {282, rationalType, 0}}), true,
         640, 480, true},
        {"tiff big-endian, longs, no unit", PictureType::tiff,
         tiff(false, {{256, longType, 70000},
                      {257, longType, 3},
                      {282, rationalType, 0},
                      {296, shortType, 1}}),
         true, 70000, 3, false},
        {"tiff per centimetre", PictureType::tiff,
         tiff(true, {{256, shortType, 1},
                     {257, shortType, 2},
                     {282, rationalType, 0},
                     {296, shortType, 3}}),
         true, 1, 2, true},
        {"tiff without a height", PictureType::tiff, tiff(true, {{256, shortType, 1}}), false, 1, 0,
         false},
        {"bigtiff is not read", PictureType::tiff, bytes(std::string("II+\0\x08\0\0\0", 8)), false,
         0, 0, false},
    };
}

TEST(HeaderScan, ReadsWhatEachHeaderStates) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const StatedHeader header = scanHeader(c.type, c.file);
        EXPECT_EQ(header.sized, c.sized);
        if (c.sized) {
            EXPECT_EQ(header.width, c.width);
            EXPECT_EQ(header.height, c.height);
        }
        EXPECT_EQ(header.statesResolution, c.statesResolution);
    }
}

// Every shorter file, cut anywhere, is scanned without reading past its end (the
// sanitizer builds see any stray read) and is never sized wrongly.
TEST(HeaderScan, CutFilesReadNothingPastTheirEnd) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (std::size_t size = 0; size < c.file.size(); ++size) {
            // A copy holding just the cut bytes, not a view into the whole file, so a read past
            // the end leaves the vector's data instead of landing on valid bytes.
            const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(size));
            const StatedHeader header = scanHeader(c.type, cut);
            // A cut may remove the size or the resolution statement, so neither has to be found;
            // only a size that is reported must be the right one.
            if (header.sized) {
                EXPECT_EQ(header.width, c.width);
                EXPECT_EQ(header.height, c.height);
            }
        }
    }
}

TEST(HeaderScan, ChunkLengthsThatPointFarAwayEndTheScan) {
    Bytes file = png(2, 2, {});
    // The chunk claims 0xFFFFFFF0 bytes. It starts at offset 33, and adding its 12 bytes of
    // framing and that length in 32 bits would wrap round to 29, back inside the file.
    append(file, {0xFF, 0xFF, 0xFF, 0xF0, 'p', 'H', 'Y', 's'});
    const StatedHeader header = scanHeader(PictureType::png, file);
    EXPECT_TRUE(header.sized);
    EXPECT_FALSE(header.statesResolution);
}

}  // namespace
}  // namespace kohost
