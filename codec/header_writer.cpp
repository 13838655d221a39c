#include "codec/header_writer.h"

#include <cstddef>
#include <cstring>

namespace kobmp {
namespace {

constexpr std::uint16_t planes = 1;

void store32(std::uint8_t* file, int offset, std::int32_t value) {
    bmp::store32(file + offset, static_cast<std::uint32_t>(value));
}

}  // namespace

void storeFileHeader(std::uint8_t* file, const FileHeader& header,
                     const ColorTable* palette) noexcept {
    const auto offBits = static_cast<std::int32_t>(pixelDataOffset(header.paletteCount));
    bmp::store16(file + bmp::bfType, bmp::fileType);
    store32(file, bmp::bfSize, header.fileSize);
    bmp::store16(file + bmp::bfReserved1, 0);
    bmp::store16(file + bmp::bfReserved2, 0);
    store32(file, bmp::bfOffBits, offBits);
    store32(file, bmp::biSize, bmp::infoHeaderSize);
    store32(file, bmp::biWidth, header.width);
    store32(file, bmp::biHeight, header.height);
    bmp::store16(file + bmp::biPlanes, planes);
    bmp::store16(file + bmp::biBitCount, header.bitCount);
    store32(file, bmp::biCompression, header.compression);
    store32(file, bmp::biSizeImage, header.imageSize);
    store32(file, bmp::biXPelsPerMeter, header.xResolution);
    store32(file, bmp::biYPelsPerMeter, header.yResolution);
    store32(file, bmp::biClrUsed, header.paletteCount);
    store32(file, bmp::biClrImportant, header.paletteCount);
    if (palette != nullptr && header.paletteCount > 0) {
        std::memcpy(file + bmp::headersSize, palette->data(),
                    static_cast<std::size_t>(header.paletteCount) * sizeof(PaletteEntry));
    }
}

}  // namespace kobmp
