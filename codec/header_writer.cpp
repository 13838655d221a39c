/*
 * Lays out the start of a bitmap file in the caller's memory: each header field goes to its own
 * offset, and the palette follows directly, ending where bfOffBits says the pixels begin.
 */
#include "codec/header_writer.h"

#include <cstddef>
#include <cstring>

namespace kobmp {

void storeFileHeader(std::uint8_t* file, const FileHeader& header,
                     const ColorTable* palette) noexcept {
    // Narrowing loses nothing for counts of 0 to 256: the largest offset is 54 + 4 × 256 = 1078.
    const auto offBits = static_cast<std::int32_t>(pixelDataOffset(header.paletteCount));
    bmp::store16(file + bmp::bfType, bmp::fileType);
    bmp::storeSigned32(file + bmp::bfSize, header.fileSize);
    bmp::store16(file + bmp::bfReserved1, 0);
    bmp::store16(file + bmp::bfReserved2, 0);
    bmp::storeSigned32(file + bmp::bfOffBits, offBits);
    bmp::storeSigned32(file + bmp::biSize, bmp::infoHeaderSize);
    bmp::storeSigned32(file + bmp::biWidth, header.width);
    bmp::storeSigned32(file + bmp::biHeight, header.height);
    bmp::store16(file + bmp::biPlanes, bmp::planes);
    bmp::store16(file + bmp::biBitCount, header.bitCount);
    bmp::storeSigned32(file + bmp::biCompression, header.compression);
    bmp::storeSigned32(file + bmp::biSizeImage, header.imageSize);
    bmp::storeSigned32(file + bmp::biXPelsPerMeter, header.xResolution);
    bmp::storeSigned32(file + bmp::biYPelsPerMeter, header.yResolution);
    bmp::storeSigned32(file + bmp::biClrUsed, header.paletteCount);
    bmp::storeSigned32(file + bmp::biClrImportant, header.paletteCount);
    // With a null palette the entry bytes stay as they were, although bfOffBits and biClrUsed
    // still count them.
    if (palette != nullptr && header.paletteCount > 0) {
        std::memcpy(file + bmp::headersSize, palette->data(),
                    static_cast<std::size_t>(header.paletteCount) * sizeof(PaletteEntry));
    }
}

}  // namespace kobmp
