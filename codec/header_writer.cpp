// SPDX-License-Identifier: MIT
#include "codec/header_writer.h"

#include <cstddef>
#include <cstring>

namespace kobmp {

// Fills in the start of a BMP file held in memory, in a plain form or in one with alpha. The plain
// form is 54 header bytes and then the palette. The alpha form runs the plain one first without a
// palette, then replaces the pixel offset and header size and fills the longer header's remaining
// bytes. The sizes in the header record are stored as given, so the caller works them out and
// provides a buffer large enough.
void storeFileHeader(std::uint8_t* file, const FileHeader& header,
                     const ColorTable* palette) noexcept {
    // 256 entries put the pixels at 54 + 4 * 256 = 1078.
    const auto offBits = static_cast<std::int32_t>(pixelDataOffset(header.paletteLength));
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
    bmp::storeSigned32(file + bmp::biClrUsed, header.paletteLength);
    bmp::storeSigned32(file + bmp::biClrImportant, header.paletteLength);
    // The test for more than 0 also keeps a negative length from becoming a huge size_t.
    if (palette != nullptr && header.paletteLength > 0) {
        std::memcpy(file + bmp::headersSize, palette->data(),
                    static_cast<std::size_t>(header.paletteLength) * sizeof(PaletteEntry));
    }
}

namespace {

// Fields of the 124-byte header behind the 40 bytes the two headers share.
constexpr int redMaskAt = 54;
constexpr int greenMaskAt = 58;
constexpr int blueMaskAt = 62;
constexpr int alphaMaskAt = 66;
// The four masks of 4 bytes fill 54 to 69.
constexpr int colorSpaceAt = 70;
constexpr int intentAt = 122;
constexpr std::uint32_t colorSpaceSrgb = 0x73524742;  // 'sRGB'
constexpr std::uint32_t intentImages = 4;             // perceptual: pictures

}  // namespace

void storeAlphaFileHeader(std::uint8_t* file, const FileHeader& header) noexcept {
    storeFileHeader(file, header, nullptr);
    // The end points, gammas and profile fields stay 0: sRGB needs none of them.
    std::memset(file + bmp::headersSize, 0,
                static_cast<std::size_t>(alphaPixelDataOffset - bmp::headersSize));
    // Must follow storeFileHeader, which stored 54 here; the value is now 14 + 124 = 138.
    bmp::storeSigned32(file + bmp::bfOffBits, static_cast<std::int32_t>(alphaPixelDataOffset));
    bmp::storeSigned32(file + bmp::biSize, alphaInfoHeaderSize);
    // Stored little-endian, this mask selects the pixel's third byte, and the blue mask its first.
    bmp::store32(file + redMaskAt, 0x00FF0000u);
    bmp::store32(file + greenMaskAt, 0x0000FF00u);
    bmp::store32(file + blueMaskAt, 0x000000FFu);
    bmp::store32(file + alphaMaskAt, 0xFF000000u);
    bmp::store32(file + colorSpaceAt, colorSpaceSrgb);
    bmp::store32(file + intentAt, intentImages);
}

}  // namespace kobmp
