// SPDX-License-Identifier: MIT
#include "tests/desktop/module_pixels.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"
#include "tests/support/bmp_builder.h"

namespace kobmp::test {

// Reduces what the module and a desktop peer load to the same tightly packed RGBA bytes, so that
// the two can be compared with ==. moduleLoad runs the module on a file held in memory and passes
// the image through rgbaOf, which drops row padding and channel order. expectBmpsuiteAsTheModule
// does this for each suite file and gives the same path to the peer's callback. The rest builds
// small files paired with the pixels they must load as, and reads two header fields of a saved
// file.
RgbaPicture rgbaOf(const std::uint8_t* pixels, std::int32_t bytesPerLine, std::int32_t width,
                   std::int32_t height, std::int32_t format) {
    const PixelOrder& order = *findPixelOrder(format);
    RgbaPicture picture{width, height, {}};
    picture.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        // bytesPerLine is the distance between rows and may be more than width * order.size; the
        // cast widens y before the multiplication.
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + x * order.size;
            picture.rgba.insert(picture.rgba.end(),
                                {pixel[order.red], pixel[order.green], pixel[order.blue],
                                 order.hasAlpha() ? pixel[order.alpha] : opaque});
        }
    }
    return picture;
}

bool moduleLoad(const refhost::LoadedModule& module, const Bytes& file, RgbaPicture& picture) {
    refhost::Host& host = refhost::Host::instance();
    koImage* image = host.createImage();
    // The last field, 0, names no format, so the one the module settled on is taken from
    // image->format afterwards.
    koLoadRequest request{image, file.data(), static_cast<std::int32_t>(file.size()), 0};
    const bool loaded = module.call(KO_NO_HANDLE, KO_FN_BMP_LOAD_ANY, &request) != 0;
    // A refused load leaves `picture` as the caller had it.
    if (loaded) {
        picture =
            rgbaOf(image->pixels, image->bytesPerLine, image->width, image->height, image->format);
    }
    // Released on both paths, and only after rgbaOf has copied the pixels out.
    host.releaseImage(image);
    return loaded;
}

Bytes readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector rather than an error.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void expectBmpsuiteAsTheModule(const refhost::LoadedModule& module, const PeerLoad& load) {
    std::vector<std::filesystem::path> files;
    std::error_code failure;
    // With an error_code the iterator does not throw on a missing folder: the loop runs zero times
    // and the test is skipped below.
    for (const auto& entry :
         std::filesystem::directory_iterator(KOBMP_BMPSUITE_DIR "/g", failure)) {
        if (entry.path().extension() == ".bmp") files.push_back(entry.path());
    }
    if (files.empty()) GTEST_SKIP() << "bmpsuite is not at " KOBMP_BMPSUITE_DIR;
    // Directory order is unspecified, so sorting keeps the order of the traces the same from run
    // to run.
    std::sort(files.begin(), files.end());
    int read = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        RgbaPicture expected;
        const bool moduleReads = moduleLoad(module, readFile(path), expected);
        RgbaPicture loaded;
        std::string refusal;
        const bool peerReads = load(path, loaded, refusal);
        EXPECT_EQ(peerReads, moduleReads) << refusal;
        if (peerReads && moduleReads) {
            EXPECT_TRUE(loaded == expected);
            ++read;
        }
    }
    std::printf("bmpsuite g/: %d of %zu files read, each with the module's pixels\n", read,
                files.size());
}

namespace {

// A 32-bit file of two pixels with a 124-byte header whose masks give B, G, R, A bytes.
Bytes alphaMaskFile(std::uint8_t alpha0, std::uint8_t alpha1) {
    // The masks follow the first 40 bytes of the info header. Stored little-endian, 0x00FF0000
    // picks the third byte as red, so the bytes 10, 20, 30 load as RGB 30, 20, 10.
    constexpr int masks = bmp::headersSize;
    return BmpBuilder(32, 2, 1)
        .infoSize(124)
        .compression(bmp::compressionBitFields)
        .field32(masks, 0x00FF0000)
        .field32(masks + 4, 0x0000FF00)
        .field32(masks + 8, 0x000000FF)
        .field32(masks + 12, 0xFF000000)
        .rows({{10, 20, 30, alpha0, 40, 50, 60, alpha1}})
        .build();
}

// An 8-bit file of two pixels, one for each palette entry, with the fourth bytes given.
Bytes paletteFile(std::uint8_t reserved0, std::uint8_t reserved1) {
    return BmpBuilder(8, 2, 1)
        .palette({{10, 20, 30, reserved0}, {40, 50, 60, reserved1}})
        .rows({{0, 1}})
        .build();
}

}  // namespace

std::vector<AlphaCase> alphaCases() {
    // Expected pixels are RGBA, hence each BGR triple turned round. The local name hides the
    // `opaque` constant that rgbaOf uses.
    const Bytes opaque{30, 20, 10, 255, 60, 50, 40, 255};
    const Bytes halfClear{30, 20, 10, 0, 60, 50, 40, 128};
    return {
        {"alpha mask, one clear pixel", alphaMaskFile(0, 128), true, halfClear},
        {"alpha mask, all 0: clear", alphaMaskFile(0, 0), true, {30, 20, 10, 0, 60, 50, 40, 0}},
        {"palette, fourth bytes all 0: opaque", paletteFile(0, 0), false, opaque},
        {"palette, fourth bytes all 255: opaque", paletteFile(255, 255), false, opaque},
        {"palette, fourth bytes 0 and 128: alpha", paletteFile(0, 128), true, halfClear},
    };
}

// Joins two little-endian bytes, so 24, 0 gives 24; -1 means the file ends before the field does.
int fileDepth(const Bytes& file) {
    const std::size_t at = bmp::biBitCount;
    return file.size() > at + 1 ? file[at] | file[at + 1] << 8 : -1;
}

// Takes the lowest byte of the field, which is enough to tell codes below 256 apart; -1 when the
// file is too short.
int fileCompression(const Bytes& file) {
    const std::size_t at = bmp::biCompression;
    return file.size() > at ? file[at] : -1;
}

}  // namespace kobmp::test
