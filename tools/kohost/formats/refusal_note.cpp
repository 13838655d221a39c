// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/refusal_note.h"

#include "tools/kohost/formats/picture_type.h"
#include "tools/kohost/formats/thousands.h"

namespace kohost {

namespace {
// The file header and the 40-byte information header.
constexpr std::size_t leastHeaders = 54;
// Compression codes of a 40-byte header that the classic load does not read.
constexpr std::int32_t compressionBitFields = 3;
constexpr std::int32_t compressionJpeg = 4;
constexpr std::int32_t compressionPng = 5;
constexpr std::int32_t compressionAlphaBitFields = 6;
const std::string notRead = ", which the module does not read";
}  // namespace

std::string refusalNote(const std::vector<std::uint8_t>& file, const koBmpInfo& stated) {
    if (file.empty()) return "it is an empty file";
    if (file.size() < leastHeaders) {
        return "it is a file of " + std::to_string(file.size()) +
               (file.size() == 1 ? " byte" : " bytes") +
               ", too short for a BMP file (its headers take 54)";
    }
    const auto type = typeByContent(file);
    if (type && *type != PictureType::bmp) {
        return std::string("it is a ") + typeName(*type) + " file, not a BMP file";
    }
    if (const std::string other = otherTypeName(file); !other.empty()) {
        return notReadable("it", other);
    }
    if (!type) return "it is not a BMP file (it does not start with \"BM\")";
    // The OS/2 headers put other fields where the 40-byte header has depth and
    // compression, so they are named before any other field.
    const std::uint32_t headerSize = stated.headerSize;
    if (headerSize == 12 || headerSize == 16 || headerSize == 64) {
        return "it is an OS/2 bitmap (" + std::to_string(headerSize) + "-byte header)" + notRead;
    }
    const std::int32_t compression = stated.compression;
    if (compression == compressionJpeg)
        return "it is a JPEG picture inside a BMP file (compression 4)" + notRead;
    if (compression == compressionPng)
        return "it is a PNG picture inside a BMP file (compression 5)" + notRead;
    if (stated.depth == 2) return "it is a BMP file of 2 bits per pixel" + notRead;
    if (compression == compressionBitFields || compression == compressionAlphaBitFields) {
        return "it is a BMP file with bit-field masks (compression " + std::to_string(compression) +
               ")" + notRead;
    }
    // A refusal before the row order was settled leaves the height as the file has it.
    if (stated.rowOrder == KO_BMP_ROWS_TOP_DOWN || stated.height < 0)
        return "it is a top-down BMP file (negative height: rows stored from the top)" + notRead;
    if (const auto promised = static_cast<std::uint64_t>(stated.fileBytes);
        stated.fileBytes > 0 && promised > file.size()) {
        return "the file is cut short: " + withThousands(file.size()) +
               " bytes, its header promises " + withThousands(promised);
    }
    return {};
}

}  // namespace kohost
