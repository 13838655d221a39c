// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/bmp_header.h"

#include "codec/bmp_layout.h"
#include "fileutil/format_text.h"

namespace kohost {

namespace bmp = kobmp::bmp;

namespace {

// How a field's value reads beside its number.
enum class Reading { plain, fileType, rowOrder, compression };

// One table entry drives one output row: rowOf reads `bytes` bytes at `offset`, counted from the
// start of the file, and `reading` picks the note added to the number. The sign is taken from bit
// 31 of the loaded value, so isSigned suits 4-byte fields; the 2-byte entries are all unsigned.
struct StoredField {
    const char* name;
    int offset;
    int bytes;  // 2 or 4, little-endian
    bool isSigned;
    Reading reading = Reading::plain;
};

// bcWidth, bcHeight, bcPlanes and bcBitCount follow bcSize, 16 bits each.
constexpr int bcWidth = bmp::biSize + 4;
// Four bytes of size plus four 16-bit fields. It serves both as the length the file must hold and
// as the value bcSize must state.
constexpr int coreHeaderSize = 12;

constexpr StoredField fileHeaderFields[] = {
    {"bfType", bmp::bfType, 2, false, Reading::fileType},
    {"bfSize", bmp::bfSize, 4, false},
    {"bfOffBits", bmp::bfOffBits, 4, true},
};
constexpr StoredField infoHeaderFields[] = {
    {"biSize", bmp::biSize, 4, false},
    {"biWidth", bmp::biWidth, 4, true},
    {"biHeight", bmp::biHeight, 4, true, Reading::rowOrder},
    {"biPlanes", bmp::biPlanes, 2, false},
    {"biBitCount", bmp::biBitCount, 2, false},
    {"biCompression", bmp::biCompression, 4, true, Reading::compression},
    {"biSizeImage", bmp::biSizeImage, 4, true},
    {"biXPelsPerMeter", bmp::biXPelsPerMeter, 4, true},
    {"biYPelsPerMeter", bmp::biYPelsPerMeter, 4, true},
    {"biClrUsed", bmp::biClrUsed, 4, true},
    {"biClrImportant", bmp::biClrImportant, 4, true},
};
// Both header kinds start with a 4-byte size at the same place, so bcSize borrows biSize's offset;
// the other fields lie 4, 6, 8 and 10 bytes after it.
constexpr StoredField coreHeaderFields[] = {
    {"bcSize", bmp::biSize, 4, false},     {"bcWidth", bcWidth, 2, false},
    {"bcHeight", bcWidth + 2, 2, false},   {"bcPlanes", bcWidth + 4, 2, false},
    {"bcBitCount", bcWidth + 6, 2, false},
};

std::string compressionName(std::int64_t compression) {
    switch (compression) {
        case bmp::compressionRgb: return "none";
        case bmp::compressionRle8: return "RLE8";
        case bmp::compressionRle4: return "RLE4";
        case bmp::compressionBitFields: return "bit fields";
        default: return "unknown (" + std::to_string(compression) + ")";
    }
}

// Does no bounds check: storedFieldRows has to make sure that the file covers the table's fields
// before it calls addRows.
InfoRow rowOf(const StoredField& field, const std::uint8_t* file) {
    const std::uint8_t* at = file + field.offset;
    const std::uint32_t stored = field.bytes == 2 ? bmp::load16(at) : bmp::load32(at);
    // 64 bits hold both ranges. Stored FFFFFFFE becomes -2 for a signed field, such as biHeight,
    // and 4294967294 for an unsigned one, such as bfSize.
    const std::int64_t value =
        field.isSigned ? std::int64_t{static_cast<std::int32_t>(stored)} : std::int64_t{stored};
    std::string text = std::to_string(value);
    switch (field.reading) {
        case Reading::fileType:
            // The hex form replaces the decimal text, while the row's number stays the plain
            // value.
            text = fileutil::formatText("0x%04X", stored);
            if (stored == bmp::fileType) text += " (\"BM\")";
            break;
        case Reading::rowOrder:
            if (value < 0) text += " (top-down)";
            break;
        // The number stays in front of the name, so an unlisted value such as 99 reads "99
        // (unknown (99))".
        case Reading::compression: text += " (" + compressionName(value) + ")"; break;
        case Reading::plain: break;
    }
    return InfoRow{field.name, field.name, std::move(text), true, value};
}

template <std::size_t count>
void addRows(const StoredField (&fields)[count], const std::uint8_t* file,
             std::vector<InfoRow>* rows) {
    for (const StoredField& field : fields) rows->push_back(rowOf(field, file));
}

}  // namespace

// The length is tested before the two loads, since && then stops short of reading bytes that a
// short file lacks.
std::vector<InfoRow> storedFieldRows(const std::vector<std::uint8_t>& file) {
    // An OS/2 1.x header is told by its size, in a file that says it is a BMP.
    const bool core = file.size() >= std::size_t{bmp::fileHeaderSize} + coreHeaderSize &&
                      bmp::load16(file.data() + bmp::bfType) == bmp::fileType &&
                      bmp::load32(file.data() + bmp::biSize) == coreHeaderSize;
    // A core header is exempt because its file may be shorter than headersSize. The signature is
    // not required here: a long enough file without it is still listed, with the info header's
    // fields.
    if (!core && file.size() < static_cast<std::size_t>(bmp::headersSize)) return {};
    std::vector<InfoRow> rows;
    addRows(fileHeaderFields, file.data(), &rows);
    if (core) {
        addRows(coreHeaderFields, file.data(), &rows);
    } else {
        addRows(infoHeaderFields, file.data(), &rows);
    }
    return rows;
}

}  // namespace kohost
