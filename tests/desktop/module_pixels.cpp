#include "tests/desktop/module_pixels.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"

namespace kobmp::test {

RgbaPicture rgbaOf(const std::uint8_t* pixels, std::int32_t bytesPerLine, std::int32_t width,
                   std::int32_t height, std::int32_t format) {
    const PixelOrder& order = *findPixelOrder(format);
    RgbaPicture picture{width, height, {}};
    picture.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (std::int32_t y = 0; y < height; ++y) {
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
    koLoadRequest request{image, file.data(), static_cast<std::int32_t>(file.size()), 0};
    const bool loaded = module.call(KO_NO_HANDLE, KO_FN_BMP_LOAD_ANY, &request) != 0;
    if (loaded) {
        picture =
            rgbaOf(image->pixels, image->bytesPerLine, image->width, image->height, image->format);
    }
    host.releaseImage(image);
    return loaded;
}

Bytes readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void expectBmpsuiteAsTheModule(const refhost::LoadedModule& module, const PeerLoad& load) {
    std::vector<std::filesystem::path> files;
    std::error_code failure;
    for (const auto& entry :
         std::filesystem::directory_iterator(KOBMP_BMPSUITE_DIR "/g", failure)) {
        if (entry.path().extension() == ".bmp") files.push_back(entry.path());
    }
    if (files.empty()) GTEST_SKIP() << "bmpsuite is not at " KOBMP_BMPSUITE_DIR;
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

int fileDepth(const Bytes& file) {
    const std::size_t at = bmp::biBitCount;
    return file.size() > at + 1 ? file[at] | file[at + 1] << 8 : -1;
}

int fileCompression(const Bytes& file) {
    const std::size_t at = bmp::biCompression;
    return file.size() > at ? file[at] : -1;
}

}  // namespace kobmp::test
