#include "tests/desktop/module_pixels.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "codec/bmp_layout.h"
#include "desktop/host/module_host.h"

namespace kobmp::test {

RgbaPicture rgbaOf(const std::uint8_t* pixels, std::int32_t bytesPerLine, std::int32_t width,
                   std::int32_t height, std::int32_t format) {
    // Where red, green, blue and alpha lie in a pixel; -1: no alpha.
    struct Layout {
        int step, red, green, blue, alpha;
    };
    const Layout layout = format == KO_PF_GRAY8    ? Layout{1, 0, 0, 0, -1}
                          : format == KO_PF_RGB24  ? Layout{3, 0, 1, 2, -1}
                          : format == KO_PF_BGR24  ? Layout{3, 2, 1, 0, -1}
                          : format == KO_PF_RGBA32 ? Layout{4, 0, 1, 2, 3}
                                                   : Layout{4, 2, 1, 0, 3};
    RgbaPicture picture{width, height, {}};
    picture.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + x * layout.step;
            picture.rgba.insert(picture.rgba.end(),
                                {pixel[layout.red], pixel[layout.green], pixel[layout.blue],
                                 layout.alpha < 0 ? std::uint8_t{255} : pixel[layout.alpha]});
        }
    }
    return picture;
}

bool moduleLoad(const refhost::LoadedModule& module, const Bytes& file, RgbaPicture& picture) {
    refhost::Host& host = refhost::Host::instance();
    koImage* image = host.createImage();
    koLoadRequest request{image, file.data(), static_cast<std::int32_t>(file.size()), 0};
    const bool loaded = module.call(KO_NO_HANDLE, KO_FN_BMP_LOAD, &request) != 0;
    if (loaded) {
        if (image->format == KO_PF_BGRA32) {
            kodesktop::opaqueWhenAllTransparent(image->pixels, image->bytesPerLine, image->width,
                                                image->height, 3);
        }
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

std::vector<std::filesystem::path> bmpsuiteGood() {
    std::vector<std::filesystem::path> files;
    std::error_code failure;
    for (const auto& entry :
         std::filesystem::directory_iterator(KOBMP_BMPSUITE_DIR "/g", failure)) {
        if (entry.path().extension() == ".bmp") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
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
