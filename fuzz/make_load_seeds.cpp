// SPDX-License-Identifier: MIT
// Writes the seed corpus of load_fuzzer: small files of every depth and compression,
// each preceded by the byte that picks the wanted format. Every build makes it, and the
// test run checks that the stored seeds are what it writes. From the repository root:
//   build/linux/bin/make_load_seeds fuzz/corpus/load          (writes the seeds)
//   build/linux/bin/make_load_seeds --check fuzz/corpus/load  (compares them)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/bmp_layout.h"
#include "tests/support/bmp_builder.h"

namespace {

using kobmp::test::BmpBuilder;
using kobmp::test::Bytes;
using kobmp::test::grayPalette;
using kobmp::test::PaletteColor;

namespace bmp = kobmp::bmp;

// One corpus file: its name inside the directory, the leading byte and the picture. The entry
// "color8_to_gray8" is stored as the byte 1 followed by a complete BMP.
struct Seed {
    const char* name;
    std::uint8_t wantedFormat;
    Bytes file;
};

// Shared by the indexed seeds. There are just four entries, so a pixel value of 4 or more points
// behind the palette, and the seeds below use that on purpose. The fourth components all differ,
// so a mix-up between entries shows there too.
const std::vector<PaletteColor> colors = {
    {0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 0}, {9, 99, 199, 7}};

Bytes gray8() {
    return BmpBuilder(8, 3, 2).palette(grayPalette(256)).rows({{0, 128, 255}, {7, 8, 9}}).build();
}

// The last pixel, 200, has no entry in the four-colour palette.
Bytes color8() {
    return BmpBuilder(8, 3, 2).palette(colors).rows({{0, 1, 2}, {3, 4, 200}}).build();
}

// Two pixels share a byte, high half first. The rows read 0 1 2 3 4 and 3 2 1 0 15, so 4 and 15
// lie outside the palette; the odd width leaves the last half byte unused.
Bytes color4() {
    return BmpBuilder(4, 5, 2)
        .palette(colors)
        .rows({{0x01, 0x23, 0x40}, {0x32, 0x10, 0xF0}})
        .build();
}

// Nine pixels need one bit more than a byte: the ninth is the top bit of the second byte, 1 in the
// first row (0x80) and 0 in the second. The colour count is set to 2, as many as one bit can
// index.
Bytes color1() {
    return BmpBuilder(1, 9, 2)
        .palette(colors)
        .colorsUsed(2)
        .rows({{0xA5, 0x80}, {0x5A, 0x00}})
        .build();
}

// Little-endian words 0x7FFF, 0x8000 and 0x7C00: with five bits per channel these are white, black
// with the spare top bit set, and pure red.
Bytes direct16() {
    return BmpBuilder(16, 3, 1).rows({{0xFF, 0x7F, 0x00, 0x80, 0x00, 0x7C}}).build();
}

Bytes direct24() {
    return BmpBuilder(24, 2, 2).rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}).build();
}

// The two pixels differ in their fourth byte, 0x80 and 0.
Bytes direct32() { return BmpBuilder(32, 2, 1).rows({{1, 2, 3, 0x80, 4, 5, 6, 0}}).build(); }

// Runs, an end of line, a delta, an absolute run, an end of bitmap.
Bytes rle8() {
    // Traced from row 0: three pixels of colour 1, end of line, then a delta of one right and one
    // up from row 1 to column 1 of row 2. The absolute run writes 2, 3, 0 there and has a padding
    // byte to keep its length even. After the next end of line, the run of four falls on row 3,
    // past the three rows of the picture.
    return BmpBuilder(8, 4, 3)
        .palette(colors)
        .compression(bmp::compressionRle8)
        .pixelData({0x03, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x03,
                    0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x01})
        .build();
}

Bytes rle4() {
    // The run 05 12 alternates its two halves: 1 2 1 2 1. The absolute run of five takes three
    // bytes, 12 31 20, giving 1 2 3 1 2, and one more byte pads it to an even length.
    return BmpBuilder(4, 5, 2)
        .palette(colors)
        .compression(bmp::compressionRle4)
        .pixelData({0x05, 0x12, 0x00, 0x00, 0x00, 0x05, 0x12, 0x31, 0x20, 0x00, 0x00, 0x01})
        .build();
}

// Names become file names, so each must be unique or a later seed overwrites an earlier one. After
// a change here the corpus must be written again, or the check fails.
std::vector<Seed> seeds() {
    // The last entries have headers at odds with their data or with the usual limits. The largest
    // claims 100000 by 100000 pixels, a product beyond 32 bits, over a stream that holds just an
    // end of bitmap.
    return {
        {"gray8_natural", 0, gray8()},
        {"gray8_to_bgra32", 9, gray8()},
        {"gray8_to_host_gray16", 11, gray8()},
        {"color8_natural", 0, color8()},
        {"color8_to_gray8", 1, color8()},
        {"color8_to_rgb24", 6, color8()},
        {"color8_to_rgba32", 8, color8()},
        {"color8_to_host_rgb565", 12, color8()},
        {"color8_to_unknown_format", 5, color8()},
        {"color4_natural", 0, color4()},
        {"color4_to_rgba32", 8, color4()},
        {"color1_natural", 0, color1()},
        {"color1_to_gray8", 1, color1()},
        {"direct16_natural", 0, direct16()},
        {"direct16_to_gray8", 1, direct16()},
        {"direct24_natural", 0, direct24()},
        {"direct24_to_rgba32", 8, direct24()},
        {"direct32_natural", 0, direct32()},
        {"direct32_to_rgb24", 6, direct32()},
        {"rle8_natural", 0, rle8()},
        {"rle8_to_gray8", 1, rle8()},
        {"rle8_to_bgra32", 9, rle8()},
        {"rle4_natural", 0, rle4()},
        {"rle4_to_gray8", 1, rle4()},
        {"color8_info_header_108", 0,
         BmpBuilder(8, 2, 1).infoSize(108).palette(colors).rows({{1, 2}}).build()},
        {"color8_info_header_124", 7,
         BmpBuilder(8, 2, 1).infoSize(124).palette(colors).rows({{3, 0}}).build()},
        {"color8_negative_colors_used", 7,
         BmpBuilder(8, 2, 1).palette(colors).colorsUsed(-1).rows({{1, 2}}).build()},
        {"color8_colors_used_300", 0,
         BmpBuilder(8, 1, 1).palette(grayPalette(256)).colorsUsed(300).rows({{5}}).build()},
        {"direct24_empty", 11, BmpBuilder(24, 0, 4).resolution(3780, 3780).pixelData({}).build()},
        {"direct24_marked_rle8", 0,
         BmpBuilder(24, 1, 1).compression(bmp::compressionRle8).pixelData({1, 2, 3, 0}).build()},
        {"rle4_with_depth_8", 0,
         BmpBuilder(8, 2, 1)
             .palette(colors)
             .compression(bmp::compressionRle4)
             .pixelData({2, 0x11, 0, 1})
             .build()},
        {"rle8_huge_size", 7,
         BmpBuilder(8, 100000, 100000)
             .palette(colors)
             .compression(bmp::compressionRle8)
             .pixelData({0, 1})
             .build()},
    };
}

Bytes contentsOf(const Seed& seed) {
    // Braces make one element holding the format. Parentheses would make that many zero bytes,
    // nine of them for format 9.
    Bytes bytes{seed.wantedFormat};
    bytes.insert(bytes.end(), seed.file.begin(), seed.file.end());
    return bytes;
}

bool write(const std::string& path, const Bytes& bytes) {
    // Binary mode matters: text mode on Windows would expand each byte of value 10.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed as well, so this one test covers both.
    if (out) return true;
    std::fprintf(stderr, "make_load_seeds: cannot write %s\n", path.c_str());
    return false;
}

bool matches(const std::string& path, const Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_load_seeds: cannot read %s\n", path.c_str());
        return false;
    }
    const Bytes stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Lengths are compared too, so a cut or extended file does not match.
    if (stored == bytes) return true;
    std::fprintf(stderr, "make_load_seeds: %s is not the seed it should be\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: make_load_seeds [--check] DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[argc - 1];
    bool good = true;
    for (const Seed& seed : seeds()) {
        const std::string path = directory + "/" + seed.name;
        const Bytes bytes = contentsOf(seed);
        // No early exit, so one run names each bad seed.
        if (!(check ? matches(path, bytes) : write(path, bytes))) good = false;
    }
    return good ? 0 : 1;
}
