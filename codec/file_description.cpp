// SPDX-License-Identifier: MIT
#include "codec/file_description.h"

#include <algorithm>

#include "codec/bmp_layout.h"
#include "codec/checked_math.h"
#include "codec/pixel_layout.h"
#include "host/error_report.h"

namespace kobmp {
namespace {

namespace info = bmp::info;

// The first two prefixes describeFile needs: the file type, then everything up to the end of the
// information header's own size field, which decides how much more there is to read.
constexpr std::int64_t typeBytes = 2;
constexpr std::int64_t headerSizeEnd = bmp::biSize + 4;

// The information header's fields by their place in a 40-byte header; an OS/2 2.x
// header shorter than that leaves the later ones 0.
struct InfoHeader {
    // Points into the caller's bytes, at the information header and not at the start of the file.
    // The info:: offsets count from here, while bmp::biSize and the bmp::bf ones count from the
    // file's first byte.
    const std::uint8_t* at;
    std::uint32_t size;

    // A field must lie wholly inside the header to be read; otherwise it is 0. With a 16-byte
    // header, the four bytes at offset 16 would end at 20, so the result is 0 and the bytes after
    // the header are not mistaken for a field.
    std::uint32_t field(int offset) const {
        return offset + 4 <= static_cast<std::int64_t>(size) ? bmp::load32(at + offset) : 0;
    }
    std::int32_t signedField(int offset) const { return static_cast<std::int32_t>(field(offset)); }
    std::uint16_t field16(int offset) const {
        return offset + 2 <= static_cast<std::int64_t>(size) ? bmp::load16(at + offset) : 0;
    }
};

// The sizes match exactly, with no range between them, so a size in a gap is not taken for a
// Windows header.
bool isWindowsSize(std::uint32_t size) {
    return size == bmp::infoHeaderSize || size == info::windowsV2Size ||
           size == info::windowsV3Size || size == info::windowsV4Size ||
           size == info::windowsV5Size;
}

// The header's kind by its size alone, the one thing all kinds agree on; 0: none.
std::uint32_t headerKindOf(std::uint32_t size) {
    // The exact sizes are tested before the OS/2 2.x range because that range also covers 40
    // bytes. With the order reversed, an ordinary Windows file would be taken for an OS/2 one and
    // its compression codes read by the wrong table.
    if (size == info::os2v1Size) return KO_BMP_HEADER_OS2_V1;
    if (isWindowsSize(size)) return KO_BMP_HEADER_WINDOWS;
    if (size >= info::os2v2Smallest && size <= info::os2v2Largest) return KO_BMP_HEADER_OS2_V2;
    return 0;
}

// Windows headers of 40 bytes keep their masks after the header.
std::int64_t masksAfterHeader(const koBmpInfo& info) {
    // Larger Windows headers hold the masks inside themselves, so nothing is added for them. The
    // result moves the start of the palette: 12 bytes for three masks, 16 for four.
    if (info.headerKind != KO_BMP_HEADER_WINDOWS || info.headerSize != bmp::infoHeaderSize) {
        return 0;
    }
    if (info.coding == KO_BMP_CODING_BIT_FIELDS) return 3 * bmp::maskBytes;
    if (info.coding == KO_BMP_CODING_ALPHA_BIT_FIELDS) return 4 * bmp::maskBytes;
    return 0;
}

// The first three codes mean the same under all headers. Codes 3 and 4 do not: OS/2 2.x uses them
// for Huffman 1D and 24-bit run-length, Windows for bit fields and JPEG. The header's kind
// therefore has to be settled before the second switch.
std::uint32_t codingOf(std::uint32_t kind, std::int32_t compression) {
    switch (compression) {
        case bmp::compressionRgb: return KO_BMP_CODING_NONE;
        case bmp::compressionRle8: return KO_BMP_CODING_RLE8;
        case bmp::compressionRle4: return KO_BMP_CODING_RLE4;
        default: break;
    }
    if (kind == KO_BMP_HEADER_OS2_V2) {
        if (compression == bmp::os2CompressionHuffman1d) return KO_BMP_CODING_HUFFMAN_1D;
        if (compression == bmp::os2CompressionRle24) return KO_BMP_CODING_RLE24;
        return KO_BMP_CODING_OTHER;
    }
    switch (compression) {
        case bmp::compressionBitFields: return KO_BMP_CODING_BIT_FIELDS;
        case bmp::compressionJpeg: return KO_BMP_CODING_JPEG;
        case bmp::compressionPng: return KO_BMP_CODING_PNG;
        case bmp::compressionAlphaBitFields: return KO_BMP_CODING_ALPHA_BIT_FIELDS;
        default: return KO_BMP_CODING_OTHER;
    }
}

// These streams carry their own picture format, so they may have a depth of 0. describeFile still
// describes such a file before it refuses it.
bool isEmbedded(std::uint32_t coding) {
    return coding == KO_BMP_CODING_JPEG || coding == KO_BMP_CODING_PNG;
}

// True when the file supplies its own channel masks; masksOf uses fixed ones, or none, for the
// other codings.
bool hasBitFields(std::uint32_t coding) {
    return coding == KO_BMP_CODING_BIT_FIELDS || coding == KO_BMP_CODING_ALPHA_BIT_FIELDS;
}

// The depth a coding stores, or 0 where any depth will do.
bool pairs(std::uint32_t coding, int depth) {
    // Answers whether the coding and the depth can go together: RLE8 with 8 bits can, RLE8 with 4
    // cannot. JPEG and PNG reach the default and go with any depth, 0 included; an unknown coding
    // has been refused before this is asked.
    switch (coding) {
        case KO_BMP_CODING_NONE: return depth != 0;
        case KO_BMP_CODING_RLE8: return depth == 8;
        case KO_BMP_CODING_RLE4: return depth == 4;
        case KO_BMP_CODING_BIT_FIELDS:
        case KO_BMP_CODING_ALPHA_BIT_FIELDS: return depth == 16 || depth == 32;
        case KO_BMP_CODING_HUFFMAN_1D: return depth == 1;
        case KO_BMP_CODING_RLE24: return depth == 24;
        default: return true;
    }
}

bool isKnownDepth(int depth) {
    switch (depth) {
        case 0:  // JPEG and PNG streams carry their own
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
        case 64: return true;
        default: return false;
    }
}

// Bytes 0 to 14 + headerSize are there.
bool readFixedFields(const InfoHeader& header, koBmpInfo& info) {
    // The OS/2 1.x fields are unsigned 16-bit numbers, so the height cannot be negative and such a
    // file cannot be top-down. This header has no compression or resolution, and those members
    // keep their initial values.
    if (info.headerKind == KO_BMP_HEADER_OS2_V1) {
        info.width = header.field16(info::os2v1Width);
        info.height = header.field16(info::os2v1Height);
        info.depth = header.field16(info::os2v1BitCount);
        return header.field16(info::os2v1Planes) == bmp::planes;
    }
    // Width and height are signed here, because a negative height marks a top-down file; checkKind
    // turns it positive. The result tells whether the plane count is right, and the fields are
    // filled in either way.
    info.width = header.signedField(info::width);
    info.height = header.signedField(info::height);
    info.depth = header.field16(info::bitCount);
    info.compression = header.signedField(info::compression);
    info.xResolution = header.signedField(info::xPelsPerMeter);
    info.yResolution = header.signedField(info::yPelsPerMeter);
    return header.field16(info::planes) == bmp::planes;
}

// Fills in the geometry and the coding and reports the first fault found. What runs after it
// relies on its results: a width and height of 0 or more, a depth from the known list, and a
// coding that fits that depth.
bool checkKind(koBmpInfo& info, const InfoHeader& header) {
    if (!readFixedFields(header, info)) {
        reportError(koerr::invalidData, L"[kobmp] (biPlanes=%i; a BMP file has 1)",
                    header.field16(info.headerKind == KO_BMP_HEADER_OS2_V1 ? info::os2v1Planes
                                                                           : info::planes));
        return false;
    }
    if (!isKnownDepth(info.depth)) {
        reportError(koerr::invalidData, L"[kobmp] (%i bits a pixel: no kind of BMP file has them)",
                    info.depth);
        return false;
    }
    // The coding is set before the checks below because their messages name it.
    info.coding = codingOf(info.headerKind, info.compression);
    if (info.coding == KO_BMP_CODING_OTHER) {
        if (info.compression >= 11 && info.compression <= 13) {
            reportError(koerr::unsupportedKind, L"[kobmp] CMYK compression (%i) is not read",
                        info.compression);
        } else {
            reportError(koerr::unsupportedKind,
                        L"[kobmp] compression %i, which no kind of BMP file read here names",
                        info.compression);
        }
        return false;
    }
    if (!pairs(info.coding, info.depth) || (info.depth == 0 && !isEmbedded(info.coding))) {
        reportError(koerr::invalidData, L"[kobmp] (%ls with %i bits a pixel)",
                    codingName(info.coding), info.depth);
        return false;
    }
    // A width of 0 passes, as does a height of 0.
    if (info.width < 0) {
        reportError(koerr::invalidData, L"[kobmp] (width=%i)", info.width);
        return false;
    }
    // The smallest 32-bit number has no positive counterpart, so negating it below would overflow.
    if (wide(info.height) == int32Minimum) {
        reportError(koerr::invalidData, L"[kobmp] (height=%i)", info.height);
        return false;
    }
    // A height of -600 becomes 600 with the row order set to top-down, so later size calculations
    // see a positive height. The run-length and Huffman codings are accepted only bottom-up.
    if (info.height < 0) {
        info.height = -info.height;
        info.rowOrder = KO_BMP_ROWS_TOP_DOWN;
        if (isRunLength(info.coding) || info.coding == KO_BMP_CODING_HUFFMAN_1D) {
            reportError(koerr::invalidData, L"[kobmp] (%ls in a top-down file)",
                        codingName(info.coding));
            return false;
        }
    }
    return true;
}

// Where the masks of a bit-field file are: after a 40-byte header, or inside a larger
// one; without bit fields, the classic layouts.
ChannelMasks masksOf(const std::uint8_t* data, const koBmpInfo& info, const InfoHeader& header) {
    // The fixed layouts are 5-5-5 for 16 bits and 8-8-8 for 32. The 32-bit one has no alpha mask;
    // describeAlpha accounts for the fourth byte separately. Other depths get no masks.
    if (!hasBitFields(info.coding)) {
        if (info.depth == 16) return ChannelMasks::of(0x7C00, 0x03E0, 0x001F, 0);
        if (info.depth == 32) return ChannelMasks::of(0x00FF0000, 0x0000FF00, 0x000000FF, 0);
        return {};
    }
    // Masks after a 40-byte header lie outside the bytes the header's size covers. They can be
    // read because describeFile first makes sure that everything before the palette is available.
    const bool after = header.size == bmp::infoHeaderSize;
    const std::uint8_t* at = after ? data + bmp::headersSize : header.at + info::masks;
    // After a 40-byte header the coding tells whether a fourth mask exists. Inside a larger header
    // its size does: a 52-byte header ends after the third mask, while one of 56 bytes or more has
    // the alpha mask too, even under plain bit fields.
    const bool withAlpha =
        after ? info.coding == KO_BMP_CODING_ALPHA_BIT_FIELDS : header.size >= info::windowsV3Size;
    return ChannelMasks::of(bmp::load32(at), bmp::load32(at + 4), bmp::load32(at + 8),
                            withAlpha ? bmp::load32(at + 12) : 0);
}

// Masks that are not contiguous are reported as an unsupported kind, while those that overlap or
// pass the depth make the file invalid.
bool checkMasks(const ChannelMasks& masks, const koBmpInfo& info) {
    const auto& c = masks.channel;
    switch (masks.check(info.depth)) {
        case MaskCheck::valid: break;
        case MaskCheck::scattered:
            reportError(koerr::unsupportedKind,
                        L"[kobmp] bit fields whose masks are not contiguous (%08x %08x %08x %08x)",
                        c[0].mask, c[1].mask, c[2].mask, c[3].mask);
            return false;
        case MaskCheck::overlapping:
        case MaskCheck::tooWide:
            reportError(koerr::invalidData,
                        L"[kobmp] (masks %08x %08x %08x %08x overlap or pass %i bits)", c[0].mask,
                        c[1].mask, c[2].mask, c[3].mask, info.depth);
            return false;
    }
    // A bit-field file may leave out one or two colours, but not all three: an alpha mask alone is
    // not a picture.
    if (hasBitFields(info.coding) && c[0].bits + c[1].bits + c[2].bits == 0) {
        reportError(koerr::invalidData, L"[kobmp] (bit fields without a colour mask)");
        return false;
    }
    return true;
}

// The palette's length: what the header says, at most the depth's maximum, and no
// more than fit before the pixel data where the file puts that closer.
std::int32_t paletteLengthOf(const koBmpInfo& info, const InfoHeader& header,
                             std::int64_t pixelOffset) {
    // The caller makes sure the depth has a palette, so the maximum is above 0.
    const std::int32_t maximum = bmp::paletteMaximum(info.depth);
    // A count of 0 stands for the full palette, and a larger count than the depth allows is cut to
    // it. The comparison is unsigned, so 0xFFFFFFFF counts as too large and not as -1.
    const std::uint32_t used =
        info.headerKind == KO_BMP_HEADER_OS2_V1 ? 0 : header.field(info::colorsUsed);
    std::int64_t length = used == 0 || used > static_cast<std::uint32_t>(maximum) ? maximum : used;
    // With the palette at 54 and the pixel data at 118, there is room for 64 bytes, so an 8-bit
    // file gets 16 entries instead of 256. Room for less than one entry gives 0, which
    // describeFile refuses. Negative room leaves the length alone, and describePixelData then
    // refuses the offset as lying inside the headers.
    const std::int64_t room = pixelOffset - info.paletteOffset;
    if (room >= 0 && room < length * info.paletteEntrySize) {
        length = room / info.paletteEntrySize;
    }
    return static_cast<std::int32_t>(length);
}

// Needs the masks and the palette already read. The first source that applies wins: an alpha mask,
// then the fourth channel of plain 32-bit and of 64-bit pixels, then the palette. Three-byte OS/2
// palette entries have no byte for alpha and are passed over.
void describeAlpha(FileDescription& file) {
    koBmpInfo& info = file.info;
    if (file.masks.hasAlpha()) {
        info.alpha = KO_BMP_ALPHA_MASK;
    } else if ((info.depth == 32 && !hasBitFields(info.coding)) || info.depth == 64) {
        info.alpha = KO_BMP_ALPHA_PIXELS;
    } else if (info.paletteEntrySize == bmp::paletteEntrySize && file.palette.hasAlpha()) {
        info.alpha = KO_BMP_ALPHA_PALETTE;
    }
    const auto& c = file.masks.channel;
    info.redMask = c[0].mask;
    info.greenMask = c[1].mask;
    info.blueMask = c[2].mask;
    // Plain 32-bit files have no alpha mask of their own, so the top byte is named here to agree
    // with the alpha kind just chosen.
    info.alphaMask =
        info.alpha == KO_BMP_ALPHA_PIXELS && info.depth == 32 ? 0xFF000000u : c[3].mask;
    // Any alpha calls for BGRA32, even with a grey palette, since the grey format could not hold
    // it.
    const bool gray = info.paletteLength > 0 && file.palette.isGray();
    info.naturalFormat = info.alpha != KO_BMP_ALPHA_NONE ? PF_BGRA32 : (gray ? PF_GRAY8 : PF_BGR24);
}

// V4 and V5 headers: the colour space, and where a V5 header's profile lies; a profile
// outside the file is left out.
void describeProfile(koBmpInfo& info, const InfoHeader& header, std::int64_t fileLength) {
    // Shorter headers have no colour space field. Nothing in this function refuses the file: a
    // profile that cannot be used leaves the picture readable.
    if (header.size < info::windowsV4Size) return;
    info.colorSpace = header.field(info::colorSpace);
    if (header.size < info::windowsV5Size) return;
    const bool embedded = info.colorSpace == bmp::colorSpaceEmbedded;
    if (!embedded && info.colorSpace != bmp::colorSpaceLinked) return;
    // The profile's position is stored relative to the information header, so the 14 bytes of the
    // file header are added: a stored 1000 means byte 1014 of the file. The sum is made in 64 bits
    // because the field may hold any 32-bit value.
    const std::int64_t offset = bmp::fileHeaderSize + std::int64_t{header.field(info::profileData)};
    const std::int64_t length = header.field(info::profileSize);
    // A negative fileLength means the length is unknown. The range then goes unchecked, and
    // whoever reads the profile has to allow for its end being missing.
    if (length == 0 || (fileLength >= 0 && !rangeWithin(offset, length, fileLength))) return;
    info.profileKind = embedded ? KO_BMP_PROFILE_EMBEDDED : KO_BMP_PROFILE_LINKED;
    info.profileOffset = offset;
    info.profileLength = length;
}

// Expects headerBytes to be final, palette included, and the height to be positive already. It
// sets where the pixel data starts, how long it is and where the file's used bytes end.
bool describePixelData(koBmpInfo& info, std::int64_t pixelOffset, std::uint32_t sizeImage,
                       std::int64_t fileLength) {
    if (pixelOffset < info.headerBytes) {
        reportError(koerr::invalidData, L"[kobmp] (pixel data at %i, inside the headers)",
                    clampToInt32(pixelOffset));
        return false;
    }
    info.pixelDataOffset = pixelOffset;
    // Uncompressed rows have a size that follows from the geometry, so the header's own image size
    // is ignored. A 24-bit picture of 3 by 2 pixels has rows of 9 bytes padded to 12, 24 bytes in
    // all. If the file's length is known, every one of them must be there.
    if (info.coding == KO_BMP_CODING_NONE || hasBitFields(info.coding)) {
        info.pixelDataLength = saturatingProduct(bmp::rowSize(info.depth, info.width), info.height);
        if (fileLength >= 0 && !rangeWithin(pixelOffset, info.pixelDataLength, fileLength)) {
            reportError(koerr::invalidData,
                        L"[kobmp] (the pixel data needs %i bytes from %i; the file has %i)",
                        clampToInt32(info.pixelDataLength), clampToInt32(pixelOffset),
                        clampToInt32(fileLength));
            return false;
        }
    } else if (fileLength >= 0) {
        // A coded stream ends by its own codes; it is read no further than the file goes.
        if (pixelOffset > fileLength) {
            reportError(koerr::invalidData, L"[kobmp] (pixel data at %i, past the file's %i bytes)",
                        clampToInt32(pixelOffset), clampToInt32(fileLength));
            return false;
        }
        // In a file of 1000 bytes with the data at 118, a stated size of 2000 is cut to the 882
        // that remain, and a size of 0 takes all 882.
        const std::int64_t rest = fileLength - pixelOffset;
        info.pixelDataLength = sizeImage == 0 ? rest : std::min<std::int64_t>(sizeImage, rest);
    } else {
        // Without the file's length the header's figure is all there is. A 0 stays 0 here and says
        // nothing about how much data follows.
        info.pixelDataLength = sizeImage;
    }
    // With the file's length unknown, a huge picture's data length is saturated.
    info.fileBytes = saturatingSum(pixelOffset, info.pixelDataLength);
    return true;
}

// Each kind of stream has its own error code, so a host can tell them apart. The message gives the
// stream's place and length, so describePixelData must have run first.
void refuseEmbedded(const koBmpInfo& info) {
    const bool jpeg = info.coding == KO_BMP_CODING_JPEG;
    const std::int32_t code = jpeg ? koerr::embeddedJpeg : koerr::embeddedPng;
    reportError(code, L"[kobmp] a %ls stream inside a BMP file (%i bytes at %i)",
                jpeg ? L"JPEG" : L"PNG", clampToInt32(info.pixelDataLength),
                clampToInt32(info.pixelDataOffset));
}

// Known OS/2 types are reported as unsupported, anything else as not a BMP file. The expected
// 0x4D42 is "BM" read as a little-endian word.
void refuseFileType(std::uint16_t type) {
    switch (type) {
        case bmp::fileTypeArray:
            reportError(koerr::unsupportedKind, L"[kobmp] an OS/2 bitmap array is not read");
            return;
        case bmp::fileTypeColorIcon:
        case bmp::fileTypeColorPointer:
        case bmp::fileTypeIcon:
        case bmp::fileTypePointer:
            reportError(koerr::unsupportedKind, L"[kobmp] an OS/2 icon or pointer is not read");
            return;
        default: reportError(koerr::invalidData, L"[kobmp] (header.bfType != 0x4D42)"); return;
    }
}

// The count is the total needed from the start of the file, not the number of bytes still to come.
// No error is reported, since more data may settle the matter.
Described needs(koBmpInfo& info, std::int64_t bytes) {
    info.headerBytes = bytes;
    return Described::needMore;
}

}  // namespace

// For a caller that cannot supply the bytes describeFile asked for. The lengths are clamped
// because %i takes a 32-bit argument; passing a 64-bit one would be undefined.
void reportShortHeaders(std::int64_t fileLength, std::int64_t headerBytes) noexcept {
    reportError(koerr::invalidData, L"[kobmp] (the file ends inside its headers: %i of %i bytes)",
                clampToInt32(fileLength), clampToInt32(headerBytes));
}

// The names are worded to stand inside a message, as in "RLE8 with 4 bits a pixel". They are
// string literals, so the caller must not free them.
const wchar_t* codingName(std::uint32_t coding) noexcept {
    switch (coding) {
        case KO_BMP_CODING_NONE: return L"no compression";
        case KO_BMP_CODING_RLE8: return L"RLE8";
        case KO_BMP_CODING_RLE4: return L"RLE4";
        case KO_BMP_CODING_BIT_FIELDS: return L"bit fields";
        case KO_BMP_CODING_JPEG: return L"a JPEG stream";
        case KO_BMP_CODING_PNG: return L"a PNG stream";
        case KO_BMP_CODING_ALPHA_BIT_FIELDS: return L"alpha bit fields";
        case KO_BMP_CODING_HUFFMAN_1D: return L"OS/2 Huffman 1D compression";
        case KO_BMP_CODING_RLE24: return L"OS/2 24-bit run-length";
        default: return L"an unknown compression";
    }
}

// Huffman 1D is left out, as it is not a run-length coding of this family; checkKind tests for it
// separately.
bool isRunLength(std::uint32_t coding) noexcept {
    return coding == KO_BMP_CODING_RLE8 || coding == KO_BMP_CODING_RLE4 ||
           coding == KO_BMP_CODING_RLE24;
}

// Reads as far as the available bytes allow and starts over on each call. A caller holding too
// little gets needMore with the total in headerBytes, and calls again with at least that many
// bytes from the file's start. For an 8-bit file with a 40-byte header and a full palette the
// totals are 2, 18, 54 and 1078. Refused means that an error has been reported. A negative
// fileLength means unknown and turns off the checks against the file's end.
Described describeFile(const std::uint8_t* data, std::int64_t available, std::int64_t fileLength,
                       FileDescription& file) noexcept {
    // Clears what an earlier call with fewer bytes left behind, since several members are set only
    // under some conditions.
    file = FileDescription{};
    koBmpInfo& info = file.info;
    if (available < typeBytes) return needs(info, typeBytes);
    const std::uint16_t type = bmp::load16(data + bmp::bfType);
    if (type != bmp::fileType) {
        refuseFileType(type);
        return Described::refused;
    }
    if (available < headerSizeEnd) return needs(info, headerSizeEnd);

    info.headerSize = bmp::load32(data + bmp::biSize);
    info.headerKind = headerKindOf(info.headerSize);
    if (info.headerKind == 0) {
        reportError(koerr::invalidData,
                    L"[kobmp] (an information header of %i bytes: no kind of BMP file has it)",
                    clampToInt32(info.headerSize));
        return Described::refused;
    }
    // Added in 64 bits; the size has been matched to a known kind by now, so this asks for a small
    // number of bytes.
    const std::int64_t headerEnd = bmp::fileHeaderSize + std::int64_t{info.headerSize};
    if (available < headerEnd) return needs(info, headerEnd);
    const InfoHeader header{data + bmp::fileHeaderSize, info.headerSize};
    // Must come before the palette offset is worked out, because the coding decides whether masks
    // lie between the header and the palette.
    if (!checkKind(info, header)) return Described::refused;

    info.paletteOffset = headerEnd + masksAfterHeader(info);
    if (available < info.paletteOffset) return needs(info, info.paletteOffset);
    file.masks = masksOf(data, info, header);
    if (!checkMasks(file.masks, info)) return Described::refused;

    const std::int64_t pixelOffset = bmp::load32(data + bmp::bfOffBits);
    // Deeper files may carry a palette too, but it is not read: headerBytes then stops before it,
    // and the pixel data is still found by its stored offset.
    if (info.depth > 0 && bmp::paletteMaximum(info.depth) > 0) {
        info.paletteEntrySize = info.headerKind == KO_BMP_HEADER_OS2_V1 ? bmp::os2PaletteEntrySize
                                                                        : bmp::paletteEntrySize;
        info.paletteLength = paletteLengthOf(info, header, pixelOffset);
        if (info.paletteLength == 0) {
            reportError(koerr::invalidData, L"[kobmp] (a palette file without a palette)");
            return Described::refused;
        }
    }
    // With a 40-byte header and 16 entries of four bytes this is 54 + 64 = 118. The palette is
    // read only once that many bytes are available.
    info.headerBytes =
        info.paletteOffset + std::int64_t{info.paletteLength} * info.paletteEntrySize;
    if (available < info.headerBytes) return needs(info, info.headerBytes);
    file.palette =
        FilePalette::read(data + info.paletteOffset, info.paletteLength, info.paletteEntrySize);

    // An OS/2 1.x header is too short to hold an image size, so the field reads as 0.
    if (!describePixelData(info, pixelOffset, header.field(info::sizeImage), fileLength)) {
        return Described::refused;
    }
    describeAlpha(file);
    describeProfile(info, header, fileLength);
    // Refused last, so the caller still gets the complete description, with the position and
    // length of the stream.
    if (isEmbedded(info.coding)) {
        refuseEmbedded(info);
        return Described::refused;
    }
    return Described::ok;
}

}  // namespace kobmp
