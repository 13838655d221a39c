#include "tools/kohost/formats/bmp_header.h"

#include <algorithm>

#include "codec/bmp_layout.h"

namespace kohost {

namespace bmp = kobmp::bmp;

bool readBmpHeader(const std::uint8_t* file, std::size_t size, BmpHeader* header) {
    if (file == nullptr || size < static_cast<std::size_t>(bmp::headersSize)) return false;
    const std::uint8_t* at = file;
    header->type = bmp::load16(at + bmp::bfType);
    header->fileSize = bmp::load32(at + bmp::bfSize);
    header->pixelOffset = bmp::loadSigned32(at + bmp::bfOffBits);
    header->headerSize = bmp::load32(at + bmp::biSize);
    header->width = bmp::loadSigned32(at + bmp::biWidth);
    header->height = bmp::loadSigned32(at + bmp::biHeight);
    header->planes = bmp::load16(at + bmp::biPlanes);
    header->bitCount = bmp::load16(at + bmp::biBitCount);
    header->compression = bmp::loadSigned32(at + bmp::biCompression);
    header->imageSize = bmp::loadSigned32(at + bmp::biSizeImage);
    header->xPelsPerMeter = bmp::loadSigned32(at + bmp::biXPelsPerMeter);
    header->yPelsPerMeter = bmp::loadSigned32(at + bmp::biYPelsPerMeter);
    header->colorsUsed = bmp::loadSigned32(at + bmp::biClrUsed);
    header->colorsImportant = bmp::loadSigned32(at + bmp::biClrImportant);
    return true;
}

bool readCoreHeader(const std::vector<std::uint8_t>& file, CoreHeader* header) {
    constexpr std::size_t coreHeaderSize = 12;
    // bcWidth, bcHeight, bcPlanes and bcBitCount follow bcSize, 16 bits each.
    constexpr int bcWidth = bmp::biSize + 4;
    constexpr int bcHeight = bcWidth + 2;
    constexpr int bcPlanes = bcHeight + 2;
    constexpr int bcBitCount = bcPlanes + 2;
    if (file.size() < bmp::fileHeaderSize + coreHeaderSize) return false;
    const std::uint8_t* at = file.data();
    if (bmp::load16(at + bmp::bfType) != bmp::fileType ||
        bmp::load32(at + bmp::biSize) != coreHeaderSize) {
        return false;
    }
    header->type = bmp::load16(at + bmp::bfType);
    header->fileSize = bmp::load32(at + bmp::bfSize);
    header->pixelOffset = bmp::loadSigned32(at + bmp::bfOffBits);
    header->headerSize = bmp::load32(at + bmp::biSize);
    header->width = bmp::load16(at + bcWidth);
    header->height = bmp::load16(at + bcHeight);
    header->planes = bmp::load16(at + bcPlanes);
    header->bitCount = bmp::load16(at + bcBitCount);
    return true;
}

std::string compressionName(std::int32_t compression) {
    switch (compression) {
        case bmp::compressionRgb: return "none";
        case bmp::compressionRle8: return "RLE8";
        case bmp::compressionRle4: return "RLE4";
        case bmp::compressionBitFields: return "bit fields";
        default: return "unknown (" + std::to_string(compression) + ")";
    }
}

bool paletteHoldsAlpha(const std::vector<std::uint8_t>& file) {
    BmpHeader h;
    if (!readBmpHeader(file, &h) || h.type != bmp::fileType || h.bitCount > 8 ||
        h.headerSize < static_cast<std::uint32_t>(bmp::infoHeaderSize)) {
        return false;
    }
    // The palette follows the header and ends where the pixels start or the file does;
    // every bound is checked against what is left, so nothing wraps.
    const std::uint64_t start = std::uint64_t{bmp::fileHeaderSize} + h.headerSize;
    std::uint64_t entries = h.colorsUsed > 0 ? static_cast<std::uint64_t>(h.colorsUsed)
                                             : std::uint64_t{1} << h.bitCount;
    std::uint64_t end = file.size();
    if (h.pixelOffset > 0 && static_cast<std::uint64_t>(h.pixelOffset) < end) end = h.pixelOffset;
    if (start >= end) return false;
    entries = std::min(entries, (end - start) / bmp::paletteEntrySize);
    bool someNotZero = false, someNotOpaque = false;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint8_t reserved = file[start + i * bmp::paletteEntrySize + 3];
        someNotZero = someNotZero || reserved != 0;
        someNotOpaque = someNotOpaque || reserved != 255;
    }
    return someNotZero && someNotOpaque;
}

std::string withThousands(std::size_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

std::string describeBmp(const BmpHeader& header, std::size_t fileBytes) {
    std::string text = std::to_string(header.bitCount) + "-bit";
    if (header.bitCount <= 8) {
        text += " palette of " + std::to_string(header.colorsUsed) + " colour" +
                (header.colorsUsed == 1 ? "" : "s");
    }
    text += header.compression == bmp::compressionRgb ? ", uncompressed"
                                                      : ", " + compressionName(header.compression);
    return text + ", " + withThousands(fileBytes) + " bytes";
}

}  // namespace kohost
