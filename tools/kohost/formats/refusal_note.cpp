// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/refusal_note.h"

#include "codec/bmp_layout.h"
#include "tools/kohost/formats/bmp_header.h"
#include "tools/kohost/formats/picture_type.h"

namespace kohost {

namespace {
namespace bmp = kobmp::bmp;
// Compression codes of BMP files that the module does not read.
constexpr std::int32_t compressionBitFields = 3;
constexpr std::int32_t compressionJpeg = 4;
constexpr std::int32_t compressionPng = 5;
constexpr std::int32_t compressionAlphaBitFields = 6;
const std::string notRead = ", which the module does not read";
// The bytes a file needs by its header: up to the end of its rows, as wide as its
// depth makes them, or of its run-length data; else the file size it states.
std::uint64_t promisedBytes(const BmpHeader& h) {
    const bool depthKnown = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 ||
                            h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32;
    if (h.pixelOffset <= 0) return h.fileSize;
    const auto offset = static_cast<std::uint64_t>(h.pixelOffset);
    if (h.compression == 0 && depthKnown && h.width > 0 && h.height > 0) {
        // Widths below 2^31 and depths up to 32 keep these inside 64 bits.
        const std::uint64_t stride =
            (std::uint64_t{static_cast<std::uint32_t>(h.width)} * h.bitCount + 31) / 32 * 4;
        return offset + stride * static_cast<std::uint32_t>(h.height);
    }
    if ((h.compression == 1 || h.compression == 2) && h.imageSize > 0) {
        return offset + static_cast<std::uint32_t>(h.imageSize);
    }
    return h.fileSize;
}

}  // namespace

std::string refusalNote(const std::vector<std::uint8_t>& file) {
    if (file.empty()) return "it is an empty file";
    if (file.size() < static_cast<std::size_t>(bmp::headersSize)) {
        return "it is a file of " + std::to_string(file.size()) +
               (file.size() == 1 ? " byte" : " bytes") +
               ", too short for a BMP file (its headers take 54)";
    }
    if (const auto type = typeByContent(file); type && *type != PictureType::bmp) {
        return std::string("it is a ") + typeName(*type) + " file, not a BMP file";
    }
    if (const std::string other = otherTypeName(file); !other.empty()) {
        return notReadable("it", other);
    }
    BmpHeader h;
    readBmpHeader(file, &h);
    if (h.type != bmp::fileType) return "it is not a BMP file (it does not start with \"BM\")";
    // The OS/2 headers put other fields where the 40-byte header has depth and
    // compression, so they are named before any field is read.
    if (h.headerSize == 12 || h.headerSize == 16 || h.headerSize == 64) {
        return "it is an OS/2 bitmap (" + std::to_string(h.headerSize) + "-byte header)" + notRead;
    }
    if (h.compression == compressionJpeg)
        return "it is a JPEG picture inside a BMP file (compression 4)" + notRead;
    if (h.compression == compressionPng)
        return "it is a PNG picture inside a BMP file (compression 5)" + notRead;
    if (h.bitCount == 2) return "it is a BMP file of 2 bits per pixel" + notRead;
    if (h.compression == compressionBitFields || h.compression == compressionAlphaBitFields) {
        return "it is a BMP file with bit-field masks (compression " +
               std::to_string(h.compression) + ")" + notRead;
    }
    if (h.height < 0)
        return "it is a top-down BMP file (negative height: rows stored from the top)" + notRead;
    if (const std::uint64_t promised = promisedBytes(h); promised > file.size()) {
        return "the file is cut short: " + withThousands(file.size()) +
               " bytes, its header promises " + withThousands(promised);
    }
    return {};
}

}  // namespace kohost
