// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/bmp_kind.h"

#include <cstdio>

#include "fileutil/format_text.h"
#include "tools/kohost/formats/thousands.h"

namespace kohost {
namespace {

// A kind other than the two OS/2 ones is described as Windows, with the size telling the variants
// apart.
std::string headerText(const koBmpInfo& info) {
    switch (info.headerKind) {
        case KO_BMP_HEADER_OS2_V1: return "OS/2 1.x, 12 bytes (3-byte palette entries)";
        case KO_BMP_HEADER_OS2_V2:
            return fileutil::formatText("OS/2 2.x, %u bytes", info.headerSize);
        default: break;
    }
    // A size without a name here adds nothing, so 52 gives "Windows, 52 bytes".
    const char* name = info.headerSize == 40    ? " (BITMAPINFOHEADER)"
                       : info.headerSize == 108 ? " (V4)"
                       : info.headerSize == 124 ? " (V5)"
                                                : "";
    return fileutil::formatText("Windows, %u bytes%s", info.headerSize, name);
}

// Returns string literals, so the caller has nothing to free. Both kindRows and describeBmp take
// their wording from here.
const char* codingText(std::uint32_t coding) {
    switch (coding) {
        case KO_BMP_CODING_NONE: return "none";
        case KO_BMP_CODING_RLE8: return "RLE8";
        case KO_BMP_CODING_RLE4: return "RLE4";
        case KO_BMP_CODING_BIT_FIELDS: return "bit fields";
        case KO_BMP_CODING_JPEG: return "a JPEG stream";
        case KO_BMP_CODING_PNG: return "a PNG stream";
        case KO_BMP_CODING_ALPHA_BIT_FIELDS: return "bit fields with alpha";
        case KO_BMP_CODING_HUFFMAN_1D: return "OS/2 Huffman 1D";
        case KO_BMP_CODING_RLE24: return "OS/2 RLE24";
        default: return "unknown";
    }
}

// A value without a case reads as "none", where codingText would say "unknown".
const char* alphaText(std::uint32_t alpha) {
    switch (alpha) {
        case KO_BMP_ALPHA_PIXELS: return "in the pixels' fourth byte";
        case KO_BMP_ALPHA_MASK: return "by an alpha mask";
        case KO_BMP_ALPHA_PALETTE: return "in the palette's reserved bytes";
        default: return "none";
    }
}

// An embedded profile is described from info's numbers alone, without looking at the file; a
// linked one is a file name stored in the BMP, so its bytes are read.
std::string profileText(const koBmpInfo& info, const std::vector<std::uint8_t>& file) {
    if (info.profileKind == KO_BMP_PROFILE_EMBEDDED) {
        return fileutil::formatText("embedded, %lld bytes at %lld",
                                    static_cast<long long>(info.profileLength),
                                    static_cast<long long>(info.profileOffset));
    }
    if (info.profileKind == KO_BMP_PROFILE_LINKED) {
        std::string name;
        const std::int64_t end = info.profileOffset + info.profileLength;
        // The range has to lie within the file before iterators are formed from it: offset 138
        // with length 20 needs a file of at least 158 bytes. Otherwise the name stays empty and
        // the row reads "linked: ".
        if (info.profileOffset >= 0 && info.profileLength > 0 &&
            end <= static_cast<std::int64_t>(file.size())) {
            name.assign(file.begin() + info.profileOffset, file.begin() + end);
            // Cuts the trailing NULs and keeps any inside the name: for "a.icc" and two NULs the
            // last other character is at 4, so the cut starts at 5. If all are NUL, npos + 1 wraps
            // to 0 and the name becomes empty.
            name.erase(name.find_last_not_of('\0') + 1);
        }
        return "linked: " + name;
    }
    return "none";
}

// Leaves isNumber at its default of false, which makes JSON give the text.
InfoRow textRow(const char* label, const char* key, std::string text) {
    return InfoRow{label, key, std::move(text)};
}

// The text can say more than the number: JSON gets `number` alone, so a unit or an offset in
// `text` is lost there.
InfoRow numberRow(const char* label, const char* key, std::string text, std::int64_t number) {
    return InfoRow{label, key, std::move(text), true, number};
}

}  // namespace

// The order of the pushes is the order of the rows. Masks and palette are left out when they do
// not apply; the other rows are present for any info.
std::vector<InfoRow> kindRows(const koBmpInfo& info, const std::vector<std::uint8_t>& file) {
    std::vector<InfoRow> rows{
        textRow("header", "header", headerText(info)),
        textRow("rows", "rowOrder",
                info.rowOrder == KO_BMP_ROWS_TOP_DOWN ? "top-down" : "bottom-up"),
        numberRow("depth", "depth", fileutil::formatText("%d bits per pixel", info.depth),
                  info.depth),
        textRow("coding", "coding", codingText(info.coding)),
    };
    // The masks are shown at these two depths whatever the coding is, each padded to eight hex
    // digits, as in 00FF0000.
    if (info.depth == 16 || info.depth == 32) {
        rows.push_back(textRow(
            "masks", "masks",
            fileutil::formatText("red %08X, green %08X, blue %08X, alpha %08X", info.redMask,
                                 info.greenMask, info.blueMask, info.alphaMask)));
    }
    // The entry size, not the length, tells whether there is a palette, so one of 0 entries would
    // still get its row.
    if (info.paletteEntrySize > 0) {
        rows.push_back(numberRow("palette", "paletteLength",
                                 fileutil::formatText("%d entries of %d bytes", info.paletteLength,
                                                      info.paletteEntrySize),
                                 info.paletteLength));
    }
    rows.push_back(textRow("alpha", "alpha", alphaText(info.alpha)));
    rows.push_back(textRow("profile", "profile", profileText(info, file)));
    // JSON receives the length; the offset appears in the text alone.
    rows.push_back(numberRow(
        "pixel data", "pixelDataBytes",
        fileutil::formatText("%lld bytes at %lld", static_cast<long long>(info.pixelDataLength),
                             static_cast<long long>(info.pixelDataOffset)),
        info.pixelDataLength));
    return rows;
}

// Without a palette the second part drops out: a 24-bit file reads "24-bit, uncompressed, 12,345
// bytes".
std::string describeBmp(const koBmpInfo& info, std::size_t fileBytes) {
    std::string text = std::to_string(info.depth) + "-bit";
    if (info.paletteEntrySize > 0) {
        text += " palette of " + std::to_string(info.paletteLength) + " colour" +
                (info.paletteLength == 1 ? "" : "s");
    }
    // One operand has to be a std::string, since two character pointers cannot be added.
    text += info.coding == KO_BMP_CODING_NONE ? ", uncompressed"
                                              : std::string(", ") + codingText(info.coding);
    return text + ", " + withThousands(fileBytes) + " bytes";
}

}  // namespace kohost
