// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/bmp_header.h"

#include "codec/bmp_layout.h"
#include "tools/kohost/formats/picture_type.h"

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

bool addFileHeader(std::vector<std::uint8_t>* dib) {
    const std::vector<std::uint8_t>& info = *dib;
    if (info.size() < 16) return false;
    const std::uint32_t headerSize = bmp::load32(info.data());
    constexpr std::uint32_t coreSize = 12;
    const bool core = headerSize == coreSize;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124) {
        return false;
    }
    if (info.size() < headerSize) return false;
    const std::uint16_t planes = bmp::load16(info.data() + (core ? 8 : 12));
    const std::uint16_t bits = bmp::load16(info.data() + (core ? 10 : 14));
    if (planes != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 &&
                        bits != 24 && bits != 32)) {
        return false;
    }
    std::uint64_t colours = bits <= 8 ? std::uint64_t{1} << bits : 0;
    std::uint64_t masks = 0;
    if (!core) {
        const std::uint32_t used = bmp::load32(info.data() + 32);
        if (used != 0) colours = used;
        // A 40-byte header keeps the colour masks of BI_BITFIELDS (3) or, with alpha's,
        // BI_ALPHABITFIELDS (6) after it; the longer headers hold them.
        const std::uint32_t compression = bmp::load32(info.data() + 16);
        if (headerSize == 40 && compression == bmp::compressionBitFields) masks = 12;
        if (headerSize == 40 && compression == 6) masks = 16;
    }
    const std::uint64_t pixelsAt = std::uint64_t{bmp::fileHeaderSize} + headerSize + masks +
                                   colours * (core ? 3 : bmp::paletteEntrySize);
    const std::uint64_t fileSize = std::uint64_t{bmp::fileHeaderSize} + info.size();
    if (pixelsAt > UINT32_MAX || fileSize > UINT32_MAX) return false;
    std::uint8_t header[bmp::fileHeaderSize] = {'B', 'M'};
    bmp::store32(header + 2, static_cast<std::uint32_t>(fileSize));
    bmp::store32(header + 10, static_cast<std::uint32_t>(pixelsAt));
    dib->insert(dib->begin(), header, header + bmp::fileHeaderSize);
    return true;
}

void headerForDib(const std::filesystem::path& file, std::vector<std::uint8_t>* bytes) {
    if (lowerExtension(file) == ".dib" && !typeByContent(*bytes)) addFileHeader(bytes);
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
